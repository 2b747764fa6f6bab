// The engine callbacks of an instance, driven as the engine drives them: the
// air-aux record and its time stamps, frames after a capture stop, the hook
// points, the message table and the SSRC of short packets.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "mmv_engine_callbacks.h"
#include "mmv_event_recorder.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "mmv_threads.h"

namespace {

using namespace mmv;

// One call of the send callback. The data pointer is kept as it came, so that a test can check its
// identity, while the record is copied as raw bytes, so that its layout is checked by offset and
// not by field name.
struct SentFrame {
  const uint8_t *pucData;
  uint32_t uiLen;
  uint8_t aucRecord[20];
  void *pReserved;
};

std::vector<SentFrame> g_sent;
int g_sendResult = 0;

int RecordSend(const uint8_t *pucData, uint32_t uiDataLen, MMV_AIR_AUX_FRAME_INFO *pstInfo,
               void *pReserved)
{
  SentFrame f{pucData, uiDataLen, {}, pReserved};
  memcpy(f.aucRecord, pstInfo, sizeof(f.aucRecord));
  g_sent.push_back(f);
  return g_sendResult;
}

// Puts the word together from its lowest byte up, so neither alignment nor the host's byte order
// matters: hex 28 23 00 00 reads as 0x2328, which is 9000. The caller keeps off + 3 inside the
// buffer.
uint32_t U32At(const uint8_t *p, size_t off)
{
  return static_cast<uint32_t>(p[off]) | static_cast<uint32_t>(p[off + 1]) << 8 |
         static_cast<uint32_t>(p[off + 2]) << 16 | static_cast<uint32_t>(p[off + 3]) << 24;
}

// Calls HookEncoderOutput directly on a bare instance, with no engine behind it. googletest builds
// a new fixture for each test, so the frame count and the first stamp start at 0.
class AirAuxHook : public ::testing::Test {
 protected:
  void SetUp() override
  {
    g_sent.clear();
    g_sendResult = 0;
    mmv_ = std::make_unique<MMV_INSTANCE>();
    mmv_->enCaptureType = 6;
    mmv_->fnAirAuxSendFunc = RecordSend;
    frame_.eFormat = LVX_V_IMAGE_H264;
    frame_.uiWidth = 1280;
    frame_.uiHeight = 720;
    frame_.pcData = payload_;
    frame_.uiDataLen = sizeof(payload_);
  }
  void Hook(_LVX_V_DATA_HOOK_PID ePid = LVX_V_HOOK_ENCODER_OUTPUT)
  {
    HookEncoderOutput(reinterpret_cast<uintptr_t>(mmv_.get()), ePid, &frame_);
  }

