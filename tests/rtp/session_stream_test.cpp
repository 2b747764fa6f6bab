// A send session carries an H.264 stream of our own encoder through a transport: ffmpeg,
// receiving from an SDP, decodes exactly what the file decodes to, and tshark finds the
// stream whole, or missing exactly what the test drops picked. Through a relay that drops
// and reorders, a receive session in a process of its own gets the stream back whole by
// NACK requests, and by ARQ requests what the retransmission ceiling lets through.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pcap_text.h"
#include "rtcp.h"
#include "rtp_session.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "transport.h"
#include "udp_peer.h"
#include "udp_ports.h"

extern char **environ;

namespace rtp_test {
namespace {

const uint32_t kSsrc = 0x5EED5EED;
const uint32_t kWidth = 320, kHeight = 240, kFrames = 30;
const size_t kMaxPayload = 1200;

std::string ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The NAL units of an Annex-B stream.
std::vector<Bytes> NalUnits(const std::string &stream)
{
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= stream.size(); i++) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      starts.push_back(i + 3);
    }
  }
  std::vector<Bytes> units;
  for (size_t k = 0; k < starts.size(); k++) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
    while (end > starts[k] && stream[end - 1] == 0) {
      end--;  // the zero byte of a four-byte start code
    }
    units.emplace_back(stream.begin() + starts[k], stream.begin() + end);
  }
  return units;
}

// RTP packets as the application writes them (RFC 6184: single NAL units, FU-A above the
// payload limit); a picture's last packet carries the marker, its time stamp steps 3600.
std::vector<Bytes> Packetize(const std::vector<Bytes> &units, uint32_t *pictures)
{
  std::vector<Bytes> packets;
  uint32_t picture = 0;
  uint16_t seq = 40000;
  for (const Bytes &nal : units) {
    const bool vcl = (nal[0] & 0x1F) == 1 || (nal[0] & 0x1F) == 5;
    std::vector<Bytes> payloads;
    if (nal.size() <= kMaxPayload) {
      payloads.push_back(nal);
    }
    for (size_t at = 1; nal.size() > kMaxPayload && at < nal.size(); at += kMaxPayload) {
      const size_t n = std::min(kMaxPayload, nal.size() - at);
      const uint8_t edge = at == 1 ? 0x80 : (at + n == nal.size() ? 0x40 : 0);
      Bytes fu = {static_cast<uint8_t>((nal[0] & 0xE0) | 28),
                  static_cast<uint8_t>(edge | (nal[0] & 0x1F))};
      fu.insert(fu.end(), nal.begin() + at, nal.begin() + at + n);
      payloads.push_back(fu);
    }
    for (size_t i = 0; i < payloads.size(); i++) {
      const bool marker = vcl && i + 1 == payloads.size();
      Bytes p(RTP_HDR_SIZE);
      const RtpHostHdr h = {0x80, static_cast<uint8_t>(marker ? 0x80 : 0), seq++,
                            1000 + picture * 3600, 0x1234};
      RtpHdrWriteRtphdr(p.data(), &h);
      p.insert(p.end(), payloads[i].begin(), payloads[i].end());
      packets.push_back(p);
    }
    picture += vcl ? 1 : 0;
  }
  *pictures = picture;
  return packets;
}

// Bytes waiting in the receive queue of the UDP socket bound to the port (the kernel's
// table), or -1 when there is none.
long UnreadBytes(uint16_t port)
{
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    unsigned slot = 0, addr = 0, localPort = 0, remote = 0, remotePort = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (std::sscanf(line.c_str(), " %u: %x:%x %x:%x %x %lx:%lx", &slot, &addr, &localPort, &remote,
                    &remotePort, &state, &tx, &rx) == 8 &&
        localPort == port) {
      return static_cast<long>(rx);
    }
  }
  return -1;
}

