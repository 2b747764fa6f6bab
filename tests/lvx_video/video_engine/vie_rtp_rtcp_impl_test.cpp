// The RTP/RTCP interface over one engine's shared data: missing channels and
// their two wordings, the refusals of a sending channel, the APP packet's
// order of refusals, the enumeration translations, protection without an
// encoder, null records and the RTX channel pairs.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "lvx_v_engine_records.h"
#include "lvx_v_rtprtcp_chr.h"
#include "lvx_v_session_info.h"
#include "manager_test_support.h"
#include "scratch_dir.h"
#include "vie_base_impl.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_channel_observers.h"
#include "vie_rtp_rtcp_impl.h"

namespace lvx_engine {
namespace {

// Both interfaces over one shared data, as the engine object holds them.
class RtpRtcpEngine : public ViEBaseImpl, public ViERTP_RTCPImpl {
 public:
  // Opens the manager held by the base class to the tests, which need it to reach a channel object
  // behind the interface.
  ViEChannelManager &Channels()
  {
    return *_channelManager;
  }
};

// Gives each test a fresh, initialised engine without channels. The first channel a test creates
// therefore has id 0, which the expected records rely on, and id 7 stays free for the
// missing-channel tests.
class RtpRtcpInterfaceTest : public manager_test::RecordedTest {
 protected:
  void SetUp() override
  {
    manager_test::RecordedTest::SetUp();
    // A fatal failure here keeps the test body from running on an engine that did not start.
    ASSERT_EQ(0, engine_.Init());
  }
  // Creates a channel and returns its id. The check is an EXPECT because gtest's ASSERT macros
  // return without a value and cannot stand in a function that gives back an int.
  int Channel(_LVX_V_CHANNEL_DATATYPE_INSIDE dataType = kViEChannelRtpRtcp)
  {
    int id = -1;
    EXPECT_EQ(0, engine_.CreateChannel(id, dataType));
    return id;
  }
  // Reading the error also clears it: a second read gives 0 unless another call failed in between.
  // Several tests call this once and drop the result to start from 0.
  int LastError()
  {
    return base().LastError();
  }
  ViEBase &base()
  {
    return engine_;
  }

