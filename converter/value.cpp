#include "converter/value.h"

#include <atomic>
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

namespace {

// The head of a TextBlock's allocation: its texts and the TextBlock itself, while it lasts.
struct BlockHead {
  std::atomic<std::size_t> holders;
};
constexpr std::size_t blockStep = 16;
static_assert(sizeof(BlockHead) <= blockStep && alignof(BlockHead) <= blockStep);
constexpr std::size_t blockReach = blockStep << 24;  // what the box's distance can tell

void releaseBlock(unsigned char* block) noexcept {
  auto* head = reinterpret_cast<BlockHead*>(block);
  if (head->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  head->~BlockHead();
  ::operator delete(block);
}

}  // namespace

void Value::destroy(std::uint64_t bits) noexcept {
  if ((bits & tagMask) == textTag) {
    auto* box = reinterpret_cast<unsigned char*>(bits & ptrMask);
    const TextBox* t = reinterpret_cast<const TextBox*>(box);
    const std::size_t steps = std::size_t{t->blockHigh} << 16 | t->blockLow;
    if (steps == 0) ::operator delete(box);
    else releaseBlock(box - steps * blockStep);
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
  auto* b = new (memory) TextBox{1, kind, 0, 0, static_cast<std::uint32_t>(letters.size())};
  std::char_traits<char32_t>::copy(const_cast<char32_t*>(b->data()), letters.data(), letters.size());
  return Value(textTag | reinterpret_cast<std::uint64_t>(b));
}

namespace {

std::size_t boxBytes(std::size_t chars) {
  return (sizeof(TextBox) + chars * sizeof(char32_t) + blockStep - 1) / blockStep * blockStep;
}

}  // namespace

TextBlock::TextBlock(std::size_t texts, std::size_t chars) {
  // A box is padded by at most a step less a character.
  const std::size_t bytes = blockStep + texts * (sizeof(TextBox) + blockStep - sizeof(char32_t)) + chars * sizeof(char32_t);
  // Otherwise, and where there is no memory for the block, texts of their own.
  if (texts == 0 || bytes > blockReach) return;
  block_ = static_cast<unsigned char*>(::operator new(bytes, std::nothrow));
  if (!block_) return;
  new (block_) BlockHead{1};
  used_ = blockStep;
  size_ = bytes;
}

TextBlock::~TextBlock() {
  if (block_) releaseBlock(block_);
}

Value TextBlock::text(TextView t) {
  const std::size_t bytes = boxBytes(t.size());
  if (!block_ || size_ - used_ < bytes) return Value::text(t);
  const std::size_t steps = used_ / blockStep;
  auto* b = new (block_ + used_) TextBox{1, Kind::String, static_cast<std::uint8_t>(steps >> 16),
                                         static_cast<std::uint16_t>(steps), static_cast<std::uint32_t>(t.size())};
  std::char_traits<char32_t>::copy(const_cast<char32_t*>(b->data()), t.data(), t.size());
  used_ += bytes;
  reinterpret_cast<BlockHead*>(block_)->holders.fetch_add(1, std::memory_order_relaxed);
  return Value(Value::textTag | reinterpret_cast<std::uint64_t>(b));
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
