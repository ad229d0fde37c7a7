#include "converter/failure.h"

#include <cstdlib>
#include <new>
#include <thread>

namespace dxf {

constinit thread_local trace_detail::Trace trace_detail::trace{};

namespace {

struct OutOfMemoryNote {
  trace_detail::Entry entries[trace_detail::capacity];
  std::size_t depth = 0;
  bool noted = false;
};
OutOfMemoryNote oomNote;
// Static initialisation runs on the main thread.
const std::thread::id reportingThread = std::this_thread::get_id();

TraceSnapshot snapshot(const trace_detail::Entry* entries, std::size_t depth) {
  TraceSnapshot s;
  const std::size_t kept = depth < trace_detail::capacity ? depth : trace_detail::capacity;
  s.where = kept == 0 ? "???" : entries[kept - 1].name;
  for (std::size_t i = 0; i < kept; ++i)
    if (entries[i].isFunction) s.stack.emplace_back(entries[i].name);
  return s;
}

}  // namespace

TraceSnapshot currentTrace() { return snapshot(trace_detail::trace.entries, trace_detail::trace.depth); }

Text failureMessage(std::initializer_list<TextView> items) {
  Text out;
  bool first = true;
  for (auto item : items) {
    if (!first) out.push_back(U' ');
    out.append(item);
    first = false;
  }
  return out;
}

void raiseFailure(TextView category, TextView message) {
  Failure f;
  f.category = Text(category);
  f.message = Text(message);
  TraceSnapshot s = currentTrace();
  f.where = std::move(s.where);
  f.stack = std::move(s.stack);
  throw f;
}

Text composeReport(const Failure& f) {
  Text out = U"*** ";
  out += f.category;
  out += U": ";
  out += f.message;
  out += U"\n*** Where: ";
  out += fromAscii(f.where);
  out += U"\n*** Stack: ";
  for (const auto& s : f.stack) {
    out += fromAscii(s);
    out.push_back(U' ');
  }
  return out;
}

void noteOutOfMemory() noexcept {
  // Only the thread that reports takes note: a helper thread's failure is met again by the
  // reading thread, which then reports it with its own trace.
  if (std::this_thread::get_id() != reportingThread) return;
  const trace_detail::Trace& t = trace_detail::trace;
  const std::size_t kept = t.depth < trace_detail::capacity ? t.depth : trace_detail::capacity;
  for (std::size_t i = 0; i < kept; ++i) oomNote.entries[i] = t.entries[i];
  oomNote.depth = kept;
  oomNote.noted = true;
}

Text outOfMemoryReport() {
  Failure f;
  f.category = U"Internal Error";
  f.message = U"not enough memory";
  TraceSnapshot s = oomNote.noted ? snapshot(oomNote.entries, oomNote.depth) : TraceSnapshot{"???", {}};
  f.where = std::move(s.where);
  f.stack = std::move(s.stack);
  return composeReport(f);
}

Text byteSequenceText(const unsigned char* bytes, std::size_t n) {
  static constexpr char hex[] = "0123456789ABCDEF";
  Text out = U"#{";
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(static_cast<char32_t>(hex[bytes[i] >> 4]));
    out.push_back(static_cast<char32_t>(hex[bytes[i] & 15]));
  }
  out.push_back(U'}');
  return out;
}

}  // namespace dxf

namespace {

// Called by operator new when memory runs out, while the trace still stands; the catch at the
// entry comes only after unwinding. A handler, not a replaced operator new, so sanitizer and
// fuzzing runtimes keep their own allocators.
void outOfMemory() {
  dxf::noteOutOfMemory();
  throw std::bad_alloc();
}

[[maybe_unused]] const bool handlerInstalled = (std::set_new_handler(outOfMemory), true);

}  // namespace
