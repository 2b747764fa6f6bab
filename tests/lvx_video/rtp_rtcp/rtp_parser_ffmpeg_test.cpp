// RTP made by ffmpeg from our encoder's stream (a muxer's copy, no encoding),
// read by our header and payload parsers and by tshark: they must agree field
// by field.
#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "ffmpeg_rtp.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "rtp_utility.h"
#include "scratch_dir.h"

using namespace lvx_engine;
using namespace lvx_engine::ModuleRTPUtility;

namespace {

// Gives one packet as a tab-separated line in the column order of the tshark command below. A
// refusal becomes text in that line, so it shows up as a difference in the final comparison.
std::string OurFields(const std::vector<uint8_t> &packet)
{
  LvxRTPHeader h;
  memset(&h, 0, sizeof(h));
  if (!RTPHeaderParser(packet.data(), static_cast<uint32_t>(packet.size())).Parse(h, 1)) {
    return "header refused";
  }
  // The payload parser gets neither header nor padding, so both are taken off the packet size.
  const size_t payload = packet.size() - h.header.headerLength - h.header.paddingLength;
  RTPPayload parsed;
  if (!RTPPayloadParser(kRtpH264Video, packet.data() + h.header.headerLength,
                        static_cast<uint16_t>(payload), 0)
           .Parse(parsed)) {
    return "payload refused";
  }
  char ssrc[16];
  snprintf(ssrc, sizeof(ssrc), "0x%08x", h.header.ssrc);
  std::ostringstream out;
  // The casts to int keep byte-sized fields from being streamed as characters.
  out << h.header.sequenceNumber << '\t' << h.header.timestamp << '\t' << h.header.markerBit << '\t'
      << int(h.header.payloadType) << '\t' << ssrc << '\t' << int(parsed.H264.nalType);
  // Type 28 is FU-A, the only one here with a fragment type and start and end bits. Other packets
  // get three tabs, standing for the same columns left empty.
  if (parsed.H264.nalType == 28) {
    out << '\t' << int(parsed.H264.fuNalType) << '\t' << parsed.H264.fuStart << '\t'
        << parsed.H264.fuEnd;
  } else {
    out << "\t\t\t";
  }
  return out.str();
}

}  // namespace

TEST(FfmpegRtp, OurParsersAgreeWithTshark)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;

  // A stream of our own encoder, big enough for fragmented key frames.
  const std::vector<h264_test::SeenFrame> frames = lvx_test::EncodeOurStream(8, 4);
  ASSERT_EQ(8u, frames.size());
  const std::string stream = dir.File("ours.h264");
  h264_test::WriteStream(stream, frames);
  const std::vector<std::vector<uint8_t>> packets = lvx_test::FfmpegRtpPackets(stream, 1200);
  ASSERT_GT(packets.size(), 8u);

  const std::string pcap = dir.File("ffmpeg.pcap");
  std::string ours;
  {
    // The writer lives in its own block so that it is destroyed before tshark opens the capture.
    RtpRtcpSaveToPcap writer;
    ASSERT_EQ(0, writer.SetFileName(pcap.c_str()));
    for (const auto &p : packets) {
      ASSERT_EQ(0, writer.SavePacketToPcap(p.data(), static_cast<int>(p.size()), false));
      ours += OurFields(p) + "\n";
    }
  }
  // tshark is told to read port 4444 as RTP and payload type 96 as H.264. occurrence=f keeps only
  // the first value of a repeated field, so each packet gives one value per column.
  const std::string theirs = corvane_test::Shell(
      "tshark -r '" + pcap +
      "' -d udp.port==4444,rtp -d rtp.pt==96,h264 -T fields -E occurrence=f -e rtp.seq "
      "-e rtp.timestamp -e rtp.marker -e rtp.p_type -e rtp.ssrc -e h264.nal_unit_hdr "
      "-e h264.nal_unit_type -e h264.start.bit -e h264.end.bit 2>/dev/null");
  EXPECT_EQ(theirs, ours);
  // Guards against a stream whose frames all fit in single packets, where the comparison would
  // pass without a fragment: type 28 carrying type 5, start set, end clear.
  EXPECT_NE(std::string::npos, ours.find("\t28\t5\t1\t0")) << "a fragmented IDR slice";
}
