#include "converter/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "converter/failure.h"

namespace dxf {

namespace {

// The cleaned ASCII form of a number text: apostrophes gone, "," as ".", and every
// character above U+007F turned into a byte no number grammar accepts. Short texts (all
// coordinates in practice) stay on the stack.
class AsciiBuffer {
 public:
  explicit AsciiBuffer(TextView text) {
    char* out = text.size() <= sizeof small_ ? small_ : (heap_.resize(text.size()), heap_.data());
    std::size_t n = 0;
    for (char32_t c : text) {
      if (c == U'\'') continue;
      if (c == U',') c = U'.';
      out[n++] = c < 0x80 ? static_cast<char>(c) : '\x01';
    }
    data_ = out;
    size_ = n;
  }
  AsciiBuffer(const AsciiBuffer&) = delete;
  AsciiBuffer& operator=(const AsciiBuffer&) = delete;
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char small_[96];
  std::string heap_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks digits, optional point and digits, optional exponent from p to end; `special` is
// set for the "#" forms, which the caller resolves.
struct Form {
  bool ok = false;
  bool nonZeroDigit = false;
  char special = 0;          // 'I' or 'N'
  std::int64_t exponent = 0;  // saturated far beyond any double's range
};

constexpr std::int64_t exponentCap = 100000000000000;

Form numberForm(const char* p, const char* end) {
  Form f;
  const char* intStart = p;
  while (p != end && isDigit(*p)) f.nonZeroDigit |= *p++ != '0';
  const char* intEnd = p;
  if (p != end && *p == '.') {
    ++p;
    if (p != end && *p == '#') {
      const char* firstSignificant = intStart;
      while (firstSignificant != intEnd && *firstSignificant == '0') ++firstSignificant;
      if (intEnd - firstSignificant != 1 || p + 1 == end) return f;
      char letter = p[1];
      if (letter == 'I' || letter == 'i') f.special = 'I';
      else if (letter == 'N' || letter == 'n') f.special = 'N';
      else return f;
      f.ok = true;
      return f;
    }
    while (p != end && isDigit(*p)) f.nonZeroDigit |= *p++ != '0';
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || !isDigit(*p)) return f;
    for (; p != end && isDigit(*p); ++p)
      if (f.exponent < exponentCap) f.exponent = f.exponent * 10 + (*p - '0');
    if (negative) f.exponent = -f.exponent;
  }
  f.ok = p == end;
  return f;
}

// Decimal exponent of the first significant digit, plus one: 0.05 gives -1, 50.0 gives 2.
std::int64_t magnitude(const char* p, const char* end, std::int64_t exponent) {
  std::int64_t m = 0;
  bool significant = false, afterPoint = false;
  for (; p != end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') afterPoint = true;
    else if (significant || *p != '0') { significant = true; if (!afterPoint) ++m; }
    else if (afterPoint) --m;
  }
  return m + exponent;
}

constexpr double infinity = std::numeric_limits<double>::infinity();

// The digits, point and exponent of [p, end), already of the number form, with a digit
// other than "0" before the exponent.
double nearestDouble(const char* p, const char* end, const Form& f, bool negative) {
  double d = 0.0;
  std::errc ec = std::errc::result_out_of_range;
  // Far-out exponents are settled here, so no library limit on exponent digits matters;
  // only a text of some hundred million digits brings such an exponent back into range.
  const bool farOut = f.exponent <= -100000000 || f.exponent >= 100000000;
  const std::int64_t m = farOut ? magnitude(p, end, f.exponent) : 0;
  if (!farOut || (m > -400 && m < 400))
    ec = std::from_chars(p, end, d, std::chars_format::general).ec;
  if (ec != std::errc()) {
    // An out-of-range result leaves d untouched; the magnitude tells overflow from underflow.
    if ((farOut ? m : magnitude(p, end, f.exponent)) > 0) return negative ? -infinity : infinity;
    return 0.0;
  }
  if (d == 0.0) return 0.0;  // underflow never keeps the sign
  return negative ? -d : d;
}

// Steps after the cleaning: sign, zeros alone, form, signed zero, nearest double.
// nullopt when the text is no number.
std::optional<double> readClean(const char* p, const char* end) {
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* q = p;
  while (q != end && *q == '0') ++q;
  if (q == end) return 0.0;
  Form f = numberForm(p, end);
  if (!f.ok) return std::nullopt;
  if (f.special == 'I') return negative ? -infinity : infinity;
  if (f.special == 'N') return std::numeric_limits<double>::quiet_NaN();
  if (!f.nonZeroDigit) return negative ? -0.0 : 0.0;
  return nearestDouble(p, end, f, negative);
}

// Optional sign, digits with single apostrophes between them; counts the digits.
// Returns the position after the run, or nullptr for an apostrophe that ends the run or
// follows another apostrophe or stands first.
const char32_t* digitRun(const char32_t* p, const char32_t* end, std::size_t& digits) {
  digits = 0;
  bool lastWasDigit = false;
  for (; p != end; ++p) {
    if (*p >= U'0' && *p <= U'9') {
      ++digits;
      lastWasDigit = true;
    } else if (*p == U'\'') {
      if (!lastWasDigit) return nullptr;
      lastWasDigit = false;
    } else {
      break;
    }
  }
  if (digits && !lastWasDigit) return nullptr;
  return p;
}

}  // namespace

// The quick way for the common case: an optional sign, digits, and optionally "." and more
// digits, nothing else, not all zeros, at most 2^53 as an integer and at most 22 decimals.
// Then the value is m / 10^k for exact m and 10^k, one correctly rounded division: the
// nearest double, which is what the full reading gives. nullopt sends the text there.
std::optional<double> plainDecimal(TextView text) {
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char32_t* p = text.data();
  const char32_t* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == U'+' || *p == U'-')) negative = *p++ == U'-';
  std::uint64_t m = 0;
  std::size_t digits = 0, decimals = 0;
  bool point = false;
  for (; p != end; ++p) {
    const char32_t c = *p;
    if (c >= U'0' && c <= U'9') {
      if (++digits > 19) return std::nullopt;
      m = m * 10 + (c - U'0');
      decimals += point;
    } else if (c == U'.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || m == 0 || m > (std::uint64_t{1} << 53) || decimals > 22) return std::nullopt;
  const double d = static_cast<double>(m) / powers[decimals];
  return negative ? -d : d;
}

double readNumber(const Text& text) {
  TraceScope function("to-float", true);
  TraceScope operation("to", false);
  if (auto quick = plainDecimal(text)) return *quick;
  if (!text.empty()) {
    AsciiBuffer buf(text);
    if (auto d = readClean(buf.data(), buf.data() + buf.size())) return *d;
  }
  raiseFailure(U"Script Error", failureMessage({U"cannot MAKE/TO float from:", text}));
}

double to_dec(const Text& no) {
  TraceScope function("to-dec", true);
  return readNumber(no);
}

std::optional<Value> integerToken(TextView token) {
  const char32_t* p = token.data();
  const char32_t* end = p + token.size();
  bool negative = false;
  if (p != end && (*p == U'+' || *p == U'-')) negative = *p++ == U'-';
  std::size_t digits = 0;
  const char32_t* after = digitRun(p, end, digits);
  if (!after || after != end || digits == 0) return std::nullopt;
  if (digits > 10) return floatToken(token);
  std::int64_t value = 0;
  for (; p != end; ++p)
    if (*p != U'\'') value = value * 10 + (*p - U'0');
  if (value <= 2147483647) return Value::integer(static_cast<std::int32_t>(negative ? -value : value));
  if (token == U"-2147483648") return Value::integer(std::numeric_limits<std::int32_t>::min());
  return floatToken(token);
}

std::optional<Value> floatToken(TextView token) {
  const char32_t* p = token.data();
  const char32_t* end = p + token.size();
  if (p != end && (*p == U'+' || *p == U'-')) ++p;
  std::size_t digits = 0;
  p = digitRun(p, end, digits);
  if (!p) return std::nullopt;
  if (p != end && (*p == U'.' || *p == U',')) {
    ++p;
    while (p != end && *p >= U'0' && *p <= U'9') ++p;
  } else if (digits == 0) {
    return std::nullopt;
  }
  if (p != end && (*p == U'e' || *p == U'E')) {
    ++p;
    if (p != end && (*p == U'+' || *p == U'-')) ++p;
    if (p == end || *p < U'0' || *p > U'9') return std::nullopt;
    while (p != end && *p >= U'0' && *p <= U'9') ++p;
  }
  if (p != end) return std::nullopt;
  if (auto quick = plainDecimal(token)) return Value::real(*quick);
  AsciiBuffer buf(token);
  // The form above is a subset of what the reading accepts, so this always holds a value.
  auto d = readClean(buf.data(), buf.data() + buf.size());
  return Value::real(d ? *d : 0.0);
}

}  // namespace dxf
