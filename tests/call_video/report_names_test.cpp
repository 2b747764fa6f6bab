// The frame-size and profile names of the run-time report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "mmv_report_names.h"

namespace {

// Table-driven checks of the two name lookups. Each frame-size row goes through VideoGetFrameSize
// into a pre-filled buffer, and both the return value and the text are compared; profile rows do
// the same with MMVGetProfileStr.
struct SizeCase {
  int32_t width;
  int32_t height;
  const char *name;  // null: the "%d*%d" form
  unsigned result;
};

TEST(ReportNames, FrameSizeNames)
{
  // Sides from 0 to 65535 are accepted, while -1 or 65536 on either side gives 0 and an empty
  // name. Order matters: 128x96 is SQIF, but 96x128 becomes "96*128".
  const SizeCase cases[] = {
      {128, 96, "SQIF", 1},     {176, 144, "QCIF", 1},
      {352, 288, "CIF", 1},     {704, 576, "4CIF", 1},
      {1408, 1152, "16CIF", 1}, {160, 120, "QQVGA", 1},
      {320, 240, "QVGA", 1},    {640, 480, "VGA", 1},
      {1280, 720, "720P", 1},   {1280, 960, "4VGA", 1},
      {1920, 1088, "1080P", 1}, {2560, 1920, "16VGA", 1},
      {480, 360, "360P", 1},    {1920, 1080, "1080P", 1},
      {160, 96, "160*96", 1},   {320, 180, "320*180", 1},
      {640, 368, "640*368", 1}, {480, 270, "480*270", 1},
      {800, 450, "800*450", 1}, {512, 288, "512*288", 1},
      {768, 432, "768*432", 1}, {960, 544, "960*544", 1},
      {1000, 500, nullptr, 1},  {1366, 768, nullptr, 1},
      {0, 0, nullptr, 1},       {65535, 65535, nullptr, 1},
      {96, 128, nullptr, 1},    {-1, 240, "", 0},
      {320, -240, "", 0},       {65536, 10, "", 0},
      {10, 65536, "", 0},       {INT32_MIN, INT32_MAX, "", 0},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    char name[kMmvFrameSizeNameLen];
    // Without this fill, a refused size could match "" by chance although nothing had been
    // written.
    std::memset(name, 'x', sizeof(name));
    EXPECT_EQ(VideoGetFrameSize(c.width, c.height, name), c.result);
    char expected[kMmvFrameSizeNameLen];
    if (c.name != nullptr) {
      std::snprintf(expected, sizeof(expected), "%s", c.name);
    } else {
      std::snprintf(expected, sizeof(expected), "%d*%d", c.width, c.height);
    }
    EXPECT_STREQ(name, expected);
  }
}

TEST(ReportNames, ProfileNames)
{
  const struct {
    uint32_t profile;
    const char *name;
  } cases[] = {{66, "BP"}, {77, "MP"}, {100, "HP"}, {88, "kept"}, {0, "kept"}};
  for (const auto &c : cases) {
    // Profiles without a name, 88 and 0 here, must leave this text untouched and still return 0.
    char text[kMmvProfileNameLen + 1] = "kept";
    EXPECT_EQ(MMVGetProfileStr(c.profile, text), 0u) << c.profile;
    EXPECT_STREQ(text, c.name) << c.profile;
  }
  // Here 1 means refusal, the reverse of VideoGetFrameSize, where 1 means a name was written.
  EXPECT_EQ(MMVGetProfileStr(66, nullptr), 1u);
}

}  // namespace
