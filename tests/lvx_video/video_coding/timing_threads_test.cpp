// Receive timing used from the API thread and the receive threads at once.
#include <gtest/gtest.h>

#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include "timing.h"

namespace lvx_engine {
namespace {

// Two reader threads poll a master timing and one built on it while the test thread keeps setting
// and resetting both; a value outside the allowed ones counts as a bad read, and that count must
// end at zero.
TEST(VCMTimingThreads, SettersAndReadersAgree)
{
  VCMTiming master(1, 0);
  VCMTiming dual(1, 1, &master);
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0};
  std::vector<std::thread> readers;
  for (VCMTiming *timing : {&master, &dual}) {
    readers.emplace_back([timing, &stop, &badReads] {
      while (!stop.load()) {
        const uint32_t delay = timing->TargetVideoDelay();
        const int64_t cur = timing->GetCurTime(1000);
        // Each value is checked by itself because a setter may run between the two reads: a delay
        // of 10 followed by a time of 1040 is allowed.
        if ((delay != 10 && delay != 40) || (cur != 1010 && cur != 1040) ||
            timing->RenderTimeMs(90, 5, -1, 0) != 5) {
          badReads++;
        }
      }
    });
  }
  for (int i = 0; i < 2000; i++) {
    for (VCMTiming *timing : {&master, &dual}) {
      timing->SetRenderDelay(40);
      timing->SetMinimumTotalDelay(static_cast<uint32_t>(i));
      timing->Reset(-1);
    }
  }
  stop = true;
  for (std::thread &t : readers) {
    t.join();
  }
  EXPECT_EQ(badReads.load(), 0);
}

}  // namespace
}  // namespace lvx_engine
