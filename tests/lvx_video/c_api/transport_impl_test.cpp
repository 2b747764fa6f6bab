/*
 * Checks what TransportImpl passes to its callbacks, what it returns to the sender and what it
 * logs. The callbacks are plain functions, so they reach the running test through globals, which
 * SetUp resets each time. Time comes from a clock moved by hand, so a blocked callback is played
 * without waiting. The last test sends from a second thread and therefore counts in atomics
 * instead of using the unguarded g_sent.
 */
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "adapter_test_clock.h"
#include "lvx_v_transport_impl.h"
#include "trace_sink.h"

namespace {

using adapter_test::HandClock;

struct Sent {
  uint64_t userId;
  int32_t type;
  std::vector<uint8_t> bytes;
  int32_t extra;
};

std::vector<Sent> g_sent;
HandClock *g_clock = nullptr;
int64_t g_blockMs = 0;

void RecordPacket(uint64_t userId, int32_t type, uint8_t *data, uint32_t length, int32_t extra)
{
  // The bytes are copied so that a test can compare them after the send has returned.
  g_sent.push_back({userId, type, std::vector<uint8_t>(data, data + length), extra});
  if (g_clock != nullptr) {
    // Moving the clock inside the callback makes it seem to have held the sender for g_blockMs.
    g_clock->Advance(g_blockMs);
  }
}

int32_t Unsent(uint64_t userId)
{
  // Doubling the id shows which one was passed: 30 gives 60, where the packet callback's 21 would
  // give 42.
  return static_cast<int32_t>(userId * 2);
}

class TransportImplTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    g_sent.clear();
    g_clock = &clock_;
    g_blockMs = 0;
  }
  void TearDown() override
  {
    // clock_ goes away with the fixture, so the global must not keep pointing at it.
    g_clock = nullptr;
    TracedTest::TearDown();
  }
  // Error lines reach the sink at once and again with the buffered pass.
  int BlockLines()
  {
    Flush();
    return sink_.Count("SendPacket Block > ", 0);
  }

  HandClock clock_;
  int owner_ = 0;
};

TEST_F(TransportImplTest, PacketsReachTheCallbackWithTheirKindAndUserId)
{
  TransportImpl transport(77, &owner_, RecordPacket);
  const uint8_t rtp[] = {0x80, 0x60, 0, 1};
  const uint8_t rtcp[] = {0x81, 0xC8, 0, 6, 9};
  EXPECT_EQ(4, transport.SendPacket(0, rtp, 4, 1, 0, 42));
  EXPECT_EQ(5, transport.SendRTCPPacket(0, rtcp, 5));
  ASSERT_EQ(2u, g_sent.size());
  EXPECT_EQ(77u, g_sent[0].userId);
  EXPECT_EQ(0, g_sent[0].type);
  EXPECT_EQ(std::vector<uint8_t>(rtp, rtp + 4), g_sent[0].bytes);
  EXPECT_EQ(42, g_sent[0].extra);  // the last of the sender's values, unchanged
  EXPECT_EQ(1, g_sent[1].type);
  EXPECT_EQ(std::vector<uint8_t>(rtcp, rtcp + 5), g_sent[1].bytes);
  EXPECT_EQ(0, g_sent[1].extra);
  // The new user id applies from the next packet on.
  transport.SetSendPacketCB(78, &owner_, RecordPacket);
  transport.SendPacket(0, rtp, 4, 1, 0, 0);
  EXPECT_EQ(78u, g_sent.back().userId);
}

