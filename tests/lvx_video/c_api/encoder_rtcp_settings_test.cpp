// The RTP/RTCP and network settings of an encoder channel through the C
// calls, against the real engine: refusals as the api file names them, what
// the engine's channel holds afterwards, and the SRTP calls that refuse.
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "encoder_settings_fixture.h"
#include "lvx_v_globals.h"
#include "lvx_v_transport_impl.h"
#include "vie_rtp_rtcp.h"

namespace lvx_capi {
namespace {

// Adds to the handles of the base fixture short forms of the set calls and direct access to the
// engine, so that a test can set a value through the C call and read it back from the engine's own
// channel.
class EncoderRtcpSettingsTest : public EncoderSettingsTest {
 protected:
  // 21 is the protection mode that SetUp gives to live_; the other handles get no parameters.
  EncoderRtcpSettingsTest() : EncoderSettingsTest(21) {}

  int channel(LVX_V_HANDLE handle) const
  {
    return Record(handle)->iChannelId;
  }
  // Valid only while the engine is up, since it goes through the global engine context. The tests
  // use it to read what the channel really holds, without relying on the getters of the C
  // interface.
  static lvx_engine::ViERTP_RTCP &RtpRtcp()
  {
    return *g_stVideoEngineCtx.pViERtpRtcp;
  }
  static int SetRtcp(LVX_V_HANDLE handle, int32_t type, int32_t tmmbr, const char *name)
  {
    _LVX_V_RTCP_PARAMS p{};
    p.eRtcpType = type;
    p.bEnableTmmbr = tmmbr;
    // The record starts zeroed and at most 255 characters are copied, so the name always ends in a
    // zero byte. A test that needs an unterminated name has to fill the record itself.
    strncpy(p.szRtcpCName, name, sizeof p.szRtcpCName - 1);
    return LVX_V_Encoder_SetRtcpParams(handle, &p);
  }
  static int SetNetTypes(LVX_V_HANDLE handle, int32_t local, int32_t remote)
  {
    const _LVX_V_NET_TYPE_PARAMS p{local, remote};
    return LVX_V_Encoder_SetNetTypeParams(handle, &p);
  }
  static int SetSsrc(LVX_V_HANDLE handle, uint32_t priority)
  {
    // The two SSRC values are fixed and differ, so the engine's RTP value and the 0x2222 in the
    // api file can be told from each other.
    const _LVX_V_LOCAL_SSRC_PARAMS p{priority, 0x1111, 0x2222};
    return LVX_V_Encoder_SetLocalSSRC(handle, &p);
  }

  _LVX_V_LINK_PARAMS link_{};
};

TEST_F(EncoderRtcpSettingsTest, AnEmptyCNameBecomesOursInTheEngineAndTheRecord)
{
  _LVX_V_RTCP_PARAMS p{};
  p.bEnableTmmbr = 1;
  // The setter writes the substitute name back into the caller's record, which is why p is not
  // const here and why the comparison at the end of the test covers the new name too.
  ASSERT_EQ(LVX_V_Encoder_SetRtcpParams(live_, &p), 0) << ApiFile();
  EXPECT_STREQ(p.szRtcpCName, "LVX-video");
  char name[256] = {};
  ASSERT_EQ(RtpRtcp().GetRTCPCName(channel(live_), name), 0);
  EXPECT_STREQ(name, "LVX-video");
  lvx_engine::ViERTCPMode mode = lvx_engine::kViERtcpNone;
  ASSERT_EQ(RtpRtcp().GetRTCPStatus(channel(live_), mode), 0);
  // The record's type was left at 0, so this also shows that type 0 is the compound mode.
  EXPECT_EQ(mode, lvx_engine::kViERtcpCompound);

  _LVX_V_RTCP_PARAMS back{};
  ASSERT_EQ(LVX_V_Encoder_GetRtcpParams(live_, &back), 0);
  // Compares the whole record byte by byte; it works because both records were zeroed before use,
  // so bytes no one writes are equal.
  EXPECT_EQ(memcmp(&back, &p, sizeof p), 0);
}

TEST_F(EncoderRtcpSettingsTest, ARunningChannelIsStoppedAndStartedAroundTheChange)
{
  // The first name is set before the start, so the second one has to replace a value already in
  // force.
  ASSERT_EQ(SetRtcp(live_, LVX_V_RTCP_COMPOUND, 0, "first"), 0);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(live_, 1, DropPackets), 0);
  ASSERT_EQ(LVX_V_Encoder_Start(live_), 0) << ApiFile();

