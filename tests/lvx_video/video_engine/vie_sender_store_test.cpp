// The sender's paced store: byte-rate targets, the key-frame gate, whole
// frames and cover mode, retransmissions, the cut-back to the next key frame
// and ring growth. Rounds of "SendingThread" are driven by hand on the fake
// clock; the thread itself only where its start and stop are the point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vie_memory_queue.h"
#include "sender_fixture.h"
#include "sender_transport.h"
#include "vie_packet_store.h"
#include "vie_sender.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;
using lvx_test::RtpPacket;

// Feeds packets to the sender's store with InputPkt, runs single sending rounds with SendProcess
// and compares what a recording transport received with what went in. SetUp starts and stops the
// sending thread once, so a later SendProcess call is a round on the test's own thread. InputPkt
// answers 0 for a packet it refuses, other decisions show as log text counted by Lines, and
// key-frame requests are collected by a callback object. The last tests call AddMemoryQueue
// directly, on nodes of their own.
struct Stored {
  Bytes packet;
  int keyFrame;
  int lastPacket;
};

class SenderStoreTest : public SenderFixture {
 protected:
  void SetUp() override
  {
    SenderFixture::SetUp();
    // The rings exist from the first start; the rounds are then ours to drive.
    ASSERT_EQ(sender_.StartSendThread(1), 0);
    ASSERT_EQ(sender_.StopSendThread(), 0);
  }
  // Takes the packet by value, so the sender works on a copy and the caller's bytes stay fit for
  // comparing with what was sent. The result is the packet's length when it is accepted.
  int Input(Bytes packet, int keyFrame, int lastPacket, int resend = 0)
  {
    return sender_.InputPkt(packet.data(), static_cast<unsigned>(packet.size()), keyFrame,
                            lastPacket, resend);
  }
  // A frame of equal packets, the last one marked.
  std::vector<Bytes> Frame(uint16_t firstSequence, uint32_t timestamp, int packets, size_t size)
  {
    std::vector<Bytes> frame;
    for (int i = 0; i < packets; ++i) {
      frame.push_back(RtpPacket(static_cast<uint16_t>(firstSequence + i), timestamp, size));
    }
    return frame;
  }
  // A failed ASSERT leaves only this helper, not the test that called it. A four-packet frame
  // passes lastPacket as 0, 0, 0, 1.
  void InputFrame(const std::vector<Bytes> &frame, int keyFrame)
  {
    for (size_t i = 0; i < frame.size(); ++i) {
      ASSERT_EQ(Input(frame[i], keyFrame, i + 1 == frame.size() ? 1 : 0),
                static_cast<int>(frame[i].size()));
    }
  }
  size_t Sent()
  {
    return transport_.Rtp().size();
  }

  KeyFrameRequests requests_;
};

struct TargetCase {
  unsigned minimumByterate;
  int bandwidthSwitch;
  unsigned byteRate;
  int arsOn;
  int complementArs;
  const char *line;
};

class SenderTargetTest : public SenderFixture, public ::testing::WithParamInterface<TargetCase> {};

// In the expected lines the target and the clear threshold are twice the byte rate, and the slot
// is a tenth of the target: 20000 gives 40000, 40000 and 4000. The minimum has to be set first,
// because SetTargetByterate works it in and logs the outcome.
TEST_P(SenderTargetTest, DerivesTargetClearAndSlotBytes)
{
  const TargetCase &c = GetParam();
  sender_.SetBandWidthParams(c.minimumByterate, c.bandwidthSwitch);
  EXPECT_EQ(sender_.SetTargetByterate(c.byteRate, c.arsOn, c.complementArs), 0);
  EXPECT_EQ(Lines(c.line), 1) << c.line;
}