  // Must stay above rtp_, which is bound to it when the fixture is constructed.
  RtpRtcpEngine engine_;
  ViERTP_RTCP &rtp_ = engine_;
};

// A call on channel 7, which does not exist, and whether its missing-channel
// record has the leading blank.
struct MissingCase {
  const char *name;
  // Makes the one call under test and returns its result; the arguments are fixed inside the
  // lambda.
  std::function<int(ViERTP_RTCP &)> call;
  // True expects "> Channel 7", false ">Channel 7". Neither string contains the other, so a row
  // with the wrong flag fails.
  bool blank;
};

// Observers that are registered but never called here.
struct Observers : ViERTPObserver, ViERTCPObserver, ViERtpRtcpPktLossRate, ViEIDRRequestReceive {
  void IncomingSSRCChanged(int32_t, uint32_t) override {}
  void IncomingCSRCChanged(int32_t, uint32_t, int32_t) override {}
  void OnApplicationDataReceived(int32_t, uint8_t, uint32_t, const uint8_t *, uint16_t) override {}
  void PktLossRateReached() override {}
  void IDRRequestReceived() override {}
};

// Runs each row against an engine that has no channels. A row passes when the call returns -1,
// leaves the invalid-channel error and writes its record exactly once. Add a row here when the
// interface gains an operation that looks up a channel.
TEST_F(RtpRtcpInterfaceTest, EveryOperationOnAMissingChannelGives12600WithItsWording)
{
  // Output arguments shared by many rows. Their contents are not checked, since a call on a
  // missing channel has nothing to report.
  unsigned int u = 0;
  unsigned int csrcs[kRtpCsrcSize] = {};
  unsigned short us = 0;
  unsigned char uc = 0;
  unsigned char uc2 = 0;
  int i = 0;
  ViERTCPMode mode = kViERtcpNone;
  char name[256] = {};
  STRU_SESSION_SEND_INFO sendInfo = {};
  STRU_SESSION_RECV_INFO recvInfo = {};
  LVX_V_ENC_CHR_RTPRTCP_STATISTICS sendRecord = {};
  LVX_V_DEC_CHR_RTPRTCP_STATISTICS recvRecord = {};
  Observers observers;
  // Only stored by the channel: never called here.
  alignas(8) unsigned char netQualityStand[8] = {};
  ViENetQualityChange &netQuality = reinterpret_cast<ViENetQualityChange &>(netQualityStand);
  const char data[4] = {};
  // The lambdas capture the locals above by reference, so the table must not outlive this
  // function. Rows such as GetSendNetStatus and SetNetQualityParam pass a null pointer and still
  // expect the missing-channel answer, which fixes the order: the channel is looked up before the
  // pointer matters.
  const std::vector<MissingCase> cases = {
      {"SetLocalSSRC", [](ViERTP_RTCP &r) { return r.SetLocalSSRC(7, 1); }, false},
      {"GetLocalSSRC", [&](ViERTP_RTCP &r) { return r.GetLocalSSRC(7, u); }, true},
      {"GetRemoteSSRC", [&](ViERTP_RTCP &r) { return r.GetRemoteSSRC(7, u); }, true},
      {"GetRemoteCSRCs", [&](ViERTP_RTCP &r) { return r.GetRemoteCSRCs(7, csrcs); }, true},
      {"SetStartSequenceNumber", [](ViERTP_RTCP &r) { return r.SetStartSequenceNumber(7, 1); },
       true},
      {"SetRTCPStatus", [](ViERTP_RTCP &r) { return r.SetRTCPStatus(7, kViERtcpCompound); }, true},
      {"GetRTCPStatus", [&](ViERTP_RTCP &r) { return r.GetRTCPStatus(7, mode); }, false},
      {"SetRTCPCName", [](ViERTP_RTCP &r) { return r.SetRTCPCName(7, "cname"); }, false},
      {"GetRTCPCName", [&](ViERTP_RTCP &r) { return r.GetRTCPCName(7, name); }, true},
      {"GetRemoteRTCPCName", [&](ViERTP_RTCP &r) { return r.GetRemoteRTCPCName(7, name); }, true},
      {"SendApplicationDefinedRTCPPacket",
       [&](ViERTP_RTCP &r) { return r.SendApplicationDefinedRTCPPacket(7, 1, 2, data, 4); }, false},
      {"SetNACKStatus", [](ViERTP_RTCP &r) { return r.SetNACKStatus(7, 1, 1000); }, false},
      {"SetRtxSendPT", [](ViERTP_RTCP &r) { return r.SetRtxSendPT(7, 97); }, false},
      {"SetRtxMode", [](ViERTP_RTCP &r) { return r.SetRtxMode(7, kRtxSeparateSsrc, 1); }, false},
      {"SetFECStatus", [](ViERTP_RTCP &r) { return r.SetFECStatus(7, 1, 96, 97); }, true},
      {"SetSECStatus", [](ViERTP_RTCP &r) { return r.SetSECStatus(7, 1, kViEFecSecRs, 0); }, false},
      {"ChangeSECFactor", [](ViERTP_RTCP &r) { return r.ChangeSECFactor(7, 1); }, false},
      {"SetH264PacketizationMode",
       [](ViERTP_RTCP &r) { return r.SetH264PacketizationMode(7, kH264SingleMode); }, false},
      {"SetNetworkType", [](ViERTP_RTCP &r) { return r.SetNetworkType(7, 1); }, false},
      {"SetNetworkTypeLocal", [](ViERTP_RTCP &r) { return r.SetNetworkTypeLocal(7, 1); }, false},
      {"SetH264SendModeNALU_PPS_SPS",
       [](ViERTP_RTCP &r) { return r.SetH264SendModeNALU_PPS_SPS(7, 1); }, false},
      {"SetKeyFrameRequestMethod",
       [](ViERTP_RTCP &r) { return r.SetKeyFrameRequestMethod(7, kViEKeyFrameRequestPliRtcp); },
       false},
      {"SetTMMBRStatus", [](ViERTP_RTCP &r) { return r.SetTMMBRStatus(7, 1); }, false},
      {"GetReceivedRTCPStatistics",
       [&](ViERTP_RTCP &r) { return r.GetReceivedRTCPStatistics(7, us, u, u, u, i, uc, us, uc); },
       false},
      {"GetSentRTCPStatistics",
       [&](ViERTP_RTCP &r) { return r.GetSentRTCPStatistics(7, us, u, u, u, i, uc, us, uc); },
       false},
      {"GetRTPStatistics",
       [&](ViERTP_RTCP &r) { return r.GetRTPStatistics(7, kVieStatusCurrent, u, u, u); }, false},
      {"GetSendNetStatus",
       [](ViERTP_RTCP &r) { return r.GetSendNetStatus(7, kVieStatusCurrent, nullptr); }, false},
      {"GetChrSndRTPRTCPStatistics",
       [&](ViERTP_RTCP &r) { return r.GetChrSndRTPRTCPStatistics(7, &sendRecord); }, false},
      {"GetChrRcvRtpRtcpStatistics",
       [&](ViERTP_RTCP &r) { return r.GetChrRcvRtpRtcpStatistics(7, &recvRecord); }, false},
      {"GetNetBandWidth", [&](ViERTP_RTCP &r) { return r.GetNetBandWidth(7, u); }, true},
      {"StartRTPDump", [](ViERTP_RTCP &r) { return r.StartRTPDump(7, "x.rtp", kRtpOutgoing); },
       false},
      {"StopRTPDump", [](ViERTP_RTCP &r) { return r.StopRTPDump(7, kRtpOutgoing); }, false},
      {"RegisterRTPObserver", [&](ViERTP_RTCP &r) { return r.RegisterRTPObserver(7, observers); },
       false},
      {"DeregisterRTPObserver", [](ViERTP_RTCP &r) { return r.DeregisterRTPObserver(7); }, false},
      {"RegisterRTCPObserver", [&](ViERTP_RTCP &r) { return r.RegisterRTCPObserver(7, observers); },
       false},
      {"DeregisterRTCPObserver", [](ViERTP_RTCP &r) { return r.DeregisterRTCPObserver(7); }, false},
      {"RegisterNetQualityChg",
       [&](ViERTP_RTCP &r) { return r.RegisterNetQualityChg(7, netQuality); }, false},
      {"DeregisterNetQualityChg", [](ViERTP_RTCP &r) { return r.DeregisterNetQualityChg(7); },
       false},
      {"SetNetQualityParam", [](ViERTP_RTCP &r) { return r.SetNetQualityParam(7, nullptr); },
       false},
      {"GetFECRate",
       [&](ViERTP_RTCP &r) { return r.GetFECRate(7, kVieStatusCurrent, uc, uc2, uc); }, false},
      {"GetFECChoiceCause", [&](ViERTP_RTCP &r) { return r.GetFECChoiceCause(7, uc, uc2); }, false},
      {"GetSendBitrate", [&](ViERTP_RTCP &r) { return r.GetSendBitrate(7, u, kVieStatusCurrent); },
       false},
      {"GetReceiveBitrate", [&](ViERTP_RTCP &r) { return r.GetReceiveBitrate(7, u, u); }, false},
      {"GetNtpInfo", [&](ViERTP_RTCP &r) { return r.GetNtpInfo(7, u, u, u); }, false},
      {"SetSessionStarting", [](ViERTP_RTCP &r) { return r.SetSessionStarting(7, 1); }, false},
      {"GetSenderSessionTimeInterval",
       [&](ViERTP_RTCP &r) { return r.GetSenderSessionTimeInterval(7, u); }, false},
      {"GetRecvSessionTimeInterval",
       [&](ViERTP_RTCP &r) { return r.GetRecvSessionTimeInterval(7, u); }, false},
      {"GetSenderSessionInfo",
       [&](ViERTP_RTCP &r) { return r.GetSenderSessionInfo(7, 1000, sendInfo); }, false},
      {"GetRecvSessionInfo",
       [&](ViERTP_RTCP &r) { return r.GetRecvSessionInfo(7, 1000, recvInfo); }, false},
      {"SetTSMode", [](ViERTP_RTCP &r) { return r.SetTSMode(7, 1); }, true},
      {"SetRTPPktLossRateParams",
       [](ViERTP_RTCP &r) { return r.SetRTPPktLossRateParams(7, 5, 0.1f); }, false},
      {"RegisterRTPPktLossRate",
       [&](ViERTP_RTCP &r) { return r.RegisterRTPPktLossRate(7, observers); }, false},
      {"DeregisterRTPPktLossRate", [](ViERTP_RTCP &r) { return r.DeregisterRTPPktLossRate(7); },
       false},
      {"EnableDecComplementVideo", [](ViERTP_RTCP &r) { return r.EnableDecComplementVideo(7, 1); },
       true},
      {"RegisterIDRRequestRec",
       [&](ViERTP_RTCP &r) { return r.RegisterIDRRequestRec(7, observers); }, false},
      {"DeregisterIDRRequestRec", [](ViERTP_RTCP &r) { return r.DeregisterIDRRequestRec(7); },
       false},
      {"EnableCVO", [](ViERTP_RTCP &r) { return r.EnableCVO(7, 1, 3); }, false},
      {"GetCVO", [&](ViERTP_RTCP &r) { return r.GetCVO(7, &i); }, false},
      {"SetRtcpBwParams", [](ViERTP_RTCP &r) { return r.SetRtcpBwParams(7, 1, 1); }, false},
      {"SetRtcpMinInterval", [](ViERTP_RTCP &r) { return r.SetRtcpMinInterval(7, 1); }, false},
      {"EnablePLI", [](ViERTP_RTCP &r) { return r.EnablePLI(7, 1); }, false},
      {"SetRecvCVOID", [](ViERTP_RTCP &r) { return r.SetRecvCVOID(7, 3); }, false},
  };
  for (const MissingCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the records of earlier rows would add up and the count of 1 below would hold
    // for the first row at most.
    ClearRecords();
    EXPECT_EQ(-1, c.call(rtp_));
    // Reading the error here also clears it, so the next row cannot pass on the error of this one.
    EXPECT_EQ(kViERtpRtcpInvalidChannelId, LastError());
    EXPECT_EQ(1, Traced(c.blank ? "> Channel 7 doesn't exist" : ">Channel 7 doesn't exist"));
  }
}

TEST_F(RtpRtcpInterfaceTest, ReleasingMoreOftenThanFetchedGives12003)
{
  // Two references are taken, so the releases below give 1, then 0, and the third is one too many.
  // The cast names the RTP/RTCP half of the engine, which derives from two implementations.
  ViEAddInterfaceReference(static_cast<ViERTP_RTCPImpl *>(&engine_));
  ViEAddInterfaceReference(static_cast<ViERTP_RTCPImpl *>(&engine_));
  EXPECT_EQ(1, rtp_.Release());
  // Reaching 0 must not delete the object: the engine is a member of the fixture and is still
  // asked for its last error below.
  EXPECT_EQ(0, rtp_.Release());
  EXPECT_EQ(-1, rtp_.Release());
  EXPECT_EQ(kViEErrorReleasedTooOften, LastError());
  EXPECT_EQ(1, Traced("ViERTP_RTCP release too many times"));
  // Written by the second release alone; the refused third one must not report a count again.
  EXPECT_EQ(1, Traced("ViERTP_RTCP reference count: 0"));
}

TEST_F(RtpRtcpInterfaceTest, ASendingChannelRefusesAStartSequenceNumberAndACNameWith12601)
{
  const int channel = Channel();
  // A name set before sending starts gives the refused call something to leave untouched.
  ASSERT_EQ(0, rtp_.SetRTCPCName(channel, "before"));
  ASSERT_EQ(0, base().StartSend(channel, 0));
  ClearRecords();
  EXPECT_EQ(-1, rtp_.SetStartSequenceNumber(channel, 1234));
  EXPECT_EQ(kViERtpRtcpAlreadySending, LastError());
  EXPECT_EQ(-1, rtp_.SetRTCPCName(channel, "during"));
  EXPECT_EQ(kViERtpRtcpAlreadySending, LastError());
  // One record for each of the two refused calls. The number is 0 because this is the engine's
  // first channel.
  EXPECT_EQ(2, Traced(" Channel 0 already sending."));
  char name[256] = {};
  EXPECT_EQ(0, rtp_.GetRTCPCName(channel, name));
  // The refusal comes before the change: "during" must not have reached the channel.
  EXPECT_STREQ("before", name);

  // The refusal is tied to sending and not to the channel's past, so both calls work again after
  // the stop.
  ASSERT_EQ(0, base().StopSend(channel));
  EXPECT_EQ(0, rtp_.SetStartSequenceNumber(channel, 1234));
  EXPECT_EQ(0, rtp_.SetRTCPCName(channel, "after"));
  EXPECT_EQ(0, rtp_.GetRTCPCName(channel, name));
  EXPECT_STREQ("after", name);
}

// Not sending is told before RTCP being off.
TEST_F(RtpRtcpInterfaceTest, AnApplicationPacketNeedsSendingThenRtcp)
{
  const int channel = Channel();
  const char data[4] = {'a', 'b', 'c', 'd'};
  // All four combinations of the two conditions. The second row has RTCP on and still fails for
  // not sending; the third has sending on and fails for RTCP alone.
  const struct {
    bool sending;
    ViERTCPMode mode;
    int result;
    int error;
  } cases[] = {
      {false, kViERtcpNone, -1, kViERtpRtcpNotSending},
      {false, kViERtcpCompound, -1, kViERtpRtcpNotSending},
      {true, kViERtcpNone, -1, kViERtpRtcpRtcpDisabled},
      {true, kViERtcpCompound, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.sending) + " " + std::to_string(c.mode));
    // Set on each pass, as the channel is shared by the rows and would otherwise keep the mode of
    // the row before.
    ASSERT_EQ(0, rtp_.SetRTCPStatus(channel, c.mode));
    if (c.sending) {
      ASSERT_EQ(0, base().StartSend(channel, 0));
    }
    // Drops what the setup calls may have left, so the error read below belongs to the packet
    // call. The last row needs this, since it expects 0.
    LastError();
    EXPECT_EQ(c.result, rtp_.SendApplicationDefinedRTCPPacket(channel, 3, 0x41424344, data, 4));
    EXPECT_EQ(c.error, LastError());
    if (c.sending) {
      // Puts the channel back to not sending, the state from which the next row starts.
      ASSERT_EQ(0, base().StopSend(channel));
    }
  }
}

// Through the channel's module and back: unknown modes read back as off.
TEST_F(RtpRtcpInterfaceTest, RtcpModesRoundTripThroughTheModule)
{
  const int channel = Channel();
  const struct {
    // An int and not the enumeration, because the rows with 3 and -1 lie outside the named modes.
    int set;
    ViERTCPMode read;
  } cases[] = {{1, kViERtcpCompound},
               {2, kViERtcpNonCompound},
               {0, kViERtcpNone},
               {3, kViERtcpNone},
               {-1, kViERtcpNone}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(0, rtp_.SetRTCPStatus(channel, static_cast<ViERTCPMode>(c.set)));
    // Starts as a mode most rows do not expect, so a getter that returned 0 without writing would
    // be noticed in four of the five rows.
    ViERTCPMode read = kViERtcpCompound;
    EXPECT_EQ(0, rtp_.GetRTCPStatus(channel, read));
    EXPECT_EQ(c.read, read);
    RTCPMethod method = kRtcpCompound;
    // The scoped object has to stay alive while the channel pointer taken from it on the next line
    // is in use.
    ViEChannelManagerScoped channels(engine_.Channels());
    channels.Channel(channel)->GetRTCPMode(method);
    // Compared as numbers: the interface's modes and the module's methods must keep the same
    // values for this to hold. An unknown mode such as 3 has to be off in the module too, and not
    // just read back as off.
    EXPECT_EQ(c.read, static_cast<int>(method));
  }
}

// The translation is a static function, so no engine or fixture is needed. The values just outside
// the named modes, 4 and -1, must give 0, the same answer as mode 0.
TEST(RtpRtcpTranslationTest, FecModesMapToTheModulesMethods)
{
  const struct {
    int mode;
    int method;
  } fec[] = {{0, 0}, {1, kFecXor}, {2, kFecSecStnd}, {3, kFecSecRs}, {4, 0}, {-1, 0}};
  for (const auto &c : fec) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(c.method, ViERTP_RTCPImpl::FECMethodOf(static_cast<ViEFECMode>(c.mode)));
  }
}

