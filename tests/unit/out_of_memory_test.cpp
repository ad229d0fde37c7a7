// Memory that runs out during a run: the report names where the run was, whatever asked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/run.h"
#include "converter/failure.h"
#include "converter/files.h"
#include "converter/parallel.h"
#include "dxf_fixture.h"
#include "fake_console.h"
#include "scratch_folder.h"

using namespace dxf;
using dxf::test_support::FakeConsole;
using dxf::test_support::ScratchFolder;

TEST(OutOfMemory, PageBlockThatFindsNoMemoryNotesTheTrace) {
  {
    // An earlier note, which the page block's own must replace.
    TraceScope c("convert", true);
    noteOutOfMemory();
  }
  // More than any address space holds: mmap and VirtualAlloc both refuse it.
  const std::size_t impossible = std::size_t{1} << 62;
  try {
    TraceScope c("convert", true);
    TraceScope f("fromDxf", true);
    TraceScope r("read", false);
    const PageBlock block(impossible);
    ADD_FAILURE() << "the pages were given";
  } catch (const std::bad_alloc&) {
    EXPECT_EQ(outOfMemoryReport(), U"*** Internal Error: not enough memory\n*** Where: read\n*** Stack: convert fromDxf ");
  }
}

// The sanitizers keep their own operator new; replacing it would hide their checks.
#if defined(__SANITIZE_ADDRESS__)
#define NO_FAILING_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NO_FAILING_NEW 1
#endif
#endif

#ifndef NO_FAILING_NEW

namespace {

// Failures injected into operator new, only while convert runs on the test's thread (its trace
// is not empty) and on helper threads: after the run, the report finds memory, as it does once
// the run's memory has been given back.
enum class Failing { No, FromCount, AfterHelper };
std::atomic<Failing> failing{Failing::No};
std::atomic<long> counted{0};
std::atomic<long> failFrom{0};
std::atomic<bool> helperAsked{false};
std::atomic<bool> anyFailed{false};
std::thread::id testThread;

bool injectFailure() {
  const Failing mode = failing.load();
  if (mode == Failing::No) return false;
  const bool helper = std::this_thread::get_id() != testThread;
  if (!helper && trace_detail::trace.depth == 0) return false;
  bool fail = false;
  if (mode == Failing::FromCount) {
    fail = counted.fetch_add(1) >= failFrom;
  } else {
    // Memory runs out for a helper first and stays out for every thread.
    if (helper) helperAsked = true;
    fail = helperAsked;
  }
  if (fail) anyFailed = true;
  return fail;
}

void startFailing(Failing mode, long from = 0) {
  testThread = std::this_thread::get_id();
  counted = 0;
  failFrom = from;
  helperAsked = false;
  anyFailed = false;
  failing = mode;
}

// True when some allocation failed.
bool stopFailing() {
  failing = Failing::No;
  return anyFailed;
}

}  // namespace

void* operator new(std::size_t n) {
  if (injectFailure()) {
    if (const std::new_handler h = std::get_new_handler()) h();
    throw std::bad_alloc();
  }
  for (;;) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    const std::new_handler h = std::get_new_handler();
    if (!h) throw std::bad_alloc();
    h();
  }
}

using MemoryRunsOut = ScratchFolder;

namespace {

std::string outOfMemory(const std::string& where, const std::string& stack) {
  return "*** Internal Error: not enough memory\n*** Where: " + where + "\n*** Stack: " + stack + "\r\n";
}

struct Outcome {
  int status;
  std::string printed;
  bool anyFailed;
};

Outcome runFailing(Failing mode, long from) {
  FakeConsole console(false);
  startFailing(mode, from);
  const int status = runWithArgs({U"plan.dxf", U"out.txt"});
  const bool failed = stopFailing();
  return {status, console.allBytes(), failed};
}

}  // namespace

