// Receive timing: render delay, its reset, and render times.
#include <gtest/gtest.h>

#include <stdint.h>

#include "timing.h"

namespace lvx_engine {
namespace {

// Checks that the target delay starts at 10, takes any value set, even 0 or 0xFFFFFFFF, and
// returns to 10 on Reset. GetCurTime adds that delay to the time given, so 1000 becomes 1040 and,
// after Reset, 1010. RenderTimeMs adds nothing and returns now. Both tests use a standalone
// instance and one built on a master.
TEST(VCMTiming, TargetDelayFollowsRenderDelayUntilReset)
{
  VCMTiming master(1, 0);
  VCMTiming dual(1, 1, &master);
  for (VCMTiming *timing : {&master, &dual}) {
    EXPECT_EQ(timing->TargetVideoDelay(), 10u);
    for (uint32_t delayMs : {0u, 40u, 10001u, 0xFFFFFFFFu}) {
      timing->SetRenderDelay(delayMs);
      // The minimum total delay is kept but never read back.
      timing->SetMinimumTotalDelay(delayMs + 5);
      EXPECT_EQ(timing->TargetVideoDelay(), delayMs);
    }
    timing->SetRenderDelay(40);
    EXPECT_EQ(timing->GetCurTime(1000), 1040);
    timing->Reset(-1);
    EXPECT_EQ(timing->TargetVideoDelay(), 10u);
    EXPECT_EQ(timing->GetCurTime(1000), 1010);
  }
}

TEST(VCMTiming, RenderTimeIsNowWhateverTheTimestamp)
{
  VCMTiming master(1, 0);
  VCMTiming dual(1, 1, &master);
  // A nonzero delay makes the check meaningful: if it were added, now = 1 would give 201.
  master.SetRenderDelay(200);
  const uint32_t timestamps[] = {0u, 90u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  // The last value needs more than 32 bits, so a narrowed result would come out as 0.
  const int64_t nows[] = {0, 1, 123456789, INT64_C(1) << 40};
  for (uint32_t ts : timestamps) {
    for (int64_t now : nows) {
      EXPECT_EQ(master.RenderTimeMs(ts, now, -1, 0), now) << ts;
      EXPECT_EQ(dual.RenderTimeMs(ts, now, now - 5000, 1), now) << ts;
    }
  }
}

}  // namespace
}  // namespace lvx_engine