  std::unique_ptr<MMV_INSTANCE> mmv_;
  uint8_t payload_[64] = {0, 0, 0, 1, 0x67};
  _LVX_V_FRAME frame_{};
};

// Both hook points feed one count: even turns come from the encoder output, odd ones from the send
// hook, and the stamps still rise without a gap. Frame i carries 9000 * i, so the eleventh, with i
// = 10, carries 90000.
TEST_F(AirAuxHook, RecordIsTwentyBytesWithTimeStampsNineThousandApart)
{
  for (int i = 0; i < 11; i++) {
    Hook(i % 2 == 0 ? LVX_V_HOOK_ENCODER_OUTPUT : LVX_V_HOOK_SEND);
  }
  ASSERT_EQ(g_sent.size(), 11u);
  for (size_t i = 0; i < g_sent.size(); i++) {
    const SentFrame &f = g_sent[i];
    // The engine's frame itself is handed on, not a copy.
    EXPECT_EQ(f.pucData, payload_);
    EXPECT_EQ(f.uiLen, sizeof(payload_));
    EXPECT_EQ(f.pReserved, nullptr);
    EXPECT_EQ(U32At(f.aucRecord, 0), 0u);
    EXPECT_EQ(U32At(f.aucRecord, 4), 1280u);
    EXPECT_EQ(U32At(f.aucRecord, 8), 720u);
    EXPECT_EQ(U32At(f.aucRecord, 12), 0u);
    EXPECT_EQ(U32At(f.aucRecord, 16), 9000u * i) << "frame " << i;
  }
  EXPECT_EQ(U32At(g_sent[10].aucRecord, 16), 90000u);
  EXPECT_EQ(mmv_->uiAirAuxFrameCount, 11u);
}

// The stamp follows the count of frames, not of sends. Frames 0 and 1 go out, 2 to 4 are held back
// but counted, so the next is frame 5 and carries 5 * 9000 = 45000.
TEST_F(AirAuxHook, FramesAfterACaptureStopAreCountedNotSent)
{
  Hook();
  Hook();
  MmvFlagSet(&mmv_->bCaptureThreadExit, 1);
  Hook();
  Hook();
  Hook();
  EXPECT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(mmv_->uiAirAuxFrameCount, 5u);
  MmvFlagSet(&mmv_->bCaptureThreadExit, 0);
  Hook();
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(U32At(g_sent[2].aucRecord, 16), 45000u);
}

// RecordSend notes the failed call too, so two entries for two frames show that nothing was sent
// twice. The failed frame used up stamp 0.
TEST_F(AirAuxHook, AFailedSendIsNotRetriedAndTheTimeStampMovesOn)
{
  g_sendResult = -1;
  Hook();
  g_sendResult = 0;
  Hook();
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(U32At(g_sent[1].aucRecord, 16), 9000u);
}

// Unlike frames held back by a capture stop, these calls leave the count at 0, so they would not
// move a later stamp.
TEST_F(AirAuxHook, OtherHookPointsAndMissingPartsAreIgnored)
{
  for (_LVX_V_DATA_HOOK_PID ePid :
       {LVX_V_HOOK_CAPTURE_INPUT, LVX_V_HOOK_CAPTURE_OUTPUT, LVX_V_HOOK_ENCODER_INPUT}) {
    Hook(ePid);
  }
  HookEncoderOutput(reinterpret_cast<uintptr_t>(mmv_.get()), LVX_V_HOOK_ENCODER_OUTPUT, nullptr);
  HookEncoderOutput(0, LVX_V_HOOK_ENCODER_OUTPUT, &frame_);
  mmv_->fnAirAuxSendFunc = nullptr;
  Hook();
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(mmv_->uiAirAuxFrameCount, 0u);
}

// What each engine message does to an instance.
class EngineMessages : public ::testing::Test {
 protected:
  void SetUp() override
  {
    mmv_ = std::make_unique<MMV_INSTANCE>();
    mmv_->enCaptureType = 5;
    mmv_->uiCallId = 77;
    mmv_->bSendIdrBySipInfo = 1;
    mmv_->fnEventCallback = mmv_test::EventRecorder::Callback;
    mmv_->ulUserData = events_.UserData();
  }
  void Notify(int32_t iType, uint32_t uiValue)
  {
    NotifyFromLvx(reinterpret_cast<uintptr_t>(mmv_.get()), static_cast<_LVX_V_MSG_TYPE>(iType),
                  &uiValue);
  }
  std::vector<uint32_t> Record(const mmv_test::RecordedEvent &e)
  {
    std::vector<uint32_t> out(e.record.size() / 4);
    memcpy(out.data(), e.record.data(), out.size() * 4);
    return out;
  }

