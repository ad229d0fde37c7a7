#pragma once
// The one way a run fails: a Failure carries category, message, Where and Stack, is raised
// anywhere below convert and caught once at the entry.
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "converter/text.h"

namespace dxf {

struct Failure : std::exception {
  Text category;                   // "Access Error", "Script Error", ...
  Text message;
  std::string where;               // innermost operation, "???" when none
  std::vector<std::string> stack;  // running functions, outermost first
  const char* what() const noexcept override { return "dxf2morvex failure"; }
};

namespace trace_detail {
struct Entry {
  const char* name;
  bool isFunction;
};
// Deeper entries are counted but not kept; no operation nests anywhere near this.
inline constexpr std::size_t capacity = 256;
struct Trace {
  Entry entries[capacity];
  std::size_t depth;
};
// Each thread has its own: helper threads run operations that the reading thread also runs.
extern constinit thread_local Trace trace;
}  // namespace trace_detail

// Marks an operation as running, for the Where and Stack lines of a report. Names are static
// strings; entering and leaving is a store and a count, so it may wrap the hottest calls.
class TraceScope {
 public:
  TraceScope(const char* name, bool isFunction) noexcept : trace_(&trace_detail::trace) {
    if (trace_->depth < trace_detail::capacity) trace_->entries[trace_->depth] = {name, isFunction};
    ++trace_->depth;
  }
  ~TraceScope() { --trace_->depth; }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  trace_detail::Trace* trace_;
};

struct TraceSnapshot {
  std::string where;
  std::vector<std::string> stack;
};
TraceSnapshot currentTrace();

// Message items joined by single blanks.
Text failureMessage(std::initializer_list<TextView> items);

// Throws the Failure with the trace as it stands.
[[noreturn]] void raiseFailure(TextView category, TextView message);

// The three-line report, lines joined by bare line feeds, no line end after the last.
Text composeReport(const Failure& f);

// The trace is noted, without allocating, whenever memory cannot be obtained; the report of
// the last such moment, for the std::bad_alloc that followed it.
void noteOutOfMemory() noexcept;
Text outOfMemoryReport();

// "#{" + upper-case hex of each byte + "}".
Text byteSequenceText(const unsigned char* bytes, std::size_t n);

}  // namespace dxf