// The module records the method it is handed: the interface's first two
// arrive swapped, unknown ones as none.
TEST_F(RtpRtcpInterfaceTest, KeyFrameMethodsReachTheModuleWithTheFirstTwoSwapped)
{
  // One channel serves all rows; each call replaces the method set by the row before.
  const int channel = Channel();
  const struct {
    int method;
    int module;
  } cases[] = {{1, kKeyFrameReqPliRtcp},     {2, kKeyFrameReqRtpIntra}, {3, kKeyFrameReqFirRtcp},
               {4, kKeyFrameReqH261FirRtcp}, {5, kKeyFrameReqAdaptive}, {0, kKeyFrameReqNone},
               {6, kKeyFrameReqNone},        {-1, kKeyFrameReqNone}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    // Several rows expect the same kKeyFrameReqNone record, so the count of 1 needs an empty start
    // each time.
    ClearRecords();
    // An unknown method is not refused: 0, 6 and -1 also return 0, and only the record shows that
    // they arrived as none.
    EXPECT_EQ(
        0, rtp_.SetKeyFrameRequestMethod(channel, static_cast<ViEKeyFrameRequestMethod>(c.method)));
    // The number in the record is the module's value after translation, not the one passed to the
    // interface. For method 1 it has to be that of kKeyFrameReqPliRtcp.
    EXPECT_EQ(1, Traced("SetKeyFrameRequestMethod(method:" + std::to_string(c.module) + ")"));
  }
}

