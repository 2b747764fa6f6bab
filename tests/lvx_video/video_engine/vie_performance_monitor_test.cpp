// CPU load of the performance monitor from kernel counters written as files.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cpu_linux.h"
#include "manager_test_support.h"
#include "test_dir.h"
#include "vie_performance_monitor.h"

namespace lvx_engine {
namespace {

// A /proc/stat of two cores with the given busy and idle ticks of each.
std::string Stat(int busy0, int idle0, int busy1, int idle1)
{
  auto line = [](const std::string &name, int busy, int idle) {
    return name + " " + std::to_string(busy) + " 0 0 " + std::to_string(idle) + " 0 0 0 0 0 0\n";
  };
  return line("cpu", busy0 + busy1, idle0 + idle1) + line("cpu0", busy0, idle0) +
         line("cpu1", busy1, idle1) + "intr 1\nctxt 2\n";
}

class PerformanceMonitorTest : public manager_test::RecordedTest {
 protected:
  std::unique_ptr<ViEPerformanceMonitor> Monitor(const std::string &firstSample)
  {
    lvx_test::WriteText(stat_, firstSample);
    return std::make_unique<ViEPerformanceMonitor>(0, new CpuLinux(stat_.c_str()));
  }
  void Sample(const std::string &text)
  {
    lvx_test::WriteText(stat_, text);
  }

  lvx_test::ScratchDir dir_;
  const std::string stat_ = dir_.File("stat");
};

TEST_F(PerformanceMonitorTest, WithoutWrapperEveryQueryFails)
{
  ViEPerformanceMonitor monitor(2, nullptr);
  int load = 77;
  unsigned int cores = 5;
  unsigned int *loads = nullptr;
  EXPECT_EQ(-1, monitor.GetAverageSystemCPU(load));
  EXPECT_EQ(-1, monitor.CpuUsageMultiCore(cores, loads));
  EXPECT_EQ(-1, monitor.GetNumCores());
  EXPECT_EQ(-1, monitor.GetAverageApplicationCPU(load));
  EXPECT_EQ(77, load);
  EXPECT_EQ(1, Traced(" Could not create CpuWrapper"));
}

TEST_F(PerformanceMonitorTest, EachQueryMeasuresFromThePreviousOne)
{
  // The constructor's sample is the start of the first interval.
  auto monitor = Monitor(Stat(0, 0, 0, 0));
  int unused = 0;
  Sample(Stat(30, 70, 10, 90));
  EXPECT_EQ(20, monitor->GetAverageSystemCPU(unused));  // busy 40 of 200
  Sample(Stat(130, 70, 10, 190));
  EXPECT_EQ(50, monitor->GetAverageSystemCPU(unused));  // busy +100 of +200
  Sample(Stat(130, 70, 10, 190));
  EXPECT_EQ(0, monitor->GetAverageSystemCPU(unused));  // no ticks: nothing busy
  EXPECT_EQ(1, monitor->GetNumCores());
}

TEST_F(PerformanceMonitorTest, PerCoreLoadsComeFromTheWrapper)
{
  // A core with no ticks yet counts as never sampled, so start above zero.
  auto monitor = Monitor(Stat(10, 10, 10, 10));
  Sample(Stat(85, 35, 20, 100));
  unsigned int cores = 0;
  unsigned int *loads = nullptr;
  EXPECT_EQ(42, monitor->CpuUsageMultiCore(cores, loads));  // 85 of 200, rounded down
  ASSERT_EQ(2u, cores);
  ASSERT_NE(nullptr, loads);
  EXPECT_EQ(75u, loads[0]);
  EXPECT_EQ(10u, loads[1]);
}

}  // namespace
}  // namespace lvx_engine
