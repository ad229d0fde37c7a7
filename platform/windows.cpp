// The real platform: the Win32 calls.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"

namespace platform {

namespace {

std::wstring wide(const Path& p) {
  std::wstring out;
  for (char32_t c : p) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

HANDLE stdoutHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

}  // namespace

struct File {
  HANDLE h;
};

void failCriticalErrorsQuietly() { SetErrorMode(SEM_FAILCRITICALERRORS); }

std::optional<std::u16string> rawCommandLine() {
  const wchar_t* w = GetCommandLineW();
  std::u16string out;
  for (; w && *w; ++w) out.push_back(static_cast<char16_t>(*w));
  return out;
}

std::vector<std::u32string> argvArguments(int, char**) { return {}; }
bool usesDrivePaths() { return true; }

bool stdoutIsConsole() {
  DWORD mode;
  return GetConsoleMode(stdoutHandle(), &mode) != 0;
}

void writeStdout(const unsigned char* bytes, std::size_t n) {
  DWORD written;
  WriteFile(stdoutHandle(), bytes, static_cast<DWORD>(n), &written, nullptr);
}

void writeConsole(const char16_t* units, std::size_t n) {
  DWORD written;
  WriteConsoleW(stdoutHandle(), units, static_cast<DWORD>(n), &written, nullptr);
}

bool consoleState(ConsoleState&) { return false; }
void setConsoleAttributes(std::uint16_t) {}
void setConsoleCursor(std::int16_t, std::int16_t) {}
void fillConsole(std::int16_t, std::int16_t, std::uint32_t, std::uint16_t) {}
bool consoleTakesRawSequences() { return false; }
void writeConsoleRaw(const std::u32string&) {}

File* openRead(const Path& p) {
  HANDLE h = CreateFileW(wide(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : new File{h};
}

File* openWrite(const Path& p) {
  HANDLE h = CreateFileW(wide(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : new File{h};
}

std::optional<std::uint64_t> fileSize(File* f) {
  DWORD high = 0;
  const DWORD low = GetFileSize(f->h, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return std::nullopt;
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::optional<std::size_t> readFile(File* f, void* buf, std::size_t n) {
  DWORD got = 0;
  if (!ReadFile(f->h, buf, static_cast<DWORD>(n), &got, nullptr)) return std::nullopt;
  return got;
}

bool seekStart(File* f) { return SetFilePointer(f->h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }

bool writeFile(File* f, const void* buf, std::size_t n) {
  DWORD written = 0;
  return WriteFile(f->h, buf, static_cast<DWORD>(n), &written, nullptr) && written == n;
}

void closeFile(File* f) {
  CloseHandle(f->h);
  delete f;
}

std::optional<std::vector<DirEntry>> listDirectory(const Path&) { return std::nullopt; }
std::vector<std::u32string> listDrives() { return {}; }
bool sameExistingFile(const Path&, const Path&) { return false; }
}  // namespace platform
