// What the RTP sender puts on the wire, read back by tshark from a capture the
// engine's own pcap writer makes: headers, the orientation element, the H.264
// payload headers and the RTX copies.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "outgoing_frame.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "scratch_dir.h"
#include "sender_fixture.h"
#include "test_support.h"

using namespace lvx_engine;

namespace {

// Keeps every packet like the recording transport and writes it to the capture.
class PcapTransport : public lvx_test::RecordingTransport {
 public:
  explicit PcapTransport(const std::string &path)
  {
    EXPECT_EQ(0, _pcap.SetFileName(path.c_str()));
  }
  int SendPacket(int channel, const void *data, int length, int lastPacket, int keyFrame,
                 int retransmission) override
  {
    EXPECT_EQ(0, _pcap.SavePacketToPcap(static_cast<const uint8_t *>(data), length, false));
    return RecordingTransport::SendPacket(channel, data, length, lastPacket, keyFrame,
                                          retransmission);
  }

 private:
  RtpRtcpSaveToPcap _pcap;
};

// Builds one NAL unit behind a four-byte start code. size counts the bytes after the start code,
// and a head longer than size is kept whole: a four-byte head with size 8 gives 12 bytes in all.
std::vector<uint8_t> Nal(std::vector<uint8_t> head, size_t size)
{
  std::vector<uint8_t> nal(4 + std::max(size, head.size()));
  nal[3] = 1;
  std::copy(head.begin(), head.end(), nal.begin() + 4);
  // The filler runs from 1 to 200 and is never zero, so it cannot form a start code and split the
  // unit in two.
  for (size_t i = head.size(); i < size; ++i)
    nal[4 + i] = static_cast<uint8_t>(i % 200 + 1);
  return nal;
}

// Empty fields between two tabs stay as empty strings, which keeps the column numbers fixed. An
// empty field after the last tab yields no cell, so a row can be one cell shorter than the field
// list.
std::vector<std::vector<std::string>> Rows(const std::string &text)
{
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t'))
      row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

struct Frame {
  FrameType type;
  uint16_t rotation;
  std::vector<uint8_t> bytes;
};

}  // namespace

class SenderCaptureTest : public lvx_test::SenderTest {};

TEST_F(SenderCaptureTest, TsharkReadsOurPackets)
{
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;
  const std::string pcap = dir.File("send.pcap");
  std::vector<size_t> frameOf;  // frame index of each media packet
  std::vector<lvx_test::SentPacket> media;
  uint16_t firstSeq = 0;
  {
    PcapTransport transport(pcap);
    sender_->RegisterSendTransport(&transport);
    // With a forced start the expected timestamps are plain sums: frame 2 has capture time 6000
    // and goes out with 7000.
    sender_->SetStartTimestamp(1000, true);
    sender_->EnableCVO(1, 3);
    sender_->SetArqMaxStorePktTime(0);
    sender_->SetStorePacketsStatus(true, 100);
    ASSERT_EQ(0, sender_->RegisterPayload("H264", 96, 90000, 1, 2000));

    // The low five bits of a unit's first byte are its type and the two bits above them its NRI:
    // 0x67 is type 7, 0x68 type 8 and 0x65 type 5, all with NRI 3, while 0x41 below is type 1 with
    // NRI 2.
    std::vector<uint8_t> key = Nal({0x67, 0x42, 0x00, 0x1E}, 8);
    const std::vector<uint8_t> pps = Nal({0x68, 0xCE, 0x38, 0x80}, 4);
    const std::vector<uint8_t> idr = Nal({0x65, 0x88, 0x84}, 4000);
    key.insert(key.end(), pps.begin(), pps.end());
    key.insert(key.end(), idr.begin(), idr.end());
    const std::vector<uint8_t> delta = Nal({0x41, 0x9A}, 300);
    const Frame frames[] = {{kVideoFrameKey, 90, key},
                            {kVideoFrameDelta, 90, delta},
                            {kVideoFrameDelta, 90, delta},
                            {kVideoFrameDelta, 180, delta},
                            {kVideoFrameDelta, 180, delta}};
    for (size_t f = 0; f < 5; ++f) {
      ASSERT_EQ(0, sender_->SendOutgoingData(
                       lvx_test::Outgoing(frames[f].type, 96, static_cast<uint32_t>(3000 * f),
                                          frames[f].bytes.data(), frames[f].bytes.size(),
                                          frames[f].rotation),
                       nullptr));
      // resize fills just the new entries, so the packets this frame added get its index and the
      // earlier ones keep theirs.
      frameOf.resize(transport.Count(), f);
    }
    media = transport.Packets();
    ASSERT_GT(media.size(), 6u);  // the IDR slice needs several packets
    sender_->SetRtxMode(RTPSender::kRtxOwnSsrc);
    sender_->SetRtxPayLoadTpye(97);
    firstSeq = ModuleRTPUtility::BufferToUWord16(media[0].bytes.data() + 2);
    // The second and third packets; the cast wraps, so a first number of 65535 asks for 0 and 1.
    const uint16_t nack[] = {static_cast<uint16_t>(firstSeq + 1),
                             static_cast<uint16_t>(firstSeq + 2)};
    sender_->OnReceivedNACK(2, nack, 0);
    ASSERT_EQ(media.size() + 2, transport.Count());
    // The sender outlives this block while the local transport does not, so it has to be pointed
    // elsewhere before the block ends.
    sender_->RegisterSendTransport(&transport_);
  }  // the capture is complete once its writer is gone
  {
    // The -e options set the column order used below, from r[0] for the sequence number to r[12]
    // for the payload, and occurrence=f prints just the first value of a field. The -d options
    // name the protocols, since RTP itself does not say that type 96 is H.264.
    const std::string fields = corvane_test::Shell(
        "tshark -r '" + pcap +
        "' -d udp.port==4444,rtp -d rtp.pt==96,h264 -T fields -E occurrence=f "
        "-e rtp.seq -e rtp.timestamp -e rtp.marker -e rtp.p_type -e rtp.ssrc "
        "-e rtp.ext.rfc5285.id -e rtp.ext.rfc5285.data -e h264.nal_unit_type -e h264.nal_nri "
        "-e h264.start.bit -e h264.end.bit -e h264.nal_unit_hdr -e rtp.payload 2>/dev/null");
    const auto rows = Rows(fields);
    ASSERT_EQ(media.size() + 2, rows.size()) << fields;

    char ssrc[16];
    snprintf(ssrc, sizeof(ssrc), "0x%08x", sender_->SSRC());
    for (size_t i = 0; i < media.size(); ++i) {
      const auto &r = rows[i];
      ASSERT_GE(r.size(), 8u) << i;
      const size_t f = frameOf[i];
      const bool last = i + 1 == media.size() || frameOf[i + 1] != f;
      EXPECT_EQ(std::to_string(static_cast<uint16_t>(firstSeq + i)), r[0]) << i;
      EXPECT_EQ(std::to_string(1000 + 3000 * f), r[1]) << i;  // 90 kHz capture times
      EXPECT_EQ(last ? "1" : "0", r[2]) << i;
      EXPECT_EQ("96", r[3]);
      EXPECT_EQ(ssrc, r[4]);
      // The element only on the last packet of a frame whose orientation changed.
      const bool cvo = last && (f == 0 || f == 3);
      EXPECT_EQ(cvo ? "3" : "", r[5]) << i;
      // The data byte counts quarter turns in its low bits: 90 degrees gives 01, 180 gives 02.
      EXPECT_EQ(cvo ? (f == 0 ? "01" : "02") : "", r[6]) << i;
    }
    // Parameter sets ahead of the IDR slice; every slice here is cut into
    // fragments, S on the first, E on the last, with the slice's type and NRI.
    std::string paramSets;
    for (size_t i = 0; i < media.size(); ++i) {
      const auto &r = rows[i];
      const size_t f = frameOf[i];
      // 28 is an FU-A fragment. Whatever is not one must belong to the key frame and is collected
      // as a parameter-set packet.
      if (r[11] != "28") {
        EXPECT_EQ(0u, f) << i;
        paramSets += r[11] + " ";
        continue;
      }
      // A slice starts where the frame changes or, in the key frame, right behind the last
      // parameter-set packet.
      const bool firstFragment = i == 0 || frameOf[i - 1] != f || rows[i - 1][11] != "28";
      const bool lastFragment = i + 1 == media.size() || frameOf[i + 1] != f;
      EXPECT_EQ(f == 0 ? "5" : "1", r[7]) << i;
      EXPECT_EQ(f == 0 ? "3" : "2", r[8]) << i;
      EXPECT_EQ(firstFragment ? "1" : "0", r[9]) << i;
      EXPECT_EQ(lastFragment ? "1" : "0", r[10]) << i;
    }
    // Both ways of sending the sets pass: one packet each, or both in a single STAP-A, type 24.
    EXPECT_TRUE(paramSets == "7 8 " || paramSets == "24 ") << paramSets;

    // RTX: own type, sequence and SSRC, the original sequence number first.
    char rtxSsrc[16];
    snprintf(rtxSsrc, sizeof(rtxSsrc), "0x%08x", sender_->SSRCRtx());
    for (size_t k = 0; k < 2; ++k) {
      // The copies were sent after all the media and in the order of the NACK list, so they are
      // the last two rows.
      const auto &r = rows[media.size() + k];
      ASSERT_GE(r.size(), 5u);
      EXPECT_EQ("97", r[3]);
      EXPECT_EQ(rtxSsrc, r[4]);
      const std::string payload = r.back();
      char osn[8];
      snprintf(osn, sizeof(osn), "%04x", static_cast<uint16_t>(firstSeq + 1 + k));
      EXPECT_EQ(osn, payload.substr(0, 4)) << payload;
    }
    // The first RTX number is not known here, so only the step is checked; the mask takes 65535 on
    // to 0.
    EXPECT_EQ(std::to_string((std::stoi(rows[media.size()][0]) + 1) & 0xFFFF),
              rows[media.size() + 1][0]);
  }
  // No sequence errors or losses in either stream.
  const std::string streams = corvane_test::Shell(
      "tshark -r '" + pcap + "' -q -d udp.port==4444,rtp -z rtp,streams 2>/dev/null");
  EXPECT_NE(std::string::npos, streams.find("96")) << streams;
  EXPECT_EQ(std::string::npos, streams.find("X")) << streams;
  std::istringstream lines(streams);
  std::string line;
  int streamLines = 0;
  while (std::getline(lines, line)) {
    // Only a stream's own line holds an SSRC in hex; titles and rules are passed over.
    if (line.find("0x") == std::string::npos)
      continue;
    ++streamLines;
    EXPECT_NE(std::string::npos, line.find(" 0 (0.0%)")) << line;
  }
  EXPECT_EQ(2, streamLines) << streams;
}
