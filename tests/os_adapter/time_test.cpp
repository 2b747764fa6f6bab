// Clocks, calendar conversions, sleeping and process pass-throughs.
#include <gtest/gtest.h>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "os_time_internal.h"
#include "xpal_process.h"
#include "xpal_time.h"

namespace {

// Checks the time wrappers against fixed values where the result can be worked out by hand, and
// against the platform's clocks where it cannot. In the clock comparison the platform is read
// first and the wrapper second, so the difference is small and not negative. The remaining tests
// cover null pointers, a refused clock change, the sleep conversion and a child process that is
// forked and waited for.
TEST(XpalClock, RunTimeWrapsInThirtyTwoBits)
{
  timespec at = {4294967, 296000000};  // 4,294,967.296 s
  EXPECT_EQ(xpalRunTimeMs(&at), 0u);
  timespec before = {4294967, 290000000};
  // The later moment is 0 and the earlier 4,294,967,290, yet the unsigned difference is still 6
  // ms.
  EXPECT_EQ(xpalRunTimeMs(&at) - xpalRunTimeMs(&before), 6u);
  timespec plain = {12, 345678901};
  EXPECT_EQ(xpalRunTimeMs(&plain), 12345u);
}

TEST(XpalClock, ClocksAgreeWithThePlatform)
{
  timespec mono;
  clock_gettime(CLOCK_MONOTONIC, &mono);
  uint32_t runTime = XPAL_GetSysRunTime();
  // Were the wrapper's clock behind the reference, the unsigned difference would wrap to a huge
  // number and fail, so this one bound checks both directions.
  EXPECT_LE(runTime - xpalRunTimeMs(&mono), 100u);
  EXPECT_LE(XPAL_GetSysRunTimeSec() - static_cast<uint32_t>(mono.tv_sec), 1u);
  timeval wall;
  gettimeofday(&wall, nullptr);
  uint64_t ms = XPAL_GetSystemTime();
  uint64_t expected = static_cast<uint64_t>(wall.tv_sec) * 1000 + wall.tv_usec / 1000;
  EXPECT_LE(ms - expected, 100u);
  EXPECT_LE(XPAL_GetSysTimeSec() - static_cast<uint32_t>(wall.tv_sec), 1u);
  EXPECT_LE(XPAL_GetTime(nullptr) - static_cast<int64_t>(wall.tv_sec), 1);
}

TEST(XpalClock, CalendarRecordsInUtc)
{
  XpalTimeEx ex;
  ASSERT_EQ(XPAL_GetTimeEx(&ex), &ex);
  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  EXPECT_EQ(ex.iYear, utc.tm_year);
  EXPECT_GE(ex.iMilliSecond, 0);
  EXPECT_LE(ex.iMilliSecond, 999);
  EXPECT_EQ(XPAL_GetTimeEx(nullptr), nullptr);
  struct tm rec;
  // On success the return value is the record's own address as an integer, not a time.
  EXPECT_EQ(XPAL_GetTime(&rec), reinterpret_cast<int64_t>(&rec));
  EXPECT_EQ(rec.tm_year, utc.tm_year);
}

TEST(XpalClock, ConversionsCheckPointers)
{
  // 365 days after the epoch is 1 January 1971, hence the year 71 counted from 1900 and the text
  // "1971" below.
  time_t t = 86400 * 365;
  struct tm rec;
  char text[64];
  EXPECT_EQ(XPAL_GmTime_S(&rec, &t), 0);
  EXPECT_EQ(rec.tm_year, 71);
  EXPECT_EQ(XPAL_GmTime_S(nullptr, &t), -1);
  EXPECT_EQ(XPAL_LocalTime_S(&rec, nullptr), -1);
  EXPECT_EQ(XPAL_LocalTime(nullptr), nullptr);
  EXPECT_EQ(XPAL_GmTime(nullptr), nullptr);
  EXPECT_NE(XPAL_GmTime(&t), nullptr);
  EXPECT_EQ(XPAL_AscTime(nullptr), nullptr);
  EXPECT_EQ(XPAL_CTime(nullptr), nullptr);
  EXPECT_EQ(XPAL_AscTime_S(&rec, nullptr), -1);
  EXPECT_EQ(XPAL_CTime_S(&t, text), 0);
  EXPECT_EQ(XPAL_MkTime(nullptr), 0);
  EXPECT_EQ(XPAL_StrFtime(text, sizeof(text), "", &rec), 0u);
  EXPECT_EQ(XPAL_StrFtime(nullptr, sizeof(text), "%Y", &rec), 0u);
  EXPECT_EQ(XPAL_StrFtime(text, sizeof(text), "%Y", &rec), 4u);
  EXPECT_STREQ(text, "1971");
  timeval tv;
  EXPECT_EQ(XPAL_GetTimeOfDay(nullptr, nullptr), 0);
  EXPECT_EQ(XPAL_GetTimeOfDay(&tv, nullptr), 0);
}

TEST(XpalClock, InvalidSystemTimeLeavesTheClockAlone)
{
  XpalTimeSpec when = {};
  when.tm_year = 2025;
  // There is no month 13, so the call has to fail before it touches the system clock.
  when.tm_mon = 13;
  when.tm_mday = 1;
  EXPECT_EQ(XPAL_SetSysTime(&when), -1);
  EXPECT_EQ(XPAL_SetSysTime(nullptr), -1);
}

TEST(XpalSleep, MillisecondsBeyondThirtyTwoBitMicroseconds)
{
  // The largest 32-bit count of milliseconds splits into 4,294,967 s and 295 ms; as microseconds
  // it would not fit in 32 bits.
  timespec span = xpalMsToTimespec(4294967295u);
  EXPECT_EQ(span.tv_sec, 4294967);
  EXPECT_EQ(span.tv_nsec, 295000000);
  timespec start;
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_EQ(XPAL_SleepMs(20), 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  // The nanosecond part may be negative: from 0.990 s to 1.011 s gives 1000 - 979 = 21 ms.
  EXPECT_GE((end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000, 20);
}

TEST(XpalProcess, ForkWaitAndIdentity)
{
  EXPECT_EQ(XPAL_GetPID(), getpid());
  EXPECT_EQ(XPAL_CreateProcess(), 0);
  pid_t child = XPAL_Fork();
  if (child == 0) {
    // The child has to leave here, or it would carry on with the test as a second copy.
    XPAL_Exit(7);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  EXPECT_EQ(XPAL_Waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
