/*
 * Test helpers on Windows through the wide calls: the module's own path, environment edits, and no
 * waiting.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/test_tools/process_tools.h"

namespace platform::test_tools {

std::filesystem::path ownExecutable() {
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  // The call returns the units copied, so the buffer is cut to the path; a failure's zero leaves
  // it empty.
  buf.resize(n);
  return std::filesystem::path(buf);
}

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring n = std::filesystem::path(name).wstring();
  if (value) SetEnvironmentVariableW(n.c_str(), std::filesystem::path(*value).wstring().c_str());
  else SetEnvironmentVariableW(n.c_str(), nullptr);
}

std::optional<int> waitForExit(std::int32_t) { return std::nullopt; }

}  // namespace platform::test_tools
