// RTP that ffmpeg makes from our encoder's stream (a muxer's copy, no
// encoding) through the module's packet entry: the header fields that reach
// the RTP receiver are tshark's, and retransmission-stream packets built from
// them restore to the originals.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "../trace_sink.h"
#include "ffmpeg_rtp.h"
#include "module_rtp_rtcp_impl.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "rtp_utility.h"
#include "scratch_dir.h"

using namespace lvx_engine;

namespace {

using Packets = std::vector<std::vector<uint8_t>>;

// Eight frames of our encoder, frame 4 a key frame, as ffmpeg's RTP.
Packets FfmpegRtpOfOurStream(corvane_test::ScratchDir &dir)
{
  const std::string stream = dir.File("ours.h264");
  h264_test::WriteStream(stream, lvx_test::EncodeOurStream(8, 4));
  return lvx_test::FfmpegRtpPackets(stream, 1200);
}

std::string Tshark(corvane_test::ScratchDir &dir, const std::string &name, const Packets &packets,
                   const char *fields)
{
  const std::string pcap = dir.File(name);
  {
    RtpRtcpSaveToPcap writer;
    EXPECT_EQ(0, writer.SetFileName(pcap.c_str()));
    for (const auto &p : packets) {
      EXPECT_EQ(0, writer.SavePacketToPcap(p.data(), static_cast<int>(p.size()), false));
    }
  }
  return corvane_test::Shell("tshark -r '" + pcap +
                             "' -d udp.port==4444,rtp -T fields -E occurrence=f " + fields +
                             " 2>/dev/null");
}

// What the RTP receiver traced of each packet handed to it.
std::string ReceivedFields(lvx_test::RecordingSink &sink)
{
  std::ostringstream out;
  for (const lvx_test::TraceRecord &r : sink.Records()) {
    const size_t at = r.text.find("Incoming RTP Packet:sequenceNumber:");
    if (at == std::string::npos) {
      continue;
    }
    unsigned seq = 0;
    unsigned timestamp = 0;
    unsigned payloadType = 0;
    unsigned length = 0;
    const char *text = r.text.c_str() + at;
    const char *ts = strstr(text, "timestamp:0x");
    if (sscanf(text, "Incoming RTP Packet:sequenceNumber:%u", &seq) != 1 || ts == nullptr ||
        sscanf(ts, "timestamp:0x%x payloadType:%u incomingRtpPacketLength:%u", &timestamp,
               &payloadType, &length) != 3) {
      out << "unreadable\n";
      continue;
    }
    out << seq << '\t' << timestamp << '\t' << payloadType << '\t' << length << '\n';
  }
  return out.str();
}

// The same packet as a retransmission-stream packet: its own SSRC and sequence
// number, the original sequence number in front of the payload.
std::vector<uint8_t> AsRtx(const std::vector<uint8_t> &original, uint16_t headerLength,
                           uint16_t rtxSeq)
{
  std::vector<uint8_t> rtx(original.begin(), original.begin() + headerLength);
  rtx.push_back(original[2]);
  rtx.push_back(original[3]);
  rtx.insert(rtx.end(), original.begin() + headerLength, original.end());
  ModuleRTPUtility::AssignUWord16ToBuffer(rtx.data() + 2, rtxSeq);
  ModuleRTPUtility::AssignUWord32ToBuffer(rtx.data() + 8, 0xFEEDu);
  return rtx;
}

class ModuleFfmpegTest : public lvx_test::TracedTest {};

}  // namespace

TEST_F(ModuleFfmpegTest, HeadersReachTheReceiverAsTsharkReadsThem)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;
  const Packets packets = FfmpegRtpOfOurStream(dir);
  ASSERT_GT(packets.size(), 8u);

  RtpRtcp *module = RtpRtcp::CreateRtpRtcp(1, 0, 1);
  for (const auto &p : packets) {
    ASSERT_EQ(0, module->IncomingPacket(p.data(), static_cast<uint16_t>(p.size()), 0));
  }
  RtpRtcp::DestroyRtpRtcp(module);
  Flush();
  const std::string theirs = Tshark(dir, "ffmpeg.pcap", packets,
                                    "-e rtp.seq -e rtp.timestamp -e rtp.p_type -e udp.length");
  // udp.length counts the 8-byte UDP header.
  std::ostringstream expected;
  std::istringstream lines(theirs);
  unsigned seq = 0;
  unsigned timestamp = 0;
  unsigned payloadType = 0;
  unsigned udpLength = 0;
  while (lines >> seq >> timestamp >> payloadType >> udpLength) {
    expected << seq << '\t' << timestamp << '\t' << payloadType << '\t' << udpLength - 8 << '\n';
  }
  ASSERT_NE(std::string::npos, expected.str().find('\n')) << "tshark read no RTP";
  EXPECT_EQ(expected.str(), ReceivedFields(sink_));
}

TEST_F(ModuleFfmpegTest, RetransmissionPacketsRestoreToTheOriginals)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;
  const Packets packets = FfmpegRtpOfOurStream(dir);
  ASSERT_GT(packets.size(), 8u);

  ModuleRtpRtcpImpl module(1, 0, 1);
  Packets restored;
  uint16_t rtxSeq = 40000;
  for (const auto &p : packets) {
    LvxRTPHeader header;
    memset(&header, 0, sizeof(header));
    ASSERT_TRUE(ModuleRTPUtility::RTPHeaderParser(p.data(), static_cast<uint32_t>(p.size()))
                    .Parse(header, 255));
    const std::vector<uint8_t> rtx = AsRtx(p, header.header.headerLength, rtxSeq++);
    uint8_t out[1500];
    uint16_t length = 0;
    ASSERT_EQ(0, module.Rtx2Ori(out, sizeof(out), length, rtx.data(),
                                static_cast<uint16_t>(rtx.size()), header));
    restored.emplace_back(out, out + length);
    // The stream's own SSRC is the one the receiver knows; here it knows none.
    std::vector<uint8_t> original = p;
    ModuleRTPUtility::AssignUWord32ToBuffer(original.data() + 8, module.RemoteSSRC());
    EXPECT_EQ(original, restored.back());
  }
  const char *fields = "-e rtp.seq -e rtp.timestamp -e rtp.marker -e rtp.p_type";
  EXPECT_EQ(Tshark(dir, "ffmpeg.pcap", packets, fields),
            Tshark(dir, "restored.pcap", restored, fields));
}
