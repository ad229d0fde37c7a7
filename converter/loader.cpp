// Placeholder: built out with the loader work.
#include "converter/loader.h"

#include <stdexcept>

namespace dxf {

ValueList loadValues(const Text&) { throw std::logic_error("loadValues not built yet"); }

}  // namespace dxf
