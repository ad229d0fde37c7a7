#include "converter/failure.h"

#include <cstdlib>
#include <new>

namespace dxf {

namespace {

struct OutOfMemoryNote {
  trace_detail::Entry entries[trace_detail::capacity];
  std::size_t depth = 0;
  bool noted = false;
};
OutOfMemoryNote oomNote;

TraceSnapshot snapshot(const trace_detail::Entry* entries, std::size_t depth) {
  TraceSnapshot s;
  const std::size_t kept = depth < trace_detail::capacity ? depth : trace_detail::capacity;
  s.where = kept == 0 ? "???" : entries[kept - 1].name;
  for (std::size_t i = 0; i < kept; ++i)
    if (entries[i].isFunction) s.stack.emplace_back(entries[i].name);
  return s;
}

}  // namespace

TraceSnapshot currentTrace() { return snapshot(trace_detail::entries, trace_detail::depth); }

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
  const std::size_t kept = trace_detail::depth < trace_detail::capacity ? trace_detail::depth : trace_detail::capacity;
  for (std::size_t i = 0; i < kept; ++i) oomNote.entries[i] = trace_detail::entries[i];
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

// Every allocation of the program passes here, so the moment memory runs out is caught with
// the trace still standing; the catch at the entry comes only after unwinding.
void* operator new(std::size_t n) {
  if (n == 0) n = 1;
  for (;;) {
    if (void* p = std::malloc(n)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      dxf::noteOutOfMemory();
      throw std::bad_alloc();
    }
    handler();
  }
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
