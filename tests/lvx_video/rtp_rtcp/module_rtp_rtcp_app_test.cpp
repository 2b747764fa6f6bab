// The "XJGG" APP reports: a peer's reports read through the packet entry, the
// gate of the jitter report, and the pacing of the module's own jitter report.
#include <gtest/gtest.h>

#include <string>

#include "module_rtp_rtcp_fixture.h"
#include "rtcp_packets.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace lvx_engine;
using namespace lvx_test;

namespace {

// Feeds hand-built RTCP datagrams to a module through IncomingPacket and judges the result mainly
// by the trace lines that the sink collects. AppReport lays out the peer's packets, and Received
// sends one and counts the matching lines. Time comes from the fixture's clock, so the gates on
// incoming and outgoing jitter reports can be stepped to the millisecond. The same peer datagrams
// also go through tshark as a second reading, and a recording subclass catches the values that
// leave no trace to count.
const uint32_t kPeer = 0x9000;

// A receiver report of the peer followed by its APP packet.
Bytes AppReport(uint8_t subType, Bytes data, uint32_t name = 0x584A4747)
{
  // Both packets carry the peer's SSRC. 201 is a receiver report and comes first because a
  // compound RTCP packet has to open with a report; 204 is APP. The default name 0x584A4747 is
  // "XJGG" in ASCII.
  return Cat(
      {Packet(0, 201, W32(kPeer)), Packet(subType, 204, Cat({W32(kPeer), W32(name), data}))});
}

class AppTest : public ModuleTest {
 protected:
  void SetUp() override
  {
    ModuleTest::SetUp();
    module_ = Make();
    ASSERT_EQ(0, module_->SetRTCPStatus(kRtcpCompound));
  }

  int Received(const Bytes &datagram, const std::string &needle, int buffered = -1)
  {
    // Clearing first limits the count to what this datagram causes, and the flush comes before the
    // count so that it is not taken too early.
    sink_.Clear();
    EXPECT_EQ(0,
              module_->IncomingPacket(datagram.data(), static_cast<uint16_t>(datagram.size()), 1));
    Flush();
    return sink_.Count(needle, buffered);
  }

  RtpRtcp *module_ = nullptr;
};

}  // namespace

struct PeerReportCase {
  const char *what;
  Bytes datagram;
  const char *trace;
  const char *dissected;  // tshark's APP name, subtype and data
};

// Byte order differs between the reports. The estimate is little-endian, so 0x2C, 0x01 is 300,
// while the jitter report is big-endian, so 0x01, 0x2C is 300. In the extended report 0x01F4 is
// 500 kbit/s, traced as 500000.
const PeerReportCase kPeerReports[] = {
    {"extended receiver report", AppReport(20, {0x00, 0x0A, 0x14, 0x03, 0x02, 0x01, 0x01, 0xF4}),
     "lostNum 3 lostNumIn2Frm 2 lostNumIn3Frm 1 RemoteReceivedBitrate 500000",
     "XJGG\t20\t000a1403020101f4"},
    {"network-state estimate", AppReport(15, {0x01, 0x00, 0x05, 0x00, 0x2C, 0x01, 0x58, 0x02}),
     "state:1, lost:5, recBitrate:300, maxRecBitrate:600", "XJGG\t15\t010005002c015802"},
    {"jitter report", AppReport(10, {0x00, 0x20, 0x00, 0x64, 0x00, 0x1E, 0x01, 0x2C}),
     "reserve 0 lossrate 32 jitter 100 AudioBW 30 VideoBW 300", "XJGG\t10\t00200064001e012c"},
    {"another name", AppReport(20, Bytes(8, 0), 0x41424344), "can not identify app report!",
     "ABCD\t20\t0000000000000000"},
};

TEST_F(AppTest, PeerReportsReadAsLaidOut)
{
  for (const PeerReportCase &c : kPeerReports) {
    EXPECT_EQ(1, Received(c.datagram, c.trace)) << c.what;
  }
}

// The same datagrams as tshark reads them.
TEST_F(AppTest, PeerReportsDissectAsXjggApp)
{
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;
  const std::string pcap = dir.File("app.pcap");
  {
    // The writer's life ends with this block, before tshark opens the file.
    RtpRtcpSaveToPcap writer;
    ASSERT_EQ(0, writer.SetFileName(pcap.c_str()));
    for (const PeerReportCase &c : kPeerReports) {
      ASSERT_EQ(
          0, writer.SavePacketToPcap(c.datagram.data(), static_cast<int>(c.datagram.size()), true));
    }
  }
  // The port mapping makes tshark decode the packets as RTCP. It prints one line per packet with
  // tabs between the fields, and its warnings are dropped because the output is compared as a
  // whole.
  const std::string fields = corvane_test::Shell(
      "tshark -r '" + pcap +
      "' -d udp.port==4445,rtcp -T fields -e rtcp.app.name -e rtcp.app.subtype -e rtcp.app.data "
      "2>/dev/null");
  std::string expected;
  for (const PeerReportCase &c : kPeerReports) {
    expected += std::string(c.dissected) + "\n";
  }
  EXPECT_EQ(expected, fields);
}

TEST_F(AppTest, ReportsOfTheWrongLengthAreDropped)
{
  // Subtypes 10, 15 and 20 are read from 8 bytes of data, so 12 is a whole number of words but
  // still the wrong length.
  const Bytes twelve(12, 0x01);
  EXPECT_EQ(1, Received(AppReport(10, twelve), "app report length(12) is wrong!!!!type 10", 0));
  EXPECT_EQ(0, Received(AppReport(10, twelve), "jitter app report!"));
  EXPECT_EQ(1, Received(AppReport(20, twelve), "app report length(12) is wrong!!!!type 20", 0));
  EXPECT_EQ(0, Received(AppReport(15, twelve), "state:")) << "dropped without a word";
  // The length is right here, so only the subtype can be the cause.
  EXPECT_EQ(0, Received(AppReport(16, Bytes(8, 0)), "#RTP extention#")) << "unknown subtype";
}

