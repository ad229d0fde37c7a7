// Linux stand-in for the hand-off start: the program is started directly, its argument list
// split beforehand as the converter splits its own command line.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

extern char** environ;

namespace platform {

namespace {

// U+DC80..U+DCFF stand for raw bytes, as in the file paths.
std::string nativeBytes(const std::u32string& t) {
  std::string out;
  for (char32_t c : t) {
    if (c >= 0xDC80 && c <= 0xDCFF) {
      out.push_back(static_cast<char>(c - 0xDC00));
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

class Spawner {
 public:
  Spawner() {
    ready_ = posix_spawn_file_actions_init(&actions_) == 0;
    // Standard input stays the converter's; output and error go nowhere.
    ready_ = ready_ &&
             posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
             posix_spawn_file_actions_adddup2(&actions_, 1, 2) == 0;
  }
  ~Spawner() { posix_spawn_file_actions_destroy(&actions_); }
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  // 0 or the error number.
  int start(bool searchPath, const std::vector<std::string>& args, pid_t& pid) {
    if (!ready_) return EINVAL;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return searchPath ? posix_spawnp(&pid, argv[0], &actions_, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, argv[0], &actions_, nullptr, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  bool ready_ = false;
};

}  // namespace

std::int32_t startDetached(const std::u32string&, const std::vector<std::u32string>& argv) {
  if (argv.empty()) return -1;
  std::vector<std::string> args;
  for (const std::u32string& a : argv) args.push_back(nativeBytes(a));

  Spawner spawner;
  pid_t pid = 0;
  int err = spawner.start(true, args, pid);
  if (err == ENOENT) {
    // The launcher and its arguments reach the shell as its own arguments, never as script.
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\""});
    err = spawner.start(false, args, pid);
  }
  return err == 0 ? static_cast<std::int32_t>(pid) : -1;
}

}  // namespace platform