  std::unique_ptr<MMV_INSTANCE> mmv_;
  mmv_test::EventRecorder events_;
};

TEST_F(EngineMessages, KeyFrameRequestsAreCountedAndFlagged)
{
  for (int i = 0; i < 3; i++) {
    Notify(401, 0);
  }
  EXPECT_EQ(mmv_->ulIdrRequestCount, 3u);
  EXPECT_EQ(MmvFlagGet(&mmv_->bNeedIFrame), 1u);
  EXPECT_TRUE(events_.All().empty());
}

// While enForceIdrInfo is 1, message 404 neither raises the event nor clears bSendIdrBySipInfo;
// once it is 0 the same message does both.
TEST_F(EngineMessages, KeyFrameReceivedRaisesSixteenUnlessForcedOpen)
{
  mmv_->enForceIdrInfo = 1;
  Notify(404, 0);
  EXPECT_TRUE(events_.All().empty());
  EXPECT_EQ(mmv_->bSendIdrBySipInfo, 1u);
  mmv_->enForceIdrInfo = 0;
  Notify(404, 0);
  EXPECT_EQ(events_.Of(MMV_IDR_REQUEST_RECEIVED).size(), 1u);
  EXPECT_EQ(mmv_->bSendIdrBySipInfo, 0u);
}

// Both records end in call id 77 and the rate. The first word is 5, the capture type from SetUp,
// for message 408, but 0 for 620.
TEST_F(EngineMessages, RateMessagesRaiseTheirRecords)
{
  Notify(408, 640);
  Notify(620, 1500);
  auto tmmbr = events_.Of(MMV_SENDER_TMMBR);
  auto local = events_.Of(MMV_LOCAL_TMMBR);
  ASSERT_EQ(tmmbr.size(), 1u);
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(Record(tmmbr[0]), (std::vector<uint32_t>{5, 77, 640}));
  EXPECT_EQ(Record(local[0]), (std::vector<uint32_t>{0, 77, 1500}));
}

// The rate dropped outside STG mode is not remembered, or the first 300 after the switch would
// pass for a repeat. From then on 300, 300, 500 raise two events, since the second 300 equals the
// last rate.
TEST_F(EngineMessages, FlowControlOnlyInStgModeAndOncePerRate)
{
  Notify(409, 300);
  EXPECT_TRUE(events_.All().empty());
  mmv_->uiRemoteStgMode = 1;
  Notify(409, 300);
  Notify(409, 300);
  Notify(409, 500);
  auto flow = events_.Of(MMV_SEND_FLOWCTRL_REQ);
  ASSERT_EQ(flow.size(), 2u);
  EXPECT_EQ(Record(flow[0]), (std::vector<uint32_t>{300}));
  EXPECT_EQ(Record(flow[1]), (std::vector<uint32_t>{500}));
  EXPECT_EQ(mmv_->uiLastFlowCtrlRate, 500u);
}

TEST_F(EngineMessages, OtherMessagesAndMissingPartsRaiseNothing)
{
  for (int32_t iType : {403, 600, 609, 100, 999}) {
    Notify(iType, 1);
  }
  // Each number is sent once with no instance and once with no data. The rate messages stay silent
  // without their value; 409 would be silent here anyway, as STG mode is off.
  for (int32_t iType : {401, 404, 408, 409, 620, 999}) {
    uint32_t uiValue = 1;
    NotifyFromLvx(0, static_cast<_LVX_V_MSG_TYPE>(iType), &uiValue);
    NotifyFromLvx(reinterpret_cast<uintptr_t>(mmv_.get()), static_cast<_LVX_V_MSG_TYPE>(iType),
                  nullptr);
  }
  // 401 and 404 carry no data and still act; everything else raised nothing.
  EXPECT_EQ(events_.All().size(), 1u);
  EXPECT_EQ(events_.Of(MMV_IDR_REQUEST_RECEIVED).size(), 1u);
  mmv_->fnEventCallback = nullptr;
  Notify(408, 1);
  Notify(620, 1);
  EXPECT_EQ(events_.All().size(), 1u);
}

// The packet callback over a socket record whose descriptors are not the
// layer's 0: what the layer was handed, packet by packet.
class PacketSends : public ::testing::Test {
 protected:
  // The descriptors and ports differ so that a datagram shows which of the two sockets it took.
  // The RTCP address is a copy of the RTP one, so its port has to be set after the copy.
  void SetUp() override
  {
    mmv_ = std::make_unique<MMV_INSTANCE>();
    memset(&sock_, 0, sizeof(sock_));
    sock_.iRtpSocket = 7;
    sock_.iRtcpSocket = 8;
    sock_.stRemoteRtpAddr.sin_family = AF_INET;
    sock_.stRemoteRtpAddr.sin_port = htons(5004);
    sock_.stRemoteRtpAddr.sin_addr.s_addr = htonl(0x7F000001);
    sock_.stRemoteRtcpAddr = sock_.stRemoteRtpAddr;
    sock_.stRemoteRtcpAddr.sin_port = htons(5005);
    mmv_->pstMediaSocket = &sock_;
    g_bEnableECPkt.store(1);
    MediaSockResetSent();
  }
  void TearDown() override
  {
    g_bEnableECPkt.store(0);
  }
  // Datagrams the layer was handed by one callback, oldest first.
  std::vector<MediaSockSentDatagram> Send(int32_t iType, const uint8_t *pkt, uint32_t len)
  {
    MediaSockResetSent();
    VideoEncoderSendProc(reinterpret_cast<uintptr_t>(mmv_.get()), iType, const_cast<uint8_t *>(pkt),
                         len, 0);
    MediaSockSentDatagram out[kMediaSockSentKept];
    size_t copied = 0;
    uint64_t n = MediaSockGetSent(out, kMediaSockSentKept, &copied);
    EXPECT_EQ(n, copied);
    return std::vector<MediaSockSentDatagram>(out, out + copied);
  }

