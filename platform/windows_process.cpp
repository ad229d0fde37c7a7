// The hand-off start: the host's launcher runs hidden, its output thrown away, not waited for.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"
#include "platform/windows_names.h"

namespace platform {

namespace {


// 0, or the error of the failed start, taken before the copy of the line is freed.
DWORD start(std::wstring commandLine, STARTUPINFOW& si, PROCESS_INFORMATION& pi) {
  // CreateProcessW may write into the line it is given, hence the copy.
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    return 0;
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

}  // namespace

std::int32_t startDetached(const std::u32string& commandLine, const std::vector<std::u32string>&) {
  const std::wstring line = wide(commandLine);

  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE nul = CreateFileW(L"nul:", GENERIC_WRITE, FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                           0, nullptr);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = nul;
  si.hStdError = nul;

  PROCESS_INFORMATION pi{};
  DWORD error = start(line, si, pi);
  // A launcher the system cannot find may still be one the command interpreter can run.
  if (error == ERROR_FILE_NOT_FOUND) error = start(L"cmd /s /c \"" + line + L"\"", si, pi);
  const bool started = error == 0;

  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) return -1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<std::int32_t>(pi.dwProcessId);
}

}  // namespace platform
