// The send road driven through the base and capture interfaces, with the
// engine's clock in the test's hand: RGB24 pictures in through
// ViECaptureIncomingFrame, RTP out into the engine's pcap capture and to
// ffmpeg over loopback UDP. ffprobe tells the frame types of what ffmpeg
// received, tshark judges the packets and the peer's RTCP the test builds.
#include <gtest/gtest.h>
#include <srtp2/srtp.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "data_hook.h"
#include "ffmpeg_sdp_receiver.h"
#include "interface_road.h"
#include "picture_pacer.h"
#include "road_checks.h"
#include "pcap_udp_transport.h"
#include "road_codec.h"
#include "road_pictures.h"
#include "../sender_transport.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "scratch_dir.h"
#include "../srtp_aes_cm_session.h"
#include "../srtp_start.h"
#include "taken_frames.h"
#include "test_support.h"
#include "tshark_rtp.h"
#include "udp_receiver_process.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"
#include "vie_receiver.h"

namespace lvx_test {
namespace {

using lvx_engine::ViEChannel;
using lvx_engine::ViEEncoder;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kPeerSsrc = 0x5EE55EE5;
constexpr uint8_t kRtxPayloadType = 97;

void Put16(std::vector<uint8_t> &out, uint32_t value)
{
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void Put32(std::vector<uint8_t> &out, uint32_t value)
{
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}

// A compound packet as a peer sends it: an empty receiver report, then a
// feedback message (fmt, type) for the media SSRC with its FCI words.
std::vector<uint8_t> PeerRtcp(uint8_t fmt, uint8_t type, uint32_t mediaSsrc,
                              const std::vector<uint32_t> &fci)
{
  std::vector<uint8_t> out = {0x80, 201, 0, 1};
  Put32(out, kPeerSsrc);
  out.push_back(static_cast<uint8_t>(0x80 | fmt));
  out.push_back(type);
  Put16(out, static_cast<uint32_t>(2 + fci.size()));
  Put32(out, kPeerSsrc);
  Put32(out, mediaSsrc);
  for (uint32_t word : fci) {
    Put32(out, word);
  }
  return out;
}

std::vector<uint8_t> Pli(uint32_t mediaSsrc)
{
  return PeerRtcp(1, 206, mediaSsrc, {});
}

// The FIR of RFC 5104: the media SSRC again in the FCI, with its command
// sequence number.
std::vector<uint8_t> Fir(uint32_t mediaSsrc, uint8_t commandSequence)
{
  return PeerRtcp(4, 206, 0, {mediaSsrc, static_cast<uint32_t>(commandSequence) << 24});
}

// One generic NACK entry per sequence number, none in the bitmasks.
std::vector<uint8_t> Nack(uint32_t mediaSsrc, const std::vector<uint16_t> &sequenceNumbers)
{
  std::vector<uint32_t> fci;
  for (uint16_t seq : sequenceNumbers) {
    fci.push_back(static_cast<uint32_t>(seq) << 16);
  }
  return PeerRtcp(1, 205, mediaSsrc, fci);
}

// An RTP packet of a capture as tshark finds it, with its bytes.
struct RtpPacket {
  uint16_t seq;
  uint32_t ssrc;
  int payloadType;
  std::vector<uint8_t> bytes;
};

std::vector<RtpPacket> TsharkRtpPackets(const std::string &pcap)
{
  std::vector<RtpPacket> packets;
  for (const std::string &line :
       Lines(corvane_test::Shell("tshark -r '" + pcap +
                                 "' -d udp.port==4444,rtp -Y rtp -T fields -e rtp.seq -e rtp.ssrc "
                                 "-e rtp.p_type -e udp.payload 2>/dev/null"))) {
    std::istringstream cells(line);
    std::string seq, ssrc, type, hex;
    std::getline(cells, seq, '\t');
    std::getline(cells, ssrc, '\t');
    std::getline(cells, type, '\t');
    std::getline(cells, hex, '\t');
    RtpPacket packet{static_cast<uint16_t>(std::stoul(seq)),
                     static_cast<uint32_t>(std::stoul(ssrc, nullptr, 16)),
                     std::stoi(type),
                     {}};
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      packet.bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    packets.push_back(packet);
  }
  return packets;
}

// The fixed header, the CSRCs and the header extension of an RTP packet.
size_t RtpHeaderLength(const std::vector<uint8_t> &packet)
{
  size_t length = 12 + 4 * (packet[0] & 0x0F);
  if ((packet[0] & 0x10) != 0) {
    length += 4 + 4 * ((packet[length + 2] << 8) | packet[length + 3]);
  }
  return length;
}

// The sequence numbers a generic NACK of tshark's reading asks for: each PID
// and the ones its bitmask adds.
std::vector<uint16_t> NackedSequenceNumbers(const std::string &line)
{
  std::istringstream cells(line);
  std::string pids, masks;
  std::getline(cells, pids, '\t');
  std::getline(cells, masks, '\t');
  std::istringstream pidList(pids);
  std::istringstream maskList(masks);
  std::vector<uint16_t> asked;
  for (std::string pid, mask;
       std::getline(pidList, pid, ',') && std::getline(maskList, mask, ',');) {
    const uint16_t first = static_cast<uint16_t>(std::stoul(pid));
    const unsigned long bits = std::stoul(mask, nullptr, 0);
    asked.push_back(first);
    for (int bit = 0; bit < 16; ++bit) {
      if ((bits >> bit) & 1) {
        asked.push_back(static_cast<uint16_t>(first + bit + 1));
      }
    }
  }
  return asked;
}

// Keeps the sequence numbers of the media packets sent, so that the test can
// choose which to ask for again; the pcap stays the judge.
class SequenceKeepingTransport : public PcapUdpTransport {
 public:
  using PcapUdpTransport::PcapUdpTransport;
  int SendPacket(int channel, const void *data, int length, int a, int b, int c) override
  {
    return Keep(channel, data, length, a, b, c);
  }
  std::vector<uint16_t> SentSequenceNumbers()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 protected:
  int Keep(int channel, const void *data, int length, int a, int b, int c)
  {
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    if (length >= 12) {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back(static_cast<uint16_t>((bytes[2] << 8) | bytes[3]));
    }
    return PcapUdpTransport::SendPacket(channel, data, length, a, b, c);
  }

 private:
  std::mutex mutex_;
  std::vector<uint16_t> sent_;
};

// The peer's side of SRTP: every packet the channel sends is unprotected by
// an independent libsrtp2 context before the pcap and ffmpeg get it.
class SrtpPeerTransport : public SequenceKeepingTransport {
 public:
  SrtpPeerTransport(uint16_t port, const std::string &pcap, srtp_t peer, size_t added)
      : SequenceKeepingTransport(port, pcap), peer_(peer), added_(added)
  {
  }
  int SendPacket(int channel, const void *data, int length, int a, int b, int c) override
  {
    std::vector<uint8_t> packet(static_cast<const uint8_t *>(data),
                                static_cast<const uint8_t *>(data) + length);
    int plainLength = length;
    const bool read =
        srtp_unprotect_mki(peer_, packet.data(), &plainLength, 1) == srtp_err_status_ok &&
        static_cast<size_t>(length - plainLength) == added_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++(read ? unprotected_ : refused_);
    }
    if (!read) {
      return length;
    }
    return Keep(channel, packet.data(), plainLength, a, b, c) < 0 ? -1 : length;
  }
  int Unprotected()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return unprotected_;
  }
  int Refused()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
  }

