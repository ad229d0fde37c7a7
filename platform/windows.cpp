// The real platform: the Win32 calls.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <memory>

#include "platform/platform.h"
#include "platform/windows_names.h"

namespace platform {

namespace {

// Names from the system: pairs joined, a lone surrogate kept as it is.
std::u32string fromWide(const wchar_t* w) {
  std::u32string out;
  for (; *w; ++w) {
    // Each unit is cast through char16_t so it is read as an unsigned 16-bit value. Reading w[1]
    // stays inside the string because *w is not the terminator. For example, D83D DE00 becomes
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate before the terminator or before a
    // non-low unit, and any lone low surrogate, are pushed unchanged.
    const char32_t u = static_cast<char16_t>(*w);
    const char32_t next = static_cast<char16_t>(w[1]);
    if (u >= 0xD800 && u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
      ++w;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

HANDLE stdoutHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// Builds the COORD that the console fill and cursor calls take, from a column x and a row y.
COORD at(std::int16_t x, std::int16_t y) {
  COORD c;
  c.X = x;
  c.Y = y;
  return c;
}

}  // namespace

// Wraps the HANDLE. openRead and openWrite create it with new, and closeFile closes the handle and
// deletes the wrapper.
struct File {
  HANDLE h;
};

void failCriticalErrorsQuietly() { SetErrorMode(SEM_FAILCRITICALERRORS); }

// Copies the command line one UTF-16 unit at a time with no decoding. A null pointer gives an
// empty string, so this never returns nullopt.
std::optional<std::u16string> rawCommandLine() {
  const wchar_t* w = GetCommandLineW();
  std::u16string out;
  for (; w && *w; ++w) out.push_back(static_cast<char16_t>(*w));
  return out;
}

// Returns an empty list whatever it is passed.
std::vector<std::u32string> argvArguments(int, char**) { return {}; }
bool usesDrivePaths() { return true; }

// GetConsoleMode succeeds only on a console handle, so stdout redirected to a file or pipe gives
// false.
bool stdoutIsConsole() {
  DWORD mode;
  return GetConsoleMode(stdoutHandle(), &mode) != 0;
}

// The DWORD cast and the WriteFile result are not checked; the bytes go out exactly as given.
void writeStdout(const unsigned char* bytes, std::size_t n) {
  DWORD written;
  WriteFile(stdoutHandle(), bytes, static_cast<DWORD>(n), &written, nullptr);
}

// Takes UTF-16 units rather than bytes, because WriteConsoleW writes text to the console directly.
void writeConsole(const char16_t* units, std::size_t n) {
  DWORD written;
  WriteConsoleW(stdoutHandle(), units, static_cast<DWORD>(n), &written, nullptr);
}

bool consoleTakesRawSequences() { return false; }

// Fills out only when the query succeeds; on false, out is left as it was. width and height are
// the screen buffer's size, not the visible window's.
bool consoleInfo(ConsoleInfo& out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(stdoutHandle(), &info)) return false;
  out.width = info.dwSize.X;
  out.height = info.dwSize.Y;
  out.cursorX = info.dwCursorPosition.X;
  out.cursorY = info.dwCursorPosition.Y;
  out.attributes = info.wAttributes;
  return true;
}

void setConsoleAttributes(std::uint16_t attributes) { SetConsoleTextAttribute(stdoutHandle(), attributes); }

void setConsoleCursor(std::int16_t x, std::int16_t y) { SetConsoleCursorPosition(stdoutHandle(), at(x, y)); }

void fillConsoleCharacter(char16_t c, std::uint32_t count, std::int16_t x, std::int16_t y) {
  DWORD written;
  FillConsoleOutputCharacterW(stdoutHandle(), static_cast<wchar_t>(c), count, at(x, y), &written);
}

void fillConsoleAttribute(std::uint16_t attributes, std::uint32_t count, std::int16_t x, std::int16_t y) {
  DWORD written;
  FillConsoleOutputAttribute(stdoutHandle(), attributes, count, at(x, y), &written);
}

// Read sharing that includes FILE_SHARE_WRITE lets the file be opened while another process is
// writing it. Returns nullptr when the file does not exist or cannot be opened.
File* openRead(const Path& p) {
  HANDLE h = CreateFileW(wide(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : new File{h};
}

File* openWrite(const Path& p) {
  // The handle before the open: memory running out after it would leave the output emptied.
  auto f = std::make_unique<File>(File{INVALID_HANDLE_VALUE});
  // CREATE_ALWAYS empties an existing file or creates a new one. On failure, the unique_ptr frees
  // the wrapper.
  f->h = CreateFileW(wide(p).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  return f->h == INVALID_HANDLE_VALUE ? nullptr : f.release();
}

// An error is reported only if GetLastError changed from the NO_ERROR set just before.
// INVALID_FILE_SIZE can also be the real low half of a large size. For example, high 1 and low 5
// give 0x100000005.
std::optional<std::uint64_t> fileSize(File* f) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(f->h, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return std::nullopt;
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// n is narrowed to a DWORD. A result of 0 with success means end of file.
std::optional<std::size_t> readFile(File* f, void* buf, std::size_t n) {
  DWORD got = 0;
  if (!ReadFile(f->h, buf, static_cast<DWORD>(n), &got, nullptr)) return std::nullopt;
  return got;
}

bool seekStart(File* f) {
  // SetFilePointer is not meant for pipes and need not fail on one: a pipe never goes back.
  if (GetFileType(f->h) == FILE_TYPE_PIPE) return false;
  return SetFilePointer(f->h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

CharDevice characterDevice(File* f) {
  if (GetFileType(f->h) != FILE_TYPE_CHAR) return CharDevice::none;
  // GetFileType puts the null device with serial ports and consoles; its device type tells it
  // apart. A handle that cannot say is not taken for the null device.
  using Query = decltype(&NtQueryVolumeInformationFile);
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryVolumeInformationFile")));
  IO_STATUS_BLOCK io;
  FILE_FS_DEVICE_INFORMATION info;
  // A negative NTSTATUS means the query failed. The ntdll lookup is done once, through the
  // function-local static.
  const bool known = query && query(f->h, &io, &info, sizeof info, FileFsDeviceInformation) >= 0;
  return known && info.DeviceType == FILE_DEVICE_NULL ? CharDevice::null : CharDevice::other;
}

// Because this is a do-while, n == 0 still makes one zero-byte WriteFile. A short write counts as
// failure. For example, n = 0x50000000 goes out as 0x40000000 and then 0x10000000.
bool writeFile(File* f, const void* buf, std::size_t n) {
  // One call; only a buffer beyond what one call can carry is written in pieces.
  const auto* p = static_cast<const char*>(buf);
  do {
    const DWORD piece = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD written = 0;
    if (!WriteFile(f->h, p, piece, &written, nullptr) || written != piece) return false;
    p += piece;
    n -= piece;
  } while (n > 0);
  return true;
}

// The file pointer stands after the writes already.
bool endFileAfterWrites(File* f, std::uint64_t) {
  // Only disk files are cut at the current pointer; pipes, consoles and other handles succeed
  // without change.
  if (GetFileType(f->h) != FILE_TYPE_DISK) return true;
  return SetEndOfFile(f->h) != 0;
}

// The wrapper is deleted even when CloseHandle fails, so f must not be used after this call.
bool closeFile(File* f) {
  const bool closed = CloseHandle(f->h) != 0;
  delete f;
  return closed;
}

// pattern is a FindFirstFileW search pattern. nullopt covers both a failed search and one that
// matches nothing. Entries keep the system's order, each with its name and a directory flag.
std::optional<std::vector<DirEntry>> listDirectory(const Path& pattern) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(wide(pattern).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<DirEntry> out;
  do {
    out.push_back({fromWide(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return out;
}

std::vector<std::u32string> listDrives() {
  // A first call with size 0 returns the length needed. The extra unit makes sure a final null is
  // present.
  const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  if (needed == 0) return {};
  std::wstring buffer(needed + 1, L'\0');
  const DWORD got = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
  std::vector<std::u32string> out;
  // The buffer holds null-terminated root strings, ended by an empty one. For example, "C:\",
  // null, "D:\", null, null gives two entries. The inner loop skips a string, and ++i steps past
  // its null.
  for (DWORD i = 0; i < got && buffer[i];) {
    out.push_back(fromWide(buffer.c_str() + i));
    while (i < got && buffer[i]) ++i;
    ++i;
  }
  return out;
}

// Returns null on failure. The pages must be freed with freePages.
void* allocatePages(std::size_t n) { return VirtualAlloc(nullptr, n, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

// MEM_RELEASE needs size 0 and the base address returned by VirtualAlloc, so the size argument is
// not passed on.
void freePages(void* p, std::size_t) { VirtualFree(p, 0, MEM_RELEASE); }

bool sameExistingFile(const Path& a, const Path& b) {
  const auto identity = [](const Path& p, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks for no read or write rights, only enough to query identity. Full sharing lets
    // a file that is open elsewhere still be opened.
    HANDLE h = CreateFileW(wide(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION x, y;
  // A path that cannot be opened or queried makes the answer false, so both files must exist.
  if (!identity(a, x) || !identity(b, y)) return false;
  // Two paths name the same file when the volume serial and both halves of the file index match,
  // whatever spelling the paths use.
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace platform
