// The service's mutex is recursive: the thread that holds it may take it again, and
// after as many unlocks another thread gets it.
#include <gtest/gtest.h>

#include <thread>

#include "media_mutex.h"

namespace {

TEST(MediaMutex, RecursiveAndReleasedByTheLastUnlock)
{
  mediamutex mutex;
  {
    MediaScopedLock outer(&mutex);
    MediaScopedLock inner(&mutex);  // would hang on a plain mutex
  }
  bool bTaken = false;
  std::thread other([&] {
    MediaScopedLock lock(&mutex);
    bTaken = true;
  });
  other.join();
  EXPECT_TRUE(bTaken);
}

}  // namespace
