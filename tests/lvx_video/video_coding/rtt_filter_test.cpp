// RTT filter: the peak it reports, the cap, and restarts after jumps and drifts.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "rtt_filter.h"

namespace lvx_engine {
namespace {

std::vector<uint32_t> Alternating(uint32_t a, uint32_t b, int pairs)
{
  std::vector<uint32_t> out;
  for (int i = 0; i < pairs; i++) {
    out.push_back(a);
    out.push_back(b);
  }
  return out;
}

std::vector<uint32_t> Concat(std::vector<uint32_t> a, const std::vector<uint32_t> &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(VCMRttFilter, ReportsThePeakOfSamples)
{
  const struct {
    const char *name;
    std::vector<uint32_t> samples;
    uint32_t rttMs;
  } cases[] = {
      {"no samples", {}, 0},
      {"zeros before the first sample are ignored", {0, 0, 0}, 0},
      {"steady", {100, 100, 100}, 100},
      {"capped", {5000}, 3000},
      {"zero after a sample counts", {0, 80, 0}, 80},
      // A single spike is a pending jump: kept out of the average, not out of the peak.
      {"spike", Concat(Alternating(100, 104, 10), {1000}), 1000},
      // Five samples far below the average restart the filter at them.
      {"four low samples still pending", Concat(Alternating(1000, 1004, 10), {100, 110, 120, 105}),
       1004},
      {"jump down", Concat(Alternating(1000, 1004, 10), {100, 110, 120, 105, 115}), 120},
      {"jump up", Concat(Alternating(100, 104, 10), {400, 500, 600, 450, 550}), 600},
      // After the spike the peak stands far above the average: five samples
      // of that drift restart the filter at them.
      {"four after spike", Concat(Alternating(100, 104, 10), {1000, 100, 104, 100, 104}), 1000},
      {"drift back after spike", Concat(Alternating(100, 104, 10), {1000, 100, 104, 100, 104, 100}),
       104},
  };
  for (const auto &c : cases) {
    VCMRttFilter filter(1, 2);
    for (uint32_t s : c.samples) {
      filter.Update(s);
    }
    EXPECT_EQ(filter.RttMs(), c.rttMs) << c.name;
  }
}

TEST(VCMRttFilter, ResetForgetsEverything)
{
  VCMRttFilter filter;
  for (uint32_t s : {1000u, 1000u, 1000u}) {
    filter.Update(s);
  }
  filter.Reset();
  EXPECT_EQ(filter.RttMs(), 0u);
  filter.Update(0);
  filter.Update(50);
  EXPECT_EQ(filter.RttMs(), 50u);
}

}  // namespace
}  // namespace lvx_engine