 private:
  srtp_t peer_;
  size_t added_;  // tag and MKI
  std::mutex mutex_;
  int unprotected_ = 0;
  int refused_ = 0;
};

// Settings through the RTP/RTCP interface on the road's channel.
using RtpRtcpOp = std::function<void(lvx_engine::ViERTP_RTCP &, int channel)>;

class InterfaceRoadTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    REQUIRE_TOOL("tshark");
  }

  // The road up and sending, RTCP on, the encoded frames taken; protection
  // and the like set by beforeSend.
  // throughRtpRtcp sets what goes through the RTP/RTCP interface;
  // makeTransport, when given, makes the transport for ffmpeg's port and the
  // pcap.
  using TransportMaker =
      std::function<SequenceKeepingTransport *(uint16_t port, const std::string &pcap)>;
  void Start(const ChannelOp &beforeSend = nullptr, const RtpRtcpOp &throughRtpRtcp = nullptr,
             const TransportMaker &makeTransport = nullptr)
  {
    encoded_.reset(new TakenFrames());
    fed_ = 0;
    ++runs_;
    const uint16_t port = FreeUdpPort();
    ffmpeg_.reset(new FfmpegSdpReceiver(dir_.path(), port));
    ASSERT_TRUE(ffmpeg_->Listening());
    transport_.reset(makeTransport ? makeTransport(port, Pcap())
                                   : new SequenceKeepingTransport(port, Pcap()));
    road_.reset(new InterfaceRoad({kWidth, kHeight, transport_.get(),
                                   [&](ViEChannel &channel, ViEEncoder &encoder) {
                                     EXPECT_EQ(0, channel.SetRTCPMode(lvx_engine::kRtcpCompound));
                                     encoder.RegisterEncOutputDataHook(*encoded_);
                                     if (beforeSend) {
                                       beforeSend(channel, encoder);
                                     }
                                   },
                                   [&](InterfaceEngine &engine, int channel) {
                                     if (throughRtpRtcp) {
                                       throughRtpRtcp(engine, channel);
                                     }
                                   }}));
    ASSERT_EQ("", road_->Failure());
    ssrc_ = road_->Ssrc();
  }

  // The next picture, on the engine's clock by default a frame period after
  // the last one; it is encoded and sent before this returns (the capturer
  // would keep only the newest).
  void Picture(int64_t afterMs = kFrameMs)
  {
    pacer_.Wait(afterMs);
    ASSERT_EQ(0, road_->Feed(ScreenPicture(kWidth, kHeight, fed_)));
    ++fed_;
    ASSERT_TRUE(encoded_->WaitFor(static_cast<size_t>(fed_), kEncodeWait)) << "picture " << fed_;
    ASSERT_TRUE(transport_->WaitMarkers(static_cast<size_t>(fed_), kEncodeWait))
        << "picture " << fed_;
  }

  void Pictures(int count)
  {
    for (int i = 0; i < count && !HasFatalFailure(); ++i) {
      Picture();
    }
  }

  // The peer's RTCP into the channel's receiver, as the network would hand
  // it over; a copy goes to peer.pcap for tshark.
  void FromPeer(const std::vector<uint8_t> &rtcp)
  {
    if (peerPcap_ == nullptr) {
      peerPcap_.reset(new lvx_engine::RtpRtcpSaveToPcap());
      ASSERT_EQ(0, peerPcap_->SetFileName(dir_.File("peer.pcap").c_str()));
    }
    ASSERT_EQ(0, peerPcap_->SavePacketToPcap(rtcp.data(), static_cast<int>(rtcp.size()), true));
    ASSERT_TRUE(road_->WithChannel([&](ViEChannel &channel, ViEEncoder &) {
      EXPECT_EQ(
          0, channel.GetReceiver()->InsertRTCPPacket(reinterpret_cast<const int8_t *>(rtcp.data()),
                                                     static_cast<int>(rtcp.size())));
    }));
  }

  // The road torn down and the captures closed; ffmpeg's picture hashes of
  // everything it received.
  std::vector<std::string> Finish()
  {
    road_.reset();
    transport_.reset();
    peerPcap_.reset();
    return ffmpeg_->Finish(encoded_->Count());
  }

  // A second channel of the road's engine, looked up under the manager's lock.
  bool WithRtxChannel(int channelId, const std::function<void(ViEChannel &)> &op)
  {
    lvx_engine::ViEChannelManagerScoped channels(road_->Engine().Channels());
    ViEChannel *channel = channels.Channel(channelId);
    if (channel == nullptr) {
      return false;
    }
    op(*channel);
    return true;
  }

  std::vector<uint16_t> SentSequenceNumbers()
  {
    return transport_->SentSequenceNumbers();
  }

  // The pcap writer appends: each run of the road has its own capture.
  std::string Pcap()
  {
    return dir_.File("send" + std::to_string(runs_) + ".pcap");
  }

  // The media stream whole: nothing lost, no sequence errors, nothing
  // malformed.
  void ExpectWellFormedMedia()
  {
    const std::vector<RtpStream> streams = TsharkRtpStreams(Pcap());
    char ssrc[16];
    snprintf(ssrc, sizeof(ssrc), "0x%08X", ssrc_);
    bool found = false;
    for (const RtpStream &stream : streams) {
      if (stream.ssrc == ssrc) {
        found = true;
        EXPECT_EQ(0, stream.lost);
        EXPECT_FALSE(stream.problems);
      }
    }
    EXPECT_TRUE(found) << ssrc;
    EXPECT_EQ(0u, TsharkMalformed(Pcap()));
  }

  // First of the members: the engine reads the test's clock from the start.
  lvx_engine::FakeClock clock_;
  corvane_test::ScratchDir dir_;
  std::unique_ptr<TakenFrames> encoded_;
  std::unique_ptr<FfmpegSdpReceiver> ffmpeg_;
  std::unique_ptr<SequenceKeepingTransport> transport_;
  std::unique_ptr<lvx_engine::RtpRtcpSaveToPcap> peerPcap_;
  std::unique_ptr<InterfaceRoad> road_;
  uint32_t ssrc_ = 0;
  int fed_ = 0;
  int runs_ = 0;
  PicturePacer pacer_{clock_};
};

