// Placeholder: built out with the hand-off work.
#include "platform/platform.h"

namespace platform {

std::int32_t startDetached(const std::u32string&, const std::vector<std::u32string>&) { return -1; }

}  // namespace platform
