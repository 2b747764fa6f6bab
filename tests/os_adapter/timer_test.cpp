// Timer thread pacing, relative timers on the wheel, the information table,
// and the live service.
#include "timer_fixture.h"

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <set>
#include <thread>

#include "xpal_mem.h"
#include "xpal_thread.h"

namespace timer_test {

// Tests the timer service from its tick arithmetic up to the running thread. The pacing tests call
// the arithmetic with made-up times, and most of the others use the manual fixture, where a
// request such as a start waits for the next hook call and time passes only through Tick. The
// information table is checked through its counters, records and printed form. The live tests at
// the end use the real thread and therefore allow slack in their timing.
std::atomic<uint32_t> ManualTimers::s_now{0};

namespace {

TEST(TimerPacing, StalledHookIsCaughtUpInTicks)
{
  // A hook stalled the thread for 35 ms: sleep to the next 10 ms step and
  // hand over the ticks that passed.
  int32_t drift = 0;
  // 35 ms is 5 ms past a 10 ms step, so 5 ms remain to the next one. The three ticks missed and
  // the one just reached make the 4 expected below.
  uint32_t wait = petimer_waitUs(35);
  EXPECT_EQ(wait, 5000u);
  EXPECT_EQ(petimer_ticks(&drift, 1035, wait, 1040, 35 / 10), 4);
  EXPECT_EQ(drift, 0);
  EXPECT_EQ(petimer_waitUs(0), 10000u);
  EXPECT_EQ(petimer_waitUs(9), 1000u);
}

TEST(TimerPacing, LateWakeUpsKeepOneHundredTicksPerSecond)
{
  for (uint32_t late : {1u, 3u, 7u, 25u}) {
    int32_t drift = 0;
    uint32_t now = 0;
    uint32_t last = 0;
    int64_t ticks = 0;
    int extraTicks = 0;
    // Simulates 1000 rounds in which the hooks take no time and each wake-up is late by the same
    // amount. Since now and last are both set to the wake-up time, elapsed stays 0 and lateness is
    // the only source of extra ticks.
    for (int i = 0; i < 1000; i++) {
      uint32_t elapsed = now - last;
      uint32_t wait = petimer_waitUs(elapsed);
      uint32_t woke = now + wait / 1000 + late;
      int64_t n = petimer_ticks(&drift, now, wait, woke, elapsed / 10);
      extraTicks += n > 1 ? 1 : 0;
      ticks += n;
      last = woke;
      now = woke;
    }
    // The ticks handed over account for the time that passed, to a tick.
    EXPECT_NEAR(static_cast<double>(ticks), now / 10.0, 1.0) << "late " << late;
    // Rounds take 13 ms here, so 1000 of them gather 3000 ms of lateness, worth about 300 extra
    // ticks; the bounds leave room around that.
    if (late == 3) {
      EXPECT_GE(extraTicks, 250);  // every third or fourth iteration
      EXPECT_LE(extraTicks, 334);
    }
  }
}

TEST(TimerPacing, EarlyWakeUpTakesATickBack)
{
  // The 9 ms already gathered and the 1 ms from this early wake-up make a full tick. The round
  // therefore hands over 0 ticks instead of 1, and the drift starts again at 0.
  int32_t drift = 9;
  EXPECT_EQ(petimer_ticks(&drift, 0, 10000, 9, 0), 0);  // 1 ms early: drift 10
  EXPECT_EQ(drift, 0);
}

TEST(TimeSpecValidity, CalendarRules)
{
  struct Case {
    // A value of -1 leaves a field open. An open year allows 29 February and an open month allows
    // day 31, while 1900 is no leap year and 2000 is one.
    int year, month, day, hour, min, sec;
    int valid;
  } cases[] = {
      {2000, 2, 29, 0, 0, 0, 1}, {1900, 2, 29, 0, 0, 0, 0},   {2024, 4, 31, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0, 0}, {-1, -1, -1, -1, -1, -1, 1}, {-1, 2, 29, -1, -1, -1, 1},
      {1969, 1, 1, 0, 0, 0, 0},  {2024, 13, 1, 0, 0, 0, 0},   {2024, 0, 1, 0, 0, 0, 0},
      {2024, 1, 0, 0, 0, 0, 0},  {2024, 1, 1, 0, 60, 0, 0},   {2024, 1, 1, 0, 0, 60, 0},
      {2023, 2, 29, 0, 0, 0, 0}, {2023, -1, 31, 0, 0, 0, 1},  {2024, 12, 31, 23, 59, 59, 1},
  };
  for (const Case &c : cases) {
    XpalTimeSpec when = {};
    when.tm_year = c.year;
    when.tm_mon = c.month;
    when.tm_mday = c.day;
    when.tm_hour = c.hour;
    when.tm_min = c.min;
    when.tm_sec = c.sec;
    EXPECT_EQ(YEV_IsSysTimeValid(&when), c.valid)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.min;
  }
  EXPECT_EQ(YEV_IsSysTimeValid(nullptr), 0);
  EXPECT_EQ(Max_date(-1, 2), 29);
  // 2100 divides by 100 but not by 400, so its February has 28 days.
  EXPECT_EQ(Max_date(2100, 2), 28);
  EXPECT_EQ(Max_date(2024, 11), 30);
  EXPECT_EQ(Max_date(2024, -1), 31);
}

int RegisterTask(const char *name)
{
  return name[0] == 'k' ? 5 : 6;
}

TEST(TimerService, TaskRegistrationHook)
{
  testing::internal::CaptureStdout();
  int printed = XPAL_SysCtrlRegTaskTid("worker");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "XPAL_SysCtrlRegTaskTid worker\n");
  // Without a registered hook the return value is the number of characters printed: 29 and the
  // line end.
  EXPECT_EQ(printed, 30);
  EXPECT_EQ(XPAL_SYSCTRL_RegSysCtrlRegTaskTid(RegisterTask), 0);
  EXPECT_EQ(XPAL_SysCtrlRegTaskTid("keb"), 5);
  // Removes the hook again so that it does not reach into later tests.
  XPAL_SYSCTRL_RegSysCtrlRegTaskTid(nullptr);
}

std::vector<int> g_order;
void Note(void *arg)
{
  // The argument is the number itself packed into a pointer, so it must not be dereferenced.
  g_order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
}

TEST(TimerService, TaskletsRunInQueueOrderAndHooksNeedAFunction)
{
  TskletQueue queue;
  ASSERT_EQ(tsklet_init(&queue), 0);
  g_order.clear();
  EXPECT_EQ(tsklet_invokelater(&queue, Note, reinterpret_cast<void *>(2)), 0);
  // Goes to the front although it was added second, which is why the run order is 1, 2, 3.
  EXPECT_EQ(tsklet_invokefirst(&queue, Note, reinterpret_cast<void *>(1)), 0);
  EXPECT_EQ(tsklet_invokelater(&queue, Note, reinterpret_cast<void *>(3)), 0);
  tsklet_invokeall(&queue);
  EXPECT_EQ(g_order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(tsklet_invokelater(&queue, Note, reinterpret_cast<void *>(4)), 0);
  // Tearing the queue down discards what is still waiting, so a caller cannot count on a late
  // tasklet having run.
  EXPECT_EQ(tsklet_delinit(&queue), 0);  // dropped unrun
  EXPECT_EQ(g_order.size(), 3u);
  EXPECT_EQ(petimer_register_tickhook(nullptr, 1), 22);
  EXPECT_EQ(petimer_register_tickhook([](int64_t) {}, 0), 22);
  EXPECT_EQ(petimer_deregister_tickhook(nullptr), 22);
}

using RelTimers = ManualTimers;

TEST_F(RelTimers, PeriodsRoundToWholeTicks)
{
  // Periods round to the nearest tick with halves going up, and never below one tick: 14 ms gives
  // 1, 15 ms gives 2, 10234 ms gives 1023 and 10235 ms gives 1024.
  struct Case {
    uint32_t period;
    int ticks;
  } cases[] = {{0, 1},  {4, 1},        {5, 1},        {14, 1},
               {15, 2}, {10234, 1023}, {10235, 1024}, {10245, 1025}};
  for (const Case &c : cases) {
    Recorder rec;
    rec.calls = &calls_;
    XpalRelTimer timer = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_ONESHOT, __LINE__, "t");
    ASSERT_NE(timer, nullptr);
    int startCall = calls_ + 1;  // the request is carried out in the next hook call
    ASSERT_EQ(XPAL_StartRelTimer(timer, c.period, &rec), 0);
    // One call carries out the start, c.ticks more bring the timer due, and a spare one would
    // reveal a one-shot timer that fires twice.
    Tick(c.ticks + 2);
    ASSERT_EQ(rec.fired.size(), 1u) << "period " << c.period;
    EXPECT_EQ(rec.fired[0] - startCall, c.ticks) << "period " << c.period;
    EXPECT_EQ(XPAL_FreeRelTimer(timer), 0);
  }
}

TEST_F(RelTimers, PeriodicTimerFiresEveryPeriodPlusOneTick)
{
  Recorder rec;
  rec.calls = &calls_;
  XpalRelTimer timer = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  ASSERT_EQ(XPAL_StartRelTimer(timer, 50, &rec), 0);
  Tick(40);
  ASSERT_GE(rec.fired.size(), 3u);
  // 50 ms are 5 ticks. Started in call 1, the timer fires in call 6 and then in every sixth call,
  // because setting it up again costs one tick more.
  EXPECT_EQ(rec.fired[0], 6);
  EXPECT_EQ(rec.fired[1] - rec.fired[0], 6);
  EXPECT_EQ(rec.fired[2] - rec.fired[1], 6);
  ASSERT_EQ(XPAL_StopRelTimer_Safe(timer, nullptr, nullptr), 0);
  size_t fired = rec.fired.size();
  Tick(20);
  EXPECT_EQ(rec.fired.size(), fired);
}

TEST_F(RelTimers, LongListKeepsTurnsWhenANeighbourLeaves)
{
  Recorder first;
  Recorder second;
  Recorder third;
  first.calls = second.calls = third.calls = &calls_;
  XpalRelTimer a = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_ONESHOT, __LINE__, "t");
  XpalRelTimer b = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_ONESHOT, __LINE__, "t");
  XpalRelTimer c = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_ONESHOT, __LINE__, "t");
  // The periods come to 2048, 3072 and 2048 ticks, each a multiple of 1024. Stopping the first
  // timer partway must shift neither of the others, which are due in calls 2049 and 3073.
  ASSERT_EQ(XPAL_StartRelTimer(a, 20480, &first), 0);
  ASSERT_EQ(XPAL_StartRelTimer(b, 30720, &second), 0);
  ASSERT_EQ(XPAL_StartRelTimer(c, 20480, &third), 0);
  Tick(100);
  ASSERT_EQ(XPAL_StopRelTimer_Safe(a, nullptr, nullptr), 0);
  // Together with the 100 ticks above this makes 3200, enough to pass the last due call.
  Tick(3100);
  EXPECT_TRUE(first.fired.empty());
  ASSERT_EQ(third.fired.size(), 1u);
  EXPECT_EQ(third.fired[0], 1 + 2048);
  ASSERT_EQ(second.fired.size(), 1u);
  EXPECT_EQ(second.fired[0], 1 + 3072);
}