TEST_F(InterfaceRoadTest, TheFirstFrameAfterStartSendIsAnIdrAlsoAfterARestart)
{
  Start();
  Pictures(3);
  ASSERT_EQ(0, road_->Engine().StopSend(road_->ChannelId()));
  ASSERT_EQ(0, road_->Engine().StartSend(road_->ChannelId(), 0));
  Pictures(3);
  const std::vector<std::string> received = Finish();
  EXPECT_EQ(6u, received.size());
  EXPECT_EQ("KPPKPP", FrameTypes(dir_.File("out.h264")));
  ExpectWellFormedMedia();
}

// What comes before a picture: a key-frame request from the peer or the
// application's SendKeyFrame.
enum class Request { kNone, kPeer, kSendKeyFrame };

struct GateStep {
  int64_t atMs;  // since the first picture
  Request request;
};

enum class PeerRequest { kPli, kFir };

class KeyFrameGateTest : public InterfaceRoadTest,
                         public ::testing::WithParamInterface<PeerRequest> {};

TEST_P(KeyFrameGateTest, PeerRequestsWithinHalfASecondGiveOneIdrAndSendKeyFrameStillOne)
{
  Start();
  // Peer requests at 100, 200 and 700 ms: the one at 200 falls inside the
  // gate the first one opened; SendKeyFrame at 768 is not gated.
  const std::vector<GateStep> steps = {
      {0, Request::kNone},   {34, Request::kNone},  {100, Request::kPeer},
      {134, Request::kNone}, {200, Request::kPeer}, {234, Request::kNone},
      {700, Request::kPeer}, {734, Request::kNone}, {768, Request::kSendKeyFrame},
      {802, Request::kNone},
  };
  int64_t nowMs = 0;
  uint8_t commandSequence = 0;
  for (const GateStep &step : steps) {
    clock_.AdvanceMs(step.atMs - nowMs);
    nowMs = step.atMs;
    if (step.request == Request::kPeer) {
      FromPeer(GetParam() == PeerRequest::kPli ? Pli(ssrc_) : Fir(ssrc_, commandSequence++));
    } else if (step.request == Request::kSendKeyFrame) {
      ASSERT_TRUE(road_->WithChannel(
          [](ViEChannel &, ViEEncoder &encoder) { EXPECT_EQ(0, encoder.SendKeyFrame()); }));
    }
    Picture(0);
    ASSERT_FALSE(HasFatalFailure());
  }
  const std::vector<std::string> received = Finish();
  EXPECT_EQ(steps.size(), received.size());
  EXPECT_EQ("KPKPPPKPKP", FrameTypes(dir_.File("out.h264")));
  ExpectWellFormedMedia();

  // tshark reads what the test built as the peer's requests for our stream.
  char ssrc[16];
  snprintf(ssrc, sizeof(ssrc), "0x%08x", ssrc_);
  const std::vector<std::string> rtcp =
      TsharkRtcp(dir_.File("peer.pcap"),
                 "-e rtcp.pt -e rtcp.psfb.fmt -e rtcp.mediassrc -e rtcp.psfb.fir.fci.ssrc");
  const std::string request = GetParam() == PeerRequest::kPli
                                  ? std::string("201,206\t1\t") + ssrc + "\t"
                                  : std::string("201,206\t4\t0x00000000\t") + ssrc;
  EXPECT_EQ(std::vector<std::string>(3, request), rtcp);
  EXPECT_EQ(0u, TsharkMalformed(dir_.File("peer.pcap")));
}

