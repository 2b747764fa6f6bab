// The channel manager: ids, channels with new, shared or no encoders, and
// deletions that wait for the interface calls in progress.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "manager_test_support.h"
#include "process_thread.h"
#include "rtp_rtcp.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"

namespace lvx_engine {
namespace {

// Drives a channel manager on a running process thread and checks it by returned ids, channel
// counts, encoder pointers and trace records. Tests create and delete through the manager and look
// inside through a ViEChannelManagerScoped, which counts as a call in progress. Deletion waits for
// such a scope while creation does not, so a test ends its scopes before it deletes a channel.
constexpr int kEngineId = 3;

class ChannelManagerTest : public manager_test::RecordedTest {
 protected:
  void SetUp() override
  {
    RecordedTest::SetUp();
    processThread_ = ProcessThread::CreateProcessThread();
    ASSERT_EQ(0, processThread_->Start());
    manager_ = std::make_unique<ViEChannelManager>(kEngineId, 1);
    manager_->SetModuleProcessThread(*processThread_);
  }
  void TearDown() override
  {
    // The manager goes first because it was given the process thread and deletes the channels
    // still left; the thread is stopped and destroyed after that.
    manager_.reset();
    processThread_->Stop();
    ProcessThread::DestroyProcessThread(processThread_);
    RecordedTest::TearDown();
  }

  int Create(_LVX_V_CHANNEL_DATATYPE_INSIDE dataType = kViEChannelRtpRtcp)
  {
    int id = -1;
    EXPECT_EQ(0, manager_->CreateChannel(id, dataType));
    return id;
  }
  ViEEncoder *EncoderOf(int channelId)
  {
    // The scope ends on return, so a later DeleteChannel is not held up. The pointer is therefore
    // good only as long as the encoder itself lives.
    ViEChannelManagerScoped scoped(*manager_);
    return scoped.Encoder(channelId);
  }
  uint32_t LinkedChannels(int channelId)
  {
    // Needs a channel with an encoder, since the result of EncoderOf is used unchecked. Channels
    // sharing the encoder count as its child modules.
    return EncoderOf(channelId)->SendRtpRtcpModule()->NumberChildModules();
  }
  std::pair<int, int> Counts()
  {
    // Starting at -1 makes a count that was not written stand out from a real zero.
    int withEncoder = -1;
    int others = -1;
    manager_->GetChannelNum(&withEncoder, &others);
    return {withEncoder, others};
  }

