#include "converter/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace dxf {

namespace {
std::size_t threadLimit = SIZE_MAX;
}  // namespace

std::size_t workerCount() {
  static const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
  return count;
}

void setThreadLimit(std::size_t limit) { threadLimit = limit; }

bool runParallel(std::size_t count, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  // Tasks are taken in order by whichever thread is free, so uneven tasks even out.
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        task(i);
      } catch (...) {
        failed = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t wanted = std::min({workerCount(), count, threadLimit});
  try {
    while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
  } catch (...) {
    // No thread to be had: the calling thread does the rest alone.
  }
  work();
  for (auto& h : helpers) h.join();
  return !failed;
}

void takePages(void* memory, std::size_t n, std::size_t pieces) {
  auto* const bytes = static_cast<unsigned char*>(memory);
  runParallel(pieces, [&](std::size_t k) {
    const auto end = static_cast<std::size_t>(std::uint64_t{n} * (k + 1) / pieces);
    for (auto i = static_cast<std::size_t>(std::uint64_t{n} * k / pieces); i < end; i += 4096) bytes[i] = 0;
  });
}

}  // namespace dxf
