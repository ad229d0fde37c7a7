// Test helper: starts a program with an exact raw command line, so the end-to-end runner can
// hand the converter what a shell could never pass through argv (lone surrogates, odd quoting).
//
//   windows_launch PROGRAM COMMAND_LINE_FILE STDOUT_FILE STDERR_FILE
//
// COMMAND_LINE_FILE holds the raw command line as UTF-16LE units, no byte-order mark, no NUL.
// The child's standard output and error go to the two files (created or replaced); STDOUT_FILE
// "-" gives it no standard output, "|" a pipe whose reader has gone. Its standard input is the
// null device. The launcher prints the child's exit status as a signed decimal
// number and ends with that status. Its own trouble is reported on standard error with status 3.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "windows_launch: %s failed (error %lu)\n", what, GetLastError());
  return 3;
}

HANDLE createInheritable(const wchar_t* path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool readUnits(const wchar_t* path, std::vector<wchar_t>& units) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  CloseHandle(h);
  if (bytes.size() % 2 != 0) return false;
  units.clear();
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[i]);
    const auto hi = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<wchar_t>(lo | (hi << 8)));
  }
  units.push_back(L'\0');
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: windows_launch PROGRAM COMMAND_LINE_FILE STDOUT_FILE STDERR_FILE\n");
    return 3;
  }
  std::vector<wchar_t> commandLine;
  if (!readUnits(argv[2], commandLine)) return fail("reading the command line file");

  HANDLE out = nullptr;  // "-": no standard output at all
  if (std::wstring(argv[3]) == L"|") {
    // A pipe whose reader has gone before the child writes anything.
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE reader = nullptr;
    if (!CreatePipe(&reader, &out, &sa, 0)) return fail("CreatePipe");
    CloseHandle(reader);
  } else if (std::wstring(argv[3]) != L"-") {
    out = createInheritable(argv[3], GENERIC_WRITE, CREATE_ALWAYS);
    if (out == INVALID_HANDLE_VALUE) return fail("creating the stdout file");
  }
  HANDLE err = createInheritable(argv[4], GENERIC_WRITE, CREATE_ALWAYS);
  if (err == INVALID_HANDLE_VALUE) return fail("creating the stderr file");
  HANDLE in = createInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  if (in == INVALID_HANDLE_VALUE) return fail("opening the null device");

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // Wine now and then refuses a start with an internal error when the machine is loaded; that
  // says nothing about the converter, so such a start is tried again a few times.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    std::vector<wchar_t> line = commandLine;
    started = CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                             &pi) != 0;
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    if (!started) Sleep(200);
  }
  if (!started) return fail("CreateProcessW");
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD status = 0;
  if (!GetExitCodeProcess(pi.hProcess, &status)) return fail("GetExitCodeProcess");
  CloseHandle(pi.hProcess);
  CloseHandle(in);
  if (out) CloseHandle(out);
  CloseHandle(err);
  std::printf("%ld\n", static_cast<long>(static_cast<LONG>(status)));
  return static_cast<int>(status);
}
