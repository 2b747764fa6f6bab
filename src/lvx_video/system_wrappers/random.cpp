/*
 * Fills buffers from the random device as long as it can be read, and otherwise from the wall
 * clock plus a shared counter. The first failed read closes the device, so that instance uses the
 * clock from then on.
 */
#include "random.h"

#include <string.h>
#include <time.h>

#include <atomic>

#include "trace.h"

namespace lvx_engine {

namespace {

// Shared by every instance; runs 1, 2, ..., 1000, 0, 1, ...
std::atomic<int> g_fallbackCounter{0};

int NextCounter()
{
  int current = g_fallbackCounter.load();
  int next;
  do {
    // A failed exchange reloads current, so next is worked out afresh and two threads never take
    // the same step.
    next = current >= 1000 ? 0 : current + 1;
  } while (!g_fallbackCounter.compare_exchange_weak(current, next));
  return next;
}

}  // namespace

Random::Random(unsigned int seed) : Random(seed, "/dev/urandom") {}

Random::Random(unsigned int, const char *devicePath) : device_(fopen(devicePath, "rb"))
{
  if (device_ == nullptr) {
    LVX_TRACE(kTraceWarning, -1, "Fail to open /dev/urandom. Will be set to zero");
  }
}

Random::~Random()
{
  if (device_ != nullptr) {
    fclose(device_);
  }
}

unsigned int Random::SecurityRand()
{
  Random_(&value_, sizeof(value_));
  return value_;
}

bool Random::Random_(void *buffer, unsigned int length)
{
  if (device_ != nullptr) {
    if (fread(buffer, 1, length, device_) == length) {
      return true;
    }
    LVX_TRACE(kTraceInfo, -1, "read /dev/urandom Fail.");
    fclose(device_);
    // Null keeps the destructor from closing the file a second time.
    device_ = nullptr;
  }
  Fallback();
  // SecurityRand passes value_ itself, which Fallback has already filled.
  if (buffer != &value_) {
    memmove(buffer, &value_, length < sizeof(value_) ? length : sizeof(value_));
  }
  return true;
}

void Random::Fallback()
{
  const int counter = NextCounter();
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t ms =
      (static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec)) /
      1000000ULL;
  // The counter separates calls within one millisecond. Only the low 16 bits stay: 65530 + 10 =
  // 65540 becomes 4.
  value_ = static_cast<uint16_t>(ms + static_cast<uint64_t>(counter));
}

}  // namespace lvx_engine
