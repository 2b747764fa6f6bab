#include <gtest/gtest.h>

#include <vector>

#include "lvx_v_hook_registration.h"
#include "trace_sink.h"

namespace {

std::vector<uint64_t> g_userIds;

std::vector<_LVX_V_DATA_HOOK_PID> g_points;

void FirstHook(uint64_t userId, _LVX_V_DATA_HOOK_PID point, _LVX_V_FRAME *)
{
  g_userIds.push_back(userId);
  g_points.push_back(point);
}

void SecondHook(uint64_t userId, _LVX_V_DATA_HOOK_PID point, _LVX_V_FRAME *)
{
  g_userIds.push_back(userId + 1000);
  g_points.push_back(point);
}

// An engine hook point that holds at most one hook, as the engine's do.
class HookPointDouble {
 public:
  HookSite Site(const char *deregisterFailed = "Deregister failed!")
  {
    return {[this](lvx_engine::DataHook &hook) {
              ++registrations;
              if (refuseRegister != 0) {
                return refuseRegister;
              }
              held = &hook;
              return 0;
            },
            [this] {
              ++deregistrations;
              if (refuseDeregister != 0) {
                return refuseDeregister;
              }
              held = nullptr;
              return 0;
            },
            "Register failed!", deregisterFailed};
  }
  // Passes one packet to whatever hook it holds.
  void Deliver()
  {
    uint8_t bytes[8] = {};
    lvx_engine::HookParams params = {99, 23, 0, 0, bytes, 8, 8};
    if (held != nullptr) {
      held->OutputHookData(&params);
    }
  }

  lvx_engine::DataHook *held = nullptr;
  int registrations = 0;
  int deregistrations = 0;
  int refuseRegister = 0;
  int refuseDeregister = 0;
};

class HookRegistrationTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    g_userIds.clear();
    g_points.clear();
  }
  void TearDown() override
  {
    delete slot_;
    TracedTest::TearDown();
  }

  HookPointDouble engine_;
  DataHookImpl *slot_ = nullptr;
  int owner_ = 0;
};

TEST_F(HookRegistrationTest, ASecondRegistrationLeavesOneAdapterWithTheNewCallback)
{
  const HookSite site = engine_.Site();
  ASSERT_EQ(0, RegisterDataHook(slot_, &owner_, LVX_V_HOOK_CAPTURE_OUTPUT, 1, FirstHook, site));
  // The capture handle's one slot serves both capture points: it keeps its own.
  ASSERT_EQ(0, RegisterDataHook(slot_, &owner_, LVX_V_HOOK_CAPTURE_INPUT, 2, SecondHook, site));
  EXPECT_EQ(slot_, engine_.held);
  EXPECT_EQ(2, engine_.registrations);
  engine_.Deliver();
  EXPECT_EQ(std::vector<uint64_t>{1002}, g_userIds);
  EXPECT_EQ(std::vector<_LVX_V_DATA_HOOK_PID>{LVX_V_HOOK_CAPTURE_OUTPUT}, g_points);

  // A refused second registration leaves the first in the engine and the slot.
  engine_.refuseRegister = -3;
  EXPECT_EQ(-3, RegisterDataHook(slot_, &owner_, LVX_V_HOOK_CAPTURE_OUTPUT, 5, FirstHook, site));
  EXPECT_EQ(slot_, engine_.held);
  engine_.Deliver();
  EXPECT_EQ(1002u, g_userIds.back());
  engine_.refuseRegister = 0;

  EXPECT_EQ(0, RegisterDataHook(slot_, &owner_, LVX_V_HOOK_CAPTURE_OUTPUT, 2, nullptr, site));
  EXPECT_EQ(nullptr, slot_);
  EXPECT_EQ(nullptr, engine_.held);
  EXPECT_EQ(1, engine_.deregistrations);
}

TEST_F(HookRegistrationTest, RemovingAHookNeverRegisteredAsksNothingOfTheEngine)
{
  const HookSite site = engine_.Site();
  EXPECT_EQ(0, RegisterDataHook(slot_, &owner_, LVX_V_HOOK_SEND, 1, nullptr, site));
  EXPECT_EQ(0, DeregisterDataHook(slot_, site));
  EXPECT_EQ(0, engine_.registrations + engine_.deregistrations);
}

TEST_F(HookRegistrationTest, EngineRefusalsAreLoggedAndReportedAsEachPathSays)
{
  const HookSite site = engine_.Site();
  engine_.refuseRegister = -7;
  EXPECT_EQ(-7, RegisterDataHook(slot_, &owner_, LVX_V_HOOK_SEND, 1, FirstHook, site));
  EXPECT_EQ(nullptr, slot_);  // the engine never took it
  engine_.refuseRegister = 0;
  ASSERT_EQ(0, RegisterDataHook(slot_, &owner_, LVX_V_HOOK_SEND, 1, FirstHook, site));

  engine_.refuseDeregister = -9;
  // Through the registration path the refusal is logged and 0 returned; the
  // adapter stays, since the engine may still call it.
  EXPECT_EQ(0, RegisterDataHook(slot_, &owner_, LVX_V_HOOK_SEND, 1, nullptr, site));
  EXPECT_NE(nullptr, slot_);
  engine_.Deliver();
  EXPECT_EQ(1u, g_userIds.size());
  EXPECT_EQ(-9, DeregisterDataHook(slot_, site));
  EXPECT_NE(nullptr, slot_);
  Flush();
  EXPECT_EQ(1, sink_.Count("Register failed!", 0));
  EXPECT_EQ(2, sink_.Count("Deregister failed!", 0));

  // A point whose removal cannot fail drops the adapter whatever it answers.
  EXPECT_EQ(0, DeregisterDataHook(slot_, engine_.Site(nullptr)));
  EXPECT_EQ(nullptr, slot_);
}

}  // namespace
