/*
 * Tests the three-line failure report and the trace it is built from. As the expected reports
 * show, each TraceScope given true joins the Stack line in order, outermost first and each
 * followed by a blank, while the innermost scope of either kind names the Where line. reportOf
 * runs a function and gives back the report of the failure it raises.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "converter/failure.h"
#include "scratch_folder.h"

using namespace dxf;
using dxf::test_support::reportOf;

TEST(FailureReport, CompositionOfTheThreeLines) {
  // Traced: four stack scopes and the to scope are open, so Where shows to, Stack lists the four,
  // and failureMessage joins its items with single blanks.
  const Text classic = reportOf([] {
    TraceScope c("convert", true);
    TraceScope f("fromDxf", true);
    TraceScope d("to-dec", true);
    TraceScope r("to-float", true);
    TraceScope t("to", false);
    raiseFailure(U"Script Error", failureMessage({U"cannot MAKE/TO", U"float", U"from:", U"1.5x"}));
  });
  EXPECT_EQ(classic, U"*** Script Error: cannot MAKE/TO float from: 1.5x\n*** Where: to\n*** Stack: convert fromDxf to-dec to-float ");

  // An empty item still has its blank; texts go in unchanged, control characters included.
  const Text empty = reportOf([] {
    TraceScope c("convert", true);
    raiseFailure(U"Script Error", failureMessage({U"cannot MAKE/TO", U"float", U"from:", U""}));
  });
  EXPECT_EQ(empty, U"*** Script Error: cannot MAKE/TO float from: \n*** Where: convert\n*** Stack: convert ");
  const Text raw = reportOf([] {
    TraceScope c("convert", true);
    TraceScope b("to-block", true);
    TraceScope t("to", false);
    raiseFailure(U"Syntax Error", failureMessage({U"(line 2)", U"invalid", U"integer", U"at", U"1a\n\t\x1B[31m"}));
  });
  EXPECT_EQ(raw, U"*** Syntax Error: (line 2) invalid integer at 1a\n\t\x1B[31m\n*** Where: to\n*** Stack: convert to-block ");

  const Text nothing = reportOf([] { raiseFailure(U"Access Error", U"x"); });
  EXPECT_EQ(nothing, U"*** Access Error: x\n*** Where: ???\n*** Stack: ");
}

TEST(FailureReport, TraceFollowsScopesThroughReturnsAndUnwinding) {
  // Scopes that ended by return or by unwinding must leave no trace: the first failure is caught
  // inside, and the second is raised after those scopes are gone.
  const auto inner = [] {
    TraceScope r("read", false);
    raiseFailure(U"Access Error", U"first");
  };
  const Text later = reportOf([&] {
    TraceScope c("convert", true);
    {
      TraceScope f("fromDxf", true);
      TraceScope d("to-dec", true);
    }
    try {
      TraceScope f("fromDxf", true);
      inner();
    } catch (const Failure& f) {
      // The caught failure keeps the trace as it was when raised.
      EXPECT_EQ(f.where, "read");
      EXPECT_EQ(f.stack, (std::vector<std::string>{"convert", "fromDxf"}));
    }
    TraceScope w("write", false);
    raiseFailure(U"Access Error", U"second");
  });
  EXPECT_EQ(later, U"*** Access Error: second\n*** Where: write\n*** Stack: convert ");
  // Once every scope has closed the trace is back to its empty state.
  EXPECT_EQ(currentTrace().where, "???");
}

TEST(FailureReport, ByteSequences) {
  const unsigned char bytes[] = {0x00, 0x0A, 0xAB, 0xFF};
  // Each byte shows as two upper-case hex digits with no separator; zero bytes give empty braces.
  EXPECT_EQ(byteSequenceText(bytes, 4), U"#{000AABFF}");
  EXPECT_EQ(byteSequenceText(bytes, 0), U"#{}");
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_HUGE_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKIP_HUGE_ALLOCATIONS 1
#endif
#endif

TEST(FailureReport, ExhaustedMemoryNamesWhatWasRunning) {
#ifdef SKIP_HUGE_ALLOCATIONS
  GTEST_SKIP() << "the sanitizer's allocator stops the process on impossible sizes";
#endif
  // 2^60 bytes, far beyond any machine, so each reserve is expected to throw bad_alloc.
  const std::size_t impossible = std::size_t{1} << 60;
  try {
    TraceScope c("convert", true);
    TraceScope f("fromDxf", true);
    TraceScope b("to-block", true);
    TraceScope t("to", false);
    std::vector<double> values;
    values.reserve(impossible / sizeof(double));
    ADD_FAILURE() << "the allocation succeeded";
  } catch (const std::bad_alloc&) {
    // The catch runs after the scopes have unwound, yet the report must still name them, so
    // outOfMemoryReport relies on the trace held from the moment of failure.
    EXPECT_EQ(outOfMemoryReport(), U"*** Internal Error: not enough memory\n*** Where: to\n*** Stack: convert fromDxf to-block ");
  }
  try {
    TraceScope c("convert", true);
    Text huge;
    huge.reserve(impossible / sizeof(char32_t));
    ADD_FAILURE() << "the allocation succeeded";
  } catch (const std::bad_alloc&) {
    EXPECT_EQ(outOfMemoryReport(), U"*** Internal Error: not enough memory\n*** Where: convert\n*** Stack: convert ");
  }
}
