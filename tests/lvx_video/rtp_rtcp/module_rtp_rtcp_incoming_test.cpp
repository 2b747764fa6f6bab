// The module's packet entry: what it refuses, the RTCP path and the SSRC that
// the peer's reports name, the retransmission stream folded back into the
// media stream, received-frame counting and SSRC collisions.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "module_rtp_rtcp_fixture.h"
#include "rtcp_packets.h"
#include "rtp_utility.h"

using namespace lvx_engine;
using namespace lvx_test;

namespace {

// An RTP packet: the fixed header, then the payload bytes.
Bytes Rtp(uint16_t seq, uint32_t timestamp, uint32_t ssrc, uint8_t payloadType, bool marker,
          Bytes payload)
{
  // 0x80 is version 2 with no padding, extension or CSRCs, so the header is exactly 12 bytes. The
  // marker takes the top bit of the second byte and the payload type the lower seven: type 96 with
  // the marker gives 0xE0.
  return Cat({{0x80, static_cast<uint8_t>((marker ? 0x80 : 0) | payloadType)},
              W16(seq),
              W32(timestamp),
              W32(ssrc),
              payload});
}

// A receiver report from sender with one block about ssrc.
Bytes ReceiverReport(uint32_t sender, uint32_t ssrc)
{
  // Type 201 is a receiver report. The block holds fraction lost 0x10 (16/256, about 6 %), 3
  // packets lost in total, highest sequence number 1000 and jitter 20. The last two words are 0,
  // so the report gives no basis for a round-trip time.
  return Packet(1, 201,
                Cat({W32(sender), W32(ssrc), {0x10, 0, 0, 3}, W32(1000), W32(20), W32(0), W32(0)}));
}

// A report with a block count of 0: it names its sender but says nothing about our stream.
Bytes EmptyReceiverReport(uint32_t sender)
{
  return Packet(0, 201, W32(sender));
}

// The length is narrowed to 16 bits, so a datagram must stay below 65536 bytes.
int32_t Feed(RtpRtcp *module, const Bytes &datagram, int32_t isRtcp)
{
  return module->IncomingPacket(datagram.data(), static_cast<uint16_t>(datagram.size()), isRtcp);
}

}  // namespace

TEST_F(ModuleTest, IncomingPacketRefusesBadDatagrams)
{
  RtpRtcp *module = Make();
  const Bytes rtp = Rtp(1, 3000, 0xABCD, 96, true, {1, 2, 3, 4});
  // The trace text tells which check refused the datagram, since the return value is -1 in all
  // these cases.
  struct Case {
    const char *what;
    Bytes datagram;
    int32_t isRtcp;
    const char *trace;
  };
  // Each datagram is meant to fail at a different check. 0x41 is 65 in decimal and carries version
  // 1 in its top two bits. The RTCP length 0x3FFF means (16383 + 1) * 4 = 65536 bytes, which is 0
  // in 16 bits. 0x8F announces 15 CSRCs, so the header would need 12 + 60 = 72 bytes, but 12 are
  // there.
  const Case cases[] = {
      {"seven bytes", Bytes(rtp.begin(), rtp.begin() + 7), 0, "invalid buffer or length"},
      {"RTCP of version 1",
       {0x41, 201, 0, 1, 0, 0, 0, 9},
       1,
       "invalid RTP version!1st 65 2nd 201 3rd 0 4th 1"},
      {"RTP of version 0", {0x00, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1}, 0, "invalid RTP version"},
      {"RTCP whose length reads as 0",
       {0x80, 201, 0x3F, 0xFF, 0, 0, 0, 1},
       1,
       "invalid RTCP packet"},
      {"RTP shorter than its CSRCs",
       {0x8F, 96, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1},
       0,
       "invalid RTP header"},
  };
  for (const Case &c : cases) {
    sink_.Clear();
    EXPECT_EQ(-1, Feed(module, c.datagram, c.isRtcp)) << c.what;
    Flush();
    EXPECT_EQ(1, sink_.Count(c.trace, 0)) << c.what;
  }
  EXPECT_EQ(-1, module->IncomingPacket(nullptr, 100, 0));
  // The same packet whose first seven bytes were refused passes when whole, so the refusals left
  // the module working.
  EXPECT_EQ(0, Feed(module, rtp, 0));
}