INSTANTIATE_TEST_SUITE_P(Requests, KeyFrameGateTest,
                         ::testing::Values(PeerRequest::kPli, PeerRequest::kFir),
                         [](const ::testing::TestParamInfo<PeerRequest> &info) {
                           return info.param == PeerRequest::kPli ? "Pli" : "Fir";
                         });

// The same stream; RTX on its own SSRC; RTX through a second channel's
// transport on the media SSRC, wired as the C interface wires an RTX channel.
enum class Retransmission { kSameStream, kRtx, kRtxChannel };

// A packet as the transport was handed it.
RtpPacket Parsed(const std::vector<uint8_t> &bytes)
{
  return {static_cast<uint16_t>((bytes[2] << 8) | bytes[3]),
          (static_cast<uint32_t>(bytes[8]) << 24) | (static_cast<uint32_t>(bytes[9]) << 16) |
              (static_cast<uint32_t>(bytes[10]) << 8) | bytes[11],
          bytes[1] & 0x7F, bytes};
}

class NackRoadTest : public InterfaceRoadTest,
                     public ::testing::WithParamInterface<Retransmission> {};

TEST_P(NackRoadTest, ThePeersNackGetsTheChosenPacketsSentAgain)
{
  const Retransmission kind = GetParam();
  const bool rtx = kind != Retransmission::kSameStream;
  Start(nullptr, [&](lvx_engine::ViERTP_RTCP &rtp, int channel) {
    EXPECT_EQ(0, rtp.SetNACKStatus(channel, 1, 3000));
    if (rtx) {
      EXPECT_EQ(0, rtp.SetRtxMode(channel,
                                  kind == Retransmission::kRtx ? lvx_engine::kRtxSeparateSsrc
                                                               : lvx_engine::kRtxSameStream,
                                  1));
      EXPECT_EQ(0, rtp.SetRtxSendPT(channel, static_cast<signed char>(kRtxPayloadType)));
    }
  });
  SenderTransport rtxTransport;
  int rtxChannel = -1;
  if (kind == Retransmission::kRtxChannel) {
    InterfaceEngine &engine = road_->Engine();
    ASSERT_EQ(0, engine.CreateChannel(rtxChannel, lvx_engine::kViEChannelRtpRtcp));
    ASSERT_TRUE(WithRtxChannel(rtxChannel, [&](ViEChannel &channel) {
      EXPECT_EQ(0, channel.RegisterSendTransport(&rtxTransport));
    }));
    ASSERT_EQ(0, engine.RegisterSendTransportRtx(rtxChannel, road_->ChannelId()));
  }
  Pictures(6);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<uint16_t> sent = SentSequenceNumbers();
  ASSERT_GE(sent.size(), 6u);
  const std::vector<uint16_t> chosen = {sent[1], sent[sent.size() / 2], sent.back()};

  FromPeer(Nack(ssrc_, chosen));
  if (rtxChannel >= 0) {
    WithRtxChannel(rtxChannel, [](ViEChannel &channel) { channel.DeregisterSendTransport(); });
    EXPECT_EQ(0, road_->Engine().DeleteChannel(rtxChannel));
  }
  const std::vector<std::string> received = Finish();
  EXPECT_EQ(static_cast<size_t>(fed_), received.size());

  const std::vector<std::string> peers =
      TsharkRtcp(dir_.File("peer.pcap"), "-e rtcp.rtpfb.nack_pid -e rtcp.rtpfb.nack_blp");
  ASSERT_EQ(1u, peers.size());
  EXPECT_EQ(chosen, NackedSequenceNumbers(peers[0]));

  // Each chosen packet once more after the originals: the same bytes, or in
  // RTX form on its own payload type (and SSRC, unless it went through the
  // RTX channel) with the original sequence number in front of the original
  // payload.
  std::map<uint16_t, std::vector<uint8_t>> originals;
  std::vector<RtpPacket> resent;
  for (const RtpPacket &packet : TsharkRtpPackets(Pcap())) {
    const bool media = packet.ssrc == ssrc_ && packet.payloadType == kRoadPayloadType;
    if (media && originals.count(packet.seq) == 0) {
      originals[packet.seq] = packet.bytes;
    } else {
      resent.push_back(packet);
    }
  }
  EXPECT_EQ(sent.size(), originals.size());
  if (kind == Retransmission::kRtxChannel) {
    EXPECT_TRUE(resent.empty()) << "copies on the media transport";
    for (const std::vector<uint8_t> &bytes : rtxTransport.Rtp()) {
      resent.push_back(Parsed(bytes));
    }
  }
  ASSERT_EQ(chosen.size(), resent.size());
  for (size_t i = 0; i < chosen.size(); ++i) {
    SCOPED_TRACE(chosen[i]);
    const std::vector<uint8_t> &original = originals[chosen[i]];
    const RtpPacket &copy = resent[i];
    if (!rtx) {
      EXPECT_EQ(chosen[i], copy.seq);
      EXPECT_EQ(original, copy.bytes);
      continue;
    }
    if (kind == Retransmission::kRtx) {
      EXPECT_NE(ssrc_, copy.ssrc);
    } else {
      EXPECT_EQ(ssrc_, copy.ssrc);
    }
    EXPECT_EQ(kRtxPayloadType, copy.payloadType);
    const size_t header = RtpHeaderLength(original);
    ASSERT_EQ(original.size() + 2, copy.bytes.size());
    ASSERT_EQ(header, RtpHeaderLength(copy.bytes));
    EXPECT_EQ(std::vector<uint8_t>(original.begin() + 4, original.begin() + 8),
              std::vector<uint8_t>(copy.bytes.begin() + 4, copy.bytes.begin() + 8))
        << "time stamp";
    EXPECT_EQ(chosen[i], (copy.bytes[header] << 8) | copy.bytes[header + 1]);
    EXPECT_EQ(
        std::vector<uint8_t>(original.begin() + static_cast<long>(header), original.end()),
        std::vector<uint8_t>(copy.bytes.begin() + static_cast<long>(header) + 2, copy.bytes.end()));
  }
  // Resent on the media stream, the copies are duplicates there by design.
  if (rtx) {
    ExpectWellFormedMedia();
  } else {
    EXPECT_EQ(0u, TsharkMalformed(Pcap()));
  }
}

