#include "converter/value.h"

#include <iterator>
#include <new>

namespace dxf {

Value Value::real(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0)
    bits = 0x7FF8000000000000ull;
  return Value(bits);
}

void Value::destroy(std::uint64_t bits) noexcept {
  if ((bits & tagMask) == textTag) {
    ::operator delete(reinterpret_cast<void*>(bits & ptrMask));
    return;
  }
  Boxed* box = reinterpret_cast<Boxed*>(bits & ptrMask);
  // Lists nest as deep as the text they were loaded from; freeing them by recursion would
  // overflow the call stack. Items whose last holder is being freed are moved to a work list
  // first, so each box is deleted with no nested list left in it.
  ValueList work = std::move(box->items);
  delete box;
  while (!work.empty()) {
    Value v = std::move(work.back());
    work.pop_back();
    if ((v.bits_ & tagMask) != boxTag) continue;
    Boxed* b = const_cast<Boxed*>(v.box());
    if (b->refs != 1 || b->items.empty()) continue;
    if (work.empty()) {
      work.swap(b->items);
    } else {
      try {
        work.insert(work.end(), std::make_move_iterator(b->items.begin()),
                    std::make_move_iterator(b->items.end()));
        b->items.clear();
      } catch (...) {
        // Out of memory for the work list: this one box is freed by recursion instead.
      }
    }
  }
}

Value Value::boxed(Boxed* b) { return Value(boxTag | reinterpret_cast<std::uint64_t>(b)); }

Value Value::text(TextView t) { return word(Kind::String, t); }

Value Value::word(Kind kind, TextView letters) {
  // Texts too long for the header's count (never met in a drawing) take a Boxed.
  if (letters.size() > UINT32_MAX) return boxed(new Boxed{1, kind, Text(letters), {}, 0, 0});
  void* memory = ::operator new(sizeof(TextBox) + letters.size() * sizeof(char32_t));
  auto* b = new (memory) TextBox{1, kind, static_cast<std::uint32_t>(letters.size())};
  std::char_traits<char32_t>::copy(const_cast<char32_t*>(b->data()), letters.data(), letters.size());
  return Value(textTag | reinterpret_cast<std::uint64_t>(b));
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
    case textTag: return textBox()->kind;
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
  const bool textA = (a.bits_ & Value::tagMask) == Value::textTag;
  const bool textB = (b.bits_ & Value::tagMask) == Value::textTag;
  if (textA || textB) {
    // A text box holds characters only; a Boxed of the same kind may hold nothing else.
    const Boxed* other = textA ? (textB ? nullptr : b.box()) : a.box();
    if (other && (other->a != 0 || other->b != 0 || !other->items.empty())) return false;
    return TextView(a.chars()) == TextView(b.chars());
  }
  const Boxed* p = a.box();
  const Boxed* q = b.box();
  if (p->text != q->text || p->a != q->a || p->b != q->b || p->items.size() != q->items.size()) return false;
  for (std::size_t i = 0; i < p->items.size(); ++i)
    if (!identical(p->items[i], q->items[i])) return false;
  return true;
}

}  // namespace dxf
