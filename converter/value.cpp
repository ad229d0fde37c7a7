#include "converter/value.h"

namespace dxf {

Value Value::real(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0)
    bits = 0x7FF8000000000000ull;
  return Value(bits);
}

Value Value::boxed(Boxed* b) { return Value(boxTag | reinterpret_cast<std::uint64_t>(b)); }

Value Value::text(Text t) {
  auto* b = new Boxed{1, Kind::String, std::move(t), {}, 0, 0};
  return boxed(b);
}

Value Value::word(Kind kind, Text letters) {
  auto* b = new Boxed{1, kind, std::move(letters), {}, 0, 0};
  return boxed(b);
}

Value Value::list(Kind kind, ValueList items) {
  auto* b = new Boxed{1, kind, {}, std::move(items), 0, 0};
  return boxed(b);
}

Kind Value::kind() const {
  switch (bits_ & tagMask) {
    case intTag: return Kind::Integer;
    case noneBits: return Kind::None;
    case boxTag: return box()->kind;
    default: return Kind::Double;
  }
}

bool identical(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Double: {
      double x = a.asDouble(), y = b.asDouble();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Kind::Integer: return a.asInteger() == b.asInteger();
    case Kind::None: return true;
    default: break;
  }
  const Boxed* p = a.box();
  const Boxed* q = b.box();
  if (p->text != q->text || p->a != q->a || p->b != q->b || p->items.size() != q->items.size()) return false;
  for (std::size_t i = 0; i < p->items.size(); ++i)
    if (!identical(p->items[i], q->items[i])) return false;
  return true;
}

}  // namespace dxf
