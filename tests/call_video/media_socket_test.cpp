// The media-socket layer and the exports on it: pre-open and post-close with
// their result codes, the empty packet as an RTP dissector reads it, the
// tunnel set-up and the stg sub-tunnel users.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "keb_mask_keyword.h"
#include "log_fixture.h"
#include "mmv_api.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "pcap_text.h"
#include "test_support.h"

namespace {

static_assert(sizeof(MMV_MEDIA_SOCKET) == 72, "72-byte socket record");
static_assert(offsetof(MMV_MEDIA_SOCKET, stLocalRtpAddr) == 8, "local RTP address at 8");
static_assert(offsetof(MMV_MEDIA_SOCKET, stRemoteRtcpAddr) == 56, "remote RTCP address at 56");
static_assert(offsetof(MMV_PREOPEN_PARAMS, usPort) == 40, "port at 40");
static_assert(offsetof(MMV_PREOPEN_PARAMS, iPortRange) == 64, "range at 64");
static_assert(offsetof(MMV_PREOPEN_PARAMS, bMainVideo) == 80, "main-video flag at 80");

// The exports that check the initialised flag see it set, without an engine.
class Initialised : public ::testing::Test {
 protected:
  void SetUp() override
  {
    saved_ = g_bMmvInited.load();
    g_bMmvInited = 1;
  }
  void TearDown() override
  {
    g_bMmvInited = saved_;
  }
  MMV_PREOPEN_PARAMS Params(const char *address, uint16_t port, int32_t range)
  {
    MMV_PREOPEN_PARAMS params = {};
    std::strncpy(params.acLocalIp, address, sizeof(params.acLocalIp) - 1);
    params.usPort = port;
    params.iPortRange = range;
    params.bMainVideo = 0;
    return params;
  }
  uint8_t saved_ = 0;
};

// A range of 5 is lowered to 4 and the first pair binds: the caller's port
// stays, the record carries the pair's addresses.
TEST_F(Initialised, PreOpenBindsTheFirstPair)
{
  MMV_PREOPEN_PARAMS params = Params("192.168.7.21", 5004, 5);
  MMV_MEDIA_SOCKET *record = nullptr;
  ASSERT_EQ(MMVPreOpen(&record, &params), 0u);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(params.usPort, 5004);
  EXPECT_EQ(params.iPortRange, 4);
  EXPECT_STREQ(params.acLocalIp, "192.168.7.21");
  EXPECT_EQ(record->iRtpSocket, kMediaSockStubFd);
  EXPECT_EQ(record->iRtcpSocket, kMediaSockStubFd);
  EXPECT_EQ(record->stLocalRtpAddr.sin_family, AF_INET);
  EXPECT_EQ(ntohs(record->stLocalRtpAddr.sin_port), 5004);
  EXPECT_EQ(ntohs(record->stLocalRtcpAddr.sin_port), 5005);
  EXPECT_EQ(record->stLocalRtpAddr.sin_addr.s_addr, inet_addr("192.168.7.21"));
  EXPECT_EQ(record->stLocalRtcpAddr.sin_addr.s_addr, inet_addr("192.168.7.21"));
  EXPECT_EQ(MMVPostClose(record), 0u);
}

// The layer's descriptor passes every "is a socket" check of the library and
// the engine (not -1, not negative) but names no open file, so nothing sent
// or asked on it can reach stdin or any other file of the process.
TEST_F(Initialised, StubDescriptorNamesNoOpenFile)
{
  MMV_PREOPEN_PARAMS params = Params("10.0.0.1", 6000, 2);
  MMV_MEDIA_SOCKET *record = nullptr;
  ASSERT_EQ(MMVPreOpen(&record, &params), 0u);
  for (int fd : {record->iRtpSocket, record->iRtcpSocket}) {
    EXPECT_GE(fd, 0);
    EXPECT_NE(fd, STDIN_FILENO);
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
  }
  EXPECT_EQ(MMVPostClose(record), 0u);
}

struct RefusedCase {
  const char *name;
  bool nullOut;
  bool nullParams;
  const char *address;
  int32_t range;
  uint32_t result;
  int32_t rangeAfter;
};

// Bad arguments give 4 and touch nothing; a range of 1 is lowered to 0 and no
// pair is tried, which gives 1 with the port unchanged.
TEST_F(Initialised, PreOpenRefusals)
{
  const RefusedCase cases[] = {
      {"null out", true, false, "10.1.1.1", 4, 4, 4},
      {"null params", false, true, "10.1.1.1", 4, 4, 4},
      {"empty address", false, false, "", 4, 4, 4},
      {"range 0", false, false, "10.1.1.1", 0, 4, 0},
      {"negative range", false, false, "10.1.1.1", -2, 4, -2},
      {"range 1", false, false, "10.1.1.1", 1, 1, 0},
  };
  for (const RefusedCase &c : cases) {
    SCOPED_TRACE(c.name);
    MMV_PREOPEN_PARAMS params = Params(c.address, 7000, c.range);
    MMV_MEDIA_SOCKET *record = reinterpret_cast<MMV_MEDIA_SOCKET *>(&params);  // a marker
    EXPECT_EQ(MMVPreOpen(c.nullOut ? nullptr : &record, c.nullParams ? nullptr : &params),
              c.result);
    EXPECT_EQ(record, reinterpret_cast<MMV_MEDIA_SOCKET *>(&params)) << "no record handed out";
    EXPECT_EQ(params.usPort, 7000);
    EXPECT_EQ(params.iPortRange, c.rangeAfter);
  }
}

// The pre-open's lines show the address masked, never in clear.
TEST_F(Initialised, PreOpenLogsTheAddressMasked)
{
  call_video_test::ResetLogChannels();
  ASSERT_EQ(MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, nullptr, 0, 0, -1, -1,
                                call_video_test::RecordOutput, MMV_LOG_MODE_CALLBACK),
            0);
  MMV_PREOPEN_PARAMS params = Params("192.168.7.21", 5004, 2);
  MMV_MEDIA_SOCKET *record = nullptr;
  ASSERT_EQ(MMVPreOpen(&record, &params), 0u);
  EXPECT_EQ(MMVPostClose(record), 0u);
  const std::vector<call_video_test::OutputLine> lines = call_video_test::TakeOutput();
  call_video_test::ResetLogChannels();

