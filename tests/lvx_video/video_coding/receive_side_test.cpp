// The coding module's receive side: which receiver takes packets and answers
// the NACK poll, and the key-frame request an unrepairable gap turns into.
#include <gtest/gtest.h>

#include <vector>

#include "lvx_v_dec_chr.h"
#include "receive_side_fixture.h"
#include "video_coding_impl.h"

namespace lvx_engine {
namespace {

using lvx_test::HeaderShape;

// Plays the receiver of key-frame requests: it keeps the requested frame types in order and gives
// back one fixed answer, so a test can choose between a callback that succeeds (0) and one that
// fails (negative).
class RecordingFrameTypeCallback : public VCMFrameTypeCallback {
 public:
  explicit RecordingFrameTypeCallback(int32_t answer) : answer_(answer) {}
  int32_t FrameTypeRequest(FrameType frameType) override
  {
    requests.push_back(frameType);
    return answer_;
  }
  std::vector<FrameType> requests;

 private:
  int32_t answer_;
};

class ReceiveSide : public lvx_test::ReceiveSideTest {
 protected:
  int32_t Incoming(const HeaderShape &shape, uint32_t size = 100)
  {
    const std::vector<uint8_t> &bytes = Payload(size);
    return module.IncomingPacket(bytes.data(), size, lvx_test::ReceivedHeader(shape));
  }
  // size goes in as the room and comes back as the count, so whatever the caller left in it is
  // overwritten first. The entries land in list, which the next poll refills with zeros.
  int32_t Nack(uint16_t &size, uint16_t capacity = 64)
  {
    list.assign(capacity, 0);
    size = capacity;
    return module.NackList(list.data(), size);
  }
  // In NACK mode 0, a frame missing packet s + 2 whose NACK has waited too
  // long; the buffer remembers the number it waits for across flushes.
  void GapBeyondRepair(uint16_t s = 5)
  {
    // A failed ASSERT returns from this helper alone; the calling test still runs on.
    ASSERT_EQ(0, module.InitializeReceiver());
    ASSERT_EQ(0, module.SetVideoProtection(kProtectionNackReceiver, 1));
    // A target delay above 10 s makes the buffer drop packet s and start over, which settles where
    // NACKs begin. With s = 5, packet 5 is dropped, 6 opens the frame and 8 ends it, so the poll
    // names 7.
    ASSERT_EQ(0, module.SetRenderDelay(10001));
    ASSERT_EQ(0, Incoming({s, 1000, true, false, false}));
    ASSERT_EQ(0, module.SetRenderDelay(10));
    ASSERT_EQ(0, Incoming({static_cast<uint16_t>(s + 1), 1000, true, false, false}));
    ASSERT_EQ(0, Incoming({static_cast<uint16_t>(s + 3), 1000, false, true, false}));
    uint16_t size = 0;
    ASSERT_EQ(0, Nack(size));
    ASSERT_EQ(1, size);
    ASSERT_EQ(s + 2, list[0]);
    // 101 ms outlasts the NACK wait, so the next poll gives the frame up instead of listing the
    // gap.
    clock.AdvanceMs(101);
  }