// An RTCP-only channel has no encoder: the channel's own change still happens
// and the missing encoder is reported. NACK without RTCP is the channel's
// refusal, told before the encoder is looked for.
TEST_F(RtpRtcpInterfaceTest, ProtectionWithoutAnEncoderGives12606)
{
  const int channel = Channel(kViEChannelRtcpOnly);
  // The order of the rows matters. The first needs RTCP still off, as it is on a new channel, and
  // the second switches it on, which then lasts for the rest.
  const struct {
    const char *name;
    std::function<int()> call;
    const char *record;
  } cases[] = {
      {"NACK without RTCP", [&] { return rtp_.SetNACKStatus(channel, 1, 1000); },
       "> failed for channel 0"},
      {"NACK",
       [&] {
         // With RTCP on the channel accepts NACK, so the same call gets one step further and stops
         // at the encoder.
         EXPECT_EQ(0, rtp_.SetRTCPStatus(channel, kViERtcpCompound));
         return rtp_.SetNACKStatus(channel, 1, 1000);
       },
       "> Could not get encoder for channel 0"},
      {"FEC", [&] { return rtp_.SetFECStatus(channel, 1, 96, 97); },
       "> Could not get encoder for channel 0"},
      {"SEC", [&] { return rtp_.SetSECStatus(channel, 1, kViEFecSecRs, 0); },
       ">Could not get encoder for channel 0"},
      {"FEC loss rate", [&] { return rtp_.SetFECLossRate(channel, kViEFecSecRs, 5.0f, 100); },
       "> Could not get encoder for channel 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Three rows expect an identical record; clearing first ties each count to its own call.
    ClearRecords();
    EXPECT_EQ(-1, c.call());
    EXPECT_EQ(kViERtpRtcpUnknownError, LastError());
    EXPECT_EQ(1, Traced(c.record));
  }
}

// The loss rate goes straight to the encoder: a channel id that names nothing
// reads as no encoder, not as no channel.
TEST_F(RtpRtcpInterfaceTest, AFecLossRateForAMissingChannelGives12606)
{
  EXPECT_EQ(-1, rtp_.SetFECLossRate(7, kViEFecSecRs, 5.0f, 100));
  EXPECT_EQ(kViERtpRtcpUnknownError, LastError());
  EXPECT_EQ(1, Traced("> Could not get encoder for channel 7"));
  // Makes sure that no channel lookup reported first; with the blank and the mark left out, the
  // text covers both wordings of that record.
  EXPECT_EQ(0, Traced("Channel 7 doesn't exist"));
}

// Neither record is written through a null pointer; the last error stays.
TEST_F(RtpRtcpInterfaceTest, NullRecordsAndArraysGiveMinusOneWithoutALastError)
{
  const int channel = Channel();
  // Empties the last error, so that the zeros expected below mean the null calls set nothing.
  LastError();
  EXPECT_EQ(-1, rtp_.GetChrRcvRtpRtcpStatistics(channel, nullptr));
  EXPECT_EQ(-1, rtp_.GetChrSndRTPRTCPStatistics(channel, nullptr));
  EXPECT_EQ(0, LastError());
  // One record for each of the two getters; both use the same text.
  EXPECT_EQ(2, Traced("pstChrStatistics == NULL"));
  EXPECT_EQ(-1, rtp_.GetRemoteCSRCs(channel, nullptr));
  // The array has a text of its own, so the two records counted above cannot be mistaken for it.
  EXPECT_EQ(1, Traced("CSRCs == NULL"));
  EXPECT_EQ(0, LastError());
  LVX_V_ENC_CHR_RTPRTCP_STATISTICS sendRecord = {};
  LVX_V_DEC_CHR_RTPRTCP_STATISTICS recvRecord = {};
  // The same calls with real records succeed on the same channel, which leaves the null pointer as
  // the cause of the refusals above.
  EXPECT_EQ(0, rtp_.GetChrSndRTPRTCPStatistics(channel, &sendRecord));
  EXPECT_EQ(0, rtp_.GetChrRcvRtpRtcpStatistics(channel, &recvRecord));
}

// Success is 1 here and not 0 as with the other calls, while a missing channel still gives -1.
// Code that tests the result against 0 would take this success for a failure.
TEST_F(RtpRtcpInterfaceTest, ComplementVideoAnswersOneForAnExistingChannel)
{
  EXPECT_EQ(1, rtp_.EnableDecComplementVideo(Channel(), 1));
}

// The RTX channel is looked up first: with both missing its number is told.
TEST_F(RtpRtcpInterfaceTest, RtxPairsReportTheFirstMissingChannel)
{
  const int channel = Channel();
  // The four operations take the same two ids, RTX channel first, so one table of pairs serves
  // them all.
  const struct {
    const char *name;
    std::function<int(int, int)> call;
  } rows[] = {
      {"RegisterSendTransportRtx",
       [&](int a, int b) { return rtp_.RegisterSendTransportRtx(a, b); }},
      {"RegisterRecvTransportRtx",
       [&](int a, int b) { return rtp_.RegisterRecvTransportRtx(a, b); }},
      {"RegistVcmRtx", [&](int a, int b) { return rtp_.RegistVcmRtx(a, b); }},
      {"RegisterOriChannel", [&](int a, int b) { return rtp_.RegisterOriChannel(a, b); }},
  };
  // Only channel has been created at this point, with id 0; 8 and 9 name nothing.
  const struct {
    int first;
    int second;
    const char *record;
  } pairs[] = {{8, 9, ">Channel 8 doesn't exist"},
               {channel, 9, ">Channel 9 doesn't exist"},
               {8, channel, ">Channel 8 doesn't exist"}};
  for (const auto &row : rows) {
    for (const auto &pair : pairs) {
      SCOPED_TRACE(std::string(row.name) + " " + pair.record);
      ClearRecords();
      EXPECT_EQ(-1, row.call(pair.first, pair.second));
      EXPECT_EQ(kViERtpRtcpInvalidChannelId, LastError());
      EXPECT_EQ(1, Traced(pair.record));
      // The lookup stops at its first miss. For the pair 8 and 9 the record names 8, and nothing
      // may be told about 9. When the first id exists, the record names 9 and none may name 8.
      EXPECT_EQ(0, Traced(pair.first == 8 ? ">Channel 9" : ">Channel 8")) << "one report";
    }
  }
  // A second channel to act as the RTX one. All four operations run on the same pair without being
  // undone in between, and each has to succeed.
  const int rtx = Channel();
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(0, row.call(rtx, channel));
  }
}