INSTANTIATE_TEST_SUITE_P(Retransmissions, NackRoadTest,
                         ::testing::Values(Retransmission::kSameStream, Retransmission::kRtx,
                                           Retransmission::kRtxChannel),
                         [](const ::testing::TestParamInfo<Retransmission> &info) {
                           return info.param == Retransmission::kSameStream ? "SameStream"
                                  : info.param == Retransmission::kRtx      ? "Rtx"
                                                                            : "RtxChannel";
                         });

TEST_F(InterfaceRoadTest, ReedSolomonSecAddsParityWithoutSequenceErrorsAndEveryFrameStillDecodes)
{
  constexpr size_t kFrames = 8;
  // The same pictures without SEC first: the media packets alone.
  Start();
  Pictures(kFrames);
  ASSERT_EQ(kFrames, Finish().size());
  const size_t media = TsharkRows(Pcap()).size();

  // The interface's Reed-Solomon mode, 3, is the module's method 32.
  Start(nullptr, [](lvx_engine::ViERTP_RTCP &rtp, int channel) {
    EXPECT_EQ(0, rtp.SetSECStatus(channel, 1, lvx_engine::kViEFecSecRs, 0));
  });
  Pictures(kFrames);
  EXPECT_EQ(kFrames, Finish().size());
  const std::vector<RtpRow> rows = TsharkRows(Pcap());
  printf("SEC: %zu media packets, %zu with parity\n", media, rows.size());
  EXPECT_GT(rows.size(), media);
  // Parity goes in the media stream's sequence and a frame's marker on its
  // last packet, parity or not.
  size_t markers = 0;
  for (const RtpRow &row : rows) {
    markers += row.marker ? 1 : 0;
  }
  EXPECT_EQ(kFrames, markers);
  ExpectWellFormedMedia();
}