  VideoCodingModuleImpl module{1, 0};
  std::vector<uint16_t> list;
};

TEST_F(ReceiveSide, PacketsWaitForInitializeReceiver)
{
  EXPECT_EQ(-7, Incoming({1, 3000, true, true, true}));
  EXPECT_EQ(1, Logged("_receiver.InsertPacket failed!"));
  ASSERT_EQ(0, module.InitializeReceiver());
  EXPECT_EQ(0, Incoming({1, 3000, true, true, true}));
  VCMFrameCount count = {0, 0};
  EXPECT_EQ(0, module.ReceivedFrameCount(count));
  EXPECT_EQ(1u, count.numKeyFrames);
  // Filled with 7 so that the zeros below prove the call wrote the fields.
  LVX_V_DEC_CHR_JB_STATISTICS stats = {7, 7, 7};
  EXPECT_EQ(0, module.GetChrJBStatistics(&stats));
  EXPECT_EQ(0u, stats.uiJBDepthMs);
  EXPECT_EQ(0u, stats.uiJBDiscardBytes);
  EXPECT_EQ(1u, stats.uiJBRcvFrameCounts);
  EXPECT_EQ(-4, module.GetChrJBStatistics(nullptr));
}

TEST_F(ReceiveSide, WithoutNackAndAPassiveDualReceiverTheListIsEmpty)
{
  ASSERT_EQ(0, module.InitializeReceiver());
  ASSERT_EQ(0, module.SetVideoProtection(kProtectionDualDecoder, 1));
  uint16_t size = 0;
  EXPECT_EQ(0, Nack(size));
  EXPECT_EQ(0, size);
  // The clock stands still in this test, so the interval can be compared exactly: 500 without
  // NACK, 10 once a NACK mode is on.
  EXPECT_EQ(500, module.TimeUntilNextProcess());
  ASSERT_EQ(0, module.SetVideoProtection(kProtectionNackFEC, 1));
  EXPECT_EQ(10, module.TimeUntilNextProcess());
}

TEST_F(ReceiveSide, AListThatDoesNotFitIsOutOfMemory)
{
  GapBeyondRepair();
  // Takes back the wait added by the helper, so the gap counts as fresh and the poll has one entry
  // to deliver. With room for none it fails, yet size still reports the one entry needed.
  clock.AdvanceMs(-101);
  uint16_t size = 0;
  EXPECT_EQ(-3, Nack(size, 0));
  EXPECT_EQ(1, size);
  EXPECT_EQ(1, Logged("Out of memory"));
}

TEST_F(ReceiveSide, AnUnrepairableGapRequestsAKeyFrame)
{
  struct Case {
    bool registered;
    int32_t answer;
    int32_t nackResult;
    int32_t forceResult;
  };
  // Without a callback the poll answers 1 and ForceIdrRequest -1. A callback's failure, here -5,
  // comes back unchanged from the poll, while ForceIdrRequest turns it into -1.
  const std::vector<Case> cases = {
      {false, 0, 1, -1},
      {true, 0, 0, 0},
      {true, -5, -5, -1},
  };
  uint16_t s = 5;
  for (const Case &c : cases) {
    RecordingFrameTypeCallback callback(c.answer);
    // The numbers move on by 10 a round (15, 25, 35) because the buffer still remembers the last
    // one it waited for. This has to come before the registration below: it runs
    // InitializeReceiver, which drops the callback.
    GapBeyondRepair(s += 10);
    // The setup writes records of its own; the counts below are for the poll and the forced
    // request alone.
    ForgetLog();
    if (c.registered) {
      ASSERT_EQ(0, module.RegisterFrameTypeCallback(&callback));
    }
    uint16_t size = 9;
    EXPECT_EQ(c.nackResult, Nack(size)) << c.registered << "/" << c.answer;
    EXPECT_EQ(0, size);
    EXPECT_EQ(1, Logged("Failed to get NACK list, requesting key frame"));
    EXPECT_EQ(c.forceResult, module.ForceIdrRequest());
    // Two requests, one from the poll and one from ForceIdrRequest, which is also why the shared
    // messages below are counted twice.
    const std::vector<FrameType> expected =
        c.registered ? std::vector<FrameType>{kVideoFrameKey, kVideoFrameKey}
                     : std::vector<FrameType>{};
    EXPECT_EQ(expected, callback.requests);
    EXPECT_EQ(c.registered ? 0 : 2, Logged("No frame type request callback registered!"));
    EXPECT_EQ(c.answer < 0 ? 2 : 0, Logged("Failed to request key frame"));
    EXPECT_EQ(c.forceResult != 0 ? 1 : 0, Logged("ForceIdrRequest failed"));
  }
}

TEST_F(ReceiveSide, InitializeReceiverForgetsTheCallbacks)
{
  RecordingFrameTypeCallback callback(0);
  ASSERT_EQ(0, module.RegisterFrameTypeCallback(&callback));
  EXPECT_EQ(0, module.ForceIdrRequest());
  ASSERT_EQ(0, module.InitializeReceiver());
  // With the callback gone the request fails, and the recorder still holds just the one from
  // before.
  EXPECT_EQ(-1, module.ForceIdrRequest());
  EXPECT_EQ(1u, callback.requests.size());
}

TEST_F(ReceiveSide, DelaysGoToTheReceiveTiming)
{
  EXPECT_EQ(10, module.Delay());
  ASSERT_EQ(0, module.SetRenderDelay(40));
  ASSERT_EQ(0, module.SetMinimumPlayoutDelay(200));
  // The minimum playout delay of 200 does not show in Delay(), which keeps reporting the render
  // delay.
  EXPECT_EQ(40, module.Delay());
  ASSERT_EQ(0, module.SetARQWaitPktTime(300));
  EXPECT_EQ(1, Logged("arqMaxWaitResendPktTime: 300"));
}

}  // namespace
}  // namespace lvx_engine