// Every allocation of a run in turn, and all after it, fail: each ends in the report of its
// stage and leaves the output file alone, and together they reach every stage.
TEST_F(MemoryRunsOut, AtEveryAllocationOfARun) {
  using dxftest::Dxf;
  // A number too long for the readers' own buffers makes them ask for memory too; a pass that
  // fails there is made anew by the reading itself, which then meets the failure first.
  const std::vector<Dxf::Point> long2 = {{"2." + std::string(100, '0'), "0.0"}, {"3.5", "0.0"}, {"3.5", "0.2"}};
  const std::string lw = Dxf()
                             .beginEntities()
                             .lw("0", "1", dxftest::rectangle)
                             .raw(" 1001\nPE_URL\n 1002\n{\n1000\nDoor A\n1002\n}\n")
                             .lw("Walls", "0", long2)
                             .endFile()
                             .bytes();
  const std::string classic =
      Dxf().beginEntities().polyline("0", "1", dxftest::rectangle).polyline("Walls", "0", long2).endFile().bytes();
  const std::map<std::string, std::string> stages = {
      {"read", outOfMemory("read", "convert fromDxf ")},
      {"matching", outOfMemory("fromDxf", "convert fromDxf ")},
      {"the table", outOfMemory("convert", "convert ")},
      {"the output", outOfMemory("write", "convert ")},
  };
  for (const std::string& drawing : {lw, classic}) {
    put("plan.dxf", drawing);
    put("out.txt", "previous\r\n");
    const Outcome whole = runFailing(Failing::No, 0);
    ASSERT_EQ(whole.status, 0);
    const std::string converted = get("out.txt");
    std::set<std::string> seen;
    for (long k = 0;; ++k) {
      ASSERT_LT(k, 100000) << "the run never ends without a failure";
      put("out.txt", "previous\r\n");
      const Outcome r = runFailing(Failing::FromCount, k);
      if (!r.anyFailed) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(get("out.txt"), converted);
        break;
      }
      SCOPED_TRACE("allocations from " + std::to_string(k) + " on fail");
      // A failure that a saving absorbed is no failure of the run.
      if (r.status == 0) {
        EXPECT_EQ(get("out.txt"), converted);
        continue;
      }
      EXPECT_EQ(r.status, -2);
      bool known = false;
      for (const auto& stage : stages) known |= r.printed == stage.second;
      EXPECT_TRUE(known) << r.printed;
      seen.insert(r.printed);
      EXPECT_EQ(get("out.txt"), "previous\r\n") << r.printed;
    }
    for (const auto& [stage, report] : stages) EXPECT_TRUE(seen.count(report)) << stage << ": " << report;
  }
}

// Memory runs out on a helper thread first, and then for all: the work is done again on the
// thread that runs convert, which meets the failure there and reports its own trace.
TEST_F(MemoryRunsOut, OnAHelperThreadFirst) {
  if (workerCount() < 2) GTEST_SKIP() << "one thread: nothing runs side by side";
  const std::string head = " 0\nSECTION\n 2\nENTITIES\n";
  const std::string tail = " 0\nENDSEC\n 0\nEOF\n";
  const auto repeated = [](const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string layer0 = " 0\nLWPOLYLINE\n 8\n0\n 70\n     1\n 43\n0.0\n 10\n1.5\n 20\n2\n 10\n-3\n 20\n4.25\n";
  const std::string oneLine = " 0\nLWPOLYLINE\n 8\nWalls\n 70\n     1\n 43\n0.0\n";
  const std::string pair = " 10\n1\n 20\n2\n";
  struct Row {
    const char* stage;
    std::string drawing;
    std::string report;
  };
  // Each drawing is large enough for its stage to run in pieces side by side, and small
  // enough for the stages before it not to.
  const Row rows[] = {
      {"matching: 6.8 million characters of polylines", head + repeated(layer0, 100000) + tail,
       outOfMemory("fromDxf", "convert fromDxf ")},
      {"the table: 420000 values in the point list", head + oneLine + repeated(pair, 140000) + tail,
       outOfMemory("convert", "convert ")},
      {"the output: one line of 200000 values", head + oneLine + repeated(pair, 100000) + tail,
       outOfMemory("convert", "convert ")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stage);
    put("plan.dxf", row.drawing);
    // A helper asks for memory unless the calling thread has taken every task first.
    Outcome r{};
    for (int attempt = 0; attempt < 20 && !r.anyFailed; ++attempt) {
      put("out.txt", "previous\r\n");
      r = runFailing(Failing::AfterHelper, 0);
    }
    ASSERT_TRUE(r.anyFailed) << "no helper thread asked for memory";
    EXPECT_EQ(r.status, -2);
    EXPECT_EQ(r.printed, row.report);
    EXPECT_EQ(get("out.txt"), "previous\r\n");
  }
}

#endif
