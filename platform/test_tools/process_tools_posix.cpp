/*
 * Test helpers on POSIX: the program's path read from /proc/self/exe, environment edits, and a
 * blocking reap of one child.
 */
#include <sys/wait.h>

#include <cstdlib>

#include "platform/test_tools/process_tools.h"

namespace platform::test_tools {

std::filesystem::path ownExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

std::optional<int> waitForExit(std::int32_t pid) {
  int status = 0;
  // A child killed by a signal, or a failed wait, gives nullopt.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace platform::test_tools
