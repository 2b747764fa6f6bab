// Loss protection logics of several channels decay their peaks on their own
// threads; the hold count they share must not race.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fake_clock.h"
#include "loss_protection_logic.h"

namespace lvx_engine {
namespace {

TEST(LossProtectionThreads, SharedHoldCountDoesNotRace)
{
  FakeClock clock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([t] {
      VCMLossProtectionLogic logic(t);
      for (int i = 0; i < 2000; ++i) {
        logic.UpdateFilteredLossPr(static_cast<uint8_t>(i % 40 == 0 ? 60 : 0));
        logic.UpdateCurrentParameter();
      }
      EXPECT_LE(logic.Parameters().lossPr, 2 * 60 / 255.0f);
    });
  }
  for (std::thread &thread : threads) {
    thread.join();
  }
}

}  // namespace
}  // namespace lvx_engine