  // The engine refuses a new CNAME while the channel sends: the name taking
  // effect shows the channel was stopped for the change.
  ASSERT_EQ(SetRtcp(live_, LVX_V_RTCP_NOCOMPOUND, 0, "second"), 0) << ApiFile();
  // The record still says started after the change, so the stop made for it is not visible to the
  // caller.
  EXPECT_EQ(Record(live_)->bStarted, 1u);
  lvx_engine::ViERTCPMode mode = lvx_engine::kViERtcpNone;
  ASSERT_EQ(RtpRtcp().GetRTCPStatus(channel(live_), mode), 0);
  EXPECT_EQ(mode, lvx_engine::kViERtcpNonCompound);
  char name[256] = {};
  ASSERT_EQ(RtpRtcp().GetRTCPCName(channel(live_), name), 0);
  EXPECT_STREQ(name, "second");
  EXPECT_EQ(LVX_V_Encoder_Stop(live_), 0);
}

// The engine's threads read the NetATE switch too: it is set before the
// engine exists and cleared after it is gone.
class EncoderRtcpNetAteTest : public EncoderRtcpSettingsTest {
 protected:
  // GoogleTest builds the fixture object before it calls SetUp and destroys it after TearDown.
  // Setting the switch in the constructor and clearing it in the destructor therefore encloses the
  // whole life of the engine; in SetUp it would have to come before the base call.
  EncoderRtcpNetAteTest()
  {
    g_bEnableNetATE = 1;
  }
  ~EncoderRtcpNetAteTest() override
  {
    g_bEnableNetATE = 0;
  }
};

TEST_F(EncoderRtcpNetAteTest, ARunningStatusChannelOnlyPausesItsSending)
{
  // RTCP has to be configured before the start. The empty name is replaced by the default one, so
  // the later "status" can only come from the second call.
  ASSERT_EQ(SetRtcp(rtcpOnly_, LVX_V_RTCP_COMPOUND, 0, ""), 0);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(rtcpOnly_, 1, DropPackets), 0);
  ASSERT_EQ(LVX_V_Encoder_Start(rtcpOnly_), 0) << ApiFile();
  ASSERT_EQ(SetRtcp(rtcpOnly_, LVX_V_RTCP_NOCOMPOUND, 0, "status"), 0) << ApiFile();
  EXPECT_EQ(Record(rtcpOnly_)->bStarted, 1u);
  char name[256] = {};
  ASSERT_EQ(RtpRtcp().GetRTCPCName(channel(rtcpOnly_), name), 0);
  EXPECT_STREQ(name, "status");  // refused while sending: the channel paused for it
}