TEST_F(ModuleTest, ReportsAboutUsSetTheLastLocalSsrc)
{
  RtpRtcp *module = Make();
  // Our SSRC has to be the one in the report blocks, otherwise they would be about somebody else's
  // stream.
  ASSERT_EQ(0, module->SetSSRC(0x1234));
  ASSERT_EQ(0, module->SetRTCPStatus(kRtcpCompound));
  ModuleRtpRtcpImpl *impl = Impl(module);
  // The sequence covers a first report, a report without a block, which resets the value to 0, a
  // return to the old value, and a repeat. The repeat changes nothing, so four reports give three
  // change traces.
  const struct {
    Bytes datagram;
    uint32_t lastLocalSsrc;
  } steps[] = {
      {ReceiverReport(0x9000, 0x1234), 0x1234},
      {EmptyReceiverReport(0x9000), 0},
      {ReceiverReport(0x9000, 0x1234), 0x1234},
      {ReceiverReport(0x9000, 0x1234), 0x1234},
  };
  for (const auto &step : steps) {
    EXPECT_EQ(0, Feed(module, step.datagram, 1));
    EXPECT_EQ(step.lastLocalSsrc, impl->GetLastLocalSSRC());
  }
  Flush();
  // Each change is traced once: to 0x1234, to 0, and back.
  EXPECT_EQ(3, sink_.Count("changed 1"));
}

TEST_F(ModuleTest, FramesAreCountedOncePerTimestamp)
{
  RtpRtcp *module = Make();
  // The first Process starts the measuring interval before any packet arrives.
  module->Process();
  // Sixty frames of two packets each, then a packet of an earlier frame.
  for (uint32_t frame = 0; frame < 60; ++frame) {
    for (uint16_t packet = 0; packet < 2; ++packet) {
      const uint16_t seq = static_cast<uint16_t>(frame * 2 + packet);
      // Sequence numbers run from 0 to 119, and both packets of a frame share a timestamp. A step
      // of 1500 is 1/60 s on a 90 kHz clock.
      ASSERT_EQ(0, Feed(module, Rtp(seq, frame * 1500, 0xABCD, 96, packet == 1, {1, 2}), 0));
    }
  }
  // The sequence number is new but the timestamp, 45000, belongs to frame 30. Counting it as a
  // frame would give 61.
  ASSERT_EQ(0, Feed(module, Rtp(200, 30 * 1500, 0xABCD, 96, true, {1, 2}), 0));
  clock_.AdvanceMs(1000);
  module->Process();
  uint32_t bitrate = 0;
  uint32_t frameRate = 0;
  ASSERT_EQ(0, module->GetRecvBitrate(bitrate, frameRate));
  EXPECT_EQ(60u, frameRate);
  // A second interval without packets must read 0, which shows that the count starts afresh and
  // the old rate is not kept.
  clock_.AdvanceMs(1000);
  module->Process();
  ASSERT_EQ(0, module->GetRecvBitrate(bitrate, frameRate));
  EXPECT_EQ(0u, frameRate);
}

// The restore of one retransmission-stream packet, with the original
// sequence number (OSN) 0x1234 behind a 12-byte header.
class RestoreTest : public ModuleTest {
 protected:
  void SetUp() override
  {
    ModuleTest::SetUp();
    impl_ = Impl(Make());
  }

  // Parses the packet, then has the module restore it into out_ and length_. The parse check is an
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  int32_t Restore(const Bytes &rtx)
  {
    LvxRTPHeader header;
    memset(&header, 0, sizeof(header));
    EXPECT_TRUE(ModuleRTPUtility::RTPHeaderParser(rtx.data(), static_cast<uint32_t>(rtx.size()))
                    .Parse(header, 255));
    // Rtx2Ori rewrites the header it is given, so the tests look at header_ afterwards to see the
    // restored fields.
    header_ = header;
    return impl_->Rtx2Ori(out_, sizeof(out_), length_, rtx.data(),
                          static_cast<uint16_t>(rtx.size()), header_);
  }

  ModuleRtpRtcpImpl *impl_ = nullptr;
  LvxRTPHeader header_;
  uint8_t out_[1500];
  uint16_t length_ = 0;
};

TEST_F(RestoreTest, RtxPacketBecomesTheOriginal)
{
  const Bytes payload = {0x65, 0x88, 0x80, 0x40, 0x11};
  // The packet is 12 + 2 + 5 = 19 bytes long. Restoring drops the two OSN bytes and puts their
  // value in place of sequence number 7, which leaves 17 bytes.
  const Bytes rtx = Rtp(7, 90000, 0xFEED, 97, true, Cat({W16(0x1234), payload}));
  ASSERT_EQ(0, Restore(rtx));
  // The receiver knows no remote stream here, so its SSRC is 0, and without
  // a known remote payload type the type stays as received.
  const Bytes original = Rtp(0x1234, 90000, 0, 97, true, payload);
  ASSERT_EQ(original.size(), length_);
  EXPECT_EQ(original, Bytes(out_, out_ + length_));
  EXPECT_EQ(0x1234, header_.header.sequenceNumber);
  EXPECT_EQ(0x1234, header_.header.osn);
  EXPECT_EQ(0u, header_.header.ssrc);
  EXPECT_EQ(97, header_.header.payloadType);
  Flush();
  EXPECT_EQ(1, sink_.Count("_rtx_pt:-1, header_pt:97, diff!", 0));

  // Once the expected retransmission type matches the received 97, the mismatch trace must stay
  // away.
  ASSERT_EQ(0, impl_->SetRtxPayLoadTpye(97));
  sink_.Clear();
  ASSERT_EQ(0, Restore(rtx));
  Flush();
  EXPECT_EQ(0, sink_.Count("diff!"));
}

