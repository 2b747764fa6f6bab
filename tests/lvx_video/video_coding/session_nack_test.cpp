// Taking a frame's received numbers out of a NACK candidate list, in the plain
// mode and in the hybrid mode that weighs the round-trip time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_buffer.h"
#include "packet_builder.h"
#include "trace_sink.h"

namespace lvx_engine {
namespace {

using lvx_test::PacketBuilder;

// Checks how a frame buffer takes the numbers it has received out of a candidate list that it
// edits in place. Each case lists packet arrivals, from which Fill builds a frame; a copy of the
// candidates then goes through the plain or the hybrid call, and both the edited list and the
// retransmitted flag are compared. In the expected lists -1 replaces numbers no longer wanted, and
// the hybrid padding case also yields -2. A second test covers refused arguments and a frame
// without media packets, where the list must stay as it was.
struct Arrival {
  uint16_t seqNum;
  bool first;
  bool marker;
  // When false, Fill builds an empty packet from the number alone and ignores first and marker.
  bool media;
};

struct NackCase {
  const char *name;
  std::vector<Arrival> arrivals;
  std::vector<int32_t> list;  // candidate numbers as the jitter buffer lists them
  float rttScore;             // below 0: the plain mode
  std::vector<int32_t> after;
  // Expected IsRetransmitted value. In these cases it is 1 when a number before or inside the
  // frame is still listed as missing, or when the frame's first packet never came.
  int32_t retransmitted;
};

class SessionNackTest : public lvx_test::TracedTest {
 protected:
  void Fill(VCMFrameBuffer &frame, const std::vector<Arrival> &arrivals)
  {
    // Set before the first insertion so that every case starts from the same state.
    frame.SetState(kStateEmpty);
    for (const Arrival &a : arrivals) {
      frame.InsertPacket(
          a.media ? packets_.Media(a.seqNum, 5, 1, a.first, a.marker) : packets_.Empty(a.seqNum),
          1);
    }
  }
  PacketBuilder packets_;
};

TEST_F(SessionNackTest, ReceivedNumbersLeaveTheList)
{
  const float kPlain = -1.0f;
  // The two hybrid cases with a missing middle differ only in score: the frame holds 100 and 102,
  // and a score of 1.0 leaves 101 in the list while 0.1 turns it into -1 as well. In the padding
  // case 100 and 101 become -1, but 102 to 104 become -2, including 103, which never arrived; 105
  // lies beyond the frame and stays. The wrap cases show that 0 follows 65535, so a missing 0
  // between 65535 and 1 is kept.
  const NackCase cases[] = {
      {"plain, middle missing",
       {{100, true, false, true}, {101, false, false, true}, {103, false, true, true}},
       {99, 100, 101, 102, 103, 104},
       kPlain,
       {99, -1, -1, 102, -1, 104},
       1},
      {"plain, whole frame",
       {{100, true, false, true}, {101, false, true, true}},
       {100, 101, 102},
       kPlain,
       {-1, -1, 102},
       0},
      {"plain, first packet never came",
       {{100, false, false, true}, {101, false, true, true}},
       {100, 101},
       kPlain,
       {-1, -1},
       1},
      {"plain, list shorter than the frame",
       {{100, true, false, true}, {101, false, false, true}, {102, false, true, true}},
       {100, 101},
       kPlain,
       {-1, -1},
       0},
      {"plain, across the wrap",
       {{65535, true, false, true}, {1, false, true, true}},
       {65535, 0, 1, 2},
       kPlain,
       {-1, 0, -1, 2},
       1},
      {"hybrid, middle missing, long round trip",
       {{100, true, false, true}, {102, false, true, true}},
       {-1, 100, 101, 102, 103},
       1.0f,
       {-1, -1, 101, -1, 103},
       1},
      {"hybrid, middle missing, short round trip",
       {{100, true, false, true}, {102, false, true, true}},
       {-1, 100, 101, 102, 103},
       0.1f,
       {-1, -1, -1, -1, 103},
       0},
      {"hybrid, whole frame after a received number",
       {{100, true, false, true}, {101, false, true, true}},
       {-2, 100, 101, 102},
       1.0f,
       {-2, -1, -1, 102},
       0},
      {"hybrid, whole frame after a missing number",
       {{100, true, false, true}, {101, false, true, true}},
       {99, 100, 101, 102},
       1.0f,
       {99, -1, -1, 102},
       1},
      {"hybrid, frame across the wrap",
       {{65534, true, false, true},
        {65535, false, false, true},
        {0, false, false, true},
        {1, false, true, true}},
       {-1, 65534, 65535, 0, 1, 2},
       1.0f,
       {-1, -1, -1, -1, -1, 2},
       0},
      {"hybrid, list ends inside the frame",
       {{100, true, false, true}, {101, false, false, true}, {104, false, true, true}},
       {-1, 100, 101},
       1.0f,
       {-1, -1, -1},
       0},
      {"hybrid, padding after the frame",
       {{100, true, false, true},
        {101, false, false, true},
        {102, false, false, false},
        {104, false, false, false}},
       {-1, 100, 101, 102, 103, 104, 105},
       1.0f,
       {-1, -1, -1, -2, -2, -2, 105},
       0},
  };
  for (const NackCase &c : cases) {
    SCOPED_TRACE(c.name);
    VCMFrameBuffer frame;
    Fill(frame, c.arrivals);
    // The calls write into the list, so they get a copy and the case table stays intact.
    std::vector<int32_t> list = c.list;
    const int32_t n = static_cast<int32_t>(list.size());
    // A negative score only selects the plain call and is never passed on.
    EXPECT_EQ(0, c.rttScore < 0 ? frame.ZeroOutSeqNum(list.data(), n)
                                : frame.ZeroOutSeqNumHybrid(list.data(), n, c.rttScore));
    EXPECT_EQ(c.after, list);
    EXPECT_EQ(c.retransmitted, frame.IsRetransmitted());
  }
}

TEST_F(SessionNackTest, UnusableListsAndEmptyFrames)
{
  VCMFrameBuffer frame;
  // The frame holds a media packet, so the -1 results below come from the arguments and not from
  // an empty frame.
  Fill(frame, {{100, true, true, true}});
  int32_t list[] = {100};
  EXPECT_EQ(-1, frame.ZeroOutSeqNum(nullptr, 1));
  EXPECT_EQ(-1, frame.ZeroOutSeqNum(list, 0));
  EXPECT_EQ(-1, frame.ZeroOutSeqNumHybrid(list, -3, 1.0f));
  // Flushed before counting so that messages from the calls above have reached the sink.
  Flush();
  EXPECT_EQ(1, sink_.Count("list is null(1) or numberOfSeqNum(1) is less than 1"));
  EXPECT_EQ(1, sink_.Count("list is null(0) or numberOfSeqNum(-3) is less than 1"));
  EXPECT_EQ(2, sink_.Count("ZeroOutSeqNum: input paras are error!!"));
  EXPECT_EQ(100, list[0]);

  VCMFrameBuffer empty;
  // With only a non-media packet there is no lowest number. Both calls then return 0, not -1:
  // having nothing to take out is no error, and the list is left alone.
  Fill(empty, {{7, false, false, false}});
  EXPECT_EQ(0, empty.ZeroOutSeqNum(list, 1));
  EXPECT_EQ(0, empty.ZeroOutSeqNumHybrid(list, 1, 1.0f));
  Flush();
  EXPECT_EQ(2, sink_.Count("_lowSeqNum is -1"));
  EXPECT_EQ(100, list[0]);
}

}  // namespace
}  // namespace lvx_engine