TEST_F(RelTimers, RestartReplacesThePeriod)
{
  Recorder rec;
  rec.calls = &calls_;
  XpalRelTimer timer = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_ONESHOT, __LINE__, "t");
  ASSERT_EQ(XPAL_StartRelTimer(timer, 500, &rec), 0);
  Tick(10);
  ASSERT_EQ(XPAL_StartRelTimer(timer, 30, &rec), 0);
  Tick(10);
  ASSERT_EQ(rec.fired.size(), 1u);
  // The restart is carried out in call 11 and 30 ms are 3 ticks, so the timer fires in call 14.
  // The first period would have ended in call 51.
  EXPECT_EQ(rec.fired[0], 11 + 3);
  // A one-shot timer stays and can run again.
  ASSERT_EQ(XPAL_StartRelTimer(timer, 10, &rec), 0);
  Tick(3);
  EXPECT_EQ(rec.fired.size(), 2u);
}

void CountDone(void *arg)
{
  ++*static_cast<int *>(arg);
}

TEST_F(RelTimers, StopCallsTheCompletionOnTheTimerThread)
{
  Recorder rec;
  int done = 0;
  void *current = nullptr;
  XpalRelTimer timer = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_PERIODIC, __LINE__, "t");
  ASSERT_EQ(XPAL_StartRelTimer(timer, 100, &rec), 0);
  Tick(1);
  ASSERT_EQ(XPAL_StopRelTimer_SafeEx(timer, CountDone, &done, &current), 0);
  // The argument of the running timer comes back at once, while the completion waits for the next
  // hook call. Until then the caller must not release what the callback uses.
  EXPECT_EQ(current, &rec);
  EXPECT_EQ(done, 0);
  Tick(1);
  EXPECT_EQ(done, 1);
  Tick(20);
  EXPECT_TRUE(rec.fired.empty());
}

