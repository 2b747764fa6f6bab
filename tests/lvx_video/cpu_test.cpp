#include <gtest/gtest.h>

#include <string>

#include "cpu_linux.h"
#include "test_dir.h"
#include "trace_sink.h"

namespace {

using lvx_engine::CpuLinux;
using lvx_test::ScratchDir;
using lvx_test::WriteText;

// A /proc/stat with the given counters (user nice system idle iowait irq
// softirq, plus steal guest guest_nice as real kernels write them).
std::string CpuLine(const std::string &name, long long user, long long idle,
                    long long extraDigits = 0)
{
  const std::string big =
      extraDigits > 0 ? std::string(static_cast<size_t>(extraDigits), '9') : "0";
  return name + " " + std::to_string(user) + " 0 0 " + std::to_string(idle) + " 0 0 0 " + big +
         " " + big + " " + big + "\n";
}

const char kTail[] = "intr 1 2 3\nctxt 99\nbtime 1\nprocesses 5\n";

TEST(CpuLinuxTest, TotalAndPerCoreLoad)
{
  ScratchDir dir;
  const std::string stat = dir.File("stat");
  WriteText(stat,
            CpuLine("cpu", 100, 100) + CpuLine("cpu0", 50, 50) + CpuLine("cpu1", 50, 50) + kTail);
  CpuLinux cpu(stat.c_str());
  EXPECT_EQ(cpu.NumCores(), 2);
  WriteText(stat,
            CpuLine("cpu", 130, 170) + CpuLine("cpu0", 60, 90) + CpuLine("cpu1", 70, 80) + kTail);
  uint32_t cores = 0;
  uint32_t *loads = nullptr;
  EXPECT_EQ(cpu.CpuUsageMultiCore(cores, loads), 30);  // busy +30, idle +70
  ASSERT_EQ(cores, 2u);
  ASSERT_NE(loads, nullptr);
  EXPECT_EQ(loads[0], 20u);
  EXPECT_EQ(loads[1], 40u);
  EXPECT_EQ(lvx_engine::g_iCpuLoad, 30);
  EXPECT_EQ(cpu.CpuUsage(), 0);  // no change since the last sample
}

// Long uptimes give counters whose lines pass any small fixed buffer; the
// kernel also drops the lines of cores that are offline.
TEST(CpuLinuxTest, LongLinesAndMissingCores)
{
  ScratchDir dir;
  const std::string stat = dir.File("stat");
  WriteText(stat, CpuLine("cpu", 100, 100, 60) + CpuLine("cpu0", 50, 50, 60) +
                      CpuLine("cpu2", 50, 50, 60) + kTail);
  CpuLinux cpu(stat.c_str());
  EXPECT_EQ(cpu.NumCores(), 3);  // cpu1 is offline but keeps its slot
  WriteText(stat, CpuLine("cpu", 150, 150, 60) + CpuLine("cpu0", 75, 75, 60) +
                      CpuLine("cpu1", 10, 10, 60) + kTail);  // cpu2 went offline
  uint32_t cores = 0;
  uint32_t *loads = nullptr;
  EXPECT_EQ(cpu.CpuUsageMultiCore(cores, loads), 50);
  ASSERT_EQ(cores, 3u);
  EXPECT_EQ(loads[0], 50u);
  EXPECT_EQ(loads[1], 0u);  // no earlier sample of it
  EXPECT_EQ(loads[2], 0u);  // offline
  WriteText(stat, CpuLine("cpu", 250, 150, 60) + CpuLine("cpu0", 75, 75, 60) +
                      CpuLine("cpu1", 20, 10, 60) + CpuLine("cpu2", 100, 50, 60) + kTail);
  EXPECT_EQ(cpu.CpuUsageMultiCore(cores, loads), 100);
  EXPECT_EQ(loads[1], 100u);
  EXPECT_EQ(loads[2], 100u);  // measured against its counters from before
}

TEST(CpuLinuxTest, UnreadableOrMalformedCountersLeaveTheLoad)
{
  ScratchDir dir;
  const std::string stat = dir.File("stat");
  WriteText(stat, CpuLine("cpu", 100, 100) + CpuLine("cpu0", 50, 50) + kTail);
  CpuLinux cpu(stat.c_str());
  lvx_engine::g_iCpuLoad = 42;
  WriteText(stat, "cpu 1 2 3\n");  // fewer than eight fields
  EXPECT_EQ(cpu.CpuUsage(), -1);
  WriteText(stat, "intr 1\n");
  EXPECT_EQ(cpu.CpuUsage(), -1);
  EXPECT_EQ(lvx_engine::g_iCpuLoad, 42);
  CpuLinux missing(dir.File("none").c_str());
  EXPECT_EQ(missing.NumCores(), -1);
  uint32_t cores = 7;
  uint32_t *loads = reinterpret_cast<uint32_t *>(&cores);
  EXPECT_EQ(missing.CpuUsageMultiCore(cores, loads), -1);
  EXPECT_EQ(cores, 0u);
  EXPECT_EQ(loads, nullptr);
  lvx_engine::g_iCpuLoad = 0;
}

class CoresTest : public lvx_test::TracedTest {};

TEST_F(CoresTest, DetectNumberOfCoresAnswersOneAndLogsOnce)
{
  EXPECT_EQ(lvx_engine::CpuWrapper::DetectNumberOfCores(), 1);
  EXPECT_EQ(lvx_engine::CpuWrapper::DetectNumberOfCores(), 1);
  Flush();
  EXPECT_EQ(sink_.Count("No function to get number of cores"), 1);
  EXPECT_EQ(lvx_engine::Lvx_GetCPUInfo(lvx_engine::kSSE2), 0);
  EXPECT_EQ(lvx_engine::Lvx_GetCPUInfoNoASM(lvx_engine::kSSE3), 0);
}

}  // namespace
