// Placeholder: built out with the hand-off work.
#include "converter/handoff.h"

namespace dxf {

std::int32_t startProcess(const Text&) { return -1; }
std::int32_t docallMorvexIPC(Text&) { return -1; }

}  // namespace dxf
