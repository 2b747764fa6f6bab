// Frames kept in ascending RTP-timestamp order across the timestamp wrap.
#include <gtest/gtest.h>

#include <vector>

#include "frame_list.h"
#include "packet_builder.h"

namespace lvx_engine {
namespace {

// Inserts five frames whose timestamps lie on both sides of the 32-bit wrap, then checks the order
// of the list, searching it with and without a starting item, and flushing it. SameTimestamp is
// the predicate handed to FindFrame, with data pointing at the wanted timestamp, and Order walks
// the items into a vector that can be compared at once.
int32_t SameTimestamp(VCMFrameBuffer *frame, const void *data)
{
  return frame->TimeStamp() == *static_cast<const uint32_t *>(data);
}

std::vector<VCMFrameBuffer *> Order(const VCMFrameListTimestampOrderAsc &list)
{
  std::vector<VCMFrameBuffer *> out;
  for (ListItem *at = list.First(); at != nullptr; at = list.Next(at)) {
    out.push_back(static_cast<VCMFrameListItem *>(at)->GetItem());
  }
  return out;
}

TEST(FrameListTest, AscendingAcrossTheWrapAndNewestOfEqualsFirst)
{
  lvx_test::PacketBuilder packets;
  const uint32_t timestamps[] = {1000, 0xFFFFFFF0u, 500, 1000, 2000};
  VCMFrameBuffer frames[5];
  VCMFrameListTimestampOrderAsc list;
  for (int i = 0; i < 5; ++i) {
    frames[i].SetState(kStateEmpty);
    // The frame gets its timestamp from this packet, so the packet must go in before the list
    // sorts the frame.
    ASSERT_EQ(kIncomplete,
              frames[i].InsertPacket(packets.Media(1, 4, 1, true, false, timestamps[i]), 0));
    ASSERT_EQ(0, list.Insert(&frames[i]));
  }
  // The frame just below the wrap comes before the small timestamps; of two
  // equal ones the later inserted goes first.
  EXPECT_EQ(
      (std::vector<VCMFrameBuffer *>{&frames[1], &frames[2], &frames[3], &frames[0], &frames[4]}),
      Order(list));

  const uint32_t wanted = 1000;
  EXPECT_EQ(&frames[3], list.FindFrame(SameTimestamp, &wanted));
  // Three steps lead to the fourth item, frames[0], which is itself a match: a search includes the
  // item it starts from.
  ListItem *afterFirstMatch = list.Next(list.Next(list.Next(list.First())));
  EXPECT_EQ(&frames[0], list.FindFrame(SameTimestamp, &wanted,
                                       static_cast<VCMFrameListItem *>(afterFirstMatch)));
  const uint32_t missing = 77;
  EXPECT_EQ(nullptr, list.FindFrame(SameTimestamp, &missing));

  list.Flush();
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(kStateIncomplete, frames[0].GetState());
}

}  // namespace
}  // namespace lvx_engine