TEST_F(AppTest, JitterReportsAreGatedByTimeAndValues)
{
  const Bytes good = {0x00, 0x20, 0x00, 0x64, 0x00, 0x1E, 0x01, 0x2C};
  const Bytes lost = {0x00, 0xFF, 0x00, 0x64, 0x00, 0x1E, 0x01, 0x2C};
  const Bytes noDelay = {0x00, 0x20, 0xFF, 0xFF, 0x00, 0x1E, 0x01, 0x2C};
  struct Step {
    int64_t advanceMs;
    Bytes data;
    const char *outcome;
  };
  // The steps also show what restarts the interval. The refusal at 300 ms does not, since 1 ms
  // more is enough. After the success 250 ms is too early. By the next step time is no longer the
  // obstacle, so loss 0xFF and delay 0xFFFF are refused for their values, and a good report at
  // that same moment still passes.
  const Step steps[] = {
      {300, good, "trigger failed!time internal 300"},  // not more than 300 ms since creation
      {1, good, "trigger success!lossrate 32 delay 100"},
      {250, good, "trigger failed!time internal 250"},
      {1000, lost, "trigger failed!"},
      {0, noDelay, "trigger failed!"},
      {0, good, "trigger success!"},
  };
  for (const Step &step : steps) {
    clock_.AdvanceMs(step.advanceMs);
    EXPECT_EQ(1, Received(AppReport(10, step.data), step.outcome)) << step.outcome;
  }
}

TEST_F(AppTest, OwnJitterReportIsPaced)
{
  struct Step {
    int64_t advanceMs;
    int32_t requested;
    int sent;
  };
  // Each request is used up by the next Process, allowed or not.
  const Step steps[] = {{0, 1, 1}, {150, 1, 0}, {0, 0, 0}, {51, 0, 0}, {0, 1, 1}, {100, 1, 0}};
  ModuleRtpRtcpPrivate *internal = Private(module_);
  for (const Step &step : steps) {
    clock_.AdvanceMs(step.advanceMs);
    internal->ExtendRTPNextFrame(step.requested);
    sink_.Clear();
    module_->Process();
    Flush();
    EXPECT_EQ(step.sent, sink_.Count("send RTCP appitem!!get lossrate"))
        << "after " << step.advanceMs << " ms";
  }
  // With rendering on the capture clock off, no jitter report is made.
  ASSERT_EQ(0, module_->SetTSMode(0));
  // Reports went out after 201 ms above, so 1000 ms rules out pacing as the reason for the
  // silence.
  clock_.AdvanceMs(1000);
  internal->ExtendRTPNextFrame(1);
  sink_.Clear();
  module_->Process();
  Flush();
  EXPECT_EQ(0, sink_.Count("send RTCP appitem"));
}

namespace {

// Keeps what the network-state estimate hands on to the bit-rate change.
class EstimateRecordingModule : public ModuleRtpRtcpImpl {
 public:
  EstimateRecordingModule() : ModuleRtpRtcpImpl(1, 0, 0) {}
  // The base method is not called, so the values are only recorded and no bit rate is changed from
  // here.
  void ChangeNetParametesByNewEstimatedBW2(uint32_t newBitrate, uint8_t fractionLost, uint16_t,
                                           uint8_t, uint16_t, uint16_t, uint16_t, uint8_t) override
  {
    bitrate = newBitrate;
    fraction = fractionLost;
    ++calls;
  }
  uint32_t bitrate = 0;
  // Starts at -1, which no uint8_t can give, so a call that never came differs from a fraction of
  // 0.
  int fraction = -1;
  int calls = 0;
};

}  // namespace

TEST_F(ModuleTest, PeerLossInTheNetStateEstimateNeverWraps)
{
  struct Case {
    uint16_t lostPercent;
    int fraction;
  };
  // Percent becomes a fraction of 255: 5 percent is 12.75, cut to 12. 101 percent would be 257,
  // which wraps to 1 in a byte and would make heavy loss look like almost none, so larger values
  // must stay at 255.
  for (const Case &c : {Case{0, 0}, Case{5, 12}, Case{100, 255}, Case{101, 255}, Case{200, 255},
                        Case{0xFFFF, 255}}) {
    // A new module for each case keeps the call count at one and carries no state over from the
    // case before.
    EstimateRecordingModule module;
    module.SetRTCPStatus(kRtcpCompound);
    // The loss is sent low byte first, in bytes 2 and 3.
    const Bytes data = {0x01,
                        0x00,
                        static_cast<uint8_t>(c.lostPercent),
                        static_cast<uint8_t>(c.lostPercent >> 8),
                        0x2C,
                        0x01,
                        0x58,
                        0x02};
    const Bytes datagram = AppReport(15, data);
    ASSERT_EQ(0, module.IncomingPacket(datagram.data(), static_cast<uint16_t>(datagram.size()), 1));
    ASSERT_EQ(1, module.calls) << "lost " << c.lostPercent;
    EXPECT_EQ(c.fraction, module.fraction) << "lost " << c.lostPercent;
    EXPECT_EQ(0u, module.bitrate % 1000) << "the estimate's kbit/s as bit/s";
    EXPECT_GT(module.bitrate, 0u);
  }
}
