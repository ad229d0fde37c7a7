#pragma once
// The one way a run fails: a Failure carries category, message, Where and Stack, is raised
// anywhere below convert and caught once at the entry.
#include <exception>
#include <string>
#include <vector>

#include "converter/text.h"

namespace dxf {

struct Failure : std::exception {
  Text category;               // "Access Error", "Script Error", ...
  Text message;
  std::string where;           // innermost operation, "???" when none
  std::vector<std::string> stack;  // running functions, outermost first
  const char* what() const noexcept override { return "dxf2morvex failure"; }
};

// Marks an operation as running, for the Where and Stack lines of a report. Names are
// static strings; entering and leaving costs a store each, so it may wrap hot calls.
class TraceScope {
 public:
  TraceScope(const char* name, bool isFunction) noexcept;
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  int uncaught_;
};

// What the trace held when the failure (or an escaping exception such as bad_alloc) arose.
struct TraceSnapshot {
  std::string where;
  std::vector<std::string> stack;
};
TraceSnapshot currentTrace();
// The trace as it was when the last exception started unwinding, if one was recorded.
const TraceSnapshot* unwoundTrace();
void clearUnwoundTrace();

// Message items joined by single blanks.
Text failureMessage(std::initializer_list<TextView> items);

[[noreturn]] void raiseFailure(TextView category, TextView message);

// The three-line report, lines joined by bare line feeds, no line end after the last.
Text composeReport(const Failure& f);
Text outOfMemoryReport();

// "#{" + upper-case hex of each byte + "}".
Text byteSequenceText(const unsigned char* bytes, std::size_t n);

}  // namespace dxf
