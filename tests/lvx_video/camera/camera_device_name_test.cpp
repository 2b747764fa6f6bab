// What the camera back ends read from a device unique name.
#include <gtest/gtest.h>

#include "camera_device_name.h"

namespace {

TEST(CameraDeviceName, PositionLiesBetweenTheFirstTwoCommas)
{
  // Without a second comma the whole name is returned. The space after the comma is dropped. The
  // buffer holds 31 characters and the terminator, so a text of 32 gives an empty string, not a
  // shortened one.
  struct Case {
    const char *name;
    const char *position;
  } cases[] = {
      {"Camera 1, Front, orientation 270", "Front"},
      {"Camera 0, Facing back", "Camera 0, Facing back"},
      {"Camera 0", "Camera 0"},
      {"Camera 2, , x", ""},
      {"Camera 3,,x", ""},
      {"Camera 1, 0123456789012345678901234567890, x", "0123456789012345678901234567890"},
      {"Camera 1, 01234567890123456789012345678901, x", ""},
      {"Camera 10 with a name that is too long", ""},
  };
  for (const Case &c : cases) {
    char position[32];
    lvx_engine::CameraDevicePosition(c.name, position, sizeof(position));
    EXPECT_STREQ(position, c.position) << c.name;
  }
}

// The second argument is the fallback for names without a number. Passing 1 proves that the 0 was
// read from the name.
TEST(CameraDeviceName, IdFollowsCamera)
{
  EXPECT_EQ(lvx_engine::CameraIdFromName("Camera 0, Facing back", 1), 0);
  EXPECT_EQ(lvx_engine::CameraIdFromName("Camera 12, x", 1), 12);
  EXPECT_EQ(lvx_engine::CameraIdFromName("front", 1), 1);
}

}  // namespace
