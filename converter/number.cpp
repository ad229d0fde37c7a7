// Placeholder: built out with the number-reading work.
#include "converter/number.h"

#include <stdexcept>

namespace dxf {

double readNumber(const Text&) { throw std::logic_error("readNumber not built yet"); }
double to_dec(const Text& no) { return readNumber(no); }
std::optional<Value> integerToken(TextView) { throw std::logic_error("integerToken not built yet"); }
std::optional<Value> floatToken(TextView) { throw std::logic_error("floatToken not built yet"); }

}  // namespace dxf