template <typename Done>
bool WaitFor(Done done, int ms = 20000)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A started stack with one transport and one send session in front of a recording relay.
class SessionStream : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(RtpInit(), 0u);
    ASSERT_EQ(XPAL_MutexInitRecursive(&mutex_), 0);
    ASSERT_EQ(RtpCreateInstance(1, &mutex_, RTP_TYPE_TRANSPORT, 0, &trans_), 0u);
    TransportSocketAddress local = UdpPeer::Address(0);
    ASSERT_EQ(TransportSetLocalAddr(trans_, &local, 0, 0), 0u);
    port_ = ntohs(local.usPort);
    TransportSocketAddress remote = relay_.address();
    ASSERT_EQ(TransportSetRemoteAddr(trans_, &remote, 0), 0u);
    ASSERT_EQ(RtpCreateInstance(2, &mutex_, RTP_TYPE_RTP, RTP_DIR_SEND, &session_), 0u);
    ASSERT_EQ(RtpConfigTransport(session_, trans_), 0u);
    ASSERT_EQ(RtpSetSsrcValue(session_, kSsrc, 0), 0u);
    ASSERT_EQ(RtpSetPayload(session_, 96), 0u);
    ASSERT_EQ(RtpSetOriginalSeqNum(session_, 65530), 0u);           // crosses the 16-bit wrap
    ASSERT_EQ(RtpSetOriginalTimeStamp(session_, 0xFFFF0000u), 0u);  // and the 32-bit one
    ASSERT_EQ(RtpConfigCache(session_, RTP_CACHE_NACK), 0u);
    ASSERT_EQ(RtpSetBandwidth(session_, 4000), 0u);
  }
  void TearDown() override
  {
    RtpConfigTestLostRate(0);
    RtpConfigMaxResendRate(5);
    RtpDestoryInstance(&session_);
    RtpDestoryInstance(&trans_);
    RtpDeInit();
    (void)XPAL_MutexDestroy(&mutex_);
  }

  // Our encoder's stream of a test picture sequence.
  std::string Encode()
  {
    const std::string yuv = dir_.File("in.yuv"), stream = dir_.File("s.264");
    bool ok = false;
    corvane_test::Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(kWidth) +
                            "x" + std::to_string(kHeight) + ":rate=25 -frames:v " +
                            std::to_string(kFrames) + " -pix_fmt yuv420p -f rawvideo " + yuv,
                        &ok);
    EXPECT_TRUE(ok);
    corvane_test::Shell(std::string(ENCODE_H264) + " --width " + std::to_string(kWidth) +
                            " --height " + std::to_string(kHeight) + " --fps 25 --qp 20 --input " +
                            yuv + " --output " + stream + " >/dev/null",
                        &ok);
    EXPECT_TRUE(ok);
    return stream;
  }

  // Queues what the send queue takes of the packets from *next on, waits a millisecond and
  // lets the transport tick and send; the microseconds since *last.
  int64_t SendStep(const std::vector<Bytes> &packets, size_t *next,
                   std::chrono::steady_clock::time_point *last)
  {
    for (; *next < packets.size(); ++*next) {
      RtpBuffer *b = RtpApiAllocBuffer(0);
      std::copy(packets[*next].begin(), packets[*next].end(), b->pucData);
      b->uiLen = static_cast<uint32_t>(packets[*next].size());
      if (RtpSendBuffer(
              session_, b,
              RTP_SEND_PAYLOAD | RTP_SEND_OWN_SEQ | RTP_SEND_OWN_TS | RTP_SEND_OWN_SSRC) != 0) {
        RtpApiFreeBuffer(b);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto now = std::chrono::steady_clock::now();
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now - *last).count();
    *last = now;
    TransportTicks(trans_, static_cast<uint32_t>(us));
    TransportSendData2Network(trans_, us);
    return us;
  }

  // The application's packets go through the session and the paced transport until the
  // expected number left the socket; what leaves is recorded and passed on to the port, if
  // any.
  void Send(const std::vector<Bytes> &packets, uint16_t forwardTo, size_t expected)
  {
    size_t next = 0;
    auto last = std::chrono::steady_clock::now();
    const auto deadline = last + std::chrono::seconds(20);
    while (wire_.size() < expected && last < deadline) {
      (void)SendStep(packets, &next, &last);
      Bytes got;
      while (relay_.Receive(&got, 0)) {
        wire_.push_back(got);
        if (forwardTo != 0) {
          relay_.SendTo(forwardTo, got);
        }
      }
    }
    EXPECT_EQ(next, packets.size());
  }

  // tshark's view of the recorded datagrams: the one line of -z rtp,streams.
  std::string TsharkStream()
  {
    const std::string text = dir_.File("wire.txt"), pcap = dir_.File("wire.pcap");
    std::ofstream out(text);
    for (size_t i = 0; i < wire_.size(); i++) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "0.%06zu", i * 1000);
      WriteHexPacket(out, wire_[i], stamp);
    }
    out.close();
    EXPECT_EQ(corvane_test::Shell("text2pcap -q -t '%s.%f' -u 5004,5006 " + text + " " + pcap +
                                  " >/dev/null 2>&1 && echo ok"),
              "ok\n");
    std::istringstream lines(
        corvane_test::Shell("tshark -q -r " + pcap + " -d udp.port==5006,rtp -z rtp,streams 2>&1"));
    std::string found;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("0x5EED5EED") != std::string::npos ||
          line.find("0x5eed5eed") != std::string::npos) {
        EXPECT_TRUE(found.empty()) << "two streams";
        found = line;
      }
    }
    return found;
  }

  corvane_test::ScratchDir dir_;
  XpalMutex mutex_{};
  RtpInstanceHandle trans_ = 0, session_ = 0;
  uint16_t port_ = 0;
  UdpPeer relay_;
  std::vector<Bytes> wire_;
};

