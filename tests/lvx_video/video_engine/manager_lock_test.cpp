#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "vie_manager_base.h"
#include "vie_ref_count.h"

namespace lvx_engine {
namespace {

TEST(ViERefCountTest, CountsFromManyThreadsAndGoesBelowZero)
{
  ViERefCount count;
  EXPECT_EQ(0, count.GetCount());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&count] {
      for (int i = 0; i < 1000; ++i) {
        ++count;
      }
    });
  }
  for (auto &thread : threads) {
    thread.join();
  }
  EXPECT_EQ(4000, count.GetCount());
  count.Reset();
  EXPECT_EQ(-1, (--count).GetCount());
}

// A deletion (write holder) must wait for every interface call in progress
// (read holders), while readers do not wait for each other.
TEST(ViEManagerLockTest, WriterWaitsForReadersToFinish)
{
  ViEManagerBase manager;
  std::atomic<bool> writerIn{false};
  std::thread writer;
  {
    ViEManagerScopedBase reader(manager);
    {
      ViEManagerScopedBase secondReader(manager);
      ViEManagedItemScopedBase item(secondReader);
    }
    writer = std::thread([&] {
      ViEManagerWriteScoped write(manager);
      writerIn = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writerIn.load());
  }
  writer.join();
  EXPECT_TRUE(writerIn.load());
}

}  // namespace
}  // namespace lvx_engine
