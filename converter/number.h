#pragma once
// Decimal number reading: classic coordinates (to_dec) and the loader's number tokens.
#include <optional>

#include "converter/value.h"

namespace dxf {

// Reads the whole text as one number, correctly rounded; raises the "cannot MAKE/TO float
// from:" failure (Where "to") for a text that is not a number.
double readNumber(const Text& text);

// The converter's own function: readNumber under the trace names "to-dec" and "to-float".
double to_dec(const Text& no);

// Loader number tokens, sign and apostrophes included. nullopt: the token is malformed and
// the loader reports a syntax failure of the integer or float kind respectively.
std::optional<Value> integerToken(TextView token);
std::optional<Value> floatToken(TextView token);

// The quick way both take for plain decimals ("-12.5"); nullopt for any other text. Its value
// is always the one the full reading gives.
std::optional<double> plainDecimal(TextView text);

}  // namespace dxf
