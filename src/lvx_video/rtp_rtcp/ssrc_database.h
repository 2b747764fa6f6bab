// The process's SSRCs in use, so that no two streams draw the same one.
#pragma once

#include <stdint.h>

#include <set>

namespace lvx_engine {

class CriticalSectionWrapper;
class Random;

class SSRCDatabase {
 public:
  static SSRCDatabase *GetSSRCDatabase();
  static void ReturnSSRCDatabase();

  uint32_t CreateSSRC();
  int32_t RegisterSSRC(uint32_t ssrc);
  int32_t ReturnSSRC(uint32_t ssrc);
  // Replaces the generator (the database takes it), so that tests choose the draws.
  void SetRandomForTesting(Random *random);

 private:
  enum CountOperation { kAddRef, kRelease };

  SSRCDatabase();
  ~SSRCDatabase();
  SSRCDatabase(const SSRCDatabase &) = delete;
  SSRCDatabase &operator=(const SSRCDatabase &) = delete;

  static SSRCDatabase *StaticInstance(CountOperation operation);
  uint32_t GenerateRandom();

  std::set<uint32_t> _ssrcSet;
  CriticalSectionWrapper *_critSect;
  Random *_random;
};

}  // namespace lvx_engine
