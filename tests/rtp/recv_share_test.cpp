// A receive session that asks for missing packets holds one small pool buffer per missing
// index: a gap whose placeholders would go beyond the session's share (1000) or into the
// pool's reserve (3000 small buffers) starts its window again at the new packet, and what
// the window held is still delivered. Forged sequence numbers cannot empty the pool.
#include <gtest/gtest.h>

#include <vector>

#include "recv_fixture.h"

namespace rtp_test {
namespace {

constexpr uint32_t kSmallBuffers = 12000;

// Small buffers no one holds a reference to, counted on the descriptors.
uint32_t FreeSmall()
{
  uint32_t free = 0;
  for (uint32_t i = 1; i <= kSmallBuffers; i++) {
    free += RtpGetBufferByIndex(i)->ucRefCount == 0 ? 1u : 0u;
  }
  return free;
}

using RecvShare = RecvPath;

TEST_F(RecvShare, GapsBeyondTheShareResetTheWindow)
{
  struct Case {
    const char *name;
    uint32_t mode;
    std::vector<uint16_t> seqs;
    uint32_t placeholders;
    size_t resets;
    std::vector<uint32_t> delivered;  // mode 2, ready list first
  };
  const Case cases[] = {
      {"NACK, forged 100 then 3900", RTP_CACHE_NACK, {100, 3900}, 0, 1, {100, 3900}},
      {"ARQ, forged 100 then 3900", RTP_CACHE_ARQ, {100, 3900}, 0, 1, {100, 3900}},
      {"NACK, a gap of the share", RTP_CACHE_NACK, {100, 1101}, 1000, 0, {100, 1101}},
      {"NACK, one beyond it", RTP_CACHE_NACK, {100, 1102}, 0, 1, {100, 1102}},
      {"NACK, gaps adding up to it",
       RTP_CACHE_NACK,
       {100, 600, 1101, 1103},
       1000,
       0,
       {100, 600, 1101, 1103}},
      {"NACK, gaps adding up beyond it",
       RTP_CACHE_NACK,
       {100, 600, 1101, 1103, 1105},
       0,
       1,
       {100, 600, 1101, 1103, 1105}},
      {"NACK, after a reset the share is whole again",
       RTP_CACHE_NACK,
       {100, 3900, 4900},
       999,
       1,
       {100, 3900, 4900}},
      // No requests, no placeholders: the window keeps the gap.
      {"network mode", RTP_CACHE_NETWORK, {100, 3900}, 0, 0, {100, 3900}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const RtpInstanceHandle h = Receiver(c.mode);
    for (uint16_t seq : c.seqs) {
      ASSERT_EQ(Recv(h, seq), 0u);
    }
    const uint32_t held = Record(h).RecoveryList.uiCount;
    EXPECT_EQ(held, c.placeholders);
    EXPECT_EQ(FreeSmall(), kSmallBuffers - c.seqs.size() - held);
    EXPECT_EQ(TraceCount("Gap beyond share reset JB"), c.resets);
    EXPECT_EQ(Take(h), c.delivered);
    EXPECT_EQ(Record(h).RecvNum, c.seqs.size());
  }
}

// Thirteen sessions, each opening a gap of its whole share: placeholders stop at the
// pool's reserve, and the sessions beyond it start their windows again.
TEST_F(RecvShare, SessionsTogetherLeaveThePoolItsReserve)
{
  std::vector<RtpInstanceHandle> sessions;
  for (int i = 0; i < 13; i++) {
    sessions.push_back(Receiver(RTP_CACHE_NACK));
  }
  std::vector<uint32_t> held;
  for (RtpInstanceHandle h : sessions) {
    ASSERT_EQ(Recv(h, 100), 0u);
    ASSERT_EQ(Recv(h, 1101), 0u);
    held.push_back(Record(h).RecoveryList.uiCount);
  }
  // The n-th gap of 1000 leaves 12000 - 1002 n free: the eighth leaves 3984, a ninth
  // would leave 2982.
  std::vector<uint32_t> want(13, 0);
  std::fill(want.begin(), want.begin() + 8, 1000u);
  EXPECT_EQ(held, want);
  EXPECT_EQ(FreeSmall(), kSmallBuffers - 8 * 1000 - 13 * 2);
  for (RtpInstanceHandle h : sessions) {
    EXPECT_EQ(Take(h), (std::vector<uint32_t>{100, 1101}));
  }
}

}  // namespace
}  // namespace rtp_test
