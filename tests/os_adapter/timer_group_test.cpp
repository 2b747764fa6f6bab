// Timer groups on the relative timers.
#include "timer_fixture.h"

#include "xpal_timer_group.h"

namespace timer_test {
namespace {

// Tests timer groups, where one callback serves several numbered timers and is told the number and
// a value. The callback takes no context pointer, so what it records goes into static members,
// which the fixture clears before each test. Beside each call it notes the hook call in which it
// ran, so the tests can check timing in ticks without a real clock.
struct GroupCalls {
  static std::vector<std::pair<uint32_t, uint32_t>> calls;
  static std::vector<int> at;
  static const int *clock;
  static void Fire(uint32_t timerNo, uint32_t value)
  {
    calls.emplace_back(timerNo, value);
    at.push_back(*clock);
  }
};
std::vector<std::pair<uint32_t, uint32_t>> GroupCalls::calls;
std::vector<int> GroupCalls::at;
const int *GroupCalls::clock;

class TimerGroups : public ManualTimers {
 protected:
  void SetUp() override
  {
    // The base has to run first: it starts the manual service and resets calls_, which the clock
    // pointer set below then reads.
    ManualTimers::SetUp();
    GroupCalls::calls.clear();
    GroupCalls::at.clear();
    GroupCalls::clock = &calls_;
  }
};

TEST_F(TimerGroups, TimerOfAGroupCallsBackWithNumberAndValue)
{
  XpalRelTimerGrp *group = nullptr;
  ASSERT_EQ(XPAL_InitReltimerGrp(&group, 4, GroupCalls::Fire), 0u);
  ASSERT_EQ(XPAL_StartRelTimerofGrp(group, 2, 100, 7, 0), 0u);
  EXPECT_EQ(XPAL_StartRelTimerofGrp(group, 2, 30, 9, 0), 0u);  // already runs: unchanged
  // The start is carried out in call 1 and 100 ms are 10 ticks, so the callback runs in calls 11,
  // 22 and 33; a fourth would come in call 44.
  Tick(34);
  ASSERT_EQ(GroupCalls::calls.size(), 3u);
  EXPECT_EQ(GroupCalls::calls[0], std::make_pair(2u, 7u));
  EXPECT_EQ(GroupCalls::at[0], 11);
  EXPECT_EQ(GroupCalls::at[1] - GroupCalls::at[0], 11);  // 110 ms apart
  EXPECT_EQ(GroupCalls::at[2] - GroupCalls::at[1], 11);
  EXPECT_EQ(XPAL_StopRelTimerofGrp(group, 2), 0u);
  EXPECT_EQ(XPAL_StopRelTimerofGrp(group, 2), XPAL_TMRGRP_STOP_NOT_RUNNING);
  Tick(30);
  EXPECT_EQ(GroupCalls::calls.size(), 3u);
  ASSERT_EQ(XPAL_StartRelTimerofGrp(group, 1, 10, 5, 1), 0u);
  // The group is freed before the timer just started has seen a tick, so its callback must not run
  // any more.
  EXPECT_EQ(XPAL_FreeRelTimerGrp(group), 0u);
  Tick(5);  // the group memory goes on the timer thread
  EXPECT_EQ(GroupCalls::calls.size(), 3u);
}

TEST_F(TimerGroups, ArgumentsAreCheckedInOrder)
{
  XpalRelTimerGrp *group = nullptr;
  EXPECT_EQ(XPAL_InitReltimerGrp(nullptr, 4, GroupCalls::Fire), XPAL_TMRGRP_NULL_GROUP);
  EXPECT_EQ(XPAL_InitReltimerGrp(&group, 4, nullptr), XPAL_TMRGRP_NULL_CALLBACK);
  EXPECT_EQ(XPAL_InitReltimerGrp(&group, 2001, GroupCalls::Fire), XPAL_TMRGRP_TOO_MANY);
  ASSERT_EQ(XPAL_InitReltimerGrp(&group, 4, GroupCalls::Fire), 0u);
  EXPECT_EQ(XPAL_StartRelTimerofGrp(nullptr, 0, 10, 0, 0), XPAL_TMRGRP_START_BAD_GROUP);
  // A group of 4 has the numbers 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(XPAL_StartRelTimerofGrp(group, 4, 10, 0, 0), XPAL_TMRGRP_START_BAD_NUMBER);
  EXPECT_EQ(XPAL_StartRelTimerofGrp(group, 0, 10, 0, 2), XPAL_TMRGRP_START_BAD_FLAG);
  EXPECT_EQ(XPAL_StopRelTimerofGrp(nullptr, 0), XPAL_TMRGRP_STOP_NULL_GROUP);
  EXPECT_EQ(XPAL_StopRelTimerofGrp(group, 4), XPAL_TMRGRP_STOP_BAD_NUMBER);
  EXPECT_EQ(XPAL_StopRelTimerofGrp(group, 3), XPAL_TMRGRP_STOP_NOT_RUNNING);
  EXPECT_EQ(XPAL_FreeRelTimerGrp(nullptr), XPAL_TMRGRP_FREE_NULL_GROUP);
  // Writes the state directly to reach the two state errors, which the calls above cannot produce.
  // It is put back to 1 below so that the group can really be freed.
  group->uiState = 0;
  EXPECT_EQ(XPAL_StopRelTimerofGrp(group, 0), XPAL_TMRGRP_STOP_BAD_STATE);
  EXPECT_EQ(XPAL_FreeRelTimerGrp(group), XPAL_TMRGRP_FREE_BAD_STATE);
  group->uiState = 1;
  EXPECT_EQ(XPAL_FreeRelTimerGrp(group), 0u);
  Tick(1);
  XPAL_TimeoutFuncOfGrp(nullptr);  // ignored
}

}  // namespace
}  // namespace timer_test
