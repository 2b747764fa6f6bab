// The records shared with the media control service keep the byte places the service
// writes and reads.
#include <gtest/gtest.h>

#include "mmv_api.h"

namespace {

TEST(RecordLayout, SizesOfTheSharedRecords)
{
  EXPECT_EQ(sizeof(MMV_FEC_PARAMS), 12u);
  EXPECT_EQ(sizeof(MMV_AIR_AUX_FRAME_INFO), 20u);
}

}  // namespace