TEST_F(SessionStream, FfmpegDecodesTheStreamAndTsharkFindsItWhole)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("tshark");
  REQUIRE_TOOL("text2pcap");
  const std::string stream = Encode();
  uint32_t pictures = 0;
  const std::vector<Bytes> units = NalUnits(ReadFile(stream));
  const std::vector<Bytes> packets = Packetize(units, &pictures);
  ASSERT_EQ(pictures, kFrames);
  ASSERT_GT(packets.size(), units.size());  // fragmented units among them

  const uint16_t port = corvane_test::FreeUdpPort();
  ASSERT_NE(port, 0);
  std::ofstream(dir_.File("s.sdp"))
      << "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=session\nc=IN IP4 127.0.0.1\nt=0 0\nm=video " << port
      << " RTP/AVP 96\na=rtpmap:96 H264/90000\na=fmtp:96 packetization-mode=1\n";
  const std::string received = dir_.File("received.yuv");
  const std::string command = "exec ffmpeg -v error -nostdin -protocol_whitelist file,udp,rtp -i " +
                              dir_.File("s.sdp") +
                              " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + received +
                              " 2>" + dir_.File("ffmpeg.log");
  const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t ffmpeg = 0;
  ASSERT_EQ(posix_spawnp(&ffmpeg, "sh", nullptr, nullptr, const_cast<char **>(argv), environ), 0);
  ASSERT_TRUE(WaitFor([&] { return RtpUtilCheckLocalPort(2, 17, port) == 1; }))
      << ReadFile(dir_.File("ffmpeg.log"));

  Send(packets, port, packets.size());
  // Once ffmpeg has read every datagram, an RTCP BYE ends its input: it decodes what it
  // holds and exits. It reads no datagram shorter than an RTP header, so an empty RR
  // leads.
  EXPECT_TRUE(WaitFor([&] { return UnreadBytes(port) == 0; })) << ReadFile(dir_.File("ffmpeg.log"));
  relay_.SendTo(port + 1, {0x80, 0xC9, 0x00, 0x01, 0x5E, 0xED, 0x5E, 0xED,  //
                           0x81, 0xCB, 0x00, 0x01, 0x5E, 0xED, 0x5E, 0xED});
  int status = -1;
  EXPECT_TRUE(WaitFor([&] { return waitpid(ffmpeg, &status, WNOHANG) == ffmpeg; }));
  if (status == -1) {
    kill(ffmpeg, SIGKILL);
    waitpid(ffmpeg, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_.File("ffmpeg.log"));

  bool ok = false;
  corvane_test::Shell("ffmpeg -v error -y -i " + stream + " -f rawvideo -pix_fmt yuv420p " +
                          dir_.File("direct.yuv"),
                      &ok);
  ASSERT_TRUE(ok);
  const std::string direct = ReadFile(dir_.File("direct.yuv"));
  EXPECT_EQ(direct.size(), kFrames * kWidth * kHeight * 3 / 2);
  const std::string got = ReadFile(received);
  EXPECT_EQ(got.size(), direct.size());
  EXPECT_TRUE(got == direct) << ReadFile(dir_.File("ffmpeg.log"));

  ASSERT_EQ(wire_.size(), packets.size());
  const std::string line = TsharkStream();
  ASSERT_FALSE(line.empty());
  RecordProperty("tshark_rtp_stream", line);
  EXPECT_NE(line.find(" " + std::to_string(packets.size()) + " "), std::string::npos) << line;
  EXPECT_NE(line.find(" 0 (0.0%)"), std::string::npos) << line;
  EXPECT_EQ(line.find(" X"), std::string::npos) << line;  // no sequence or time-stamp errors
}

