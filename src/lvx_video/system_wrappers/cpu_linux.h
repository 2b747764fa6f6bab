// CpuWrapper over "/proc/stat".
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "cpu_wrapper.h"

namespace lvx_engine {

class CpuLinux : public CpuWrapper {
 public:
  // statPath stands in for "/proc/stat" (tests).
  explicit CpuLinux(const char *statPath = "/proc/stat");
  ~CpuLinux() override;

  int32_t CpuUsage() override;
  int32_t CpuUsage(char *, uint32_t) override
  {
    return 0;
  }
  int32_t CpuUsage(uint32_t) override
  {
    return 0;
  }
  int32_t CpuUsageMultiCore(uint32_t &numCores, uint32_t *&array) override;
  void Reset() override {}
  void Stop() override {}

  // Cores found at construction; -1 when the counters could not be read.
  int NumCores() const
  {
    return _numCores;
  }

 private:
  int GetData(int64_t &busy, int64_t &idle);
  int GetNumCores();

  const std::string _statPath;
  int64_t _oldBusyTime = 0;
  int64_t _oldIdleTime = 0;
  std::vector<int64_t> _oldBusyTimeMulti;
  std::vector<int64_t> _oldIdleTimeMulti;
  std::vector<int64_t> _idleArray;
  std::vector<int64_t> _busyArray;
  std::vector<bool> _present;  // the core's line was in the latest sample
  std::vector<uint32_t> _resultArray;
  int _numCores = 0;
};

}  // namespace lvx_engine