  std::unique_ptr<MMV_INSTANCE> mmv_;
  MMV_MEDIA_SOCKET sock_;
};

// RTP and RTCP keep separate counts, so although the two kinds alternate, each gets its EC packet
// at its own packets 1, 101 and 201, where i is 0, 100 and 200.
TEST_F(PacketSends, EcPacketBeforeTheFirstAndEveryHundredthPacket)
{
  uint8_t rtp[20] = {0x80, 0x60, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
  uint8_t rtcp[28] = {0x80, 200, 0, 6, 0xAA, 0xBB, 0xCC, 0xDD};
  for (int i = 0; i < 201; i++) {
    for (int32_t iType : {0, 1}) {
      auto sent = iType == 0 ? Send(0, rtp, sizeof(rtp)) : Send(1, rtcp, sizeof(rtcp));
      bool ec = i % 100 == 0;
      ASSERT_EQ(sent.size(), ec ? 2u : 1u) << "packet " << i + 1 << " kind " << iType;
      const MediaSockSentDatagram &pkt = sent.back();
      EXPECT_EQ(pkt.iSock, iType == 0 ? 7 : 8);
      EXPECT_EQ(ntohs(pkt.stTo.sin_port), iType == 0 ? 5004 : 5005);
      if (ec) {
        const MediaSockSentDatagram &e = sent.front();
        const uint8_t head[8] = {0x40, 0x61};
        // The 12 bytes are an eight-byte head, its last six bytes zero, then the SSRC copied from
        // the media packet: offset 8 in RTP, 4 in RTCP.
        const uint8_t *ssrc = iType == 0 ? rtp + 8 : rtcp + 4;
        EXPECT_EQ(e.uiLen, 12u);
        EXPECT_EQ(e.iSock, pkt.iSock);
        EXPECT_EQ(memcmp(e.aucHead, head, sizeof(head)), 0) << "packet " << i + 1;
        EXPECT_EQ(memcmp(e.aucHead + 8, ssrc, 4), 0) << "packet " << i + 1;
      }
    }
  }
  // EC packets are left out of the counts: each kind handed over 204 datagrams but counts 201.
  EXPECT_EQ(mmv_->ulRtpSendCount, 201u);
  EXPECT_EQ(mmv_->ulRtcpSendCount, 201u);
  EXPECT_EQ(mmv_->ulRtpSendErrCount, 0u);
}

TEST_F(PacketSends, NoEcPacketWhenSwitchedOffOrOnDescriptorZero)
{
  uint8_t rtp[12] = {0x80, 0x60};
  g_bEnableECPkt.store(0);
  EXPECT_EQ(Send(0, rtp, sizeof(rtp)).size(), 1u);
  g_bEnableECPkt.store(1);
  sock_.iRtpSocket = 0;
  // Puts the next packet at an EC position, since a count of 100 means packet 101. Otherwise the
  // count would be 1, no EC packet would be due, and the check would pass for any descriptor.
  mmv_->ulRtpSendCount = 100;
  EXPECT_EQ(Send(0, rtp, sizeof(rtp)).size(), 1u);
  sock_.iRtpSocket = kMediaSockStubFd;
  mmv_->ulRtpSendCount = 100;
  EXPECT_EQ(Send(0, rtp, sizeof(rtp)).size(), 1u);
  // A short packet at an EC position still gets its EC packet, with SSRC 0.
  sock_.iRtpSocket = 7;
  mmv_->ulRtpSendCount = 200;
  auto sent = Send(0, rtp, 11);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].aucHead[0], 0x40);
  EXPECT_EQ(U32At(sent[0].aucHead, 8), 0u);
}

