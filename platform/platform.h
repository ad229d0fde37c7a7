#pragma once
// The only door to the operating system: primitive calls, no policy. Paths arrive as the
// converter's code points: the Windows side hands them to the wide calls as UTF-16, the POSIX
// side as UTF-8 with U+DC80..U+DCFF carried back to the raw bytes they stood for.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using Path = std::u32string;

// Process
void failCriticalErrorsQuietly();                      // SetErrorMode(SEM_FAILCRITICALERRORS)
std::optional<std::u16string> rawCommandLine();        // GetCommandLineW; nullopt on POSIX
std::vector<std::u32string> argvArguments(int argc, char** argv);  // POSIX: argv[1..], decoded
// True on Windows: paths are opened in their system form and "/" names the drives.
bool usesDrivePaths();

// Standard output. Write errors are ignored.
bool stdoutIsConsole();                                // GetConsoleMode / isatty
void writeStdout(const unsigned char* bytes, std::size_t n);   // WriteFile
void writeConsole(const char16_t* units, std::size_t n);       // WriteConsoleW
// A POSIX terminal reads control sequences itself; a Windows console needs the calls below.
bool consoleTakesRawSequences();

struct ConsoleInfo {
  std::int16_t width = 80, height = 25;  // screen buffer size
  std::int16_t cursorX = 0, cursorY = 0;
  std::uint16_t attributes = 7;
};
bool consoleInfo(ConsoleInfo& out);                    // GetConsoleScreenBufferInfo
void setConsoleAttributes(std::uint16_t attributes);   // SetConsoleTextAttribute
void setConsoleCursor(std::int16_t x, std::int16_t y); // SetConsoleCursorPosition
void fillConsoleCharacter(char16_t c, std::uint32_t count, std::int16_t x, std::int16_t y);
void fillConsoleAttribute(std::uint16_t attributes, std::uint32_t count, std::int16_t x, std::int16_t y);

// Files. Input: read access, read and write sharing, must exist. Output: write access, the
// same sharing, created or truncated. On POSIX a path holding "\" is the Windows form of a
// drive or network name: nothing opens or lists under it.
struct File;                                           // opaque handle
File* openRead(const Path& p);                         // nullptr on failure
File* openWrite(const Path& p);                        // nullptr on failure
std::optional<std::uint64_t> fileSize(File* f);        // the whole size, high part included
std::optional<std::size_t> readFile(File* f, void* buf, std::size_t n);  // nullopt on error
bool seekStart(File* f);
// Character devices (GetFileType FILE_TYPE_CHAR / S_ISCHR): the null device, known by its
// identity rather than its name, apart from the rest (serial ports, terminals, consoles).
enum class CharDevice { none, null, other };
CharDevice characterDevice(File* f);
bool writeFile(File* f, const void* buf, std::size_t n);
// Ends a disk file where the writes from its start end (written bytes), so that nothing of a
// longer content stays behind them; a device, pipe or the like is left as it is.
bool endFileAfterWrites(File* f, std::uint64_t written);  // SetEndOfFile / ftruncate
// False when the system reports a failure, such as a write-back refused at the close; the
// handle is gone either way.
bool closeFile(File* f);

struct DirEntry {
  std::u32string name;
  bool isDirectory;
};
// Windows: p is the search pattern (folder and "*"); POSIX: p is the folder. Every entry the
// system gives, "." and ".." included; nullopt when nothing can be listed.
std::optional<std::vector<DirEntry>> listDirectory(const Path& p);
std::vector<std::u32string> listDrives();              // "C:\" ... as the system names them

// Memory pages, zero-filled: nullptr when there are none to be had. Freed with the size given.
void* allocatePages(std::size_t n);                    // VirtualAlloc / mmap
void freePages(void* p, std::size_t n);                // VirtualFree / munmap

// Both paths name one existing file (same volume and file index, or device and inode).
bool sameExistingFile(const Path& a, const Path& b);

// Host hand-off: returns the process id, or -1. Windows starts commandLine as it stands;
// the POSIX stand-in starts argv, the same line already split (program first).
std::int32_t startDetached(const std::u32string& commandLine, const std::vector<std::u32string>& argv);

}  // namespace platform
