/*
 * Tests path normalisation, UTF-8 decoding and encoding, and the reading and writing of text
 * files. Decoding is checked in one pass and in pieces, and the piecewise result must equal the
 * one-pass text or failure report exactly. The file tests run in ScratchFolder, putting bytes into
 * files and checking readText, writeText, directory listings, devices, size limits and failure
 * reports, whose Where and Stack lines come from the TraceScope objects opened around each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "converter/convert.h"
#include "converter/failure.h"
#include "converter/files.h"
#include "scratch_folder.h"

using namespace dxf;
using dxf::test_support::reportOf;
using dxf::test_support::ScratchFolder;

namespace {

Text decode(const std::string& bytes) {
  return decodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// What decoding gives: the text, or the whole failure report.
Text outcome(const std::function<Text()>& decoding) {
  // The text: and failure: prefixes keep a decoded text from comparing equal to a failure report.
  try {
    return U"text: " + decoding();
  } catch (const Failure& f) {
    return U"failure: " + composeReport(f);
  }
}

Text sequentialOutcome(const std::string& bytes) {
  return outcome([&] { return decode(bytes); });
}

// Same as sequentialOutcome, with decodeUtf8InPieces given the piece count.
Text outcomeInPieces(const std::string& bytes, std::size_t pieces) {
  return outcome([&] {
    return Text(decodeUtf8InPieces(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pieces).view());
  });
}

Text readBack(const Text& path) { return Text(readText(path).text.view()); }

// Two hex digits and a blank per byte, for the traces: C3 A9 shows as "C3 A9 ".
std::string hex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
    out.push_back(' ');
  }
  return out;
}

}  // namespace

TEST(Paths, NormalisedAndSystemFormsOfEveryKindOfArgument) {
  struct Row {
    Text argument, normalised, system;
    bool directory;
  };
  // Worked rows: a drive letter becomes a first segment, C: alone is a directory, and C:dir reads
  // from the drive's root. Doubled separators collapse except right after a drive. A leading
  // separator gives a network path unless its first segment is one letter, which becomes a drive,
  // as \d\a.dxf giving d: shows. A longer name before a colon is a network name, while a colon
  // later in the path cuts it there, as the x:y row shows. A trailing separator, . or .. gives the
  // directory form; an empty argument stays empty.
  const Row rows[] = {
      {U"C:\\dir\\a.dxf", U"/C/dir/a.dxf", U"C:\\dir\\a.dxf", false},
      {U"c:/dir/a.dxf", U"/c/dir/a.dxf", U"c:\\dir\\a.dxf", false},
      {U"C:dir\\a.dxf", U"/C/dir/a.dxf", U"C:\\dir\\a.dxf", false},
      {U"C:", U"/C/", U"C:\\", true},
      {U"C:\\\\dir\\\\a.dxf", U"/C//dir/a.dxf", U"C:\\\\dir\\a.dxf", false},
      {U"dir\\sub\\\\a.dxf", U"dir/sub/a.dxf", U"dir\\sub\\a.dxf", false},
      {U"..\\a.dxf", U"../a.dxf", U"..\\a.dxf", false},
      {U"\\\\srv\\share\\a.dxf", U"/srv/share/a.dxf", U"\\\\srv\\share\\a.dxf", false},
      {U"\\dir\\a.dxf", U"/dir/a.dxf", U"\\\\dir\\a.dxf", false},
      {U"\\d\\a.dxf", U"/d/a.dxf", U"d:\\a.dxf", false},
      {U"ab:c\\d", U"/ab/c/d", U"\\\\ab\\c\\d", false},
      {U"C:\\dir\\x:y", U"C/dir/x", U"C\\dir\\x", false},
      {U"dir\\:x", U"dir/", U"dir\\", true},
      {U"dir\\\\", U"dir/", U"dir\\", true},
      {U"\\", U"/", U"\\", true},
      {U"dir\\..", U"dir/..", U"dir\\..", true},
      {U"C:\\Ma\u00DFe\\a b.dxf", U"/C/Ma\u00DFe/a b.dxf", U"C:\\Ma\u00DFe\\a b.dxf", false},
      {U"", U"", U"", false},
      // Beyond the usual shapes: a root-relative drive letter alone, a path from the drive
      // root, dots, and a character above U+FFFF.
      {U"/C", U"/C", U"C:\\", false},
      {U"//", U"/", U"\\", true},
      {U".", U".", U".", true},
      {U"a/.", U"a/.", U"a\\.", true},
      {U"a.", U"a.", U"a.", false},
      {U"..a", U"..a", U"..a", false},
      {U"d\\\U0001F600.dxf", U"d/\U0001F600.dxf", U"d\\\U0001F600.dxf", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(toUtf8(r.argument));
    // Each row checks three functions on the same normalised text, so all three must agree on its
    // meaning.
    const Text n = normalisePath(r.argument);
    EXPECT_EQ(n, r.normalised);
    EXPECT_EQ(systemPath(n), r.system);
    EXPECT_EQ(isDirectoryForm(n), r.directory);
  }
}

// Only a colon that normalisation turns into a first segment makes a drive or network name; a
// leading separator, or a colon that cuts the path, leaves the name as it would be without one.
TEST(Paths, DriveOrNetworkNamesComeOnlyFromAHonouredColon) {
  for (const Text& a : {U"C:\\dir\\a.dxf", U"c:/dir/a.dxf", U"C:dir", U"C:", U"ab:c\\d", U"tmp:work/x.txt", U"/a:b",
                        U"\\\\srv:x"})
    EXPECT_TRUE(namesDriveOrNetwork(a)) << toUtf8(a);
  for (const Text& a : {U"C:\\dir\\x:y", U"dir\\:x", U"/:x", U"\\\\srv\\share\\a.dxf", U"\\dir\\a.dxf", U"/C", U"/tmp/x", U"",
                        U"a.dxf"})
    EXPECT_FALSE(namesDriveOrNetwork(a)) << toUtf8(a);
}

TEST(Paths, SystemFormOfPathsNormalisationCannotProduce) {
  // A path from the root of the current drive keeps what follows the doubled slash.
  EXPECT_EQ(systemPath(U"//x/y"), U"\\x\\y");
  // The doubled slash right after the drive is kept.
  EXPECT_EQ(systemPath(U"/C//"), U"C:\\\\");
}

TEST(Utf8Decoding, AcceptedSequencesAndLineEnds) {
  struct Row {
    std::string bytes;
    Text text;
  };
  // A byte order mark is dropped only at the start and kept as U+FEFF elsewhere. CR LF, a lone CR
  // and a lone LF each become one line feed. Overlong forms are accepted and give the character
  // they spell, C0 AF giving /. A sequence cut short by the end of the input is dropped, so
  // Caf\xE9, and Caf\xE9 with one byte after it, both give Caf.
  const Row rows[] = {
      {"", U""},
      {"\xEF\xBB\xBF", U""},
      {"\xEF\xBB", U""},  // not a mark: an incomplete sequence at the end
      {"\xEF\xBB\xBF" "A\xEF\xBB\xBF" "B", U"A\uFEFFB"},
      {"A\r\nB\rC\nD\r", U"A\nB\nC\nD\n"},
      {"\r\r\n", U"\n\n"},
      {"\n\r", U"\n\n"},
      {"\xC0\xAF", U"/"},
      {"\xC0\x80", Text(1, U'\0')},
      {"\xC1\x81", U"A"},
      {"\xE0\x80\x80", Text(1, U'\0')},
      {"\xED\xA0\x80", Text(1, char32_t{0xD800})},
      {"\xED\xBF\xBF", Text(1, char32_t{0xDFFF})},
      {"\xED\xAF\xBF", Text(1, char32_t{0xDBFF})},
      {"\xEF\xBF\xBF", U"\uFFFF"},
      {"\xC3\xA9", U"\u00E9"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"\xF0\x8D\xB0\x80", Text(1, char32_t{0xDC00})},  // only the three-byte form is refused
      {"Caf\xE9", U"Caf"},
      {"Caf\xE9\x0A", U"Caf"},
      {"ab\xF0" "AB", U"ab"},
      {"ab\xE2\x82", U"ab"},
      // Line ends are judged on characters, so overlong CR and LF count as such.
      {"\xC0\x8D\x0A", U"\n"},
      {"\r\xC0\x8A", U"\n"},
      {"\xC0\x8D", U"\n"},
      {"a\r\xC3\xA9", U"a\n\u00E9"},
      {"x\r", U"x\n"},
      {std::string("a\0b", 3), Text(U"a\0b", 3)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex(r.bytes));
    EXPECT_EQ(decode(r.bytes), r.text);
  }
}

TEST(Utf8Decoding, CarriageReturnsAndWideCharactersAtEveryOffsetOfALongRun) {
  // The long ASCII runs are taken in blocks; every break in a block must land exactly.
  const std::string base = "0123456789abcdefghijklmnopqrstuv";
  const std::pair<std::string, Text> inserts[] = {
      {"\r\n", U"\n"}, {"\r", U"\n"}, {"\r\r", U"\n\n"}, {"\xC3\xA9", U"\u00E9"}, {"\xE2\x82\xAC\r\n", U"\u20AC\n"}};
  // Each insert goes at every offset of the 32-byte run, from before its first byte to after its
  // last.
  for (const auto& [bytes, chars] : inserts) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      SCOPED_TRACE(hex(bytes) + "at " + std::to_string(at));
      const std::string input = base.substr(0, at) + bytes + base.substr(at);
      const Text expected = fromAscii(base.substr(0, at)) + chars + fromAscii(base.substr(at));
      EXPECT_EQ(decode(input), expected);
    }
  }
}

TEST(Utf8Decoding, RefusedSequencesShowUpToFourBytesFromTheirStart) {
  struct Row {
    std::string bytes;
    const char32_t* report;
  };
  // The report starts at the refused sequence's first byte and shows up to four bytes, fewer only
  // at the end of the input. E0 80 80 is an accepted overlong form, so the report starts at F4 90
  // 80 80, which would lie above U+10FFFF.
  const Row rows[] = {
      {"Caf\xE9\nX\n", U"#{E90A580A}"},
      {"\xC3\x28\r\n", U"#{C3280D0A}"},
      {"ab\x80", U"#{80}"},
      {"\xBF" "abcdef", U"#{BF616263}"},
      {"\xED\xB0\x80", U"#{EDB080}"},
      {"\xED\xB3\xBF", U"#{EDB3BF}"},
      {"\xEF\xBF\xBE", U"#{EFBFBE}"},
      {"\xF0\x8F\xBF\xBE", U"#{F08FBFBE}"},  // U+FFFE in an overlong form
      {"\xE0\x80\x80\xF4\x90\x80\x80", U"#{F4908080}"},
      {"\xF8\x80\x80\x80\x80", U"#{F8808080}"},
      {"\xFF", U"#{FF}"},
      {"\xE2\x82" "Ax", U"#{E2824178}"},
      {"\xF0\x9F\x98" "A", U"#{F09F9841}"},
      {"0123456789\xC3", U""},  // last byte: dropped, not refused
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex(r.bytes));
    // An empty report marks a row that must decode without a failure.
    if (*r.report == 0) {
      EXPECT_NO_THROW(decode(r.bytes));
      continue;
    }
    const Text report = reportOf([&] { decode(r.bytes); });
    EXPECT_EQ(report, U"*** Access Error: invalid UTF-8 encoding: " + Text(r.report) + U"\n*** Where: ???\n*** Stack: ");
  }
}

// Split decoding must give exactly the sequential text or failure, wherever the pieces meet.
// Counts up to the input's length put a seam at nearly every place a seam may go.
void expectSameInPieces(const std::string& bytes) {
  const Text expected = sequentialOutcome(bytes);
  for (const std::size_t pieces : {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{16}, bytes.size()})
    ASSERT_EQ(outcomeInPieces(bytes, pieces), expected) << hex(bytes) << "in " << pieces << " pieces";
}

TEST(Utf8DecodingInPieces, EveryTroubleAtEveryOffsetGivesTheSequentialResult) {
  // Line ends, a mark, overlong line ends, sequences cut short and refused ones, each put at
  // every offset of a text, in it and as its last bytes, so that some seam lands right before,
  // in or after it.
  const std::string base = "0\r\nAB\rC\n\xC3\xA9" "0123456789abcdef\r\n\xE2\x82\xACz";
  // Each trouble goes both inside the text and at its end, since a sequence cut short is dropped
  // at the end but refused in the middle.
  const std::string troubles[] = {"\r", "\n", "\r\n", "\r\r\n", "\xEF\xBB\xBF", "\xC0\x8D", "\r\xC0\x8A",
                                  "\x80", "\xFF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF0\x9F\x98" "A",
                                  "\xED\xB0\x80", "\xEF\xBF\xBE", "\xF4\x90\x80\x80", "\xC3(", "\x80\xFF"};
  for (const std::string& trouble : troubles)
    for (std::size_t at = 0; at <= base.size(); ++at) {
      expectSameInPieces(base.substr(0, at) + trouble + base.substr(at));
      expectSameInPieces(base.substr(0, at) + trouble);
    }
}

TEST(Utf8DecodingInPieces, InputsWithFewOrNoPlacesToSplitGiveTheSequentialResult) {
  const std::string inputs[] = {
      "", "a", "\xEF\xBB\xBF", "\xEF\xBB", "\xEF\xBB\xBF" "abc", "abcd", "ab\xF0" "AB", "ab\xE2\x82",
      std::string(100, '\r'), std::string(100, '\r') + "\n", std::string(64, 'x') + "\r",
      [] {
        std::string wide;
        for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
        return wide;
      }(),
      [] {
        std::string wide = "x";
        for (int i = 0; i < 100; ++i) wide += "\xE2\x82\xAC";
        return wide + "x\xFF";
      }(),
  };
  for (const std::string& bytes : inputs) expectSameInPieces(bytes);
}

TEST(Utf8DecodingInPieces, RandomMixturesGiveTheSequentialResult) {
  // Mostly valid, so that failures, often several in one input, fall anywhere.
  const std::string fragments[] = {"a",         "0123456789ABCDEFGHIJ", "  10",    "\r\n",      "\n",
                                   "\r",        "\xC3\xA9",             "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                   "\xEF\xBB\xBF", "\xC0\x8D",           "\xC0\x8A", std::string(1, '\0'),
                                   "\xED\xA0\x80", "\xC3",               "\xF0\x9F", "\xF0",
                                   "\x80",      "\xFF",                 "\xED\xB0\x80", "\xEF\xBF\xBE"};
  // The first 14 fragments decode without failure, ED A0 80 included; the rest are refused or cut
  // short.
  constexpr std::size_t validFragments = 14;
  std::mt19937 random(20240611);
  for (int round = 0; round < 1000; ++round) {
    std::string bytes;
    const int count = std::uniform_int_distribution<int>(0, 60)(random);
    const bool withFaults = round % 2 == 1;
    for (int i = 0; i < count; ++i) {
      std::size_t pick = std::uniform_int_distribution<std::size_t>(0, std::size(fragments) - 1)(random);
      // In even rounds every faulty pick folds back onto a valid fragment; in odd rounds one in
      // eight is kept, so faults stay sparse and can still come several at a time.
      if (pick >= validFragments && (!withFaults || random() % 8 != 0)) pick %= validFragments;
      bytes += fragments[pick];
    }
    expectSameInPieces(bytes);
    // Stops at the first failed round instead of reporting up to a thousand.
    if (HasFatalFailure()) return;
  }
}

TEST(Utf8Encoding, ShortestFormsAndCarriageReturnBeforeEachLineFeed) {
  struct Row {
    Text text;
    std::string bytes;
  };
  // Each LF is written as CR LF and a CR already before it is kept, so CR LF becomes CR CR LF.
  // Characters take their shortest UTF-8 form, surrogate values three bytes each.
  const Row rows[] = {
      {U"", ""},
      {U"A\n", "A\r\n"},
      {U"\u00E9", "\xC3\xA9"},
      {U"\r\n", "\r\r\n"},
      {U"\n\n", "\r\n\r\n"},
      {U"\u007F\u0080\u07FF\u0800", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
      {U"\uFFFF\U00010000\U0010FFFF", "\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {Text{char32_t{0xD800}, char32_t{0xDCFF}}, "\xED\xA0\x80\xED\xB3\xBF"},
      {Text(1, U'\0'), std::string(1, '\0')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex(r.bytes));
    EXPECT_EQ(encodeForFile(r.text), r.bytes);
  }
}

TEST(Utf8Encoding, LongTextsOfWideCharactersKeepEveryByte) {
  // Far more bytes than characters, so the buffer has to grow several times.
  Text text;
  std::string bytes;
  // 150,000 characters become 450,000 bytes: 4 for the emoji, 3 for the euro sign and 2 for the
  // line end in each of 50,000 rounds.
  for (int i = 0; i < 50000; ++i) {
    text += U"\U0001F600\u20AC\n";
    bytes += "\xF0\x9F\x98\x80\xE2\x82\xAC\r\n";
  }
  EXPECT_EQ(encodeForFile(text), bytes);
}

TEST(Utf8Encoding, AppendingPiecesGivesTheBytesOfTheWhole) {
  // Pieces of every width, appended to a buffer with room reserved and to one without.
  const Text pieces[] = {U"ab\n", U"\u00E9\u20AC", U"", U"\U0001F600\n\n", Text(9000, U'x'),
                         Text(5000, U'\u20AC') + U"\n"};
  Text whole;
  std::string reserved, grown;
  reserved.reserve(100000);
  // Both buffers must end equal to encoding the whole at once, so appendForFile must give the same
  // bytes whatever the buffer's capacity or earlier contents.
  for (int round = 0; round < 3; ++round)
    for (const Text& p : pieces) {
      whole += p;
      appendForFile(reserved, p);
      appendForFile(grown, p);
    }
  EXPECT_EQ(reserved, encodeForFile(whole));
  EXPECT_EQ(grown, encodeForFile(whole));
}

using TextFiles = ScratchFolder;

TEST_F(TextFiles, ReadDecodesTheWholeFile) {
  // The mark is dropped and each of CR LF, CR and LF becomes one line feed; a plain file is not
  // read as a listing.
  put("a.dxf", "\xEF\xBB\xBF" "0\r\nSECTION\rENTITIES\n\xC3\xA9\r");
  ReadResult r = readText(U"a.dxf");
  EXPECT_FALSE(r.isListing);
  EXPECT_EQ(Text(r.text.view()), U"0\nSECTION\nENTITIES\n\u00E9\n");
  put("empty.dxf", "");
  EXPECT_EQ(readBack(U"empty.dxf"), U"");
  // Large enough that any piecewise reading or decoding would show at its seams.
  std::string big;
  Text expected;
  // Records of about 17 or 18 bytes, some 3.5 MB in all.
  for (int i = 0; i < 200000; ++i) {
    big += "  10\r\n" + std::to_string(i) + ".5\r\n\xC3\xA9";
    expected += U"  10\n" + fromAscii(std::to_string(i)) + U".5\n\u00E9";
  }
  put("big.dxf", big);
  EXPECT_EQ(readBack(U"big.dxf"), expected);
}

TEST_F(TextFiles, TheFirstRefusedSequenceOfALargeFileIsReportedAsByOneDecoding) {
  // Large enough to be decoded in pieces; refused bytes late in it and later still.
  std::string big = "\xEF\xBB\xBF";
  for (int i = 0; i < 300000; ++i) big += "  10\r\n" + std::to_string(i) + ".5\r\n";
  // Two refusable spots: the C3 ( after the first copy and the FF at the very end; only the
  // earlier one may be reported, as one decoding would.
  put("late.dxf", big + "\xC3(\r\n" + big + "\xFF");
  const Text report = reportOf([] {
    TraceScope c("convert", true);
    TraceScope f("fromDxf", true);
    readText(U"late.dxf");
  });
  // The test opens only convert and fromDxf, yet Where is read, so readText names the place
  // without adding a stack entry.
  EXPECT_EQ(report, U"*** Access Error: invalid UTF-8 encoding: #{C3280D0A}\n*** Where: read\n*** Stack: convert fromDxf ");
}

TEST_F(TextFiles, WrittenTextReadsBackAndReplacesALongerFile) {
  put("out.txt", std::string(5000, 'x'));
  const Text text = U"obj1 [1,2]\nMa\u00DFe~\U0001F600 [0.5,-1]\n";
  // The 5000-byte file must be cut to the new content, each line end written as CR LF.
  writeText(U"out.txt", text);
  EXPECT_EQ(get("out.txt"), "obj1 [1,2]\r\nMa\xC3\x9F" "e~\xF0\x9F\x98\x80 [0.5,-1]\r\n");
  EXPECT_EQ(readBack(U"out.txt"), text);
  // Writing empty text still creates the file, with zero bytes.
  writeText(U"out.txt", U"");
  EXPECT_TRUE(std::filesystem::exists("out.txt"));
  EXPECT_EQ(std::filesystem::file_size("out.txt"), 0u);
}

TEST_F(TextFiles, ListingOfAPathInDirectoryForm) {
  std::filesystem::create_directories("d/inner");
  std::filesystem::create_directories("empty");
  put("d/a.txt", "x");
  put("d/\xC3\xA9.dxf", "x");
  // Each entry must be a File value and the listing carries no text; names are sorted so the
  // comparison does not depend on listing order.
  const auto names = [](const Text& path) {
    ReadResult r = readText(path);
    EXPECT_TRUE(r.isListing);
    EXPECT_TRUE(r.text.view().empty());
    std::vector<Text> out;
    for (const Value& v : r.listing) {
      EXPECT_EQ(v.kind(), Kind::File);
      out.push_back(v.chars());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // Subdirectories carry a trailing slash; files do not.
  const std::vector<Text> expected = {U"a.txt", U"inner/", U"\u00E9.dxf"};
  // Three spellings of the same directory form must list the same entries.
  EXPECT_EQ(names(normalisePath(U"d\\")), expected);
  EXPECT_EQ(names(normalisePath(U"d//")), expected);
  EXPECT_EQ(names(normalisePath(U"d/inner/..")), expected);
  EXPECT_EQ(names(normalisePath(U"empty/")), std::vector<Text>{});
  // The current directory lists only the two folders made here, so the scratch folder starts
  // empty.
  EXPECT_EQ(names(U"."), (std::vector<Text>{U"d/", U"empty/"}));
  // The drives on Windows, the root folder on POSIX.
  const ReadResult root = readText(U"/");
  EXPECT_TRUE(root.isListing);
  EXPECT_FALSE(root.listing.empty());
}

TEST_F(TextFiles, FailureReportsOfReadAndWrite) {
  std::filesystem::create_directories("dir");
  put("latin1.dxf", "Caf\xE9\nX\n");
  put("plain.dxf", "x");
  struct Row {
    const char32_t* argument;
    bool reading;
    const char32_t* firstLine;
  };
  // A folder named as a file, a missing folder and a file with a trailing separator all fail to
  // open; the report shows the normalised path with forward slashes.
  const Row rows[] = {
      {U"missing.dxf", true, U"*** Access Error: cannot open: missing.dxf"},
      {U"", true, U"*** Access Error: cannot open: "},
      {U"dir", true, U"*** Access Error: cannot open: dir"},  // a folder named as a file
      {U"nodir\\", true, U"*** Access Error: cannot open: nodir/"},
      {U"plain.dxf\\", true, U"*** Access Error: cannot open: plain.dxf/"},
      {U"my folder\\a b.dxf", true, U"*** Access Error: cannot open: my folder/a b.dxf"},
      {U"latin1.dxf", true, U"*** Access Error: invalid UTF-8 encoding: #{E90A580A}"},
      {U"dir", false, U"*** Access Error: cannot open: dir"},
      {U"dir\\", false, U"*** Access Error: cannot open: dir/"},
      {U"", false, U"*** Access Error: cannot open: "},
      {U"missing\\out.txt", false, U"*** Access Error: cannot open: missing/out.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(toUtf8(r.argument));
    const Text path = normalisePath(r.argument);
    Text report;
    if (r.reading) {
      report = reportOf([&] {
        TraceScope c("convert", true);
        TraceScope f("fromDxf", true);
        readText(path);
      });
      EXPECT_EQ(report, Text(r.firstLine) + U"\n*** Where: read\n*** Stack: convert fromDxf ");
    } else {
      report = reportOf([&] {
        TraceScope c("convert", true);
        writeText(path, U"text\n");
      });
      EXPECT_EQ(report, Text(r.firstLine) + U"\n*** Where: write\n*** Stack: convert ");
    }
  }
  // The failed write must not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST_F(TextFiles, InputsOfTwoGibibytesOrMoreAreRefusedUnread) {
  // Sparse files: nothing of them is read, so they cost no disk or time.
  for (const std::uintmax_t size : {std::uintmax_t{1} << 31, (std::uintmax_t{1} << 32) + 5}) {
    SCOPED_TRACE(size);
    { std::ofstream("huge.dxf", std::ios::binary) << ""; }
    std::error_code ec;
    std::filesystem::resize_file("huge.dxf", size, ec);
    // A file system that cannot give the file that size skips the test.
    if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
    const Text report = reportOf([] {
      TraceScope c("convert", true);
      TraceScope f("fromDxf", true);
      readText(U"huge.dxf");
    });
    EXPECT_EQ(report, U"*** Access Error: cannot open: huge.dxf\n*** Where: read\n*** Stack: convert fromDxf ");
    std::filesystem::remove("huge.dxf");
  }
}

TEST(TextFilesOfNoReportedSize, AreMeasuredByReadingThrough) {
  // The system reports size 0 for its process files; their text must still arrive whole.
#ifdef _WIN32
  const Text path = U"/Z/proc/self/status";
#else
  const Text path = U"/proc/self/status";
#endif
  // The path is checked in its system form and as given, and the test is skipped where neither
  // exists.
  if (!std::filesystem::exists(toUtf8(systemPath(path))) && !std::filesystem::exists(toUtf8(path)))
    GTEST_SKIP() << "no process files here";
  const Text text = readBack(path);
  // The status text begins with Name: and has a State: line further on, so both its start and a
  // later part must arrive.
  EXPECT_EQ(text.substr(0, 5), U"Name:");
  EXPECT_NE(findText(text, 0, U"\nState:"), notFound);
}

TEST_F(TextFiles, TheNullDeviceReadsAsEmptyAndOtherDevicesAreRefusedUnread) {
#ifdef _WIN32
  EXPECT_EQ(readBack(U"NUL"), U"");
  EXPECT_EQ(readBack(U"nul"), U"");
#else
  // Known by the device, not the name: a link to it is the same device.
  std::filesystem::create_symlink("/dev/null", "null.dxf");
  std::filesystem::create_symlink("/dev/zero", "zero.dxf");
  EXPECT_EQ(readBack(U"/dev/null"), U"");
  EXPECT_EQ(readBack(U"null.dxf"), U"");
  // Devices that never run dry: refused before the measuring read, not after 2 GiB of it.
  for (const Text path : {U"/dev/zero", U"/dev/urandom", U"zero.dxf"}) {
    SCOPED_TRACE(toUtf8(path));
    const Text report = reportOf([&] {
      TraceScope c("convert", true);
      TraceScope f("fromDxf", true);
      readText(path);
    });
    EXPECT_EQ(report, U"*** Access Error: cannot open: " + path + U"\n*** Where: read\n*** Stack: convert fromDxf ");
  }
#endif
}

TEST_F(TextFiles, SameExistingFileComparesIdentityNotSpelling) {
  std::filesystem::create_directories("sub");
  put("a.dxf", "same");
  put("b.dxf", "same");
  // The same spelling of an existing file is the same file, equal content is not, and a missing
  // file is never the same, not even as itself.
  EXPECT_TRUE(sameExistingFile(U"a.dxf", U"a.dxf"));
  EXPECT_TRUE(sameExistingFile(normalisePath(U"a.dxf"), normalisePath(U".\\a.dxf")));
  EXPECT_TRUE(sameExistingFile(normalisePath(U"a.dxf"), normalisePath(U"sub\\..\\a.dxf")));
  EXPECT_FALSE(sameExistingFile(U"a.dxf", U"b.dxf"));
  EXPECT_FALSE(sameExistingFile(U"a.dxf", U"c.dxf"));
  EXPECT_FALSE(sameExistingFile(U"c.dxf", U"c.dxf"));
  std::error_code ec;
  std::filesystem::create_hard_link("a.dxf", "link.dxf", ec);
  // A hard link is a second name for the same file; checked only where the link could be made.
  if (!ec) EXPECT_TRUE(sameExistingFile(U"a.dxf", U"link.dxf"));
}

TEST_F(TextFiles, ConvertingAFileOntoItselfLeavesTheDrawing) {
  const std::string drawing = "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
  put("a.dxf", drawing);
  // Output onto the input is refused before anything is written: the report names the output in
  // normalised form, at write, and the drawing keeps its bytes.
  const Text report = reportOf([] { convert(U"a.dxf", U".\\a.dxf"); });
  EXPECT_EQ(report, U"*** Access Error: cannot open: ./a.dxf\n*** Where: write\n*** Stack: convert ");
  EXPECT_EQ(get("a.dxf"), drawing);
  // A different file of the same content is replaced as usual.
  put("b.dxf", drawing);
  convert(U"a.dxf", U"b.dxf");
  // An entities section with nothing in it gives empty output, so b.dxf ends with no bytes.
  EXPECT_EQ(get("b.dxf"), "");
}
