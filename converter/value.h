#pragma once
// One item of a value list: 8 bytes, doubles inline, integers inline, everything else a
// shared immutable box. Point lists of millions of values stay close to the input's size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "converter/text.h"

namespace dxf {

enum class Kind : std::uint8_t {
  Double,
  Integer,
  None,
  String,      // "..." or {...}
  Word,        // abc
  SetWord,     // abc:
  GetWord,     // :abc
  LitWord,     // 'abc
  Refinement,  // /abc
  Issue,       // #abc
  Block,       // [...]
  Paren,       // (...)
  Path,        // a/b
  LitPath,     // 'a/b
  GetPath,     // :a/b
  SetPath,     // a/b:
  Char,        // #"c"
  Logic,       // true / false
  Pair,        // 1x2
  Tuple,       // 1.2.3
  Tag,         // <tag>
  Email,       // a@b
  Ref,         // @name
  File,        // %name
  Url,         // scheme:rest
  Percent,     // 5%
  Time,        // 1:30
  Date,        // 1-2-2000
  Money,       // $1.50
  Binary,      // #{0A}
  Map,         // #[...] / #(...)
};

class Value;
using ValueList = std::vector<Value>;

// Heap part of the boxed kinds. Never changed once built. Fields each kind uses (the rest
// stay empty / 0) and how the value text shows it:
//   String                    text: the characters, escapes decoded
//   Word                      text: the letters as read             abc
//   SetWord GetWord LitWord   text: the letters, mark not included  abc:  :abc  'abc
//   Refinement Issue          text: the letters, mark not included  /abc  #abc
//   Block Paren               items                                 [..]  (..)
//   Path LitPath GetPath SetPath  items: the segments (words, numbers, parens ...), marks
//                             not included; shown joined by "/"     a/b 'a/b :a/b a/b:
//   Char                      a: the code point                     #"c"
//   Logic                     a: 1 true, 0 false                    true false
//   Pair                      a, b: the two integers                1x2
//   Tuple                     items: Integer values 0..255          1.2.3
//   Tag                       text: between "<" and ">"             <tag>
//   Email                     text: the whole address               a@b
//   Ref                       text: after "@"                       @name
//   File                      text: the name after "%", decoded     %name
//   Url                       text: the whole url, decoded          http://x
//       File and Url texts are shown with "%" and two upper-case hex digits for each UTF-8
//       byte of a blank, a control character (U+0000..U+0020, U+007F..U+009F) and of
//       any of  % " ; [ ] ( ) { }  so a loader decodes %XX in both and reads them back.
//   Percent Time Date Money   text: the whole token as written,     5%  1:30  1-2-2000  $1.50
//                             mark included, never a line feed
//   Binary                    text: one character U+0000..U+00FF per byte   #{0AFF}
//   Map                       items: key, value, key, value ...     #(k v)
struct Boxed {
  std::uint32_t refs = 1;  // first, as in TextBox
  Kind kind;
  Text text;        // characters of texts, words and the text-carrying kinds
  ValueList items;  // items of lists, paths and tuples
  std::int64_t a = 0, b = 0;  // Pair, Logic, Char
};

// The box of a text-carrying kind as Value::text and Value::word build it: the characters
// follow the header in the same allocation. A drawing on layer "0" holds one per vertex, so
// each costs about the size of its characters instead of a Boxed with a Text of its own.
struct TextBox {
  std::uint32_t refs = 1;
  Kind kind;
  // For a box in a TextBlock, its distance from the block's start in 16-byte steps, the high
  // byte first; 0 for a box of its own.
  std::uint8_t blockHigh = 0;
  std::uint16_t blockLow = 0;
  std::uint32_t size;
  const char32_t* data() const { return reinterpret_cast<const char32_t*>(this + 1); }
};
static_assert(alignof(TextBox) >= alignof(char32_t) && sizeof(TextBox) % alignof(char32_t) == 0);

// What chars() gives: a view of the characters that still converts to a Text where one is wanted.
struct Chars : TextView {
  using TextView::TextView;
  Chars(const Text& t) noexcept : TextView(t) {}
  operator Text() const { return Text(begin(), end()); }
};

class TextBlock;

class Value {
 public:
  Value() noexcept : bits_(noneBits) {}
  Value(const Value& o) noexcept : bits_(o.bits_) { retain(); }
  Value(Value&& o) noexcept : bits_(o.bits_) { o.bits_ = noneBits; }
  Value& operator=(const Value& o) noexcept {
    if (this != &o) { o.retain(); release(); bits_ = o.bits_; }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) { release(); bits_ = o.bits_; o.bits_ = noneBits; }
    return *this;
  }
  ~Value() { release(); }