TEST_F(RelTimers, AutoFreeTimerGoesAfterFiringAndFreedHandlesAreRefused)
{
  Recorder rec;
  XpalTmCounters before;
  XpalTmCounters after;
  XPAL_GetTmInfo(&before);
  ASSERT_EQ(XPAL_StartRelTimer_Simple(20, Recorder::Fire, &rec), 0);
  XPAL_GetTmInfo(&after);
  EXPECT_EQ(after.iCurRel, before.iCurRel + 1);
  // Current records stand without gaps in creation order, so the newest is at the sum of both
  // counts less one.
  EXPECT_STREQ(astTmInfo[after.iCurAbs + after.iCurRel - 1].pszFile,
               "petimer_start_reltimer_simple");
  Tick(5);
  EXPECT_EQ(rec.fired.size(), 1u);
  XPAL_GetTmInfo(&after);
  EXPECT_EQ(after.iCurRel, before.iCurRel);

  XpalRelTimer timer = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_ONESHOT, __LINE__, "t");
  ASSERT_EQ(XPAL_FreeRelTimer(timer), 0);
  // The handle is refused as soon as it has been freed, without waiting for a tick; 22 is the
  // refusal code for bad handles as well.
  EXPECT_EQ(XPAL_StartRelTimer(timer, 10, &rec), 22);
  EXPECT_EQ(XPAL_StopRelTimer_Safe(timer, nullptr, nullptr), 22);
  EXPECT_EQ(XPAL_FreeRelTimer(timer), 22);
  EXPECT_EQ(XPAL_StartRelTimer(nullptr, 10, &rec), 22);
  // An address that never came from the timer service has to be told apart from a real handle.
  int outside = 0;
  EXPECT_EQ(XPAL_StartRelTimer(&outside, 10, &rec), 22);
}

