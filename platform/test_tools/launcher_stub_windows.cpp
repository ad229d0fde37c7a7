// Stands in for the host's launcher in tests: writes its raw command line and the arguments
// the C runtime split from it, each ended by a NUL, to received.txt beside itself.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace {

std::string utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;  // keeps its terminating NUL as the field end
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string record = utf8(GetCommandLineW());
  for (int i = 1; i < argc; ++i) record += utf8(argv[i]);

  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::wstring dir = self.substr(0, self.find_last_of(L"\\/") + 1);
  const std::wstring part = dir + L"received.tmp", done = dir + L"received.txt";

  // Written aside and renamed, so a reader never sees half a record.
  HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(h);
  if (!ok || !MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING)) return 1;
  return 0;
}
