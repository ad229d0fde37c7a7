#pragma once
// A fresh working folder per test, so relative paths mean the same on both builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "converter/failure.h"

namespace dxf::test_support {

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    previous_ = fs::current_path();
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("dxf2morvex-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Names are UTF-8 on both builds.
  static std::filesystem::path named(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
  }
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream f(named(name), std::ios::binary);
    f << bytes;
  }
  static std::string get(const std::string& name) {
    std::ifstream f(named(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path previous_, folder_;
};

// The report a failing call raises; an empty text (and a test failure) when it raises none.
inline Text reportOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& f) {
    return composeReport(f);
  }
  ADD_FAILURE() << "no failure raised";
  return {};
}

}  // namespace dxf::test_support
