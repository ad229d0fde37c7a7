#pragma once
// Splitting pure work over the machine's cores. Tasks must not share values: the reference
// counts of values are not atomic.
#include <cstddef>
#include <functional>

namespace dxf {

// Threads worth starting, the calling one included; at least 1.
std::size_t workerCount();

// The most threads runParallel uses from now on, the calling one included; with 1 the tasks
// run in order on the calling thread. For the fuzz targets: on their small inputs, starting
// threads at every call costs far more than the work split over them. Set it before any work.
void setThreadLimit(std::size_t limit);

// Runs task(0) .. task(count - 1), spread over up to workerCount() threads, the calling
// one among them, and returns when all have ended. False when some task threw: what it
// threw is dropped, so the caller does that work again on its own thread, where a failure is
// reported with the right trace.
bool runParallel(std::size_t count, const std::function<void(std::size_t)>& task);

// A large buffer's fresh pages cost more to take from the system than to fill: this takes
// those of n bytes from `memory` in that many pieces side by side, before the real filling.
void takePages(void* memory, std::size_t n, std::size_t pieces);

}  // namespace dxf
