#include "converter/failure.h"

namespace dxf {

namespace {

struct TraceEntry {
  const char* name;
  bool isFunction;
};

std::vector<TraceEntry>& trace() {
  static std::vector<TraceEntry> t = [] {
    std::vector<TraceEntry> v;
    v.reserve(64);
    return v;
  }();
  return t;
}

TraceSnapshot& unwound() {
  static TraceSnapshot s;
  return s;
}
bool unwoundSet = false;

}  // namespace

TraceScope::TraceScope(const char* name, bool isFunction) noexcept : uncaught_(std::uncaught_exceptions()) {
  auto& t = trace();
  if (t.size() < t.capacity()) t.push_back({name, isFunction});
  else try { t.push_back({name, isFunction}); } catch (...) { uncaught_ = -1; }
}

TraceScope::~TraceScope() {
  if (uncaught_ < 0) return;
  // The innermost scope sees an escaping exception first, while the trace is still whole.
  if (std::uncaught_exceptions() > uncaught_ && !unwoundSet) {
    try {
      unwound() = currentTrace();
      unwoundSet = true;
    } catch (...) {
    }
  }
  trace().pop_back();
}

TraceSnapshot currentTrace() {
  TraceSnapshot s;
  const auto& t = trace();
  s.where = t.empty() ? "???" : t.back().name;
  for (const auto& e : t)
    if (e.isFunction) s.stack.emplace_back(e.name);
  return s;
}

const TraceSnapshot* unwoundTrace() { return unwoundSet ? &unwound() : nullptr; }
void clearUnwoundTrace() { unwoundSet = false; }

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
  // Scopes unwinding past this failure must not overwrite what it recorded.
  unwound() = TraceSnapshot{f.where, f.stack};
  unwoundSet = true;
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

Text outOfMemoryReport() {
  Failure f;
  f.category = U"Internal Error";
  f.message = U"not enough memory";
  const TraceSnapshot* s = unwoundTrace();
  f.where = s ? s->where : "???";
  if (s) f.stack = s->stack;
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