// 0 is the receive dump, any other direction the send dump; both write the
// dump file's header.
TEST_F(RtpRtcpInterfaceTest, AnyNonZeroDirectionIsTheSendDump)
{
  const int channel = Channel();
  corvane_test::ScratchDir dir;
  // 2 is not a named direction; it stands for any other value and must start and stop as the send
  // dump does.
  for (int direction : {0, 1, 2}) {
    SCOPED_TRACE(direction);
    // Each direction has its own file name in a new directory, so a file left by another pass
    // cannot satisfy the check below.
    const std::string path = dir.File("dump" + std::to_string(direction) + ".rtp");
    EXPECT_EQ(0, rtp_.StartRTPDump(channel, path.c_str(), static_cast<RTPDirections>(direction)));
    // Stopped before the file is opened for the check, and also because directions 1 and 2 share
    // the send dump, which has to be free again for the next pass.
    EXPECT_EQ(0, rtp_.StopRTPDump(channel, static_cast<RTPDirections>(direction)));
    FILE *file = fopen(path.c_str(), "rb");
    // Shows only that the start created the file under the given path; its contents are not read
    // here.
    ASSERT_NE(nullptr, file);
    fclose(file);
  }
  // The loop has already stopped the send dump, so there is nothing left to stop and the call
  // fails.
  EXPECT_EQ(-1, rtp_.StopRTPDump(channel, kRtpOutgoing));
  EXPECT_EQ(kViERtpRtcpUnknownError, LastError());
  // The records were not cleared after the loop, so a count of 1 also shows that the stop for
  // direction 1 in the loop reported no failure.
  EXPECT_EQ(1, Traced("StopRTPDump failed. direction:1"));
}

}  // namespace
}  // namespace lvx_engine
