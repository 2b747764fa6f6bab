// Random numbers from the operating system, with a time-based fallback.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace lvx_engine {

class Random {
 public:
  explicit Random(unsigned int seed);  // the seed is not used
  // Reads from devicePath in place of "/dev/urandom" (tests).
  Random(unsigned int seed, const char *devicePath);
  virtual ~Random();

  // 0 to 65535; callers build 32-bit values from two calls.
  unsigned int SecurityRand();
  bool Random_(void *buffer, unsigned int length);

 private:
  void Fallback();

  uint16_t value_ = 0;
  FILE *device_ = nullptr;
};

}  // namespace lvx_engine
