// Linux stand-in for the hand-off start: the program is started directly, its argument list
// split beforehand as the converter splits its own command line.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix_names.h"

extern char** environ;

namespace platform {

namespace {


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
