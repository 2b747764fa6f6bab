// Absolute timers against a wall clock the test steps.
#include "timer_fixture.h"

#include <ctime>

namespace timer_test {
namespace {

// Steps a wall clock through chosen seconds and counts how often absolute timers fire. The fixture
// fixes a base time at the start of a local minute; a test creates a timer, starts it with a
// pattern and a Recorder, then calls PassAt with seconds relative to that base. A check also looks
// at the seconds skipped since the previous one, so the order of the PassAt calls and the gaps
// between them decide the expected counts.
class AbsTimers : public ManualTimers {
 protected:
  void SetUp() override
  {
    ManualTimers::SetUp();
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // Taking off the seconds already elapsed makes an offset from this value equal to the second
    // of the local minute: minuteStart_ + 9 is a second 9. The patterns below rely on that.
    minuteStart_ = static_cast<uint32_t>(now - local.tm_sec);  // a local second 0
  }
  // A field of -1 matches every value, so Pattern(-1) matches each second and Pattern(0) the first
  // second of each minute. Months run from 1 to 12 and years are written in full, unlike in struct
  // tm.
  static XpalTimeSpec Pattern(int sec, int min = -1, int hour = -1, int day = -1, int month = -1,
                              int year = -1)
  {
    XpalTimeSpec when = {};
    when.tm_sec = sec;
    when.tm_min = min;
    when.tm_hour = hour;
    when.tm_mday = day;
    when.tm_mon = month;
    when.tm_year = year;
    return when;
  }
  uint32_t minuteStart_ = 0;
};

TEST_F(AbsTimers, SecondZeroFiresOnceAMinute)
{
  Recorder rec;
  XpalAbsTimer timer = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  ASSERT_NE(timer, nullptr);
  XpalTimeSpec when = Pattern(0);
  ASSERT_EQ(XPAL_StartAbsTimer(timer, &when, &rec), 0);
  // The offsets run from -1 to 179, one pass for each second. Second 0 occurs at 0, 60 and 120,
  // which gives the three firings; offset 180 would be a fourth.
  for (uint32_t s = minuteStart_ - 1; s < minuteStart_ + 180; s++) {
    PassAt(s);
  }
  EXPECT_EQ(rec.fired.size(), 3u);
}

TEST_F(AbsTimers, LateCheckExaminesAtMostSixtySeconds)
{
  Recorder rec;
  XpalAbsTimer timer = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  XpalTimeSpec every = Pattern(-1);
  ASSERT_EQ(XPAL_StartAbsTimer(timer, &every, &rec), 0);
  PassAt(minuteStart_);
  EXPECT_EQ(rec.fired.size(), 1u);
  PassAt(minuteStart_ + 90);  // blocked 90 s: only the current second
  EXPECT_EQ(rec.fired.size(), 2u);
  PassAt(minuteStart_ + 120);  // 30 s later: one match for each second missed
  EXPECT_EQ(rec.fired.size(), 32u);
  // A time before the previous check leaves no span to catch up, so only the current second is
  // examined and the count goes from 32 to 33.
  PassAt(minuteStart_ + 100);  // clock set back
  EXPECT_EQ(rec.fired.size(), 33u);
}

TEST_F(AbsTimers, OneShotFiresOnceOverAWideWindow)
{
  Recorder rec;
  // This pass comes before the timer is started and sets the time of the last check. The pass at
  // +6 then covers six matching seconds, of which a one-shot timer may use only one.
  PassAt(minuteStart_);
  XpalAbsTimer timer = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_ONESHOT, __LINE__, "t");
  XpalTimeSpec every = Pattern(-1);
  ASSERT_EQ(XPAL_StartAbsTimer(timer, &every, &rec), 0);
  PassAt(minuteStart_ + 6);
  PassAt(minuteStart_ + 7);
  EXPECT_EQ(rec.fired.size(), 1u);
  // Stopped, it can be started again with a new pattern.
  XpalTimeSpec later = Pattern(9);
  ASSERT_EQ(XPAL_StartAbsTimer(timer, &later, &rec), 0);
  // The previous pass was at +7, so this one covers seconds 8 to 10 and finds second 9 although no
  // pass happened at that second.
  PassAt(minuteStart_ + 10);
  EXPECT_EQ(rec.fired.size(), 2u);
}

TEST_F(AbsTimers, RestartingARunningTimerKeepsOneEntry)
{
  Recorder rec;
  XpalAbsTimer timer = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  XpalTimeSpec every = Pattern(-1);
  ASSERT_EQ(XPAL_StartAbsTimer(timer, &every, &rec), 0);
  PassAt(minuteStart_);
  // A second entry for the same timer would fire twice at the next pass and bring the count to 3
  // instead of 2.
  ASSERT_EQ(XPAL_StartAbsTimer(timer, &every, &rec), 0);
  PassAt(minuteStart_ + 1);
  EXPECT_EQ(rec.fired.size(), 2u);
  XpalTmCounters counters;
  XpalTmInfo *info = XPAL_GetTmInfo(&counters);
  EXPECT_EQ(counters.iRunAbs, 1);
  EXPECT_EQ(info[0].uTime.stTime.tm_sec, -1);
}

TEST_F(AbsTimers, PatternsAreCheckedAsTheCallerWroteThem)
{
  XpalAbsTimer timer = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  // April has 30 days, so this date can never come and the start is refused with 22. February 29
  // without a year is accepted because leap years match it.
  XpalTimeSpec april31 = Pattern(0, 0, 0, 31, 4);
  XpalTimeSpec leapAnyYear = Pattern(0, 0, 0, 29, 2);
  EXPECT_EQ(XPAL_StartAbsTimer(timer, &april31, nullptr), 22);
  EXPECT_EQ(XPAL_StartAbsTimer(timer, nullptr, nullptr), 22);
  EXPECT_EQ(XPAL_StartAbsTimer(timer, &leapAnyYear, nullptr), 0);
  EXPECT_EQ(XPAL_StartAbsTimer(nullptr, &leapAnyYear, nullptr), 22);
  // The information record keeps the pattern in the caller's convention.
  XpalTmCounters counters;
  XpalTmInfo *info = XPAL_GetTmInfo(&counters);
  EXPECT_EQ(info[0].uTime.stTime.tm_mon, 2);
  EXPECT_EQ(info[0].uTime.stTime.tm_mday, 29);
}

TEST_F(AbsTimers, MonthAndYearMatchInTheCallersConvention)
{
  time_t when = minuteStart_;
  struct tm local;
  localtime_r(&when, &local);
  Recorder rec;
  XpalAbsTimer timer = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  // struct tm counts months from 0 and years from 1900, hence the two corrections. With all fields
  // fixed the pattern matches one single second, so two of the three passes find nothing.
  XpalTimeSpec today = Pattern(0, local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon + 1,
                               local.tm_year + 1900);
  ASSERT_EQ(XPAL_StartAbsTimer(timer, &today, &rec), 0);
  PassAt(minuteStart_ - 1);
  PassAt(minuteStart_);
  PassAt(minuteStart_ + 1);
  EXPECT_EQ(rec.fired.size(), 1u);
}

void CountDone(void *arg)
{
  ++*static_cast<int *>(arg);
}

TEST_F(AbsTimers, StopFreeAndAutoFree)
{
  Recorder rec;
  int done = 0;
  void *current = nullptr;
  XpalTimeSpec every = Pattern(-1);
  XpalAbsTimer stopped = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  XpalAbsTimer freed = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  XpalAbsTimer once = XPAL_CreateAbsTimerM(Recorder::Fire, XPAL_TIMER_AUTOFREE, __LINE__, "t");
  ASSERT_EQ(XPAL_StartAbsTimer(stopped, &every, &rec), 0);
  ASSERT_EQ(XPAL_StartAbsTimer(freed, &every, &rec), 0);
  ASSERT_EQ(XPAL_StartAbsTimer(once, &every, &rec), 0);
  PassAt(minuteStart_);
  EXPECT_EQ(rec.fired.size(), 3u);
  // The stop hands back the user pointer given at the start and takes a completion callback. The
  // test reads done only after the next pass, so it does not settle whether CountDone runs inside
  // this call or later.
  ASSERT_EQ(XPAL_StopAbsTimer_SafeEx(stopped, CountDone, &done, &current), 0);
  EXPECT_EQ(current, &rec);
  ASSERT_EQ(XPAL_FreeAbsTimer(freed, nullptr), 0);
  EXPECT_EQ(XPAL_FreeAbsTimer(freed, nullptr), 22);
  EXPECT_EQ(XPAL_StopAbsTimer_Safe(once, nullptr, nullptr), 22);  // freed itself
  PassAt(minuteStart_ + 1);
  EXPECT_EQ(rec.fired.size(), 3u);
  EXPECT_EQ(done, 1);
  XpalTmCounters counters;
  XPAL_GetTmInfo(&counters);
  // Stopping keeps the timer in existence, while the other two are gone, one freed by the caller
  // and one by its own firing.
  EXPECT_EQ(counters.iCurAbs, 1);
}

TEST_F(AbsTimers, CreationStopsAtTheLimit)
{
  std::vector<XpalAbsTimer> timers;
  // None of these timers is started, so the limit counts existing timers and not running ones.
  for (int i = 0; i < 2000; i++) {
    XpalAbsTimer timer = XPAL_CreateAbsTimerM(Recorder::Fire, 0, __LINE__, "t");
    ASSERT_NE(timer, nullptr) << i;
    timers.push_back(timer);
  }
  EXPECT_EQ(XPAL_CreateAbsTimerM(Recorder::Fire, 0, __LINE__, "t"), nullptr);
  XpalTmCounters counters;
  XpalTmInfo *info = XPAL_GetTmInfo(&counters);
  EXPECT_EQ(counters.iCurAbs, 2000);
  EXPECT_EQ(info[1999].uiKind, XPAL_TMINFO_ABS);  // the last record is inside the table
  errno = 0;
  EXPECT_EQ(XPAL_CreateAbsTimerM(nullptr, 0, __LINE__, "t"), nullptr);
}

}  // namespace
}  // namespace timer_test
