// Per-iteration times of a benchmark run, reported as its p50, p99 and maximum in
// microseconds: a mean hides the waits that a caller feels.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace msbench {

inline int64_t NowNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class LatencySamples {
 public:
  void Add(int64_t ns)
  {
    samples_.push_back(ns);
  }

  // One sample that is also the iteration's time of a benchmark on manual time.
  void Add(benchmark::State &state, int64_t ns)
  {
    Add(ns);
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
  }

  // Counters <prefix>p50_us, <prefix>p99_us and <prefix>max_us.
  void Report(benchmark::State &state, const std::string &prefix = "")
  {
    if (samples_.empty()) {
      return;
    }
    std::sort(samples_.begin(), samples_.end());
    state.counters[prefix + "p50_us"] = Quantile(0.50);
    state.counters[prefix + "p99_us"] = Quantile(0.99);
    state.counters[prefix + "max_us"] = static_cast<double>(samples_.back()) / 1e3;
  }

 private:
  // Nearest rank.
  double Quantile(double q) const
  {
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(samples_.size())));
    return static_cast<double>(samples_[std::min(std::max<size_t>(rank, 1), samples_.size()) - 1]) /
           1e3;
  }

  std::vector<int64_t> samples_;
};

}  // namespace msbench