TEST_F(RestoreTest, RestoresThatCannotWorkAreRefused)
{
  struct Case {
    const char *what;
    Bytes rtx;
  };
  // The OSN takes two bytes, so payloads of 0 and 1 byte cannot hold it. The last packet would
  // restore to 12 + 1600 - 2 = 1610 bytes, more than the 1500 of out_.
  const Case cases[] = {
      {"no payload at all", Rtp(7, 90000, 0xFEED, 97, false, {})},
      {"one byte, half an OSN", Rtp(7, 90000, 0xFEED, 97, false, {0x12})},
      {"longer than the restore buffer", Rtp(7, 90000, 0xFEED, 97, false, Bytes(1600, 0x55))},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(-1, Restore(c.rtx)) << c.what;
  }
}

TEST_F(ModuleTest, SameStreamRetransmissionNeedsRoomForItsOsn)
{
  RtpRtcp *module = Make();
  // In this mode the OSN comes in front of the payload of ordinary media packets. One byte is too
  // short for it, while 00 05 65 reads as OSN 5 with one byte of media left.
  ASSERT_EQ(0, module->SetRtxMode(kRtxSameStream, 0));
  EXPECT_EQ(-1, Feed(module, Rtp(1, 3000, 0xABCD, 96, true, {0x12}), 0));
  EXPECT_EQ(0, Feed(module, Rtp(2, 3000, 0xABCD, 96, true, {0x00, 0x05, 0x65}), 0));
  Flush();
  EXPECT_EQ(1, sink_.Count("too short for its OSN", 0));
  EXPECT_EQ(1, sink_.Count("osn:5"));
}

TEST_F(ModuleTest, PeerTakingOurSsrcGetsANewOneOnce)
{
  RtpRtcp *module = Make();
  ModuleRtpRtcpPrivate *internal = Private(module);
  const uint32_t first = module->SSRC();
  // Giving the peer our own SSRC stands for a collision, and our side must move to a new one.
  ASSERT_EQ(0, internal->SetRemoteSSRC(first));
  const uint32_t second = module->SSRC();
  EXPECT_NE(first, second);
  EXPECT_NE(0u, second);

  ASSERT_EQ(0, internal->SetRemoteSSRC(second));
  EXPECT_EQ(second, module->SSRC()) << "handled once until InitSender";

  // InitSender arms the collision handling again. The SSRC is read anew afterwards, so the test
  // does not depend on whether InitSender changes it.
  module->InitSender();
  const uint32_t afterInit = module->SSRC();
  ASSERT_EQ(0, internal->SetRemoteSSRC(afterInit));
  EXPECT_NE(afterInit, module->SSRC());
}

TEST_F(ModuleTest, DecodeModuleHandlesACollisionWithTheBorrowedSender)
{
  RtpRtcp *encode = Make(1);
  RtpRtcp *decode = Make(0x10002);
  ASSERT_EQ(0, decode->RegisterRtpSender(encode->GetRtpSender()));
  ASSERT_EQ(0, decode->RegisterRtcpSender(encode->GetRtcpSender()));
  const uint32_t encodeSsrc = encode->SSRC();
  const uint32_t decodeSsrc = decode->SSRC();
  // The decode module learns the peer's SSRC, but the colliding one belongs to the encode module
  // whose senders it borrowed, so the change has to land there.
  ASSERT_EQ(0, Private(decode)->SetRemoteSSRC(encodeSsrc));
  EXPECT_NE(encodeSsrc, encode->SSRC()) << "the borrowed sender takes a new SSRC";
  EXPECT_EQ(decodeSsrc, decode->SSRC()) << "the decode module's own sender is not used";
  Flush();
  EXPECT_EQ(1, sink_.Count("to encoder channel!"));
  // The borrowed senders are given back while the encode module they came from still exists.
  ASSERT_EQ(0, decode->DeregisterRtcpSender());
  ASSERT_EQ(0, decode->DeregisterRtpSender());
}