// SRTP switched on through the encryption interface for the sending side,
// with a master key identifier: the peer's own context reads every packet,
// and what it reads is a whole stream ffmpeg decodes frame by frame.
TEST_F(InterfaceRoadTest, SrtpOnTheSendingSideIsReadByThePeerAndStillDecodes)
{
  constexpr size_t kFrames = 6;
  constexpr uint32_t kTagLength = 10;
  uint8_t key[30] = {0x3C, 0x1D, 0x7E, 0x5F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5,
                     0xF6, 0x07, 0x18, 0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F,
                     0x90, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82};
  uint8_t mki[2] = {0xC0, 0xDE};
  StartSrtp();
  srtp_t peer = nullptr;
  ASSERT_EQ(srtp_err_status_ok,
            CreateAesCmSession(&peer, false, kTagLength, key, mki, sizeof(mki), false));
  SrtpPeerTransport *srtp = nullptr;
  Start(nullptr, nullptr, [&](uint16_t port, const std::string &pcap) {
    srtp = new SrtpPeerTransport(port, pcap, peer, kTagLength + sizeof(mki));
    return srtp;
  });
  // libsrtp2's AES-CM 128 (id 1) with HMAC-SHA1; the key length holds the salt.
  lvx_engine::ViEEncryption &encryption = road_->Engine();
  const int channel = road_->ChannelId();
  ASSERT_EQ(0,
            encryption.EnableSRTP(channel, static_cast<lvx_engine::CipherTypes>(1), sizeof(key),
                                  lvx_engine::kAuthHmacSha1, 20, kTagLength, key, 1, 1, 0, 1024));
  ASSERT_EQ(0, encryption.EnableSRTPMKI(channel, 1, sizeof(mki), mki, 1));
  Pictures(kFrames);
  const int unprotected = srtp->Unprotected();
  const int refused = srtp->Refused();
  EXPECT_EQ(kFrames, Finish().size());
  srtp_dealloc(peer);
  EXPECT_GE(unprotected, static_cast<int>(kFrames));
  EXPECT_EQ(0, refused);
  ExpectWellFormedMedia();
}

