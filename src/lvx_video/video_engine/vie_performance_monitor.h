// The device's CPU load for the base interface, measured anew at each query
// relative to the previous one.
#pragma once

namespace lvx_engine {

class CpuWrapper;

class ViEPerformanceMonitor {
 public:
  explicit ViEPerformanceMonitor(int engineId);
  // Takes an already created wrapper (null: creation failed), so that the
  // counters can come from elsewhere than the kernel's.
  ViEPerformanceMonitor(int engineId, CpuWrapper *cpu);
  ~ViEPerformanceMonitor();

  // Total load in percent since the previous query; -1 without a wrapper.
  int GetAverageSystemCPU(int &systemCpuLoad);
  int CpuUsageMultiCore(unsigned int &numCores, unsigned int *&coreLoads);
  int GetNumCores();
  int GetAverageApplicationCPU(int &applicationCpuLoad);

 private:
  ViEPerformanceMonitor(const ViEPerformanceMonitor &) = delete;
  ViEPerformanceMonitor &operator=(const ViEPerformanceMonitor &) = delete;

  int _engineId;
  CpuWrapper *_cpu;
};

}  // namespace lvx_engine
