// The hand-off starts a real process: a launcher of our own named MorvexIPC.exe, found by the
// system's own search, records what it received in received.txt beside itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "converter/handoff.h"
#include "platform/test_tools/process_tools.h"

using namespace dxf;
namespace fs = std::filesystem;
namespace tools = platform::test_tools;

namespace {

#ifdef _WIN32
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif

// The POSIX launcher; the Windows one is a program built beside the unit tests.
constexpr const char* launcherScript =
    "#!/bin/sh\n"
    "d=\"${0%/*}\"\n"
    "{ printf '\\000'; for a in \"$@\"; do printf '%s\\000' \"$a\"; done; } > \"$d/received.tmp\"\n"
    "mv \"$d/received.tmp\" \"$d/received.txt\"\n";

struct Received {
  std::string raw;  // Windows only: the command line exactly as the launcher got it
  std::vector<std::string> args;
};

class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("handoff_test_" + std::to_string(rd()));
    fs::create_directories(dir_);
    oldDir_ = fs::current_path();
    if (const char* p = std::getenv("PATH")) oldPath_ = p;
    if (onWindows) {
      // The current directory is searched before the path.
      fs::current_path(dir_);
    } else {
      tools::setEnvironment("PATH", dir_.string() + ":/usr/bin:/bin");
    }
  }

  void TearDown() override {
    fs::current_path(oldDir_);
    tools::setEnvironment("PATH", oldPath_);
    // A started program may still hold the folder for a moment on Windows.
    for (int i = 0; i < 100; ++i) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
      if (!ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The launcher under a name of the test's choosing.
  void installLauncher(const std::string& name = "MorvexIPC.exe") {
    const fs::path target = dir_ / name;
    if (onWindows) {
      fs::copy_file(tools::ownExecutable().parent_path() / "morvex_launcher_stub.exe", target);
    } else {
      std::ofstream(target, std::ios::binary) << launcherScript;
      fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
  }

  // Waits for the launcher's record; reaps the child where the platform lets us.
  std::optional<Received> received(std::int32_t pid) {
    if (!onWindows) tools::waitForExit(pid);
    const fs::path file = dir_ / "received.txt";
    for (int i = 0; i < 3000 && !fs::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t end; (end = bytes.find('\0', from)) != std::string::npos; from = end + 1)
      fields.push_back(bytes.substr(from, end - from));
    if (fields.empty()) return std::nullopt;
    return Received{fields[0], std::vector<std::string>(fields.begin() + 1, fields.end())};
  }

  fs::path dir_, oldDir_;
  std::optional<std::string> oldPath_;
};

struct AddressCase {
  Text coordinates;
  Text escaped;  // what the caller's text holds afterwards
};

TEST_F(HandOff, LauncherReceivesTheAddressAsItsOneArgument) {
  installLauncher();
  const AddressCase cases[] = {
      {U"0,0 10,0", U"0,0%2010,0"},
      {U"1,2,3,4", U"1,2,3,4"},
      {U"", U""},
      {U"a  b\tc\nd", U"a%20%20b\tc\nd"},
      {U"say \"hi\" \"", U"say%20%22hi%22%20%22"},
      // "%" first, so a text that already looks escaped reads back as itself.
      {U"50% %20 %22", U"50%25%20%2520%20%2522"},
      {U"%PATH%", U"%25PATH%25"},
      {U"a\" & echo injected > marker.txt & \"b", U"a%22%20&%20echo%20injected%20>%20marker.txt%20&%20%22b"},
      {U"\u00e9 \u4e2d \U0001D11E", U"\u00e9%20\u4e2d%20\U0001D11E"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(toUtf8(c.coordinates));
    fs::remove(dir_ / "received.txt");
    Text e = c.coordinates;
    const std::int32_t pid = docallMorvexIPC(e);
    EXPECT_EQ(e, c.escaped);
    ASSERT_GT(pid, 0);
    const std::optional<Received> got = received(pid);
    ASSERT_TRUE(got);
    const std::string address = "vq://poly=" + toUtf8(c.escaped);
    EXPECT_EQ(got->args, std::vector<std::string>{address});
    if (onWindows) EXPECT_EQ(got->raw, "\"MorvexIPC.exe\" \"" + address + "\"");
  }
  EXPECT_FALSE(fs::exists(dir_ / "marker.txt"));
}

TEST_F(HandOff, MissingLauncherStartsTheInterpreter) {
  Text e = U"0,0 1,1";
  const std::int32_t pid = docallMorvexIPC(e);
  EXPECT_GT(pid, 0);
  // The shell ran and could not find the launcher either.
  if (!onWindows) EXPECT_EQ(tools::waitForExit(pid), 127);
}

TEST_F(HandOff, InterpreterGetsTheLauncherAsArgumentsNotScript) {
  // A launcher name holding shell syntax is looked for as a name, never run as script.
  const fs::path marker = dir_ / "marker.txt";
  const std::int32_t pid =
      startProcess(fromUtf8Lossless("\"$(echo>" + marker.string() + ")no-such-launcher\" \"x\""));
  EXPECT_GT(pid, 0);
  if (!onWindows) EXPECT_EQ(tools::waitForExit(pid), 127);
  EXPECT_FALSE(fs::exists(marker));
}

#ifdef _WIN32
// The POSIX shell finds exactly what the direct start finds, so only Windows can show this.
TEST_F(HandOff, RetryThroughInterpreterKeepsTheAddressIntact) {
  // The interpreter tries the executable extensions on a name the direct start takes as it is.
  installLauncher("MorvexIPC.exe.com");
  Text e = U"%PATH% \" & echo injected > marker.txt & \" %20";
  const std::int32_t pid = docallMorvexIPC(e);
  ASSERT_GT(pid, 0);
  const std::optional<Received> got = received(pid);
  ASSERT_TRUE(got);
  const std::string address =
      "vq://poly=%25PATH%25%20%22%20&%20echo%20injected%20>%20marker.txt%20&%20%22%20%2520";
  EXPECT_EQ(got->raw, "\"MorvexIPC.exe\" \"" + address + "\"");
  EXPECT_EQ(got->args, std::vector<std::string>{address});
  EXPECT_FALSE(fs::exists(dir_ / "marker.txt"));
}
#endif

TEST_F(HandOff, OtherStartFailuresGiveMinusOneWithoutRetry) {
  // Also there for the interpreter, which must not be tried.
  installLauncher("MorvexIPC.exe.com");
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"file that is no program",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "not a program\n"; }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "MorvexIPC.exe");
    c.make(dir_ / "MorvexIPC.exe");
    Text e = U"0,0";
    EXPECT_EQ(docallMorvexIPC(e), -1);
  }
  EXPECT_FALSE(fs::exists(dir_ / "received.txt"));
}

TEST_F(HandOff, EmptyCommandLineStartsNothing) {
  installLauncher();
  EXPECT_EQ(startProcess(U""), 0);
  EXPECT_FALSE(fs::exists(dir_ / "received.txt"));
}

}  // namespace