// Test drops of 10 %: every index whose remainder by 10 is 1 stays off the wire, which
// tshark counts as lost; the session still counts them as sent.
TEST_F(SessionStream, TestDropsAreWhatTsharkFindsLost)
{
  REQUIRE_TOOL("tshark");
  REQUIRE_TOOL("text2pcap");
  std::vector<Bytes> packets;
  for (uint16_t s = 0; s < 200; s++) {
    Bytes p(RTP_HDR_SIZE + 100, 0x11);
    const RtpHostHdr h = {0x80, 0, s, 1000u + s * 3000u, 0x1234};
    RtpHdrWriteRtphdr(p.data(), &h);
    packets.push_back(p);
  }
  // Indexes 65531 to 65730: 20 end in 1, the first of them too, so tshark, which starts
  // at the first packet it sees, misses 19.
  uint32_t dropped = 0;
  for (uint32_t idx = 65531; idx <= 65730; idx++) {
    dropped += idx % 10 == 1;
  }
  RtpConfigTestLostRate(10);
  Send(packets, 0, packets.size() - dropped);
  ASSERT_EQ(wire_.size(), packets.size() - dropped);
  const std::string line = TsharkStream();
  ASSERT_FALSE(line.empty());
  RecordProperty("tshark_rtp_stream", line);
  EXPECT_NE(line.find(" " + std::to_string(packets.size() - dropped) + " "), std::string::npos)
      << line;
  EXPECT_NE(line.find(" " + std::to_string(dropped - 1) + " ("), std::string::npos) << line;
}

struct LossCase {
  const char *name;
  uint32_t mode;
  uint32_t lossPercent;
  uint32_t seed;
  uint32_t senderCeiling;  // the receiver, in its own process, keeps the 5 of load
};

// What the receiver in its own process wrote: the packets handed to it in order, with the
// time, and its counts since creation.
struct ReceiverLog {
  std::vector<std::pair<int64_t, uint16_t>> order;
  std::vector<Bytes> payloads;
  uint32_t expected = 0, lost = 0, recovered = 0, givenUp = 0;
  unsigned long kernelDrops = 0;  // lost on loopback, not by the relay
  bool complete = false;
};

ReceiverLog ReadReceiverLog(const std::string &path)
{
  ReceiverLog log;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string kind, hex;
    fields >> kind;
    if (kind == "got") {
      long long ms = 0;
      unsigned seq = 0;
      fields >> ms >> seq >> hex;
      Bytes payload;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        payload.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
      }
      log.order.emplace_back(ms, static_cast<uint16_t>(seq));
      log.payloads.push_back(payload);
    } else if (kind == "kernel-drops") {
      fields >> log.kernelDrops;
    } else if (kind == "stats") {
      fields >> log.expected >> log.lost >> log.recovered >> log.givenUp;
      log.complete = true;
    }
  }
  return log;
}

int64_t NowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The sequence numbers each request names, as tshark reads the NACK items of an RR, or
// from an ARQ datagram's range (its mask's bit k stands for the number + k).
std::vector<std::set<uint16_t>> Asked(uint32_t mode, const std::vector<Bytes> &requests)
{
  std::vector<std::set<uint16_t>> asked;
  if (mode == RTP_CACHE_NACK) {
    for (const auto &row : DissectFields(requests, {"rtcp.rtpfb.nack_pid"})) {
      asked.emplace_back();
      std::istringstream pids(row.at("rtcp.rtpfb.nack_pid"));
      for (std::string pid; std::getline(pids, pid, ',');) {
        asked.back().insert(static_cast<uint16_t>(std::stoul(pid)));
      }
    }
    return asked;
  }
  for (const Bytes &r : requests) {
    EXPECT_EQ(r.size(), RTCP_ARQ_SIZE);
    asked.emplace_back();
    const uint16_t seq = static_cast<uint16_t>(r[34] << 8 | r[35]);
    const uint32_t mask = static_cast<uint32_t>(r[36]) << 24 | r[37] << 16 | r[38] << 8 | r[39];
    for (uint32_t k = 0; k < 32; k++) {
      if ((mask >> k & 1u) != 0) {
        asked.back().insert(static_cast<uint16_t>(seq + k));
      }
    }
  }
  return asked;
}