// With the switch on, the minimum of 20000 lifts a rate of 10000, but not when arsOn is set
// without complementArs. A rate of 30000 is already above it and stays. With both flags set the
// rate becomes 40000, twice the minimum. A minimum of 20000000 comes out as 15000000, so the
// lifted rate has a ceiling.
INSTANTIATE_TEST_SUITE_P(
    Rates, SenderTargetTest,
    ::testing::Values(
        TargetCase{20000, 1, 10000, 0, 0,
                   "byteRate:20000 _tagetByterate:40000 _clearByterate:40000 _deltaByterate:4000!"},
        TargetCase{20000, 1, 10000, 1, 1,
                   "byteRate:40000 _tagetByterate:80000 _clearByterate:80000 _deltaByterate:8000!"},
        TargetCase{20000, 1, 10000, 1, 0,
                   "byteRate:10000 _tagetByterate:20000 _clearByterate:20000 _deltaByterate:2000!"},
        TargetCase{20000, 0, 10000, 0, 0,
                   "byteRate:10000 _tagetByterate:20000 _clearByterate:20000 _deltaByterate:2000!"},
        TargetCase{20000, 1, 30000, 0, 0,
                   "byteRate:30000 _tagetByterate:60000 _clearByterate:60000 _deltaByterate:6000!"},
        TargetCase{20000000, 1, 10000, 0, 0,
                   "byteRate:15000000 _tagetByterate:30000000 _clearByterate:30000000 "
                   "_deltaByterate:3000000!"},
        TargetCase{0, 0, 0, 0, 0,
                   "byteRate:0 _tagetByterate:0 _clearByterate:0 _deltaByterate:0!"}));

TEST_F(SenderStoreTest, StartedWithoutInputItSendsNothingAndLeavesNoBytes)
{
  ASSERT_EQ(sender_.StartSendThread(1), 0);
  // A second start also answers 0, so only the log line tells the caller that a thread was running
  // already. A second stop, in contrast, answers -1.
  EXPECT_EQ(sender_.StartSendThread(1), 0);
  EXPECT_EQ(Lines("sending thread has started already!"), 1);
  clock_.AdvanceMs(5000);
  EXPECT_EQ(sender_.StopSendThread(), 0);
  EXPECT_EQ(sender_.StopSendThread(), -1);
  EXPECT_EQ(Lines("sending thread not running!"), 1);
  EXPECT_EQ(Sent(), 0u);
  for (int type = 0; type <= 4; ++type) {
    EXPECT_EQ(sender_.GetBytesLeft(static_cast<VieStatusType>(type)), 0u) << type;
  }
}

TEST_F(SenderStoreTest, RefusesDeltaPacketsUntilAKeyFrameAndAsksForOne)
{
  sender_.SetKeyFrameReqCallback(&requests_);
  sender_.SetTargetByterate(100000, 0, 0);
  EXPECT_EQ(Input(RtpPacket(1, 3000), 0, 1), 0);
  EXPECT_EQ(requests_.ids, std::vector<int32_t>{kChannel});
  // True does not mean that something was sent: a round with nothing to send returns it too.
  EXPECT_TRUE(sender_.SendProcess());
  EXPECT_EQ(Sent(), 0u);

  const std::vector<Bytes> key = Frame(2, 6000, 2, 300);
  InputFrame(key, 1);
  EXPECT_EQ(Input(RtpPacket(4, 9000), 0, 1), 100);
  EXPECT_EQ(requests_.ids.size(), 1u);
  EXPECT_TRUE(sender_.SendProcess());
  // The two 300-byte packets leave in one round. The delta packet waits for the next round,
  // although the slot of 20000 bytes would hold it as well.
  EXPECT_EQ(transport_.Rtp(), key);
  EXPECT_TRUE(sender_.SendProcess());
  EXPECT_EQ(Sent(), 3u);
}

TEST_F(SenderStoreTest, WithoutARequestCallbackTheFirstDeltaPacketIsStoredButNotSent)
{
  // A result of 100 says that the packet was stored, not that a round will send it.
  EXPECT_EQ(Input(RtpPacket(1, 3000), 0, 1), 100);
  EXPECT_TRUE(sender_.SendProcess());
  EXPECT_EQ(Sent(), 0u);
}

TEST_F(SenderStoreTest, SendsAFrameWithinTheSlotWholeAndALargerOnePacketByPacket)
{
  sender_.SetTargetByterate(10000, 0, 0);  // 2000 bytes a slot
  // These 4 x 1000 bytes exceed the slot, so the frame takes four rounds. The 3 x 500 bytes of the
  // next frame fit, so the fifth round sends them together.
  const std::vector<Bytes> large = Frame(1, 3000, 4, 1000);
  const std::vector<Bytes> small = Frame(5, 6000, 3, 500);
  InputFrame(large, 1);
  InputFrame(small, 0);
  for (size_t round = 1; round <= large.size(); ++round) {
    EXPECT_TRUE(sender_.SendProcess());
    EXPECT_EQ(Sent(), round);
    clock_.AdvanceMs(100);  // the next slot
  }
  EXPECT_TRUE(sender_.SendProcess());
  std::vector<Bytes> expected = large;
  expected.insert(expected.end(), small.begin(), small.end());
  EXPECT_EQ(transport_.Rtp(), expected);
}

