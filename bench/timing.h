// The one clock of the benchmarks: each measures our work and its peer's with it, in the same run.
#pragma once

#include <chrono>

namespace bench {

// The seconds that `times` runs of the work take together.
template <typename Work>
double seconds_for(Work work, int times = 1) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