// The receiver runs in a helper process with its own stack; between the two the relay
// drops first transmissions by a seeded table (never the first or the last packet, which
// no gap would reveal) and swaps neighbours; retransmissions pass. Requests reach the
// sender one at a time, each with the sender's request ratio just before it.
//
// NACK mode: every packet arrives once, in order, byte for byte. ARQ mode: what stays lost
// is only what the ceiling allows: a receiver marks no new gap while its recent loss is
// above the ceiling, and a sender serves no ARQ request while its request ratio is at the
// ceiling or above. So a packet that never came back was either never asked for while the
// loss the receiver had seen stood above the ceiling, or asked for only while the sender's
// ratio stood at it; and every packet that a served request named was sent again.
TEST_F(SessionStream, LostPacketsComeBackOnRequest)
{
  REQUIRE_TOOL("tshark");
  REQUIRE_TOOL("text2pcap");
  uint32_t pictures = 0;
  const std::vector<Bytes> once = Packetize(NalUnits(ReadFile(Encode())), &pictures);
  std::vector<Bytes> packets;
  for (int i = 0; i < 16; i++) {  // the stream 16 times: enough packets to lose
    packets.insert(packets.end(), once.begin(), once.end());
  }
  const uint16_t firstSeq = 65531;  // RtpSetOriginalSeqNum(65530) numbers from the next one
  const uint16_t lastSeq = static_cast<uint16_t>(firstSeq + packets.size() - 1);
  const float ceiling = 5.0f;  // the retransmission ceiling at load
  const LossCase cases[] = {
      {"NACK, 1 %", RTP_CACHE_NACK, 1, 1, 5},
      {"NACK, 5 %", RTP_CACHE_NACK, 5, 2, 5},
      {"NACK, 10 %", RTP_CACHE_NACK, 10, 3, 5},
      {"ARQ, 1 %", RTP_CACHE_ARQ, 1, 4, 5},
      {"ARQ, 5 %", RTP_CACHE_ARQ, 5, 5, 5},
      {"ARQ, 10 %", RTP_CACHE_ARQ, 10, 6, 5},
      {"ARQ, 5 %, sender's ceiling 2 %", RTP_CACHE_ARQ, 5, 7, 2},
  };
  for (const LossCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A run whose loopback dropped datagrams (a starved receiver's full socket
    // buffer) is no run of the relay's losses: it runs again.
    for (int attempt = 0;; attempt++) {
      TearDown();
      SetUp();
      wire_.clear();
      RtpConfigMaxResendRate(c.senderCeiling);
      UdpPeer back;  // the relay's side towards the receiver
      const std::string out = dir_.File("receiver-" + std::to_string(c.seed) + ".txt");
      std::remove((out + ".port").c_str());
      const std::string command = std::string("exec ") + LOSS_RECEIVER + " " +
                                  std::to_string(c.mode) + " " + std::to_string(back.port()) + " " +
                                  std::to_string(lastSeq) + " " + out + " 2>" + out + ".err";
      const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
      pid_t receiver = 0;
      ASSERT_EQ(posix_spawnp(&receiver, "sh", nullptr, nullptr, const_cast<char **>(argv), environ),
                0);
      ASSERT_TRUE(WaitFor([&] { return !ReadFile(out + ".port").empty(); }, 60000));
      const uint16_t recvPort = static_cast<uint16_t>(std::stoul(ReadFile(out + ".port")));
      RtpInstanceHandle rtcpSend = 0;
      ASSERT_EQ(RtpCreateInstance(6, &mutex_, RTP_TYPE_RTCP, 0, &rtcpSend), 0u);
      ASSERT_EQ(RtcpConfigTransport(rtcpSend, trans_), 0u);
      ASSERT_EQ(RtcpAttachRtpChannel(rtcpSend, session_), 0u);

      std::mt19937 random(c.seed);
      std::set<uint16_t> dropped, swapped;
      std::map<uint16_t, int> copies;
      std::map<uint16_t, int64_t> revealed;  // a dropped number: when the next packet passed
      // The loss the receiver can have seen: after each forwarded packet, 100 x dropped
      // numbers / numbers passed, with the time.
      std::vector<std::pair<int64_t, float>> seenLoss;
      uint32_t passedFirsts = 0;
      // Copies passed on beyond one of each number: a request asked again before the
      // answer came (a slow receiver) is served twice, and the receiver counts the
      // second copy as received, as RFC 3550 counts duplicates.
      uint32_t surplus = 0;
      std::vector<uint16_t> pendingReveal;
      std::vector<Bytes> requests;
      std::vector<float> ratios;  // the sender's request ratio before each request
      std::optional<Bytes> held;
      size_t next = 0;
      auto last = std::chrono::steady_clock::now();
      int status = -1;
      const auto deadline = last + std::chrono::seconds(90);
      while (waitpid(receiver, &status, WNOHANG) != receiver && last < deadline) {
        (void)SendStep(packets, &next, &last);
        auto forward = [&](const Bytes &p) {
          back.SendTo(recvPort, p);
          const uint16_t seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
          surplus += copies[seq] > (dropped.count(seq) != 0 ? 2 : 1) ? 1u : 0u;
          if (copies[seq] == 1) {
            passedFirsts++;
            for (uint16_t d : pendingReveal) {
              revealed[d] = NowMs();
            }
            pendingReveal.clear();
            seenLoss.emplace_back(NowMs(), 100.0f * static_cast<float>(dropped.size()) /
                                               static_cast<float>(dropped.size() + passedFirsts));
          }
        };
        for (Bytes got; relay_.Receive(&got, 0);) {
          wire_.push_back(got);
          const uint16_t seq = static_cast<uint16_t>(got[2] << 8 | got[3]);
          const bool first = copies[seq]++ == 0;
          const bool edge = wire_.size() == 1 || seq == lastSeq;
          if (first && !edge && random() % 100 < c.lossPercent) {
            dropped.insert(seq);
            pendingReveal.push_back(seq);
          } else if (first && !edge && !held && random() % 100 < 3) {
            swapped.insert(seq);
            held = got;
          } else {
            forward(got);
            if (held) {
              forward(*held);
              held.reset();
            }
          }
        }
        for (Bytes got; back.Receive(&got, 0);) {
          RtpNetworkInfo info{};
          (void)RtpGetNetworkInfo(session_, &info, 1);
          requests.push_back(got);
          ratios.push_back(info.fReqRatio);
          relay_.SendTo(port_, got);
          TransportReadDataFromNetwork(trans_);
        }
      }
      if (waitpid(receiver, &status, WNOHANG) == 0) {
        kill(receiver, SIGKILL);
        waitpid(receiver, &status, 0);
      }
      // The receiver reports its drops also when a dropped last packet kept it waiting.
      const unsigned long kernelDrops = ReadReceiverLog(out).kernelDrops;
      if (kernelDrops != 0 && attempt < 2) {
        RtpDestoryInstance(&rtcpSend);
        std::printf("%s: loopback dropped %lu datagrams, run again\n", c.name, kernelDrops);
        continue;
      }
      ASSERT_EQ(kernelDrops, 0u) << "loopback dropped datagrams in every run";
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(out + ".err");
      // Which requests the sender served; what they asked for may still be on its way.
      const std::vector<std::set<uint16_t>> named = Asked(c.mode, requests);
      ASSERT_EQ(named.size(), requests.size());
      std::set<uint16_t> asked, served;
      for (size_t i = 0; i < named.size(); i++) {
        asked.insert(named[i].begin(), named[i].end());
        if (c.mode == RTP_CACHE_NACK || ratios[i] < static_cast<float>(c.senderCeiling)) {
          served.insert(named[i].begin(), named[i].end());
        }
      }
      auto allResent = [&] {
        for (uint16_t seq : served) {
          if (copies[seq] < 2) {
            return false;
          }
        }
        return true;
      };
      const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!allResent() && last < drained) {
        (void)SendStep(packets, &next, &last);
        for (Bytes got; relay_.Receive(&got, 0);) {
          wire_.push_back(got);
          copies[static_cast<uint16_t>(got[2] << 8 | got[3])]++;
        }
      }
      RtpDestoryInstance(&rtcpSend);
      const ReceiverLog got = ReadReceiverLog(out);
      ASSERT_TRUE(got.complete);

      // In order, once each, byte for byte; what is missing was dropped.
      std::set<uint16_t> stayedLost;
      std::vector<size_t> lostAt;  // their places in the stream
      size_t at = 0;
      for (size_t i = 0; i < packets.size(); i++) {
        const uint16_t seq = static_cast<uint16_t>(firstSeq + i);
        if (at < got.order.size() && got.order[at].second == seq) {
          ASSERT_TRUE(std::equal(packets[i].begin() + RTP_HDR_SIZE, packets[i].end(),
                                 got.payloads[at].begin(), got.payloads[at].end()))
              << "packet " << i;
          at++;
        } else {
          stayedLost.insert(seq);
          lostAt.push_back(i);
          EXPECT_EQ(dropped.count(seq), 1u) << seq;
        }
      }
      ASSERT_EQ(at, got.order.size()) << "out of order or repeated";
      EXPECT_GE(dropped.size(), packets.size() * c.lossPercent / 200);

      // What the sender sent again, as tshark reads the wire: what a served request named.
      std::map<uint16_t, int> sent;
      for (const std::string &seq : Dissect(wire_, "rtp", {"rtp.seq"})) {
        sent[static_cast<uint16_t>(std::stoul(seq))]++;
      }
      EXPECT_EQ(sent.size(), packets.size());
      for (const auto &[seq, times] : sent) {
        EXPECT_EQ(times > 1, served.count(seq) != 0) << seq << " sent " << times << " times";
      }
      for (uint16_t seq : asked) {
        EXPECT_TRUE(dropped.count(seq) != 0 || swapped.count(seq) != 0) << seq;
      }
      // A dropped number never asked for: the loss the receiver had seen stood above the
      // ceiling at some time between the gap showing and the receiver passing it.
      auto passedAt = [&](uint16_t seq) {
        for (const auto &[ms, s] : got.order) {
          if (static_cast<uint16_t>(s - seq) < 0x8000u && s != seq) {
            return ms;
          }
        }
        return std::numeric_limits<int64_t>::max();
      };
      uint32_t unasked = 0;
      for (uint16_t seq : stayedLost) {
        if (asked.count(seq) != 0) {
          continue;
        }
        unasked++;
        ASSERT_NE(c.mode, RTP_CACHE_NACK) << seq << " never asked for";
        float highest = 0.0f;
        for (size_t k = 0; k < seenLoss.size(); k++) {
          const bool inside =
              seenLoss[k].first >= revealed[seq] && seenLoss[k].first <= passedAt(seq);
          const bool inForce = k + 1 < seenLoss.size() && seenLoss[k].first < revealed[seq] &&
                               seenLoss[k + 1].first >= revealed[seq];
          if (inside || inForce) {
            highest = std::max(highest, seenLoss[k].second);
          }
        }
        EXPECT_GT(highest, ceiling) << seq << " never asked for";
      }

      // The receiver's own counts: every dropped first transmission lost, as tshark counts
      // over the first transmissions the relay passed, less the surplus copies it may
      // have read before it ended; a gap given up counts its size when its first number
      // was asked for.
      std::vector<Bytes> firsts;
      std::map<uint16_t, int> seen;
      for (const Bytes &w : wire_) {
        const uint16_t seq = static_cast<uint16_t>(w[2] << 8 | w[3]);
        if (seen[seq]++ == 0 && dropped.count(seq) == 0) {
          firsts.push_back(w);
        }
      }
      EXPECT_EQ(got.expected, packets.size());
      EXPECT_LE(got.lost, dropped.size());
      EXPECT_GE(got.lost + surplus, dropped.size());
      EXPECT_EQ(RtpStreamsLost(firsts), static_cast<long>(dropped.size()));
      uint32_t givenUp = 0;
      for (size_t k = 0, run = 1; k < lostAt.size(); k += run) {
        for (run = 1; k + run < lostAt.size() && lostAt[k + run] == lostAt[k] + run; run++) {
        }
        givenUp += asked.count(static_cast<uint16_t>(firstSeq + lostAt[k])) != 0 ? run : 0u;
      }
      EXPECT_EQ(got.givenUp, givenUp);
      if (c.mode == RTP_CACHE_NACK) {
        EXPECT_TRUE(stayedLost.empty());
      }
      const std::string figures = std::to_string(packets.size()) + " packets, " +
                                  std::to_string(dropped.size()) + " dropped, " +
                                  std::to_string(asked.size()) + " asked for, " +
                                  std::to_string(served.size()) + " in served requests, " +
                                  std::to_string(wire_.size() - packets.size()) + " resent, " +
                                  std::to_string(stayedLost.size()) + " stayed lost (" +
                                  std::to_string(unasked) + " never asked for)";
      RecordProperty(std::string("loss_") + std::to_string(c.seed), figures);
      std::printf("%s: %s\n", c.name, figures.c_str());
      break;
    }
  }
}