TEST_F(TransportImplTest, WithoutACallbackPacketsAreAcceptedUntouched)
{
  TransportImpl transport(1, &owner_, nullptr);
  const uint8_t packet[3] = {1, 2, 3};
  EXPECT_EQ(3, transport.SendPacket(0, packet, 3, 1, 0, 0));
  EXPECT_EQ(3, transport.SendRTCPPacket(0, packet, 3));
  // With no callback there is nothing to time, so the clock is not even read.
  EXPECT_EQ(0, clock_.reads.load());
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(TransportImplTest, OnlyACallbackHoldingTheSenderPast300MsIsLogged)
{
  // The limit itself is still allowed: 300 ms logs nothing, 301 ms logs one line.
  const struct {
    int64_t blockMs;
    int lines;
  } cases[] = {{0, 0}, {300, 0}, {301, 1}, {5000, 1}};
  for (const auto &c : cases) {
    // Cleared in each round so that every case counts its own lines; what the 5000 ms case wrote
    // is left for the check after the loop.
    sink_.Clear();
    g_blockMs = c.blockMs;
    TransportImpl transport(1, &owner_, RecordPacket);
    const uint8_t packet[2] = {0, 0};
    transport.SendPacket(0, packet, 2, 1, 0, 0);
    EXPECT_EQ(c.lines, BlockLines()) << c.blockMs << " ms";
  }
  EXPECT_EQ(1, sink_.Count("SendPacket Block > 5000 ms", 0));
}

TEST_F(TransportImplTest, UnsentCountComesFromItsOwnCallback)
{
  TransportImpl transport(21, &owner_, RecordPacket);
  // A packet callback alone does not provide a count; the answer is 0 until the second callback is
  // set, and again once it is removed.
  EXPECT_EQ(0, transport.GetUnsentPktCount());
  transport.SetUnsentPktCallBack(30, &owner_, Unsent);
  EXPECT_EQ(60, transport.GetUnsentPktCount());
  transport.SetUnsentPktCallBack(30, &owner_, nullptr);
  EXPECT_EQ(0, transport.GetUnsentPktCount());
}

TEST_F(TransportImplTest, RequestsFromTheSenderAreAnsweredWithZero)
{
  TransportImpl transport(1, &owner_, RecordPacket);
  short refs[2] = {1, 2};
  EXPECT_EQ(0, transport.OnReceivedIntraFrameRequest());
  EXPECT_EQ(0, transport.SetRefIndex(0, refs, 2, 1));
  EXPECT_EQ(0, transport.SendFir());
  EXPECT_TRUE(g_sent.empty());
}

// A datagram socket whose peer does not read keeps what it sent queued; the
// kernel's own count is the oracle.
TEST_F(TransportImplTest, UnsentBytesAreTheStoredSocketsSendQueue)
{
  int pair[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_DGRAM, 0, pair));
  const std::vector<uint8_t> datagram(700, 0x5A);
  ASSERT_EQ(700, send(pair[0], datagram.data(), datagram.size(), 0));
  int queued = 0;
  ASSERT_EQ(0, ioctl(pair[0], TIOCOUTQ, &queued));
  // The kernel may count its own overhead on top of the 700 bytes, so the transport is compared
  // with this figure and not with 700.
  ASSERT_GE(queued, 700);

  TransportImpl transport(1, &owner_, RecordPacket);
  EXPECT_EQ(0, transport.GetSocketUnsentDataLen());  // none stored: no request at all
  // The value's high half is the caller's own; the descriptor is the low half.
  transport.SetSocket((int64_t{7} << 32) | pair[0]);
  EXPECT_EQ(queued, transport.GetSocketUnsentDataLen());
  Flush();
  EXPECT_EQ(0, sink_.Count("ioctl failed", 0));

  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(udp, 0);
  transport.SetSocket(udp);
  // Nothing was sent on this socket, so this 0 is a real empty queue; the 0 further down comes
  // from a failed ioctl, and only the log line tells them apart.
  EXPECT_EQ(0, transport.GetSocketUnsentDataLen());
  close(udp);
  close(pair[0]);
  close(pair[1]);
  // No descriptor may be opened between the close and the query, or the number could be valid
  // again.
  transport.SetSocket(pair[0]);  // closed now
  EXPECT_EQ(0, transport.GetSocketUnsentDataLen());
  Flush();
  EXPECT_EQ(1, sink_.Count("ioctl failed", 0));
}

std::atomic<int> g_countedA{0};
std::atomic<int> g_countedB{0};
void CountA(uint64_t, int32_t, uint8_t *, uint32_t, int32_t)
{
  g_countedA++;
}
void CountB(uint64_t, int32_t, uint8_t *, uint32_t, int32_t)
{
  g_countedB++;
}

// The caller swaps the callback and the socket while the engine's send thread
// sends (make tsan); every packet reaches one of the two callbacks.
TEST_F(TransportImplTest, SettersRunBesideTheSendThread)
{
  g_countedA = 0;
  g_countedB = 0;
  TransportImpl transport(1, &owner_, CountA);
  constexpr int kPackets = 2000;
  std::thread sender([&transport] {
    const uint8_t packet[12] = {0x80};
    for (int i = 0; i < kPackets; ++i) {
      transport.SendPacket(0, packet, sizeof packet, 0, 0, 0);
      transport.GetSocketUnsentDataLen();
    }
  });
  for (int i = 0; i < 200; ++i) {
    transport.SetSendPacketCB(static_cast<uint64_t>(i), &owner_, i % 2 == 0 ? CountB : CountA);
    // -1 is never an open descriptor, so the swap exercises the stored value without touching a
    // real socket.
    transport.SetSocket(-1);
  }
  sender.join();
  // Read after the join, when both counts are final. How the packets split depends on scheduling;
  // only the sum is fixed, and a lost or doubled packet would change it.
  EXPECT_EQ(g_countedA + g_countedB, kPackets);
}

}  // namespace