  char masked[KEB_MASK_KEYWORD_MIN_DEST] = {};
  ASSERT_EQ(keb_mask_keyword("192.168.7.21", masked, sizeof(masked)), 0);
  bool entry = false;
  bool taken = false;
  for (const call_video_test::OutputLine &line : lines) {
    const std::string &text = line.text;
    EXPECT_EQ(text.find("192.168.7.21"), std::string::npos) << text;
    entry = entry || text.find(std::string("addr:") + masked + ", port:5004") != std::string::npos;
    taken = taken || text.find(std::string("MMVPreOpen(") + masked + ",5004)") != std::string::npos;
  }
  EXPECT_TRUE(entry);
  EXPECT_TRUE(taken);
}

// An address text that fills its 40 bytes without an end is read no further.
TEST_F(Initialised, PreOpenReadsTheAddressWithinItsField)
{
  MMV_PREOPEN_PARAMS params = Params("", 8000, 2);
  std::memset(params.acLocalIp, '7', sizeof(params.acLocalIp));
  MMV_MEDIA_SOCKET *record = nullptr;
  ASSERT_EQ(MMVPreOpen(&record, &params), 0u);
  EXPECT_EQ(record->stLocalRtpAddr.sin_addr.s_addr, INADDR_NONE);
  EXPECT_EQ(MMVPostClose(record), 0u);
}

TEST(MediaSocketUninitialised, PreOpenAndPostCloseNeedTheLibrary)
{
  const uint8_t saved = g_bMmvInited.load();
  g_bMmvInited = 0;
  MMV_PREOPEN_PARAMS params = {};
  std::strcpy(params.acLocalIp, "10.1.1.1");
  params.usPort = 5004;
  params.iPortRange = 4;
  MMV_MEDIA_SOCKET *record = nullptr;
  EXPECT_EQ(MMVPreOpen(&record, &params), 2u);
  EXPECT_EQ(record, nullptr);
  MMV_MEDIA_SOCKET stray = {};
  EXPECT_EQ(MMVPostClose(&stray), 2u);
  EXPECT_EQ(stray.iRtpSocket, 0) << "nothing closed";
  g_bMmvInited = saved;
}

TEST_F(Initialised, PostCloseOfNothing)
{
  EXPECT_EQ(MMVPostClose(nullptr), 3u);
}

