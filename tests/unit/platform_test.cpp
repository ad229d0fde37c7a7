#include <gtest/gtest.h>

#include "converter/files.h"
#include "platform/platform.h"
#include "scratch_folder.h"

using namespace dxf;
using dxf::test_support::ScratchFolder;

using PosixArguments = ScratchFolder;

#ifndef _WIN32
TEST_F(PosixArguments, BytesThatAreNotUtf8StillNameTheirFile) {
  put("caf\xE9.dxf", "x\r\n");
  put("\xE2\x82\xAC.dxf", "y");
  char program[] = "dxf2morvex";
  char latin1[] = "caf\xE9.dxf";
  char utf8[] = "\xE2\x82\xAC.dxf";
  char* argv[] = {program, latin1, utf8, nullptr};
  const auto args = platform::argvArguments(3, argv);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], U"\u20AC.dxf");
  EXPECT_EQ(Text(readText(normalisePath(args[0])).text.view()), U"x\n");
  EXPECT_EQ(Text(readText(normalisePath(args[1])).text.view()), U"y");
  writeText(args[0], U"z");
  EXPECT_EQ(get("caf\xE9.dxf"), "z");
}
#endif

#ifndef _WIN32
#include <sys/stat.h>

using PosixSpecialFiles = ScratchFolder;

// Opening a pipe that nobody holds the other end of must not wait for a partner: the run
// would hang with nothing to tell the user. A pipe cannot be read twice, so reading it fails.
TEST_F(PosixSpecialFiles, APipeWithoutPartnerNeverBlocksTheOpen) {
  ASSERT_EQ(::mkfifo("pipe.dxf", 0600), 0);
  EXPECT_EQ(test_support::reportOf([] {
              TraceScope c("convert", true);
              TraceScope f("fromDxf", true);
              readText(U"pipe.dxf");
            }),
            U"*** Access Error: cannot open: pipe.dxf\n*** Where: read\n*** Stack: convert fromDxf ");
  EXPECT_EQ(test_support::reportOf([] {
              TraceScope c("convert", true);
              writeText(U"pipe.dxf", U"x\n");
            }),
            U"*** Access Error: cannot open: pipe.dxf\n*** Where: write\n*** Stack: convert ");
}
#endif
