// RAND_bytes of the test program in front of OpenSSL's.
#include "random_seam.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<bool> g_fail{false};

using RandBytes = int (*)(unsigned char *, int);

}  // namespace

namespace commonlib_test {

void FailRandom(bool fail)
{
  g_fail = fail;
}

}  // namespace commonlib_test

extern "C" __attribute__((visibility("default"))) int RAND_bytes(unsigned char *buf, int num)
{
  if (g_fail) {
    return 0;
  }
  static const RandBytes real = reinterpret_cast<RandBytes>(dlsym(RTLD_NEXT, "RAND_bytes"));
  return real(buf, num);
}