TEST_F(SenderStoreTest, RetransmissionsNeedNackAndGoFirst)
{
  sender_.SetTargetByterate(100000, 0, 0);
  const Bytes repeat = RtpPacket(1, 3000);
  // The resend answers with its length even while NACK is off; the log line and the empty round
  // below show that it was dropped.
  EXPECT_EQ(Input(repeat, 1, 1, 1), 100);
  EXPECT_EQ(Lines("NACK is not enable currrently!"), 1);
  EXPECT_TRUE(sender_.SendProcess());
  EXPECT_EQ(Sent(), 0u);

  EXPECT_EQ(sender_.SetNackStatus(1), 0);
  const std::vector<Bytes> frame = Frame(10, 6000, 2, 200);
  InputFrame(frame, 1);
  EXPECT_EQ(Input(repeat, 1, 1, 1), 100);
  EXPECT_TRUE(sender_.SendProcess());
  // The repeat came in after the frame but leaves first, and has the round to itself.
  EXPECT_EQ(transport_.Rtp(), std::vector<Bytes>{repeat});
  EXPECT_TRUE(sender_.SendProcess());
  // The outer parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(transport_.Rtp(), (std::vector<Bytes>{repeat, frame[0], frame[1]}));
}

TEST_F(SenderStoreTest, AnOverfullStoreIsCutBackToTheNextKeyFrame)
{
  sender_.SetKeyFrameReqCallback(&requests_);
  sender_.SetTargetByterate(1000, 0, 0);  // 2000 bytes clear the store
  InputFrame(Frame(1, 3000, 3, 600), 1);
  InputFrame(Frame(4, 6000, 1, 600), 0);
  InputFrame(Frame(5, 9000, 1, 600), 0);
  EXPECT_EQ(requests_.drops.size(), 3u);
  // 3000 bytes wait, more than the last three frames hold: everything goes,
  // and a delta packet on an empty store asks for a key frame.
  EXPECT_EQ(Input(RtpPacket(6, 12000, 600), 0, 1), 0);
  EXPECT_EQ(Lines("now drop some pkt until IDR!"), 1);
  EXPECT_EQ(requests_.ids, std::vector<int32_t>{kChannel});
  // A result of 0 means that a thread was running. SetUp had stopped it, so the input above
  // started it again, and it must be stopped before rounds are driven by hand.
  ASSERT_EQ(sender_.StopSendThread(), 0);

  const std::vector<Bytes> key = Frame(7, 15000, 1, 600);
  InputFrame(key, 1);
  EXPECT_TRUE(sender_.SendProcess());
  // Only the new key frame goes out, which shows that none of the five older packets stayed in the
  // store.
  EXPECT_EQ(transport_.Rtp(), key);
}

TEST_F(SenderStoreTest, ARingGrowsPastItsFirstNodesWithoutLosingAPacket)
{
  // The rate gives a slot of 1000000 bytes, far above the 300 x 100 bytes stored here, so only the
  // ring's size is put to the test. Each packet is a frame of its own and needs its own round.
  sender_.SetTargetByterate(5000000, 0, 0);
  std::vector<Bytes> input;
  for (uint16_t i = 0; i < 300; ++i) {
    input.push_back(RtpPacket(i, 3000u * i));
    ASSERT_EQ(Input(input.back(), 1, 1), 100) << i;
  }
  EXPECT_EQ(Lines("AddMemoryQueue success!"), 1);
  for (size_t i = 0; i < input.size(); ++i) {
    ASSERT_TRUE(sender_.SendProcess());
  }
  EXPECT_EQ(transport_.Rtp(), input);
}