TEST_F(RelTimers, FreedTimerDoesNotFireLater)
{
  Recorder rec;
  XpalRelTimer timer = XPAL_CreateRelTimerM(Recorder::Fire, XPAL_TIMER_ONESHOT, __LINE__, "t");
  ASSERT_EQ(XPAL_StartRelTimer(timer, 30, &rec), 0);
  Tick(2);
  // The timer was due in call 4 and two calls have passed, so the free has to cancel a timer that
  // is already counting.
  ASSERT_EQ(XPAL_FreeRelTimer(timer), 0);
  Tick(10);
  EXPECT_TRUE(rec.fired.empty());
}

TEST_F(RelTimers, CreationRefusesNullCallbacksAndTheTimerAfterTheLimit)
{
  // Cleared first so that the EINVAL checked below is known to come from this call.
  errno = 0;
  EXPECT_EQ(XPAL_CreateRelTimerM(nullptr, 0, __LINE__, "t"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  std::vector<XpalRelTimer> timers;
  // Exactly as many as the limit allows; the next creation has to fail. This relies on no earlier
  // test leaving the limit changed.
  for (int i = 0; i < 2000; i++) {
    XpalRelTimer timer = XPAL_CreateRelTimerM(Recorder::Fire, 0, __LINE__, "t");
    ASSERT_NE(timer, nullptr) << i;
    timers.push_back(timer);
  }
  EXPECT_EQ(XPAL_CreateRelTimerM(Recorder::Fire, 0, __LINE__, "t"), nullptr);
  for (XpalRelTimer timer : timers) {
    ASSERT_EQ(XPAL_FreeRelTimer(timer), 0);
  }
  Tick(1);
  EXPECT_NE(XPAL_CreateRelTimerM(Recorder::Fire, 0, __LINE__, "t"), nullptr);
}

void SlowCallback(void *)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TEST_F(RelTimers, SlowCallbackIsReportedWithItsCreator)
{
  // The line and file given at creation are only stored as a label. Made-up values show that the
  // warning names the creator and not the place that started the timer.
  XpalRelTimer timer = XPAL_CreateRelTimerM(SlowCallback, XPAL_TIMER_ONESHOT, 4242, "creator.c");
  ASSERT_EQ(XPAL_StartRelTimer(timer, 10, nullptr), 0);
  Tick(3);
  std::string out = DebugSink::All();
  EXPECT_NE(
      out.find("warning: timer_timeout_proc execution time is too long! timer[creator.c:4242] "
               "takes time "),
      std::string::npos)
      << out;
}

TEST_F(RelTimers, ArgumentBlocksAreFreedAfterEarlierRequests)
{
  void *block = XPAL_MemTypeMallocD(64, 0, __LINE__, __FILE__);
  // From here the block belongs to the timer service, so the test must not free it itself.
  EXPECT_EQ(XPAL_FreeRelTimerArg_safe(block), 0);
  Tick(1);  // freed on the tick; the sanitizer build reports a leak otherwise
}

using TmInfoTable = ManualTimers;

TEST_F(TmInfoTable, RecordsFollowCreationOrder)
{
  XpalTmCounters before;
  XpalTmCounters now;
  XPAL_GetTmInfo(&before);
  // The indexes and counts below are absolute, so the table has to be empty at this point.
  ASSERT_EQ(before.iCurAbs + before.iCurRel, 0);
  XpalRelTimer r1 = XPAL_CreateRelTimerM(Recorder::Fire, 0, 11, "one.c");
  // The flags 0, 1 and 2 are handed out in creation order, which lets the loop below compare each
  // record's flags with its index.
  XpalRelTimer r2 = XPAL_CreateRelTimerM(Recorder::Fire, 1, 22, "two.c");
  XpalAbsTimer a1 = XPAL_CreateAbsTimerM(Recorder::Fire, 2, 33, "three.c");
  ASSERT_TRUE(r1 && r2 && a1);
  XpalTmInfo *info = XPAL_GetTmInfo(&now);
  EXPECT_EQ(now.iTotalRel - before.iTotalRel, 2);
  EXPECT_EQ(now.iTotalAbs - before.iTotalAbs, 1);
  EXPECT_EQ(now.iCurRel, 2);
  EXPECT_EQ(now.iCurAbs, 1);
  const uint32_t kinds[] = {XPAL_TMINFO_REL, XPAL_TMINFO_REL, XPAL_TMINFO_ABS};
  const uint32_t lines[] = {11, 22, 33};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(info[i].uiKind, kinds[i]);
    EXPECT_EQ(info[i].uiLine, lines[i]);
    EXPECT_EQ(info[i].uiStatus, XPAL_TMINFO_STOPPED);
    EXPECT_EQ(info[i].uiFlags, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(info[3].uiKind, 0u);

  ASSERT_EQ(XPAL_StartRelTimer(r2, 250, nullptr), 0);
  // Starting a timer that has already been started does not count as another run, so the run
  // counter grows by one and not by two.
  ASSERT_EQ(XPAL_StartRelTimer(r2, 250, nullptr), 0);
  XPAL_GetTmInfo(&now);
  EXPECT_EQ(now.iRunRel - before.iRunRel, 1);

  DebugSink::Clear();
  XPAL_PrintTmInfo(info, &now);
  std::string out = DebugSink::All();
  std::string relLine = "   Rel" + std::string(18, ' ') + "250  oneShoot   Run    22   two.c\n";
  EXPECT_NE(out.find(relLine), std::string::npos) << out;
  EXPECT_NE(out.find("  autoFree  Stop    33   three.c\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Current AbsTm: 1, RelTm: 2\n"), std::string::npos);

  ASSERT_EQ(XPAL_FreeRelTimer(r1), 0);
  XPAL_GetTmInfo(&now);
  EXPECT_EQ(now.iCurRel, 1);
  EXPECT_EQ(now.iTotalRel - before.iTotalRel, 2);
  EXPECT_EQ(info[0].uiLine, 22u);
  EXPECT_EQ(info[1].uiLine, 33u);
  EXPECT_EQ(info[2].uiKind, 0u);
}

// The service with its own thread.
class LiveTimers : public testing::Test {
 protected:
  // Runs even when a test stops at a failed assertion, so the thread does not live on into the
  // next test. The service may already be stopped, hence the ignored result.
  void TearDown() override
  {
    (void)XPAL_StopTimerTask();
    XPAL_TimerRegDebugTrace(nullptr);
  }
};

std::set<std::string> TaskNames()
{
  std::set<std::string> names;
  DIR *dir = opendir("/proc/self/task");
  for (dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
    // The dot entries are not skipped: "." has no such file and adds an empty name, and ".." leads
    // to the name of the process itself. Neither disturbs the lookup below.
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  closedir(dir);
  return names;
}

// Collects callback times from the timer thread and lets the test thread wait for them. The lock
// guards the list, and the object has to outlive any timer that still points to it.
struct Waiter {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<uint32_t> times;
  static void Fire(void *arg)
  {
    auto *self = static_cast<Waiter *>(arg);
    std::lock_guard<std::mutex> guard(self->lock);
    self->times.push_back(XPAL_GetSysRunTime());
    self->cond.notify_all();
  }
  bool WaitFor(size_t count)
  {
    std::unique_lock<std::mutex> guard(lock);
    // The condition is tested before sleeping, so callbacks that ran earlier count too. After 10
    // seconds the result is false and the test fails instead of hanging.
    return cond.wait_for(guard, std::chrono::seconds(10), [&] { return times.size() >= count; });
  }
};

TEST_F(LiveTimers, TimerThreadIsNamedAndStopsOnce)
{
  (void)XPAL_StopTimerTask();
  EXPECT_EQ(XPAL_StopTimerTask(), -1);
  DebugSink::Clear();
  XPAL_TimerRegDebugTrace(DebugSink::Write);
  pthread_t thread = 0;
  ASSERT_EQ(XPAL_StartTimerTask(&thread, nullptr), 0);
  EXPECT_EQ(thread, petimer_getTreadId());
  // The thread names itself as it starts.
  for (int i = 0; i < 2000 && TaskNames().count("KEB_TIMER_TASK") == 0; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(TaskNames().count("KEB_TIMER_TASK"), 1u);
  EXPECT_NE(DebugSink::All().find("Timer initialize success.\n"), std::string::npos);
  // A limit of 5 is not taken while the service runs, whereas 1999 is accepted below once it has
  // stopped.
  XPAL_TMRSetMaxReltmNum(5);
  EXPECT_EQ(ulMaxReltmNum, 2000u);
  EXPECT_EQ(XPAL_StopTimerTask(), 0);
  EXPECT_EQ(XPAL_StopTimerTask(), -1);
  for (int i = 0; i < 2000 && TaskNames().count("KEB_TIMER_TASK") != 0; i++) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(1));  // the task entry goes after the join
  }
  EXPECT_EQ(TaskNames().count("KEB_TIMER_TASK"), 0u);
  XPAL_TMRSetMaxReltmNum(1999);
  EXPECT_EQ(ulMaxReltmNum, 1999u);
  // Puts back the limit of 2000 that the creation test depends on.
  XPAL_TMRSetMaxReltmNum(2000);
}

TEST_F(LiveTimers, OneShotFiresAfterItsPeriod)
{
  Waiter waiter;
  // Nothing here starts the service explicitly; creating a timer brings the thread up.
  XpalRelTimer timer = XPAL_CreateRelTimerM(Waiter::Fire, XPAL_TIMER_ONESHOT, __LINE__, __FILE__);
  ASSERT_NE(timer, nullptr);
  uint32_t start = XPAL_GetSysRunTime();
  ASSERT_EQ(XPAL_StartRelTimer(timer, 50, &waiter), 0);
  ASSERT_TRUE(waiter.WaitFor(1));
  EXPECT_GE(waiter.times[0] - start, 45u);
  EXPECT_EQ(XPAL_FreeRelTimer(timer), 0);
}

TEST_F(LiveTimers, PeriodicTimerKeepsItsSpacingAndRestartsAfterAStop)
{
  Waiter waiter;
  XpalRelTimer timer = XPAL_CreateRelTimerM(Waiter::Fire, XPAL_TIMER_PERIODIC, __LINE__, __FILE__);
  ASSERT_EQ(XPAL_StartRelTimer(timer, 50, &waiter), 0);
  ASSERT_TRUE(waiter.WaitFor(11));
  // Eleven times enclose ten intervals. With the extra tick the spacing should be about 60 ms, and
  // averaging evens out single late wake-ups.
  double mean = (waiter.times[10] - waiter.times[0]) / 10.0;
  EXPECT_GT(mean, 55.0);
  EXPECT_LT(mean, 75.0);
  // Ends the periodic timer before the waiter it points to goes out of scope.
  ASSERT_EQ(XPAL_StopTimerTask(), 0);
  EXPECT_EQ(XPAL_StartRelTimer(timer, 50, &waiter), 22);  // gone with the service

  Waiter again;
  XpalRelTimer next = XPAL_CreateRelTimerM(Waiter::Fire, XPAL_TIMER_ONESHOT, __LINE__, __FILE__);
  ASSERT_NE(next, nullptr);
  // The service was stopped above, so a thread id here shows that the creation started it again.
  EXPECT_NE(petimer_getTreadId(), (pthread_t)0);
  ASSERT_EQ(XPAL_StartRelTimer(next, 10, &again), 0);
  EXPECT_TRUE(again.WaitFor(1));
}

}  // namespace
}  // namespace timer_test
