// Shared ground of the logging tests: a scratch directory, a fixed clock and
// time zone, file helpers and bounded waits.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logone.h"
#include "logone_test_seam.h"

namespace logone_test {

namespace fs = std::filesystem;

// 2024-05-06 07:08:09.123456 in the test's time zone (UTC).
inline int g_zoneMinutesWest = 0;

inline int FixedNow(struct timeval *now)
{
  struct tm fields = {};
  fields.tm_year = 2024 - 1900;
  fields.tm_mon = 4;
  fields.tm_mday = 6;
  fields.tm_hour = 7;
  fields.tm_min = 8;
  fields.tm_sec = 9;
  now->tv_sec = timegm(&fields);
  now->tv_usec = 123456;
  return 0;
}

inline int FixedZone()
{
  return g_zoneMinutesWest;
}

inline std::string ReadFile(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path &path, const std::string &text)
{
  std::ofstream(path, std::ios::binary) << text;
}

// Polls the condition every few milliseconds for at most the time-out.
inline bool WaitFor(const std::function<bool()> &condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::vector<std::string> ListNames(const fs::path &dir)
{
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string Ids()
{
  char text[64];
  std::snprintf(text, sizeof(text), "[P=%llu, T=%llu]", (unsigned long long)getpid(),
                (unsigned long long)gettid());
  return text;
}

// Waits until every compression thread started so far has finished.
inline bool WaitForCompressions()
{
  return WaitFor([] {
    unsigned started = 0;
    unsigned finished = 0;
    LogOneTest_CompressionCounts(&started, &finished);
    return started == finished;
  });
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    setenv("TZ", "UTC", 1);
    tzset();
    g_zoneMinutesWest = 0;
    LogOneTest_SetClock(FixedNow, FixedZone);
    char pattern[] = "/tmp/logone_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = fs::canonical(pattern);
  }
  void TearDown() override
  {
    LogOneTest_SetClock(nullptr, nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A fresh path in the scratch directory: the registry is per process.
  std::string PathOf(const std::string &name) const
  {
    return (dir_ / name).string();
  }

  fs::path dir_;
};

// LogOne_Outputf with variable arguments, the way the RTP stack calls it.
inline void Outputf(int handle, const char *module, tagE_LOG_LEVEL level, const char *function,
                    const char *file, int line, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  LogOne_Outputf(handle, module, level, function, file, line, format, args);
  va_end(args);
}

// The time stamp of a record at the fixed clock with zone value 0.
inline const char kStamp[] = "[2024-05-06 07:08:09.123000:00]";
inline const char kHeader[] = "Logone(v3.0) Begin Time:2024-05-06 07:08:09.123\r\n";

}  // namespace logone_test
