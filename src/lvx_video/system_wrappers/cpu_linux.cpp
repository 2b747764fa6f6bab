#include "cpu_linux.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "trace.h"

namespace lvx_engine {

int32_t g_iCpuLoad = 0;
int CpuWrapper::_numberOfCores = 0;

namespace {

int GetCPUInfoNoASM(CPUFeature)
{
  return 0;
}

// One counter line: "cpu" or "cpuN" and at least seven counters. index is -1
// for the aggregate line. Lines are read whole: counters of a long uptime make
// them longer than any fixed buffer.
struct CpuLine {
  int index;
  int64_t busy;
  int64_t idle;
};

bool ParseCpuLine(const std::string &line, CpuLine &out)
{
  if (line.compare(0, 3, "cpu") != 0) {
    return false;
  }
  const char *p = line.c_str() + 3;
  if (*p == ' ') {
    out.index = -1;
  } else if (isdigit(static_cast<unsigned char>(*p))) {
    out.index = static_cast<int>(strtol(p, const_cast<char **>(&p), 10));
  } else {
    return false;
  }
  int64_t counters[7];
  for (int64_t &counter : counters) {
    char *end = nullptr;
    counter = strtoll(p, &end, 10);
    if (end == p) {
      return false;  // fewer than eight fields
    }
    p = end;
  }
  out.busy = counters[0] + counters[1] + counters[2];                // user nice system
  out.idle = counters[3] + counters[4] + counters[5] + counters[6];  // idle iowait irq softirq
  return true;
}

bool ReadLine(FILE *file, std::string &line)
{
  line.clear();
  int c;
  while ((c = fgetc(file)) != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
  }
  return c != EOF || !line.empty();
}

int32_t Load(int64_t busy, int64_t idle, int64_t oldBusy, int64_t oldIdle)
{
  const int64_t total = (busy + idle) - (oldBusy + oldIdle);
  return total == 0 ? 0 : static_cast<int32_t>((busy - oldBusy) * 100 / total);
}

}  // namespace

extern "C" {
LvxCPUInfo Lvx_GetCPUInfo = GetCPUInfoNoASM;
LvxCPUInfo Lvx_GetCPUInfoNoASM = GetCPUInfoNoASM;
}

CpuWrapper *CpuWrapper::CreateCpu()
{
  return new CpuLinux();
}

int CpuWrapper::DetectNumberOfCores()
{
  if (_numberOfCores == 0) {
    LVX_TRACE(kTraceWarning, -1, "No function to get number of cores");
    _numberOfCores = 1;
  }
  return _numberOfCores;
}

CpuLinux::CpuLinux(const char *statPath) : _statPath(statPath)
{
  _numCores = GetNumCores();
  if (_numCores > 0) {
    const size_t n = static_cast<size_t>(_numCores);
    _oldBusyTimeMulti.assign(n, 0);
    _oldIdleTimeMulti.assign(n, 0);
    _idleArray.assign(n, 0);
    _busyArray.assign(n, 0);
    _present.assign(n, false);
    _resultArray.assign(n, 0);
  }
  GetData(_oldBusyTime, _oldIdleTime);
  _oldBusyTimeMulti = _busyArray;
  _oldIdleTimeMulti = _idleArray;
}

CpuLinux::~CpuLinux() {}

// The core count is the highest "cpuN" index plus one, so a core that is
// offline at construction still has its slot.
int CpuLinux::GetNumCores()
{
  FILE *file = fopen(_statPath.c_str(), "r");
  if (file == nullptr) {
    return -1;
  }
  std::string line;
  ReadLine(file, line);  // the aggregate line
  int cores = 0;
  while (ReadLine(file, line)) {
    CpuLine parsed;
    if (ParseCpuLine(line, parsed) && parsed.index >= cores) {
      cores = parsed.index + 1;
    }
  }
  fclose(file);
  return cores;
}

// Cores are matched by their names: a core that is offline has no line and
// keeps its previous counters.
int CpuLinux::GetData(int64_t &busy, int64_t &idle)
{
  FILE *file = fopen(_statPath.c_str(), "r");
  if (file == nullptr) {
    return -1;
  }
  std::string line;
  CpuLine total;
  if (!ReadLine(file, line) || !ParseCpuLine(line, total) || total.index != -1) {
    fclose(file);
    return -1;
  }
  std::vector<int64_t> busyArray = _busyArray;
  std::vector<int64_t> idleArray = _idleArray;
  std::vector<bool> present(_present.size(), false);
  while (ReadLine(file, line)) {
    CpuLine core;
    if (!ParseCpuLine(line, core) || core.index < 0) {
      continue;
    }
    if (core.index < static_cast<int>(busyArray.size())) {
      busyArray[core.index] = core.busy;
      idleArray[core.index] = core.idle;
      present[core.index] = true;
    }
  }
  fclose(file);
  busy = total.busy;
  idle = total.idle;
  _busyArray.swap(busyArray);
  _idleArray.swap(idleArray);
  _present.swap(present);
  return 0;
}

int32_t CpuLinux::CpuUsage()
{
  uint32_t numCores = 0;
  uint32_t *array = nullptr;
  return CpuUsageMultiCore(numCores, array);
}

int32_t CpuLinux::CpuUsageMultiCore(uint32_t &numCores, uint32_t *&array)
{
  numCores = _numCores > 0 ? static_cast<uint32_t>(_numCores) : 0;
  array = _resultArray.empty() ? nullptr : _resultArray.data();
  int64_t busy = 0;
  int64_t idle = 0;
  if (GetData(busy, idle) != 0) {
    return -1;
  }
  const int32_t load = Load(busy, idle, _oldBusyTime, _oldIdleTime);
  _oldBusyTime = busy;
  _oldIdleTime = idle;
  if (_resultArray.empty()) {
    return load;
  }
  for (size_t i = 0; i < _resultArray.size(); ++i) {
    const bool comesBack = _oldBusyTimeMulti[i] == 0 && _oldIdleTimeMulti[i] == 0;
    if (!_present[i] || comesBack) {
      // Offline, or no earlier sample of this core to measure against.
      _resultArray[i] = 0;
      _oldBusyTimeMulti[i] = _busyArray[i];
      _oldIdleTimeMulti[i] = _idleArray[i];
      continue;
    }
    _resultArray[i] = static_cast<uint32_t>(
        Load(_busyArray[i], _idleArray[i], _oldBusyTimeMulti[i], _oldIdleTimeMulti[i]));
    _oldBusyTimeMulti[i] = _busyArray[i];
    _oldIdleTimeMulti[i] = _idleArray[i];
  }
  g_iCpuLoad = load;
  return load;
}

}  // namespace lvx_engine