std::vector<std::string> g_lines;

void KeepLine(unsigned, const char *, const char *format, ...)
{
  char line[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  g_lines.push_back(line);
}

TEST_F(PacketSends, ThePeriodicSendLineCarriesTheAddressMasked)
{
  g_lines.clear();
  // The callback goes in before the mode that uses it and comes out after it, so callback mode is
  // not on with a null function.
  g_apfnMmvLogFunc[MMV_LOG_CHANNEL_VIDEO].store(KeepLine);
  g_auiMmvLogMode[MMV_LOG_CHANNEL_VIDEO].store(MMV_LOG_MODE_CALLBACK);
  uint8_t rtp[12] = {0x80, 0x60};
  Send(0, rtp, sizeof(rtp));
  Send(0, rtp, sizeof(rtp));
  g_auiMmvLogMode[MMV_LOG_CHANNEL_VIDEO].store(0);
  g_apfnMmvLogFunc[MMV_LOG_CHANNEL_VIDEO].store(nullptr);
  int periodic = 0;
  for (const std::string &line : g_lines) {
    EXPECT_EQ(line.find("127.0.0.1"), std::string::npos) << line;
    periodic += line.find("send no:1,len:12,ip:127.**.**.1,port:5004, iRet:0") != std::string::npos;
  }
  EXPECT_EQ(periodic, 1);
}

TEST_F(PacketSends, MissingPartsSendNothing)
{
  uint8_t rtp[12] = {0x80, 0x60};
  EXPECT_TRUE(Send(0, nullptr, 12).empty());
  mmv_->pstMediaSocket = nullptr;
  EXPECT_TRUE(Send(0, rtp, sizeof(rtp)).empty());
  // The calls below bypass Send, so the record has to be cleared here.
  MediaSockResetSent();
  VideoEncoderSendProc(0, 0, rtp, sizeof(rtp), 0);
  VideoEncoderVirtualProc(reinterpret_cast<uintptr_t>(mmv_.get()), 0, rtp, sizeof(rtp), 0);
  EXPECT_EQ(MediaSockGetSent(nullptr, 0, nullptr), 0u);
  EXPECT_EQ(mmv_->ulRtpSendCount, 0u);
  EXPECT_EQ(VideoStgGetSockLen(0), 0);
  EXPECT_EQ(VideoStgGetSockLen(reinterpret_cast<uintptr_t>(mmv_.get())), 0);
}

TEST(PacketSsrc, ReadWhereTheHeaderCarriesItAndZeroForShortPackets)
{
  uint8_t pkt[16];
  for (size_t i = 0; i < sizeof(pkt); i++) {
    // Every byte is different and none is 0, so a read at a wrong offset shows: RTP gives the
    // values 9 to 12, RTCP 5 to 8.
    pkt[i] = static_cast<uint8_t>(i + 1);
  }
  uint32_t rtp;
  uint32_t rtcp;
  memcpy(&rtp, pkt + 8, 4);
  memcpy(&rtcp, pkt + 4, 4);
  // The lengths sit on the edge: RTP needs 8 + 4 = 12 bytes and 11 gives 0, RTCP needs 4 + 4 = 8
  // and 7 gives 0. Type 2 is read as RTCP is.
  struct Case {
    int32_t iType;
    uint32_t uiLen;
    uint32_t uiSsrc;
  } cases[] = {{0, 12, rtp}, {0, 16, rtp},  {0, 11, 0}, {0, 0, 0},
               {1, 8, rtcp}, {1, 16, rtcp}, {1, 7, 0},  {2, 8, rtcp}};
  for (const Case &c : cases) {
    EXPECT_EQ(MmvPacketSsrc(c.iType, pkt, c.uiLen), c.uiSsrc) << c.iType << "/" << c.uiLen;
  }
}

}  // namespace
