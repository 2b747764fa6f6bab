/*
 * Forwards CPU load queries to one CpuWrapper that the monitor owns. If the wrapper could not be
 * created, the object is still usable and its queries return -1.
 */
#include "vie_performance_monitor.h"

#include "cpu_wrapper.h"
#include "vie_trace.h"

namespace lvx_engine {

ViEPerformanceMonitor::ViEPerformanceMonitor(int engineId)
    : ViEPerformanceMonitor(engineId, CpuWrapper::CreateCpu())
{
}

ViEPerformanceMonitor::ViEPerformanceMonitor(int engineId, CpuWrapper *cpu)
    : _engineId(engineId), _cpu(cpu)
{
  if (_cpu == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_engineId), " Could not create CpuWrapper");
    return;
  }
  // The first query then measures from here.
  _cpu->CpuUsage();
}

ViEPerformanceMonitor::~ViEPerformanceMonitor()
{
  // The monitor owns the wrapper from either constructor, so a caller that passed one in must not
  // delete it. Deleting null does nothing.
  delete _cpu;
}

int ViEPerformanceMonitor::GetAverageSystemCPU(int &)
{
  return _cpu == nullptr ? -1 : _cpu->CpuUsage();
}

int ViEPerformanceMonitor::CpuUsageMultiCore(unsigned int &numCores, unsigned int *&coreLoads)
{
  return _cpu == nullptr ? -1 : _cpu->CpuUsageMultiCore(numCores, coreLoads);
}

int ViEPerformanceMonitor::GetNumCores()
{
  return _cpu == nullptr ? -1 : CpuWrapper::DetectNumberOfCores();
}

int ViEPerformanceMonitor::GetAverageApplicationCPU(int &)
{
  return -1;
}

}  // namespace lvx_engine
