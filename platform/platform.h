#pragma once
// The only door to the operating system. Paths arrive as the converter's code points: the
// Windows side hands them to the wide calls as UTF-16, the POSIX side as UTF-8 with
// U+DC80..U+DCFF carried back to the raw bytes they stood for.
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
bool usesDrivePaths();                                 // true: open systemPath(); false: normalised path

// Standard output
bool stdoutIsConsole();                                // GetConsoleMode / isatty
void writeStdout(const unsigned char* bytes, std::size_t n);   // WriteFile; errors ignored
void writeConsole(const char16_t* units, std::size_t n);       // WriteConsoleW; errors ignored

struct ConsoleState {
  std::int16_t width = 80, height = 25;   // buffer size
  std::int16_t cursorX = 0, cursorY = 0;
  std::uint16_t attributes = 7;
};
bool consoleState(ConsoleState& out);                  // GetConsoleScreenBufferInfo
void setConsoleAttributes(std::uint16_t attributes);   // SetConsoleTextAttribute
void setConsoleCursor(std::int16_t x, std::int16_t y); // SetConsoleCursorPosition
void fillConsole(std::int16_t x, std::int16_t y, std::uint32_t count, std::uint16_t attributes);
// On a terminal that reads control sequences itself the raw sequence goes out as it is.
bool consoleTakesRawSequences();
void writeConsoleRaw(const std::u32string& sequence);

// Files
struct File;                                           // opaque handle
File* openRead(const Path& p);                         // nullptr on failure
File* openWrite(const Path& p);                        // created or truncated; nullptr on failure
std::optional<std::uint64_t> fileSize(File* f);
std::optional<std::size_t> readFile(File* f, void* buf, std::size_t n);  // nullopt on error
bool seekStart(File* f);
bool writeFile(File* f, const void* buf, std::size_t n);
void closeFile(File* f);

struct DirEntry {
  std::u32string name;
  bool isDirectory;
};
// Lists a directory (pattern appended as the Windows calls want); nullopt when it can't be listed.
std::optional<std::vector<DirEntry>> listDirectory(const Path& p);
std::vector<std::u32string> listDrives();              // "C:\" ... as the system names them

bool sameExistingFile(const Path& a, const Path& b);

// Host hand-off: returns the process id, or -1. Windows starts commandLine as it stands;
// the POSIX stand-in starts argv, the same line already split (program first).
std::int32_t startDetached(const std::u32string& commandLine, const std::vector<std::u32string>& argv);

}  // namespace platform
