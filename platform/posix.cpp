// Linux stand-in for the Windows calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>

#include "platform/platform.h"
#include "platform/posix_names.h"

namespace platform {

namespace {

// Drive and network names arrive in their Windows form, the only paths here with a "\": they
// name nothing on this system, and read as a local path they would name an unrelated file.
bool isWindowsForm(const Path& p) { return p.find(U'\\') != Path::npos; }

}  // namespace

struct File {
  int fd;
};

// The counterpart of failing quietly: a reader that went away or a file-size limit must not end
// the run; the write just fails, and is reported or ignored as any refused write.
void failCriticalErrorsQuietly() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}
std::optional<std::u16string> rawCommandLine() { return std::nullopt; }

std::vector<std::u32string> argvArguments(int argc, char** argv) {
  std::vector<std::u32string> out;
  for (int i = 1; i < argc; ++i) out.push_back(decodeLossless(argv[i]));
  return out;
}

bool usesDrivePaths() { return false; }

bool stdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

void writeStdout(const unsigned char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
}

void writeConsole(const char16_t* units, std::size_t n) {
  // A character above U+FFFF may arrive one unit per call; keep the high half for its partner.
  static char16_t pendingHigh = 0;
  std::u32string cps;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    if (pendingHigh && u >= 0xDC00 && u <= 0xDFFF) {
      cps.push_back(0x10000 + ((static_cast<char32_t>(pendingHigh) - 0xD800) << 10) + (u - 0xDC00u));
      pendingHigh = 0;
      continue;
    }
    if (pendingHigh) {
      cps.push_back(pendingHigh);
      pendingHigh = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) pendingHigh = u;
    else cps.push_back(u);
  }
  const std::string bytes = nativeBytes(cps);
  writeStdout(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool consoleTakesRawSequences() { return true; }
bool consoleInfo(ConsoleInfo&) { return false; }
void setConsoleAttributes(std::uint16_t) {}
void setConsoleCursor(std::int16_t, std::int16_t) {}
void fillConsoleCharacter(char16_t, std::uint32_t, std::int16_t, std::int16_t) {}
void fillConsoleAttribute(std::uint16_t, std::uint32_t, std::int16_t, std::int16_t) {}

namespace {

// A pipe whose other end nobody holds would make open wait forever; a Windows open never
// waits. Reads and writes block as usual afterwards.
int openWithoutWaiting(const Path& p, int flags) {
  if (isWindowsForm(p)) {
    errno = ENOENT;
    return -1;
  }
  const int fd = ::open(nativeBytes(p).c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return fd;
  const int now = ::fcntl(fd, F_GETFL);
  if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

File* openRead(const Path& p) {
  const int fd = openWithoutWaiting(p, O_RDONLY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return new File{fd};
}

File* openWrite(const Path& p) {
  // The handle before the open: memory running out after it would leave the output emptied.
  auto f = std::make_unique<File>(File{-1});
  f->fd = openWithoutWaiting(p, O_WRONLY | O_CREAT | O_TRUNC);
  return f->fd < 0 ? nullptr : f.release();
}

std::optional<std::uint64_t> fileSize(File* f) {
  struct stat st;
  if (fstat(f->fd, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::size_t> readFile(File* f, void* buf, std::size_t n) {
  std::size_t got = 0;
  auto* p = static_cast<char*>(buf);
  while (got < n) {
    const ssize_t r = ::read(f->fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::nullopt;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

bool seekStart(File* f) { return ::lseek(f->fd, 0, SEEK_SET) == 0; }

CharDevice characterDevice(File* f) {
  struct stat st, null;
  if (fstat(f->fd, &st) != 0 || !S_ISCHR(st.st_mode)) return CharDevice::none;
  const bool isNull = ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
  return isNull ? CharDevice::null : CharDevice::other;
}

bool writeFile(File* f, const void* buf, std::size_t n) {
  const auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = ::write(f->fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool endFileAfterWrites(File* f, std::uint64_t written) {
  struct stat st;
  if (fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  return ::ftruncate(f->fd, static_cast<off_t>(written)) == 0;
}

bool closeFile(File* f) {
  const bool closed = ::close(f->fd) == 0;
  delete f;
  return closed;
}

std::optional<std::vector<DirEntry>> listDirectory(const Path& p) {
  if (isWindowsForm(p)) return std::nullopt;
  DIR* d = ::opendir(nativeBytes(p).c_str());
  if (!d) return std::nullopt;
  std::vector<DirEntry> out;
  while (dirent* e = ::readdir(d)) {
    bool isDir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      isDir = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({decodeLossless(e->d_name), isDir});
  }
  ::closedir(d);
  return out;
}

std::vector<std::u32string> listDrives() { return {}; }

void* allocatePages(std::size_t n) {
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void freePages(void* p, std::size_t n) { munmap(p, n); }

bool sameExistingFile(const Path& a, const Path& b) {
  if (isWindowsForm(a) || isWindowsForm(b)) return false;
  struct stat sa, sb;
  if (::stat(nativeBytes(a).c_str(), &sa) != 0 || ::stat(nativeBytes(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace platform
