// The receiver and its packet: the packet made from a received header, the
// flush rule of the render timeline with the NACK restart it leaves behind,
// old packets, and the three answers of the NACK list.
#include <gtest/gtest.h>

#include <vector>

#include "fake_clock.h"
#include "receive_side_fixture.h"
#include "receiver.h"
#include "received_header.h"

namespace lvx_engine {
namespace {

using lvx_test::HeaderShape;
using lvx_test::ReceivedHeader;

// Builds a packet from a header per row and checks the derived fields against the row, then the
// fields copied straight from the header. In the expected completeNALU, 1 is a whole unit, 2 the
// start of a fragmented one, 3 its middle and 4 its end.
TEST(VCMPacketFromHeader, CodecKindsAndFragmentParts)
{
  // For H.264, fuStart and fuEnd matter with NAL type 28: start alone gives 2, neither 3, end
  // alone 4, and both together 1, since one fragment then holds the whole unit. Types 1 and 24
  // count as whole.
  struct Case {
    int32_t rtpCodec;
    uint8_t nalType;
    int32_t fuStart, fuEnd;
    VideoCodecType codec;
    int32_t completeNALU;
    int32_t insertStartCode;
    int32_t continuesPrevByte;
  };
  const VideoCodecType h264 = PacketCodec(kVCMPacketCodecH264);
  const std::vector<Case> cases = {
      {kRtpH264Video, 1, 0, 0, h264, 1, 1, 0},
      {kRtpH264Video, 24, 0, 0, h264, 1, 1, 0},
      {kRtpH264Video, 28, 1, 0, h264, 2, 1, 0},
      {kRtpH264Video, 28, 0, 0, h264, 3, 1, 0},
      {kRtpH264Video, 28, 0, 1, h264, 4, 1, 0},
      {kRtpH264Video, 28, 1, 1, h264, 1, 1, 0},
      {kRtpH263Video, 28, 1, 0, PacketCodec(kVCMPacketCodecH263), 1, 0, 1},
      {12, 1, 0, 0, PacketCodec(kVCMPacketCodecOther), 1, 0, 0},
      {kRtpNoVideo, 1, 0, 0, PacketCodec(kVCMPacketCodecUnknown), 1, 0, 0},
      {kRtpH265Video, 1, 0, 0, PacketCodec(kVCMPacketCodecUnknown), 1, 0, 0},
  };
  for (const Case &c : cases) {
    LvxRTPHeader h = ReceivedHeader({700, 90000, true, true, true});
    h.type.Video.codec = c.rtpCodec;
    // The H.263 row sets just continuesPrevByte, so its nalType and fuStart never reach the
    // header. The rows after it do set insertStartCode to 1 and still expect 0: the flag is
    // honoured for H.264 only.
    if (c.rtpCodec == kRtpH263Video) {
      h.type.Video.codecHeader.H263.continuesPrevByte = 1;
    } else {
      RTPVideoHeaderH264 &h264 = h.type.Video.codecHeader.H264;
      h264.nalType = c.nalType;
      h264.fuStart = c.fuStart;
      h264.fuEnd = c.fuEnd;
      h264.insertStartCode = 1;
    }
    const uint8_t payload[3] = {1, 2, 3};
    const VCMPacket p(payload, sizeof(payload), h);
    EXPECT_EQ(c.codec, p.codec) << c.rtpCodec;
    EXPECT_EQ(c.completeNALU, p.completeNALU) << c.rtpCodec << "/" << c.fuStart << c.fuEnd;
    EXPECT_EQ(c.insertStartCode, p.insertStartCode) << c.rtpCodec;
    EXPECT_EQ(c.continuesPrevByte, p.continuesPrevByte) << c.rtpCodec;
    // Compares addresses, not contents: the packet points at the caller's bytes, so they must
    // outlive it.
    EXPECT_EQ(payload, p.dataPtr);
    EXPECT_EQ(3u, p.sizeBytes);
    EXPECT_EQ(700, p.seqNum);
    EXPECT_EQ(90000u, p.timestamp);
    EXPECT_EQ(96, p.payloadType);
    EXPECT_EQ(1, p.markerBit);
    EXPECT_EQ(1, p.isFirstPacket);
    EXPECT_EQ(kVideoFrameKey, p.frameType);
    EXPECT_EQ(0, p.isRecovered);
    EXPECT_EQ(0, p._firstPktComingTime);
  }
}

// The rotation code counts quarter turns, so 1 gives 90 and 3 gives 270. A code of 255, or a
// cleared extension bit, gives -1 for orientation, camera and flip alike, even where the header
// carries camera and flip values.
TEST(VCMPacketFromHeader, OrientationOnlyFromAReadCvoElement)
{
  struct Case {
    int32_t extension;
    uint8_t rotation, camera, flip;
    int16_t orientation, cvoCamera, cvoFlip;
  };
  const std::vector<Case> cases = {
      {1, 0, 0, 0, 0, 0, 0},      {1, 1, 1, 0, 90, 1, 0},   {1, 3, 0, 1, 270, 0, 1},
      {1, 255, 1, 1, -1, -1, -1}, {0, 2, 1, 1, -1, -1, -1},
  };
  for (const Case &c : cases) {
    LvxRTPHeader h = ReceivedHeader({1, 1, false, false, false});
    h.header.setExtentBit = c.extension;
    h.header.orientation = c.rotation;
    h.header.cvoCamera = c.camera;
    h.header.cvoFlip = c.flip;
    const VCMPacket p(nullptr, 0, h);
    // The cast makes the rotation print as a number rather than as a character.
    EXPECT_EQ(c.orientation, p.orientation) << int(c.rotation) << "/" << c.extension;
    EXPECT_EQ(c.cvoCamera, p.cvoCamera);
    EXPECT_EQ(c.cvoFlip, p.cvoFlip);
    EXPECT_EQ(c.extension, p.hasExtension);
  }
}

// The rows sit on both edges of the wrap rule. 4094 against 61697 counts as wrapped, so 4094 is
// not before it; moving either number one step closer makes it a plain comparison and the answer
// true. With the high number first, 63233 against 2302 is wrapped and one step closer is not.
// Equal numbers are never before each other.
TEST(ReceiverSequenceOrder, FarApartPairsCountAsWrapped)
{
  struct Case {
    uint16_t a, b;
    bool before;
  };
  const std::vector<Case> cases = {
      {65000, 100, true},  {100, 65000, false}, {4094, 61697, false}, {4095, 61697, true},
      {4094, 61696, true}, {63233, 2302, true}, {63232, 2302, false}, {63233, 2303, false},
      {5, 5, false},       {5, 6, true},        {6, 5, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.before, SeqNumBefore(c.a, c.b)) << c.a << " < " << c.b;
  }
}

// Drives a receiver directly, without the module around it. The receiver works with the fixture's
// timing, so a test changes the target delay through timing between two inserts.
class ReceiverTest : public lvx_test::ReceiveSideTest {
 protected:
  int32_t Insert(const HeaderShape &shape, uint32_t size = 100)
  {
    return receiver.InsertPacket(Packet(shape, size), 0, 0);
  }
  // The answer and the entries, with room for capacity entries.
  int32_t Nack(std::vector<uint16_t> &list, uint16_t capacity = 64)
  {
    // The filler shows whether NackList wrote anything. On success the list is cut to the count
    // returned; otherwise it keeps its full length, so a test can check that the filler survived.
    list.assign(capacity, 0xABCD);
    uint16_t size = capacity;
    const int32_t status = receiver.NackList(list.data(), size);
    list.resize(status == kNackOk ? size : list.size());
    lastSize = size;
    return status;
  }