// Whatever the thread got to before it was stopped is a prefix of the input,
// in order; nothing reaches the transport after the stop.
TEST_F(SenderStoreTest, InputAgainstTheSendingThreadAndItsStop)
{
  // The 200 x 400 bytes stay far below the clear threshold of 10000000, so no packet is cut away
  // even if the thread sends nothing before the stop.
  sender_.SetTargetByterate(5000000, 0, 0);
  ASSERT_EQ(sender_.StartSendThread(1), 0);
  std::vector<Bytes> input;
  for (uint16_t i = 0; i < 200; ++i) {
    input.push_back(RtpPacket(i, 3000u * i, 400));
    ASSERT_EQ(Input(input.back(), 1, 1), 400) << i;
  }
  ASSERT_EQ(sender_.StopSendThread(), 0);
  const std::vector<Bytes> sent = transport_.Rtp();
  // This must hold before the next line, where a larger count would move the iterator past the end
  // of the input.
  ASSERT_LE(sent.size(), input.size());
  EXPECT_EQ(sent, std::vector<Bytes>(input.begin(), input.begin() + sent.size()));
  EXPECT_EQ(transport_.Rtp().size(), sent.size());
}

TEST_F(SenderStoreTest, RefusesPacketsThatAreNoRtpPacketOrDoNotFitANode)
{
  Bytes tooLong(STRU_PKT_ITEM::kBufferLength + 1, 0);
  // One byte less than the fixed RTP header of 12 bytes.
  Bytes tooShort(11, 0);
  EXPECT_EQ(Input(tooLong, 1, 1), 0);
  EXPECT_EQ(Input(tooShort, 1, 1), 0);
  EXPECT_EQ(sender_.InputPkt(nullptr, 100, 1, 1, 0), 0);
  EXPECT_EQ(Lines("no RTP packet for the store"), 3);
}

TEST_F(SenderStoreTest, StopDataSendRefusesInputAndEndsTheRounds)
{
  const std::vector<Bytes> key = Frame(1, 3000, 1, 100);
  InputFrame(key, 1);
  sender_.SetStopDataSendFlag(1);
  EXPECT_EQ(Input(RtpPacket(2, 6000), 1, 1), 0);
  // False ends the rounds even though a key frame is still stored, and that frame stays unsent.
  EXPECT_FALSE(sender_.SendProcess());
  EXPECT_EQ(sender_.StartSendThread(0), -1);
  EXPECT_EQ(Sent(), 0u);
}

TEST(AddMemoryQueueTest, RefusesNullArguments)
{
  STRU_PKT_ITEM node = {};
  STRU_PKT_ITEM *position = &node;
  STRU_PKT_ITEM *none = nullptr;
  unsigned added = 0;
  EXPECT_EQ(AddMemoryQueue(nullptr, &node, &added), -1);
  // A pointer to a null position is refused just like a missing one.
  EXPECT_EQ(AddMemoryQueue(&none, &node, &added), -1);
  EXPECT_EQ(AddMemoryQueue(&position, nullptr, &added), -1);
  EXPECT_EQ(AddMemoryQueue(&position, &node, nullptr), -1);
}

TEST(AddMemoryQueueTest, LinksABlockOfFreshNodesBetweenTheTwo)
{
  STRU_PKT_ITEM first = {};
  STRU_PKT_ITEM second = {};
  first.next = &second;
  second.next = &first;
  STRU_PKT_ITEM *position = &first;
  unsigned added = 0;
  ASSERT_EQ(AddMemoryQueue(&position, &second, &added), 0);
  EXPECT_EQ(added, 128u);
  unsigned fresh = 0;
  // Nodes are deleted one by one, so AddMemoryQueue must allocate each with its own new. The link
  // is read before the delete, and first.next must not be followed after the loop.
  for (STRU_PKT_ITEM *node = first.next; node != &second;) {
    EXPECT_EQ(node->length, 0u);
    EXPECT_EQ(node->sequenceNumber, 0);
    EXPECT_EQ(node->inUse, 0);
    STRU_PKT_ITEM *next = node->next;
    delete node;
    node = next;
    ++fresh;
  }
  EXPECT_EQ(fresh, 128u);
  // The link from the second node back to the first is untouched, so the ring stays closed around
  // the new block.
  EXPECT_EQ(second.next, &first);
}

}  // namespace
}  // namespace lvx_engine