// The sequence numbers of the packets a hook is offered.
class SequenceHook : public lvx_engine::DataHook {
 public:
  void OutputHookData(lvx_engine::HookParams *params) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(static_cast<uint16_t>((params->data[2] << 8) | params->data[3]));
  }
  std::vector<uint16_t> Seen()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint16_t> seen_;
};

// Registered through the network interface, the send hook and the pre-record
// sink are offered every RTP packet the transport then gets, and nothing once
// removed; the stream stays whole.
TEST_F(InterfaceRoadTest, SendHooksOfTheNetworkInterfaceSeeEveryPacketSent)
{
  Start();
  SequenceHook hook;
  SequenceHook preRecord;
  const int channel = road_->ChannelId();
  ASSERT_EQ(0, road_->Engine().RegisterSendDataHook(channel, hook));
  ASSERT_EQ(0, road_->Engine().SetSendPreRecord(channel, &preRecord));
  Pictures(3);
  ASSERT_EQ(0, road_->Engine().DeregisterSendDataHook(channel));
  ASSERT_EQ(0, road_->Engine().SetSendPreRecord(channel, nullptr));
  const std::vector<uint16_t> sent = SentSequenceNumbers();
  Pictures(2);
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(sent, hook.Seen());
  EXPECT_EQ(sent, preRecord.Seen());
  EXPECT_GT(SentSequenceNumbers().size(), sent.size());
  EXPECT_EQ(5u, Finish().size());
  ExpectWellFormedMedia();
}

}  // namespace
}  // namespace lvx_test