// The NAL units of RTP payloads in order (RFC 6184: single units, STAP-A and FU-A).
std::vector<Bytes> Depacketize(const std::vector<Bytes> &payloads)
{
  std::vector<Bytes> units;
  for (const Bytes &p : payloads) {
    const uint8_t type = p[0] & 0x1F;
    if (type == 24) {
      for (size_t at = 1; at + 2 <= p.size();) {
        const size_t n = static_cast<size_t>(p[at] << 8 | p[at + 1]);
        units.emplace_back(p.begin() + static_cast<long>(at + 2),
                           p.begin() + static_cast<long>(std::min(p.size(), at + 2 + n)));
        at += 2 + n;
      }
    } else if (type == 28) {
      if ((p[1] & 0x80) != 0) {
        units.push_back({static_cast<uint8_t>((p[0] & 0xE0) | (p[1] & 0x1F))});
      }
      if (!units.empty()) {
        units.back().insert(units.back().end(), p.begin() + 2, p.end());
      }
    } else {
      units.push_back(p);
    }
  }
  return units;
}

std::string AnnexB(const std::vector<Bytes> &units)
{
  std::string stream;
  for (const Bytes &nal : units) {
    stream += std::string("\0\0\0\1", 4);
    stream.append(nal.begin(), nal.end());
  }
  return stream;
}