// The keep-alive datagram goes on the RTP socket to the remote RTP address,
// then on the RTCP socket to the remote RTCP address; an RTP dissector reads
// version 2, payload type 120 and zeros in every other field.
TEST_F(Initialised, EmptyPacketLeavesOnBothSocketsAsRtp)
{
  REQUIRE_TOOL("tshark");
  MMV_MEDIA_SOCKET record = {};
  record.iRtpSocket = 11;
  record.iRtcpSocket = 12;
  record.stRemoteRtpAddr.sin_family = AF_INET;
  record.stRemoteRtpAddr.sin_port = htons(9000);
  record.stRemoteRtpAddr.sin_addr.s_addr = inet_addr("203.0.113.5");
  record.stRemoteRtcpAddr = record.stRemoteRtpAddr;
  record.stRemoteRtcpAddr.sin_port = htons(9001);

  MediaSockResetSent();
  MMVSendEmptyPacket(nullptr);
  EXPECT_EQ(MediaSockGetSent(nullptr, 0, nullptr), 0u) << "nothing sent for no record";
  MMVSendEmptyPacket(&record);
  MediaSockSentDatagram sent[kMediaSockSentKept] = {};
  size_t copied = 0;
  ASSERT_EQ(MediaSockGetSent(sent, kMediaSockSentKept, &copied), 2u);
  ASSERT_EQ(copied, 2u);
  EXPECT_EQ(sent[0].iSock, 11);
  EXPECT_EQ(ntohs(sent[0].stTo.sin_port), 9000);
  EXPECT_EQ(sent[1].iSock, 12);
  EXPECT_EQ(ntohs(sent[1].stTo.sin_port), 9001);
  for (const MediaSockSentDatagram &d : {sent[0], sent[1]}) {
    EXPECT_EQ(d.stTo.sin_addr.s_addr, inet_addr("203.0.113.5"));
    ASSERT_EQ(d.uiLen, kMmvEmptyPacketLen);
    const std::vector<uint8_t> bytes(d.aucHead, d.aucHead + d.uiLen);
    const std::vector<uint8_t> expected = {0x80, 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
  }
  const std::vector<std::string> lines = rtp_test::Dissect(
      {std::vector<uint8_t>(sent[0].aucHead, sent[0].aucHead + sent[0].uiLen)}, "rtp",
      {"rtp.version", "rtp.padding", "rtp.ext", "rtp.cc", "rtp.marker", "rtp.p_type", "rtp.seq",
       "rtp.timestamp", "rtp.ssrc"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "2\t0\t0\t0\t0\t120\t0\t0\t0x00000000");
}

// The layer says it is never initialised, so a tunnel type always starts it;
// every type is taken.
TEST(MediaSocketTunnel, EveryTypeIsTaken)
{
  for (uint32_t type : {0u, 1u, 2u, 7u}) {
    EXPECT_EQ(MMVInitTunnel(type), 0u) << type;
  }
  EXPECT_EQ(MediaSockGetType(), kMediaSockTunnelNormal) << "the layer never reports stg";
}

// Outside stg mode the sub-tunnel exports do nothing; in stg mode the first
// user binds, the last one unbinds, and the count neither wraps nor goes
// below 0.
TEST(MediaSocketStg, SubTunnelUsersAreCounted)
{
  g_uiStgSubTunnelInitCount = 0;
  EXPECT_EQ(MMVStgInitSubTunnel(), 0u);
  EXPECT_EQ(MMVStgUninitSubTunnel(), 0u);
  EXPECT_EQ(MMVStgBindSubTunnel(0, 3), 0u);
  EXPECT_EQ(g_uiStgSubTunnelInitCount, 0u) << "the layer is never stg";

  struct Step {
    bool init;
    unsigned result;
    uint32_t countAfter;
  };
  const Step steps[] = {{true, 0, 1},  {true, 0, 2},  {false, 0, 1},
                        {false, 0, 0}, {false, 1, 0}, {true, 0, 1}};
  for (const Step &s : steps) {
    const unsigned result =
        s.init ? StgSubTunnelInit(kMediaSockTunnelStg) : StgSubTunnelUninit(kMediaSockTunnelStg);
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(g_uiStgSubTunnelInitCount, s.countAfter);
  }
  g_uiStgSubTunnelInitCount = UINT32_MAX;
  EXPECT_EQ(StgSubTunnelInit(kMediaSockTunnelStg), 1u);
  EXPECT_EQ(g_uiStgSubTunnelInitCount, UINT32_MAX);
  EXPECT_EQ(StgSubTunnelBind(kMediaSockTunnelStg, 1, 4), 0u);
  g_uiStgSubTunnelInitCount = 0;
}

}  // namespace
