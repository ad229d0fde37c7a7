/*
 * Drives whole runs through runWithArgs and runCommandLine while a fake console catches the
 * output, then checks the exit status, every printed byte and which files exist afterwards. Each
 * test works in a fresh scratch folder, so the relative names here only reach that folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/run.h"
#include "fake_console.h"
#include "scratch_folder.h"

using namespace dxf;
using dxf::test_support::FakeConsole;
using dxf::test_support::ScratchFolder;

using WholeRun = ScratchFolder;

// Each of these argument counts prints the usage text and still returns 0.
TEST_F(WholeRun, UsageTextForAnyOtherNumberOfArguments) {
  const std::vector<std::vector<Text>> counts = {{}, {U"a.dxf"}, {U"a.dxf", U"b.txt", U"c"}};
  for (const auto& args : counts) {
    FakeConsole out(false);
    EXPECT_EQ(runWithArgs(args), 0);
    const std::string bytes = out.allBytes();
    ASSERT_EQ(out.writes.size(), 1u);
    // The text ends with an empty line and a closing carriage return and line feed. Those three
    // bytes are cut before splitting, so exactly the 14 text lines remain.
    ASSERT_TRUE(bytes.ends_with("\n\r\n"));
    std::vector<std::string> lines;
    std::istringstream in(bytes.substr(0, bytes.size() - 3));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "DXF to Morvex converter");
    // The second and third lines may hold any text, so only their presence is checked. Every line
    // after them is compared word for word.
    EXPECT_FALSE(lines[1].empty());
    EXPECT_FALSE(lines[2].empty());
    const std::vector<std::string> fixed = {
        "",
        "Usage:",
        "Two arguments needed:",
        "",
        "      DXF_FILENAME OUTPUT_FILENAME",
        "",
        "The objects found in the DXF will be created inside the opened model",
        "within Morvex. The data is saved to OUTPUT_FILENAME",
        "",
        "",
        "Read more documentation at README.md"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), fixed);
    // Inside the text the lines end in bare line feeds, with no trailing blank.
    for (const auto& line : lines) EXPECT_FALSE(line.ends_with(" ") || line.ends_with("\r")) << line;
  }
  // The usage runs named a.dxf but never created it.
  EXPECT_FALSE(std::filesystem::exists("a.dxf"));
}

TEST_F(WholeRun, CommandLineToExitStatus) {
  // A drawing whose entities section is empty, written with CRLF line ends, converts to an empty
  // output.
  put("plan.dxf", "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n");
  put("old.txt", "keep");
  struct Row {
    std::u16string raw;
    int status;
    std::string output;
  };
  // Empty quoted names reach the file calls and fail to open. The report shows a drive-relative
  // name as /C/missing.dxf and a backslash as a slash. A failed read stops the run before old.txt
  // is written.
  const Row rows[] = {
      {u"conv.exe plan.dxf out.txt", 0, ""},
      {u"conv.exe \"\" \"\"", -2, "*** Access Error: cannot open: \n*** Where: read\n*** Stack: convert fromDxf \r\n"},
      {u"conv.exe C:missing.dxf old.txt", -2,
       "*** Access Error: cannot open: /C/missing.dxf\n*** Where: read\n*** Stack: convert fromDxf \r\n"},
      {u"conv.exe plan.dxf nodir\\out.txt", -2,
       "*** Access Error: cannot open: nodir/out.txt\n*** Where: write\n*** Stack: convert \r\n"},
      {u"conv.exe plan.dxf \"\"", -2, "*** Access Error: cannot open: \n*** Where: write\n*** Stack: convert \r\n"},
      // A lone high surrogate: the message without a line end, and no usage text.
      {std::u16string(u"conv.exe a") + char16_t{0xD800} + u" b", -2, "*** Input Error: invalid UTF-16LE codepoint"},
      {std::u16string(u"conv.exe a") + char16_t{0xDBFF}, -2, "*** Input Error: invalid UTF-16LE codepoint"},
  };
  for (const Row& r : rows) {
    // Each UTF-16 unit is narrowed to one char, which is enough to tell the rows apart.
    SCOPED_TRACE(std::string(r.raw.begin(), r.raw.end()));
    FakeConsole out(false);
    EXPECT_EQ(runCommandLine(r.raw), r.status);
    EXPECT_EQ(out.allBytes(), r.output);
  }
  // Only the first row wrote out.txt, and it is empty. old.txt keeps its bytes because its row
  // failed in reading, and the failed write did not create nodir.
  EXPECT_EQ(get("out.txt"), "");
  EXPECT_TRUE(std::filesystem::exists("out.txt"));
  EXPECT_EQ(get("old.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists("nodir"));
}

// Unlike a lone high surrogate, a lone low one gets through the command-line parsing. The run
// fails only when the file is opened, and the report carries that unit as the three bytes shown
// inside the name.
TEST_F(WholeRun, ALoneLowSurrogateReachesTheFileCallsAsACharacter) {
  FakeConsole out(false);
  const std::u16string raw = std::u16string(u"conv.exe a") + char16_t{0xDC80} + u".dxf out.txt";
  EXPECT_EQ(runCommandLine(raw), -2);
  EXPECT_EQ(out.allBytes(), "*** Access Error: cannot open: a\xED\xB2\x80.dxf\n*** Where: read\n*** Stack: convert fromDxf \r\n");
}