  ProcessThread *processThread_ = nullptr;
  std::unique_ptr<ViEChannelManager> manager_;
};

TEST_F(ChannelManagerTest, LowestFreeIdIsTakenAndReused)
{
  EXPECT_EQ(0, Create());
  EXPECT_EQ(1, Create());
  EXPECT_EQ(0, manager_->DeleteChannel(0));
  EXPECT_EQ(1, Traced("Channel 0 deleted"));
  // Ids 0 and 1 were taken and 0 given back, so the next channel gets 0 and not 2.
  EXPECT_EQ(0, Create());
  EXPECT_EQ(std::make_pair(2, 0), Counts());
}

TEST_F(ChannelManagerTest, EachNewEncoderFeedsItsOwnChannel)
{
  const int a = Create();
  const int b = Create();
  ASSERT_NE(nullptr, EncoderOf(a));
  EXPECT_NE(EncoderOf(a), EncoderOf(b));
  EXPECT_EQ(1u, LinkedChannels(a));
  EXPECT_EQ(1, Traced("go out channel id:1"));
}

TEST_F(ChannelManagerTest, FiftyNinthChannelIsRefused)
{
  for (int expected = 0; expected < kViEMaxNumberOfChannels; ++expected) {
    // RTCP-only channels fill the table without an encoder each, which is why the counts below are
    // 0 and 58.
    ASSERT_EQ(expected, Create(kViEChannelRtcpOnly));
  }
  // Room in the trace's queue for what the refusal writes.
  Flush();
  int id = 99;
  EXPECT_EQ(-1, manager_->CreateChannel(id, kViEChannelRtpRtcp));
  // A refused creation must leave the caller's id as it was.
  EXPECT_EQ(99, id);
  EXPECT_EQ(1, Traced("No free channel"));
  EXPECT_EQ(1, Traced("Max number of channels reached: 58"));
  EXPECT_EQ(std::make_pair(0, 58), Counts());
}

TEST_F(ChannelManagerTest, RtcpOnlyChannelHasNoEncoderAndDeletes)
{
  const int withEncoder = Create();
  const int rtcpOnly = Create(kViEChannelRtcpOnly);
  EXPECT_EQ(nullptr, EncoderOf(rtcpOnly));
  EXPECT_EQ(1, Traced("No ViEEncoder for this channel"));
  EXPECT_EQ(std::make_pair(1, 1), Counts());
  EXPECT_EQ(0, manager_->DeleteChannel(rtcpOnly));
  EXPECT_EQ(std::make_pair(1, 0), Counts());
  EXPECT_NE(nullptr, EncoderOf(withEncoder));
}

TEST_F(ChannelManagerTest, SharedEncoderLivesUntilItsLastChannelGoes)
{
  const int original = Create();
  int sharing = -1;
  // An int as second argument names the channel whose encoder is shared; a data type there asks
  // for a new channel without an original.
  ASSERT_EQ(0, manager_->CreateChannel(sharing, original));
  EXPECT_EQ(1, Traced("originalChannel: 0"));
  ViEEncoder *encoder = EncoderOf(original);
  EXPECT_EQ(encoder, EncoderOf(sharing));
  EXPECT_EQ(2u, LinkedChannels(original));
  {
    ViEChannelManagerScoped scoped(*manager_);
    EXPECT_TRUE(scoped.ChannelUsingViEEncoder(sharing));
  }
  EXPECT_EQ(std::make_pair(2, 0), Counts());

  EXPECT_EQ(0, manager_->DeleteChannel(original));
  EXPECT_EQ(1, Traced("ViEEncoder removed from map for channel 0, not deleted"));
  // The encoder was made with channel 0 yet outlives it, because channel 1 still uses it.
  EXPECT_EQ(encoder, EncoderOf(sharing));
  EXPECT_EQ(1u, LinkedChannels(sharing));
  {
    ViEChannelManagerScoped scoped(*manager_);
    // The question is whether another channel uses the encoder too: true with two channels, false
    // once this one is alone.
    EXPECT_FALSE(scoped.ChannelUsingViEEncoder(sharing));
    EXPECT_EQ(1, Traced("no channel using VIEEncoder channelId:1"));
  }
  EXPECT_EQ(0, manager_->DeleteChannel(sharing));
  EXPECT_EQ(1, Traced("ViEEncoder deleted for channel 1"));
  EXPECT_EQ(std::make_pair(0, 0), Counts());
}

TEST_F(ChannelManagerTest, SharingNeedsAnOriginalWithAnEncoder)
{
  const int rtcpOnly = Create(kViEChannelRtcpOnly);
  // One original exists but has no encoder, the other, 7, was never created; both are refused with
  // the same record.
  for (int original : {rtcpOnly, 7}) {
    ClearRecords();
    int id = -1;
    EXPECT_EQ(-1, manager_->CreateChannel(id, original));
    EXPECT_EQ(1, Traced("Original channel( " + std::to_string(original) + " ) doesn't exist"));
  }
  EXPECT_EQ(std::make_pair(0, 1), Counts());
  // The RTCP-only channel holds 0, so getting 1 here shows that the refusals used up no id.
  EXPECT_EQ(1, Create());
}

TEST_F(ChannelManagerTest, UnknownChannelIsNeitherFoundNorDeleted)
{
  Create();
  EXPECT_EQ(-1, manager_->DeleteChannel(5));
  // Counted before the lookup below, whose record contains the same words and would raise the
  // count.
  EXPECT_EQ(1, Traced("Channel doesn't exist"));
  ViEChannelManagerScoped scoped(*manager_);
  EXPECT_EQ(nullptr, scoped.Channel(5));
  EXPECT_EQ(1, Traced("Channel doesn't exist: 5"));
  EXPECT_NE(nullptr, scoped.Channel(0));
}

TEST_F(ChannelManagerTest, NetateModeKeepsTheModuleOfAnInitialisedChannel)
{
  const int id = Create();
  ViEChannel *channel = nullptr;
  RtpRtcp *module = nullptr;
  {
    ViEChannelManagerScoped scoped(*manager_);
    channel = scoped.Channel(id);
    module = channel->GetDecRtprtcpModule();
  }
  EXPECT_EQ(0, manager_->SetNetateMode(id, 0, 0));
  EXPECT_EQ(module, channel->GetDecRtprtcpModule());
  EXPECT_EQ(1u, LinkedChannels(id));
  // An unknown channel is answered with 0 as well; only the trace tells the difference.
  EXPECT_EQ(0, manager_->SetNetateMode(9, 0, 0));
  EXPECT_EQ(1, Traced("Channel doesn't exist: 9"));
}

TEST_F(ChannelManagerTest, DestructionDeletesEveryChannelLeft)
{
  Create();
  Create(kViEChannelRtcpOnly);
  int sharing = -1;
  ASSERT_EQ(0, manager_->CreateChannel(sharing, 0));
  // Channel 2 shares the encoder of channel 0. The encoder's deletion is expected under channel 2,
  // so 0 must go before 2. The fixture's own reset then finds an empty pointer.
  manager_.reset();
  for (const char *text : {"Channel 0 deleted", "Channel 1 deleted", "Channel 2 deleted",
                           "ViEEncoder deleted for channel 2"}) {
    EXPECT_EQ(1, Traced(text)) << text;
  }
}

TEST_F(ChannelManagerTest, CreationDoesNotWaitForCallsInProgress)
{
  Create();
  ViEChannelManagerScoped scoped(*manager_);
  int id = -1;
  // The scope above is still open on this same thread, so a creation that waited for it would
  // never return.
  EXPECT_EQ(0, manager_->CreateChannel(id, kViEChannelRtpRtcp));
  EXPECT_EQ(1, id);
}

TEST_F(ChannelManagerTest, DeletionWaitsForTheCallHoldingTheChannel)
{
  const int id = Create();
  const std::vector<std::string> order = manager_test::EndOrder(
      [this, id] {
        // The shared pointer carries the scope out of the lambda; the call in progress ends when
        // its last copy is dropped.
        auto scoped = std::make_shared<ViEChannelManagerScoped>(*manager_);
        EXPECT_NE(nullptr, scoped->Channel(id));
        return std::shared_ptr<void>(scoped);
      },
      [this, id] { return manager_->DeleteChannel(id); });
  EXPECT_EQ((std::vector<std::string>{"call done", "deleted"}), order);
}

}  // namespace
}  // namespace lvx_engine
