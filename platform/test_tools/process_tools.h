#pragma once
// Test-only helpers that need the operating system.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::test_tools {

// The running program's own file.
std::filesystem::path ownExecutable();

// Sets (or, for nullopt, removes) a variable of this process's environment, which started
// programs inherit.
void setEnvironment(const std::string& name, const std::optional<std::string>& value);

// Waits for a process started by this one and gives its exit status. Only POSIX can tell:
// there the child stays to be reaped; on Windows an id whose handles are closed names
// nothing once the process is gone, so this gives nullopt.
std::optional<int> waitForExit(std::int32_t pid);

}  // namespace platform::test_tools
