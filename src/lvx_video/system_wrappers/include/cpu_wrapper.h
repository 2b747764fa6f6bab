// Processor load from the kernel's counters, in total and per core.
#pragma once

#include <stdint.h>

#include "lvx_engine_exports.h"

namespace lvx_engine {

// Total load in percent of the latest multi-core measurement.
extern int32_t g_iCpuLoad;

class CpuWrapper {
 public:
  // A load object with its first sample taken.
  static CpuWrapper *CreateCpu();
  // 1: the engine has no way to count the cores here (the Java class does).
  static int DetectNumberOfCores();

  virtual ~CpuWrapper() {}
  // Total load in percent since the previous measurement; -1 when the
  // counters cannot be read.
  virtual int32_t CpuUsage() = 0;
  virtual int32_t CpuUsage(char *processName, uint32_t length) = 0;
  virtual int32_t CpuUsage(uint32_t dwProcessID) = 0;
  // Also hands out the core count and the per-core loads (owned by the object).
  virtual int32_t CpuUsageMultiCore(uint32_t &numCores, uint32_t *&array) = 0;
  virtual void Reset() = 0;
  virtual void Stop() = 0;

 protected:
  static int _numberOfCores;
};

// Processor features (exported under their C names): every query answers 0 (absent).
using ::CPUFeature;
using ::kSSE2;
using ::kSSE3;
using ::Lvx_GetCPUInfo;
using ::Lvx_GetCPUInfoNoASM;
using ::LvxCPUInfo;

}  // namespace lvx_engine