  static Value none() { return Value(); }
  static Value integer(std::int32_t v) { return Value(intTag | static_cast<std::uint32_t>(v)); }
  static Value real(double d);
  static Value text(TextView t);
  static Value word(Kind kind, TextView letters);  // Word family and the other text-carrying kinds
  static Value list(Kind kind, ValueList items);  // Block, Paren, the paths, Tuple, Map
  static Value boxed(Boxed* box);              // takes ownership of a box with refs == 1

  Kind kind() const;
  bool isText() const { return kind() == Kind::String; }
  bool isNone() const { return bits_ == noneBits; }
  std::int32_t asInteger() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits_)); }
  double asDouble() const { double d; std::memcpy(&d, &bits_, sizeof d); return d; }
  Chars chars() const {  // text-carrying kinds
    if ((bits_ & tagMask) == textTag) return Chars(textBox()->data(), textBox()->size);
    return box()->text;
  }
  const ValueList& items() const { return box()->items; }  // list-carrying kinds
  // The Boxed of a kind built by list or boxed (not of those chars() reads from a TextBox).
  const Boxed* box() const { return reinterpret_cast<const Boxed*>(bits_ & ptrMask); }
  // Which box the value holds, for telling whether two values share one; null for no box.
  const void* boxAddress() const { return isBoxed() ? reinterpret_cast<const void*>(bits_ & ptrMask) : nullptr; }

 private:
  friend bool identical(const Value& a, const Value& b);
  friend class TextBlock;
  explicit Value(std::uint64_t bits) : bits_(bits) {}
  // Both boxes begin with the count, so it is found at the same place in either.
  bool isBoxed() const { return ((bits_ & tagMask) | textFlag) == textTag; }
  std::uint32_t& refs() const { return *reinterpret_cast<std::uint32_t*>(bits_ & ptrMask); }
  const TextBox* textBox() const { return reinterpret_cast<const TextBox*>(bits_ & ptrMask); }
  void retain() const { if (isBoxed()) ++refs(); }
  void release() noexcept {
    if (isBoxed() && --refs() == 0) destroy(bits_);
  }
  // Frees a box and, without recursion, every nested box that only it holds.
  static void destroy(std::uint64_t bits) noexcept;

  // Tags live in negative quiet-NaN space; real NaNs are stored as the one canonical pattern.
  static constexpr std::uint64_t tagMask = 0xFFFF000000000000ull;
  static constexpr std::uint64_t ptrMask = 0x0000FFFFFFFFFFFFull;
  static constexpr std::uint64_t intTag = 0xFFF9000000000000ull;
  static constexpr std::uint64_t noneBits = 0xFFFA000000000000ull;
  static constexpr std::uint64_t boxTag = 0xFFFB000000000000ull;
  static constexpr std::uint64_t textTag = 0xFFFF000000000000ull;  // boxTag with textFlag
  static constexpr std::uint64_t textFlag = 0x0004000000000000ull;
  std::uint64_t bits_;
};

static_assert(sizeof(Value) == 8);

// Texts made many at a time in one allocation, as the running names of a drawing on layer "0":
// a million of them made and freed one by one cost the allocator dearly, most of all on
// several threads at once. The block goes with the last of its texts or the TextBlock,
// whichever goes last; it counts them atomically, so its texts may go on any thread.
class TextBlock {
 public:
  // Room for that many texts of that many characters in all.
  TextBlock(std::size_t texts, std::size_t chars);
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  ~TextBlock();
  // A text value in the block, or in a box of its own once the room is used up.
  Value text(TextView t);

 private:
  unsigned char* block_ = nullptr;
  std::size_t used_ = 0, size_ = 0;
};

// Value equality by kind and content, for tests: doubles by bit pattern.
bool identical(const Value& a, const Value& b);

}  // namespace dxf