// ffmpeg as the outside sender: it copies our encoder's stream into RTP (no encoding), a
// receive session on our transport takes it in order, and the payloads depacketised are
// the NAL units ffmpeg itself reads from the file and decode to the same pictures.
TEST_F(SessionStream, FfmpegStreamArrivesWhole)
{
  REQUIRE_TOOL("ffmpeg");
  const std::string stream = Encode();
  XpalMutex mutex{};
  ASSERT_EQ(XPAL_MutexInitRecursive(&mutex), 0);
  const uint16_t port = corvane_test::FreeUdpPort();
  ASSERT_NE(port, 0);
  RtpInstanceHandle trans = 0, recv = 0;
  ASSERT_EQ(RtpCreateInstance(3, &mutex, RTP_TYPE_TRANSPORT, 0, &trans), 0u);
  TransportSocketAddress local = UdpPeer::Address(port);
  ASSERT_EQ(TransportSetLocalAddr(trans, &local, 0, 0), 0u);
  TransportSocketAddress remote = relay_.address();
  ASSERT_EQ(TransportSetRemoteAddr(trans, &remote, 0), 0u);
  ASSERT_EQ(RtpCreateInstance(4, &mutex, RTP_TYPE_RTP, RTP_DIR_RECV, &recv), 0u);
  ASSERT_EQ(RtpConfigTransport(recv, trans), 0u);
  ASSERT_EQ(RtpConfigCache(recv, RTP_CACHE_NETWORK), 0u);

  const std::string command = "exec ffmpeg -v error -nostdin -re -i " + stream +
                              " -c copy -f rtp rtp://127.0.0.1:" + std::to_string(port) + " >" +
                              dir_.File("ffmpeg.log") + " 2>&1";
  const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t ffmpeg = 0;
  ASSERT_EQ(posix_spawnp(&ffmpeg, "sh", nullptr, nullptr, const_cast<char **>(argv), environ), 0);
  std::vector<Bytes> headers, payloads;
  auto take = [&] {
    for (RtpBuffer *b = nullptr; RtpRecvBuffer(recv, &b, 1) == 0;) {
      headers.emplace_back(b->pucData, b->pucData + RTP_HDR_SIZE);
      payloads.emplace_back(b->pucData + RTP_HDR_SIZE, b->pucData + b->uiLen);
      RtpFreeBuffer(b);
    }
  };
  int status = -1;
  bool exited = false;
  auto last = std::chrono::steady_clock::now();
  const auto deadline = last + std::chrono::seconds(60);
  // Until ffmpeg is gone and the socket holds nothing more.
  while (!(exited && UnreadBytes(port) == 0) && last < deadline) {
    exited = exited || waitpid(ffmpeg, &status, WNOHANG) == ffmpeg;
    TransportReadDataFromNetwork(trans);
    const auto now = std::chrono::steady_clock::now();
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
    last = now;
    TransportTicks(trans, static_cast<uint32_t>(us));
    take();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!exited) {
    kill(ffmpeg, SIGKILL);
    waitpid(ffmpeg, &status, 0);
  }
  take();
  RtpNetworkInfo info{};
  ASSERT_EQ(RtpGetNetworkInfo(recv, &info, RTP_STAT_SINCE_CREATION), 0xFFFFFFFFu);
  RtpDestoryInstance(&recv);
  RtpDestoryInstance(&trans);
  (void)XPAL_MutexDestroy(&mutex);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_.File("ffmpeg.log"));

  // In order: consecutive numbers, as the session's counts say.
  ASSERT_FALSE(headers.empty());
  for (size_t i = 1; i < headers.size(); i++) {
    ASSERT_EQ(static_cast<uint16_t>(headers[i][2] << 8 | headers[i][3]),
              static_cast<uint16_t>((headers[i - 1][2] << 8 | headers[i - 1][3]) + 1))
        << "packet " << i;
  }
  EXPECT_EQ(info.uiExpected, headers.size());
  EXPECT_EQ(info.uiLost, 0u);

  bool ok = false;
  corvane_test::Shell(
      "ffmpeg -v error -y -i " + stream + " -c copy -f h264 " + dir_.File("ffmpeg.264"), &ok);
  ASSERT_TRUE(ok);
  const std::vector<Bytes> units = Depacketize(payloads);
  const std::vector<Bytes> reference = NalUnits(ReadFile(dir_.File("ffmpeg.264")));
  EXPECT_EQ(units.size(), reference.size());
  EXPECT_TRUE(units == reference);

  std::ofstream(dir_.File("received.264"), std::ios::binary) << AnnexB(units);
  corvane_test::Shell("ffmpeg -v error -y -i " + dir_.File("received.264") +
                          " -f rawvideo -pix_fmt yuv420p " + dir_.File("received.yuv") +
                          " && ffmpeg -v error -y -i " + stream + " -f rawvideo -pix_fmt yuv420p " +
                          dir_.File("direct.yuv"),
                      &ok);
  ASSERT_TRUE(ok);
  const std::string direct = ReadFile(dir_.File("direct.yuv"));
  EXPECT_EQ(direct.size(), kFrames * kWidth * kHeight * 3 / 2);
  EXPECT_TRUE(ReadFile(dir_.File("received.yuv")) == direct);
}

}  // namespace
}  // namespace rtp_test