  // Must stay declared before receiver, which is built from it.
  VCMTiming timing{1, 1};
  VCMReceiver receiver{timing, 1, 1, 1, 0};
  uint16_t lastSize = 0;
};

TEST_F(ReceiverTest, NothingIsStoredBeforeInitialize)
{
  EXPECT_EQ(kPassive, receiver.State());
  EXPECT_EQ(-7, Insert({10, 1000, true, true, true}));
  EXPECT_EQ(0u, receiver.GetJBRcvFrameCounts());
  ASSERT_EQ(0, receiver.Initialize());
  EXPECT_EQ(kReceiving, receiver.State());
  EXPECT_EQ(0, Insert({10, 1000, true, true, true}));
  EXPECT_EQ(1u, receiver.GetJBRcvFrameCounts());
}

TEST_F(ReceiverTest, TheDualReceiverStaysPassiveWithoutNack)
{
  VCMTiming dualTiming{1, 2, &timing};
  VCMReceiver dual{dualTiming, 1, 2, 0, 0};
  dual.SetNackMode(kNackInfinite);
  // The mode set before Initialize does not survive it: the dual receiver comes out passive with
  // NACK off. Setting a mode afterwards does hold, but does not make it start receiving.
  ASSERT_EQ(0, dual.Initialize());
  EXPECT_EQ(kPassive, dual.State());
  EXPECT_EQ(kNoNack, dual.NackMode());
  dual.SetNackMode(kNackHybrid);
  EXPECT_EQ(kPassive, dual.State());
  EXPECT_EQ(kNackHybrid, dual.NackMode());
}

TEST_F(ReceiverTest, ASecondInitializeFlushes)
{
  ASSERT_EQ(0, receiver.Initialize());
  ASSERT_EQ(0, Insert({10, 1000, true, false, true}, 200));
  EXPECT_EQ(0u, receiver.GetJBDiscardBytes());
  ASSERT_EQ(0, receiver.Initialize());
  // The 200 payload bytes plus the 4 of the start code that the header asks for. The frame had no
  // marker packet and was still waiting when the buffer was flushed.
  EXPECT_EQ(204u, receiver.GetJBDiscardBytes());
}

// A target delay beyond 10 s drops the packet and starts the buffer over; the
// next packet of that time stamp or later puts the NACK start just before it.
// A NACK that waits too long becomes a key-frame request, and a stale copy of
// a packet already given up on moves the start to itself.
TEST_F(ReceiverTest, FlushRestartOldPacketAndKeyFrameRequest)
{
  ASSERT_EQ(0, receiver.Initialize());
  receiver.SetNackMode(kNackInfinite);
  // One past the limit of 10000 ms. The insert still answers 0 although the packet is thrown away,
  // so the log and the empty list are what show the flush.
  timing.SetRenderDelay(10001);
  EXPECT_EQ(0, Insert({5, 1000, true, false, false}));
  EXPECT_EQ(1, Logged("More than 10000 ms target delay"));
  std::vector<uint16_t> list;
  EXPECT_EQ(kNackOk, Nack(list));
  EXPECT_TRUE(list.empty()) << "the flushed packet was not stored";

  timing.SetRenderDelay(10);
  // Packet 6 is the first one after the flush, so NACKs start just before it; 8 then leaves 7 as
  // the only gap.
  EXPECT_EQ(0, Insert({6, 1000, true, false, false}));
  EXPECT_EQ(0, Insert({8, 1000, false, true, false}));
  EXPECT_EQ(kNackOk, Nack(list));
  EXPECT_EQ(std::vector<uint16_t>{7}, list);
  // The same gap with no room for it: nothing is delivered, but size tells how many entries are
  // needed.
  EXPECT_EQ(kNackNeedMoreMemory, Nack(list, 0));
  EXPECT_EQ(1, lastSize);

  clock.AdvanceMs(101);
  // Past the wait, the poll drops the frame holding 6 and 8 and returns no numbers, just the
  // request.
  EXPECT_EQ(kNackKeyFrameRequest, Nack(list));
  EXPECT_EQ(0, lastSize);
  EXPECT_EQ(1, Logged("return kNackKeyFrameRequest!_uiArqReqstCnt 1"));

  // 7 comes late, after its frame was given up: the start moves to it, and
  // what the dropped frame held is asked for again.
  EXPECT_EQ(0, Insert({7, 1000, false, false, false}));
  // GetFrame refuses the stale packet with -10, yet the insert itself answers 0: a late packet is
  // no error to the caller.
  EXPECT_EQ(1, Logged("_jitterBuffer.GetFrame failed!error:-10"));
  EXPECT_EQ(0, Insert({9, 2000, true, false, false}));
  EXPECT_EQ(0, Insert({11, 2000, false, true, false}));
  // Counting starts after 7. Packet 8 went with the dropped frame and 10 never came, while 9 and
  // 11 are held, which leaves 8 and 10.
  EXPECT_EQ(kNackOk, Nack(list));
  EXPECT_EQ((std::vector<uint16_t>{8, 10}), list);
}

TEST_F(ReceiverTest, WithoutTheRenderTimelineNoFlushApplies)
{
  ASSERT_EQ(0, receiver.Initialize());
  receiver.SetTSMode(0);
  // Twice the limit that flushes in the test above; with time-stamp mode 0 the packet is stored
  // and nothing is discarded.
  timing.SetRenderDelay(20000);
  EXPECT_EQ(0, Insert({5, 1000, true, true, true}));
  EXPECT_EQ(0, Logged("target delay"));
  EXPECT_EQ(1u, receiver.GetJBRcvFrameCounts());
  EXPECT_EQ(0u, receiver.GetJBDiscardBytes());
  VCMFrameCount count = {0, 0};
  EXPECT_EQ(0, receiver.ReceivedFrameCount(count));
  EXPECT_EQ(1u, count.numKeyFrames);
}

TEST_F(ReceiverTest, AListLongerThanTheRoomIsNotCopied)
{
  ASSERT_EQ(0, receiver.Initialize());
  receiver.SetNackMode(kNackInfinite);
  timing.SetRenderDelay(10001);
  // Dropped by the flush like packet 5 above, so that NACKs start at the next packet. With 101 and
  // 132 held, 102 to 131 are missing, which is 30 numbers.
  ASSERT_EQ(0, Insert({100, 1000, true, false, false}));
  timing.SetRenderDelay(10);
  ASSERT_EQ(0, Insert({101, 1000, true, false, false}));
  ASSERT_EQ(0, Insert({132, 1000, false, true, false}));
  std::vector<uint16_t> list;
  EXPECT_EQ(kNackNeedMoreMemory, Nack(list, 20));
  EXPECT_EQ(30, lastSize);
  // No partial list: the filler is untouched even though 20 of the 30 numbers would have fitted.
  EXPECT_EQ(std::vector<uint16_t>(20, 0xABCD), list);
  // Room for exactly the missing count is enough.
  EXPECT_EQ(kNackOk, Nack(list, 30));
  ASSERT_EQ(30u, list.size());
  EXPECT_EQ(102, list.front());
  EXPECT_EQ(131, list.back());

  uint16_t size = 30;
  // size offers enough room, so the null list alone causes this answer.
  EXPECT_EQ(kNackNeedMoreMemory, receiver.NackList(nullptr, size)) << "no room without a list";
  EXPECT_EQ(30, size);
}

}  // namespace
}  // namespace lvx_engine