TEST_F(EncoderRtcpSettingsTest, RtcpRefusalsLeaveTheStoredSettings)
{
  _LVX_V_RTCP_PARAMS p{};
  // SetRtcp cannot build this record, as it always leaves room for the terminator, so the row with
  // the unterminated name passes p straight to the C call.
  memset(p.szRtcpCName, 'x', sizeof p.szRtcpCName);  // no terminator
  // The first row relies on live_ having no RTCP settings yet, so no successful set on that handle
  // may be put before the table. The getter rows are refused as well, so they leave the x-filled p
  // as it is for the row that sets it.
  ExpectRefusals({
      {"get before set", [&] { return LVX_V_Encoder_GetRtcpParams(live_, &p); },
       LVX_V_ERR_PREREQUISITE, "set rtcp first , hEncHandle("},
      {"null record", [&] { return LVX_V_Encoder_SetRtcpParams(live_, nullptr); }, LVX_V_ERR_PARAM,
       "pstParams is NULL, failed!"},
      {"media only", [&] { return SetRtcp(rtpOnly_, 0, 0, ""); }, LVX_V_ERR_HANDLE,
       "eChannelType is LVX_V_DATATYPE_ONLY_RTP!"},
      {"type 2", [&] { return SetRtcp(live_, 2, 0, ""); }, LVX_V_ERR_PARAM,
       "eRtcpType(2) is not LVX_V_RTCP_COMPOUND or LVX_V_RTCP_NOCOMPOUND, failed!"},
      {"unterminated name", [&] { return LVX_V_Encoder_SetRtcpParams(live_, &p); }, LVX_V_ERR_PARAM,
       "pszRtcpCName is not terminated within 256 bytes, failed!"},
      {"freed handle", [&] { return SetRtcp(freed_, 0, 0, ""); }, LVX_V_ERR_HANDLE,
       "has been deleted by another thread"},
      {"null handle", [&] { return SetRtcp(nullptr, 0, 0, ""); }, LVX_V_ERR_HANDLE,
       "Dfx_0_Bs_Enc hEncHandle is NULL!"},
      {"get: media only", [&] { return LVX_V_Encoder_GetRtcpParams(rtpOnly_, &p); },
       LVX_V_ERR_HANDLE, "eChannelType is LVX_V_DATATYPE_ONLY_RTP!"},
      {"get: null record", [&] { return LVX_V_Encoder_GetRtcpParams(live_, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
  });
  EXPECT_EQ(Record(live_)->bRtcpSet, 0u);
  // The status channel takes the very settings that the media-only channel was refused, so the
  // type check turns away just the channels without RTCP.
  EXPECT_EQ(SetRtcp(rtcpOnly_, LVX_V_RTCP_NOCOMPOUND, 0, "status"), 0);
}

TEST_F(EncoderRtcpSettingsTest, NetworkTypesAreStoredOnlyWhenBothAreKnown)
{
  // The 9s are overwritten by the getter, so the zeros below are the channel's values before any
  // set and not leftovers of the test.
  _LVX_V_NET_TYPE_PARAMS p{9, 9};
  ASSERT_EQ(LVX_V_Encoder_GetNetTypeParams(live_, &p), 0);
  EXPECT_EQ(p.eLocalNetType, 0);
  EXPECT_EQ(p.eRemoteNetType, 0);
  // This accepted pair is the reference for the end of the test: had a refused call stored even
  // one side, the last two checks would read something other than WIFI and 3G.
  ASSERT_EQ(SetNetTypes(live_, LVX_V_NET_WIFI, LVX_V_NET_3G), 0) << ApiFile();
  ExpectRefusals({
      {"remote 4", [&] { return SetNetTypes(live_, 3, 4); }, LVX_V_ERR_PARAM,
       "pstParams->eRemoteNetType[4]) is not LVX_V_NET_ADSL. LVX_V_NET_WIFI. LVX_V_NET_2G "
       ".LVX_V_NET_3G or LVX_V_NET_4G"},
      {"local -1", [&] { return SetNetTypes(live_, -1, 0); }, LVX_V_ERR_PARAM,
       "pstParams->eLocalNetType[-1])"},
      {"null record", [&] { return LVX_V_Encoder_SetNetTypeParams(live_, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL"},
      {"freed handle", [&] { return SetNetTypes(freed_, 2, 2); }, LVX_V_ERR_HANDLE,
       "has been deleted by another thread"},
      {"get: null record", [&] { return LVX_V_Encoder_GetNetTypeParams(live_, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
  });
  ASSERT_EQ(LVX_V_Encoder_GetNetTypeParams(live_, &p), 0);
  EXPECT_EQ(p.eLocalNetType, LVX_V_NET_WIFI);
  EXPECT_EQ(p.eRemoteNetType, LVX_V_NET_3G);
}

TEST_F(EncoderRtcpSettingsTest, ChannelSettingsReachTheEngine)
{
  // The id is accepted although it is above 255, while 0x100, whose low byte is 0, is refused in
  // the table below. The line of that refusal prints the whole number, 256.
  EXPECT_EQ(LVX_V_Encoder_EnableCVO(live_, 1, 0x101), 0) << ApiFile();
  int cvo = 0;
  ASSERT_EQ(RtpRtcp().GetCVO(channel(live_), &cvo), 0);
  EXPECT_EQ(cvo, 1);
  // This flag is a global, not part of the channel's record, and follows the last accepted call.
  // The second call turns it off again, so it does not stay set for the tests that run later in
  // the process.
  EXPECT_EQ(bEnableCVO, 1);
  EXPECT_EQ(LVX_V_Encoder_EnableCVO(live_, 0, 14), 0);
  EXPECT_EQ(bEnableCVO, 0);

  // Taken before the set call, because the expectation is that the engine's RTP value does not
  // change. Comparing with 0x1111 or 0x2222 alone would not show that.
  unsigned int rtpSsrc = 0;
  ASSERT_EQ(RtpRtcp().GetLocalSSRC(channel(live_), rtpSsrc), 0);
  // 63 is the highest priority allowed; 64 is refused below.
  ASSERT_EQ(SetSsrc(live_, 63), 0) << ApiFile();
  unsigned int ssrc = 0;
  ASSERT_EQ(RtpRtcp().GetLocalSSRC(channel(live_), ssrc), 0);
  EXPECT_EQ(ssrc, rtpSsrc);  // only the RTCP sender takes the value
  EXPECT_NE(ApiFile().find("uiRtcpLocalSSRC                      0x2222"), std::string::npos);

  // One of the two rates may be 0. The table below shows the refusal when both are.
  EXPECT_EQ(LVX_V_Encoder_SetRtcpBwParams(live_, 500, 0), 0);
  EXPECT_EQ(LVX_V_Encoder_SetRtcpMinInterval(live_, 1000), 0);
  // 5000 is accepted and 5001 is refused below, so the limit itself belongs to the range.
  EXPECT_EQ(LVX_V_Encoder_SetFirResponseInterval(live_, 5000), 0);
  // The channels are chosen for the state each row needs: rtpOnly_ has no encoder parameters,
  // live_ has them and so reaches the checks on the values, and freed_ fails the handle lookup.
  ExpectRefusals({
      {"cvo without parameters", [&] { return LVX_V_Encoder_EnableCVO(rtpOnly_, 1, 1); }, -1,
       "shold set encoder params first!"},
      {"cvo id 15", [&] { return LVX_V_Encoder_EnableCVO(live_, 1, 15); }, -1, "CVOID:15"},
      {"cvo id 0", [&] { return LVX_V_Encoder_EnableCVO(live_, 1, 0x100); }, -1, "CVOID:256"},
      {"cvo freed", [&] { return LVX_V_Encoder_EnableCVO(freed_, 1, 1); }, LVX_V_ERR_HANDLE,
       "has been deleted by another thread"},
      {"priority 64", [&] { return SetSsrc(live_, 64); }, LVX_V_ERR_PARAM,
       "pstParams uiRtpPriorityId is 64 not in [0,63]!"},
      {"ssrc null handle", [&] { return SetSsrc(nullptr, 1); }, LVX_V_ERR_PARAM,
       "hEncHandle is NULL!"},
      {"ssrc null record", [&] { return LVX_V_Encoder_SetLocalSSRC(live_, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
      {"both rates 0", [&] { return LVX_V_Encoder_SetRtcpBwParams(live_, 0, 0); }, LVX_V_ERR_PARAM,
       "rr and rs cannot be 0 at the same time"},
      {"rates freed", [&] { return LVX_V_Encoder_SetRtcpBwParams(freed_, 1, 1); }, LVX_V_ERR_HANDLE,
       "has been deleted by another thread"},
      {"interval freed", [&] { return LVX_V_Encoder_SetRtcpMinInterval(freed_, 1); },
       LVX_V_ERR_HANDLE, "has been deleted by another thread"},
      {"fir interval 5001", [&] { return LVX_V_Encoder_SetFirResponseInterval(live_, 5001); }, -1,
       "LVX_V_Encoder_SetFirResponseInterval"},
      {"rtx ssrc", [&] { return LVX_V_Encoder_AssociateRtxSSRC(live_, 97); },
       LVX_V_ERR_NOT_SUPPORTED, "only VT"},
  });
  // A valid priority is still taken after the refusals, so none of them left the channel in a
  // state that blocks the call.
  EXPECT_EQ(SetSsrc(live_, 1), 0);
}

TEST_F(EncoderRtcpSettingsTest, TheLinkedSocketFeedsTheTransportsUnsentCount)
{
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  const char bytes[600] = {};
  ASSERT_EQ(write(pair[0], bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
  // The kernel's count need not be 600, as it may include the buffer's own overhead. The test
  // therefore keeps the number the kernel gives and compares the transport with that.
  int queued = 0;
  ASSERT_EQ(ioctl(pair[0], TIOCOUTQ, &queued), 0);  // the kernel's count, unread by the peer
  ASSERT_GT(queued, 0);
  // The upper half is filled on purpose. With descriptor 5 the value is 0xABCD00000005, and the
  // count can only match at the end if the transport uses the low 32 bits as the descriptor.
  const uint64_t socket = 0xABCD00000000ull | static_cast<uint32_t>(pair[0]);

  // The third row needs live_ without RTCP, so the table has to run before the SetRtcp calls
  // below.
  ExpectRefusals({
      {"null record", [&] { return LVX_V_Encoder_SetLinkedParam(live_, 1, nullptr, socket); },
       LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
      {"link type 4", [&] { return LVX_V_Encoder_SetLinkedParam(live_, 4, &link_, socket); },
       LVX_V_ERR_PARAM, "eLinkType(4) is not in range [1, 3]!"},
      {"before rtcp", [&] { return LVX_V_Encoder_SetLinkedParam(live_, 1, &link_, socket); },
       LVX_V_ERR_PARAM, "Should Enable tmmbr first"},
      {"freed handle", [&] { return LVX_V_Encoder_SetLinkedParam(freed_, 1, &link_, socket); },
       LVX_V_ERR_HANDLE, "has been deleted by another thread"},
  });
  // RTCP is now on but TMMBR is off for live_, and the link is still refused: it is TMMBR that the
  // call asks for, not RTCP as such.
  ASSERT_EQ(SetRtcp(live_, 0, 0, ""), 0);
  ASSERT_EQ(SetRtcp(internal_, 0, 1, ""), 0);
  EXPECT_EQ(LVX_V_Encoder_SetLinkedParam(live_, 1, &link_, socket), LVX_V_ERR_PARAM);
  // With TMMBR on, this channel needs no packet callback, unlike live_ further down. Type 3 is
  // also the upper end of the allowed link types.
  EXPECT_EQ(LVX_V_Encoder_SetLinkedParam(internal_, 3, &link_, socket), 0);  // not ours to send

  // With TMMBR on, the call gets as far as its next condition, the packet callback. The
  // prerequisites are met one at a time so that each refusal has a single cause.
  ASSERT_EQ(SetRtcp(live_, 0, 1, ""), 0);
  ClearApiFile();
  EXPECT_EQ(LVX_V_Encoder_SetLinkedParam(live_, 2, &link_, socket), LVX_V_ERR_PARAM);
  EXPECT_NE(ApiFile().find("Should set PktCallBack First"), std::string::npos);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(live_, 1, DropPackets), 0);
  // Fetched after the callback is set, which is the step that gives the channel its transport. The
  // count is 0 until a socket is linked, even though bytes are already waiting on the pair.
  TransportImpl *transport = Record(live_)->pTransport;
  ASSERT_NE(transport, nullptr);
  EXPECT_EQ(transport->GetSocketUnsentDataLen(), 0);
  EXPECT_EQ(LVX_V_Encoder_SetLinkedParam(live_, 2, &link_, socket), 0);
  EXPECT_EQ(transport->GetSocketUnsentDataLen(), queued);
  // The pair stays open and unread until the last query, because the transport asks for the count
  // at the time of the call.
  close(pair[0]);
  close(pair[1]);
}

TEST_F(EncoderRtcpSettingsTest, SendAndSrtpRecordsStayInert)
{
  _LVX_V_SRTP_PARAMS srtp{};
  // The pattern and its copy let the end of the test show that no call wrote to the record,
  // including the getters that succeed.
  memset(&srtp, 0x5A, sizeof srtp);
  const _LVX_V_SRTP_PARAMS untouched = srtp;
  int enable = 7;
  _LVX_V_SEND_PARAMS send{};
  // Rows with a null line must leave the api file empty. The accepted send record comes before the
  // row that reads it back, and that getter still reports a missing prerequisite: the set call
  // alone does not satisfy it.
  ExpectRefusals({
      {"srtp", [&] { return LVX_V_Encoder_SetSrtpParams(live_, 1, &srtp); },
       LVX_V_ERR_NOT_SUPPORTED, "SRTP is not supported, media stays unencrypted!"},
      {"srtcp", [&] { return LVX_V_Encoder_SetSrtcpParams(live_, 1, &srtp); },
       LVX_V_ERR_NOT_SUPPORTED, "SRTP is not supported, media stays unencrypted!"},
      {"get srtp: null record",
       [&] { return LVX_V_Encoder_GetSrtpParams(live_, &enable, nullptr); }, LVX_V_ERR_PARAM,
       "pstParams is NULL, failed!"},
      {"get srtp: null flag", [&] { return LVX_V_Encoder_GetSrtpParams(live_, nullptr, &srtp); },
       LVX_V_ERR_PARAM, "pbEnable is NULL, failed!"},
      {"get srtp: rtcp only",
       [&] { return LVX_V_Encoder_GetSrtpParams(rtcpOnly_, &enable, &srtp); }, LVX_V_ERR_HANDLE,
       "eChannelType is LVX_V_DATATYPE_ONLY_RTCP!"},
      {"get srtcp: media only",
       [&] { return LVX_V_Encoder_GetSrtcpParams(rtpOnly_, &enable, &srtp); }, LVX_V_ERR_HANDLE,
       "eChannelType is LVX_V_DATATYPE_ONLY_RTP!"},
      {"get srtcp: freed", [&] { return LVX_V_Encoder_GetSrtcpParams(freed_, &enable, &srtp); },
       LVX_V_ERR_HANDLE, "has been deleted by another thread"},
      {"send record", [&] { return LVX_V_Encoder_SetSendParams(live_, &send); }, 0, nullptr},
      {"assigned tmmbr", [&] { return LVX_V_Encoder_SetAssignedTMMBR(live_, 100); }, 0, nullptr},
      {"get assigned tmmbr", [&] { return LVX_V_Encoder_GetAssignedTMMBR(live_, nullptr); }, 0,
       nullptr},
      {"get send before transport", [&] { return LVX_V_Encoder_GetSendParams(live_, &send); },
       LVX_V_ERR_PREREQUISITE, "need SetSendParam first!"},
      {"get send: null record", [&] { return LVX_V_Encoder_GetSendParams(live_, nullptr); },
       LVX_V_ERR_PARAM, "pstParams is NULL, failed!"},
  });
  // None of the refused getters touched the flag. The successful ones below do write it, and they
  // write 0, as SRTP is never on.
  EXPECT_EQ(enable, 7);
  for (LVX_V_HANDLE handle : {live_, rtpOnly_}) {
    enable = 7;
    EXPECT_EQ(LVX_V_Encoder_GetSrtpParams(handle, &enable, &srtp), 0);
    EXPECT_EQ(enable, 0);
  }
  // The two getters mirror each other: the SRTP one turns away the RTCP-only channel and the SRTCP
  // one the media-only channel, so each is checked on a channel that the other refuses.
  enable = 7;
  EXPECT_EQ(LVX_V_Encoder_GetSrtcpParams(rtcpOnly_, &enable, &srtp), 0);
  EXPECT_EQ(enable, 0);
  EXPECT_EQ(memcmp(&srtp, &untouched, sizeof srtp), 0);

  // The callback creates the transport, and with it the send getter succeeds. The 0x33 fill shows
  // that the zeros are written by the call.
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(live_, 1, DropPackets), 0);
  memset(&send, 0x33, sizeof send);
  ASSERT_EQ(LVX_V_Encoder_GetSendParams(live_, &send), 0);
  const _LVX_V_SEND_PARAMS zero{};
  EXPECT_EQ(memcmp(&send, &zero, sizeof send), 0);
}

TEST_F(EncoderRtcpSettingsTest, BeforeInitOnlyTheArgumentChecksAnswer)
{
  _LVX_V_RTCP_PARAMS rtcp{};
  _LVX_V_NET_TYPE_PARAMS net{2, 2};
  _LVX_V_SRTP_PARAMS srtp{};
  int enable = 0;
  // Most rows are valid calls stopped by the init check. The null flag and link type 0 are judged
  // before it, and the SRTP setter refuses regardless. Two zero rates come after it: they give the
  // not-inited code here, but a parameter error once the engine is up.
  ExpectCodesBeforeInit({
      {"set rtcp", [&] { return LVX_V_Encoder_SetRtcpParams(live_, &rtcp); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"get rtcp", [&] { return LVX_V_Encoder_GetRtcpParams(live_, &rtcp); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"set net", [&] { return LVX_V_Encoder_SetNetTypeParams(live_, &net); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"get net", [&] { return LVX_V_Encoder_GetNetTypeParams(live_, &net); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"cvo", [&] { return LVX_V_Encoder_EnableCVO(live_, 1, 1); }, LVX_V_ERR_NOT_INITED, nullptr},
      {"rates", [&] { return LVX_V_Encoder_SetRtcpBwParams(live_, 0, 0); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"interval", [&] { return LVX_V_Encoder_SetRtcpMinInterval(live_, 1); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"fir", [&] { return LVX_V_Encoder_SetFirResponseInterval(live_, 1); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"ssrc", [&] { return SetSsrc(live_, 1); }, LVX_V_ERR_NOT_INITED, nullptr},
      {"rtx ssrc", [&] { return LVX_V_Encoder_AssociateRtxSSRC(live_, 1); }, LVX_V_ERR_NOT_INITED,
       nullptr},
      {"get srtp", [&] { return LVX_V_Encoder_GetSrtpParams(live_, &enable, &srtp); },
       LVX_V_ERR_NOT_INITED, nullptr},
      {"get srtp null flag", [&] { return LVX_V_Encoder_GetSrtpParams(live_, nullptr, &srtp); },
       LVX_V_ERR_PARAM, nullptr},
      {"link type 0", [&] { return LVX_V_Encoder_SetLinkedParam(live_, 0, &link_, 0); },
       LVX_V_ERR_PARAM, nullptr},
      {"link", [&] { return LVX_V_Encoder_SetLinkedParam(live_, 1, &link_, 0); },
       LVX_V_ERR_NOT_INITED, nullptr},
      {"srtp", [&] { return LVX_V_Encoder_SetSrtpParams(live_, 1, &srtp); },
       LVX_V_ERR_NOT_SUPPORTED, nullptr},
  });
}

}  // namespace
}  // namespace lvx_capi
