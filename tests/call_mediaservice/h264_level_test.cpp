// H.264 levels: the level table against the standard's limits where the service keeps
// them and against its own limits elsewhere, every conversion both ways with its refusals
// and log lines, the level a frame size needs taken in level order, the video detail
// lookup and the rounded divider.
#include <gtest/gtest.h>
#include <string.h>

#include "fake_video.h"
#include "media_api.h"
#include "media_h264_level.h"

namespace {

constexpr unsigned kError = 3;
constexpr unsigned kWarn = 4;
constexpr uint32_t kUntouched = 0xDEADBEEF;

struct LevelLimits {
  uint16_t usLevel;
  uint32_t uiMaxMBPS;
  uint32_t uiMaxFS;
};

// Table A-1 of H.264: MaxMBPS and MaxFS of levels 1 to 2.1.
const LevelLimits kStandardRows[] = {
    {10, 1485, 99},   {11, 3000, 396},  {12, 6000, 396},
    {13, 11880, 396}, {20, 11880, 396}, {21, 19800, 792},
};
// The service's own limits above 2.1, and codes of no row (both 0, written over what the
// caller held).
const LevelLimits kOwnRows[] = {
    {211, 31000, 920},  {212, 38500, 1200}, {22, 54000, 1792},  {30, 54000, 1792},
    {301, 69000, 2304}, {31, 115000, 3840}, {32, 153500, 5120}, {40, 246000, 8192},
    {0, 0, 0},          {9, 0, 0},          {14, 0, 0},         {41, 0, 0},
    {42, 0, 0},         {50, 0, 0},         {51, 0, 0},         {210, 0, 0},
    {0xFFFF, 0, 0},
};

TEST(H264Level, LimitsByLevel)
{
  mstest::LogCapture log;
  auto expect = [](const LevelLimits &row) {
    SCOPED_TRACE(row.usLevel);
    uint32_t uiMBPS = kUntouched;
    uint32_t uiFS = kUntouched;
    MEDIA_GetH264ParamByLevel(row.usLevel, &uiMBPS, &uiFS);
    EXPECT_EQ(uiMBPS, row.uiMaxMBPS);
    EXPECT_EQ(uiFS, row.uiMaxFS);
  };
  for (const LevelLimits &row : kStandardRows) {
    expect(row);
  }
  for (const LevelLimits &row : kOwnRows) {
    expect(row);
  }
  EXPECT_EQ(log.All(), "");
}

// Either output missing: the error line, nothing written, and 1 where there is a result.
TEST(H264Level, NullOutputsAreRefused)
{
  for (int i = 0; i < 2; i++) {
    uint32_t uiValue = kUntouched;
    uint32_t *pFirst = i == 0 ? nullptr : &uiValue;
    uint32_t *pSecond = i == 0 ? &uiValue : nullptr;
    mstest::LogCapture log;
    MEDIA_GetH264ParamByLevel(10, pFirst, pSecond);
    EXPECT_EQ(MEDIA_GetH264PixByLevel(31, pFirst, pSecond), 1u);
    EXPECT_EQ(uiValue, kUntouched);
    EXPECT_EQ(log.Count("pnCustomMaxFS or pnCustomMaxMBPS is null!", kError), 1u) << log.All();
    EXPECT_EQ(log.Count("pstPixel param is null!!", kError), 1u) << log.All();
  }
  mstest::LogCapture log;
  MEDIA_GetH264ParamByFrameRate(30, 396, nullptr);
  EXPECT_EQ(log.Count("pnCustomMaxMBPS is null!", kError), 1u) << log.All();
}

TEST(H264Level, PictureSizeByLevel)
{
  const struct {
    uint16_t usLevel;
    uint32_t uiFmt;
    uint32_t uiWidth;
    uint32_t uiHeight;
    bool bWarn;
  } cases[] = {
      {0, 1, 176, 144, false},     {9, 1, 176, 144, false},     {10, 1, 176, 144, false},
      {11, 4, 352, 288, false},    {19, 4, 352, 288, false},    {20, 4, 352, 288, false},
      {21, 8, 352, 576, false},    {22, 20, 704, 576, false},   {29, 20, 704, 576, false},
      {30, 20, 704, 576, false},   {31, 31, 1280, 720, false},  {32, 44, 1280, 1024, false},
      {33, 57, 1920, 1080, false}, {40, 57, 1920, 1080, false}, {42, 57, 1920, 1080, false},
      {211, 9, 640, 360, false},   {212, 14, 640, 480, false},  {301, 26, 1024, 576, false},
      {43, 4, 352, 288, true},     {50, 4, 352, 288, true},     {51, 4, 352, 288, true},
      {213, 4, 352, 288, true},    {0xFFFF, 4, 352, 288, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.usLevel);
    mstest::LogCapture log;
    EXPECT_EQ(MEDIAGetH264FmtByLevel(c.usLevel), c.uiFmt);
    uint32_t uiWidth = kUntouched;
    uint32_t uiHeight = kUntouched;
    EXPECT_EQ(MEDIA_GetH264PixByLevel(c.usLevel, &uiWidth, &uiHeight), 0u);
    EXPECT_EQ(uiWidth, c.uiWidth);
    EXPECT_EQ(uiHeight, c.uiHeight);
    const std::string warn = "Invalid input param (Level=" + std::to_string(c.usLevel) + ").";
    EXPECT_EQ(log.Count(warn, kWarn), c.bWarn ? 2u : 0u) << log.All();
  }
  // A level's picture fits its own frame size limit.
  uint32_t uiCount = 0;
  const MediaH264LevelRow *pRows = MediaH264LevelTable(&uiCount);
  ASSERT_EQ(uiCount, 14u);
  for (uint32_t i = 0; i < uiCount; i++) {
    uint32_t uiWidth = 0;
    uint32_t uiHeight = 0;
    ASSERT_EQ(MEDIA_GetH264PixByLevel(pRows[i].usLevel, &uiWidth, &uiHeight), 0u);
    EXPECT_LE(((uiWidth + 15) / 16) * ((uiHeight + 15) / 16), pRows[i].uiMaxFS) << pRows[i].usLevel;
  }
}

TEST(H264Level, LevelByFrameSize)
{
  const struct {
    uint16_t usLevel;
    uint32_t uiSwitch;
    uint32_t uiMaxFS;
    uint16_t usResult;
  } cases[] = {
      {31, 0, 40000, 31},  // switch off: the given level whatever the size
      {0xFFFF, 0, 0, 0xFFFF},
      {10, 1, 900, 10},  // below every threshold
      {10, 1, 919, 10},
      {10, 1, 920, 211},
      {10, 2, 1199, 211},
      {10, 1, 1200, 212},
      {10, 1, 1536, 22},
      {10, 1, 2303, 22},
      {30, 1, 2304, 301},
      {10, 1, 3584, 31},
      {10, 1, 5120, 32},
      {10, 1, 7935, 32},
      {10, 1, 7936, 40},
      {10, 1, 8704, 42},
      {10, 1, 21760, 50},
      {10, 1, 36864, 51},
      {10, 1, 0xFFFFFFFF, 51},
      // Taken in level order: a higher given level stays, a lower one is raised, also
      // across the intermediate codes.
      {31, 1, 2304, 31},
      {40, 1, 2304, 40},
      {51, 1, 8704, 51},
      {22, 1, 920, 22},
      {211, 1, 1536, 22},
      {212, 1, 920, 212},
      {301, 1, 3584, 31},
      {301, 1, 1536, 301},
      {21, 1, 1200, 212},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.usLevel << " " << c.uiSwitch << " " << c.uiMaxFS);
    EXPECT_EQ(MEDIA_GetH264LevelByParam(c.usLevel, c.uiSwitch, c.uiMaxFS), c.usResult);
  }
  // The order the comparison follows.
  const uint16_t ausOrder[] = {10, 11,  12, 13, 20, 21, 211, 212, 22,
                               30, 301, 31, 32, 40, 42, 50,  51};
  for (size_t i = 1; i < sizeof(ausOrder) / sizeof(ausOrder[0]); i++) {
    EXPECT_LT(MediaH264LevelOrder(ausOrder[i - 1]), MediaH264LevelOrder(ausOrder[i]))
        << ausOrder[i];
  }
}

TEST(H264Level, MacroblockRateByFrameRate)
{
  const struct {
    uint8_t ucRate;
    uint16_t usMaxFS;
    uint32_t uiResult;
    bool bError;
  } cases[] = {
      {30, 396, 11880, false},
      {1, 1, 1, false},
      {70, 0xFFFF, 70u * 0xFFFFu, false},
      {71, 396, kUntouched, false},  // above 70: nothing written, nothing logged
      {255, 0xFFFF, kUntouched, false},
      {0, 396, kUntouched, true},
      {30, 0, kUntouched, true},
      {71, 0, kUntouched, true},
      {0, 0, kUntouched, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.ucRate) << " " << c.usMaxFS);
    mstest::LogCapture log;
    uint32_t uiMBPS = kUntouched;
    MEDIA_GetH264ParamByFrameRate(c.ucRate, c.usMaxFS, &uiMBPS);
    EXPECT_EQ(uiMBPS, c.uiResult);
    EXPECT_EQ(log.Count("usH264CustomMaxFS or ucH264FrameRate is invalid!", kError),
              c.bError ? 1u : 0u);
    if (!c.bError) {
      EXPECT_EQ(log.All(), "");
    }
  }
}

// A video detail record, empty; its entries by their byte places.
struct DetailRecord {
  MEDIA_VIDEO_DETAIL st;
  DetailRecord()
  {
    memset(&st, 0, sizeof(st));
  }
  uint8_t *At(size_t uiAt)
  {
    return reinterpret_cast<uint8_t *>(&st) + uiAt;
  }
  void *Find(uint32_t uiKind)
  {
    return MEDIA_GetVideoDetail(&st, uiKind);
  }
  void H264(size_t uiAt, uint8_t ucPresent, char cLetter)
  {
    At(uiAt)[0] = ucPresent;
    At(uiAt)[1] = static_cast<uint8_t>(cLetter);
  }
};

TEST(H264Level, VideoDetailProfiles)
{
  DetailRecord rec;
  rec.H264(484, 1, 'B');
  rec.H264(592, 1, 'M');
  rec.H264(700, 0, 'd');  // absent: its letter is not read
  rec.H264(808, 0xFF, 'd');
  EXPECT_EQ(rec.Find(1), rec.At(484));
  EXPECT_EQ(rec.Find(2), rec.At(592));
  EXPECT_EQ(rec.Find(3), rec.At(808));
  EXPECT_EQ(rec.Find(4), nullptr);
  // The first match wins; letters are case-sensitive.
  rec.H264(700, 1, 'M');
  rec.H264(484, 1, 'D');
  rec.H264(808, 1, 'P');
  EXPECT_EQ(rec.Find(2), rec.At(592));
  EXPECT_EQ(rec.Find(3), nullptr);
  EXPECT_EQ(rec.Find(4), rec.At(808));
  EXPECT_EQ(rec.Find(1), nullptr);
}

TEST(H264Level, VideoDetailOtherEntries)
{
  const struct {
    uint32_t uiKind;
    size_t uiAt;
  } entries[] = {{10, 412}, {11, 340}, {13, 268}, {16, 196}, {18, 124}};
  DetailRecord rec;
  for (const auto &e : entries) {
    SCOPED_TRACE(e.uiKind);
    *rec.At(e.uiAt) = 0xFE;  // bit 0 clear: absent
    EXPECT_EQ(rec.Find(e.uiKind), nullptr);
    *rec.At(e.uiAt) = 0x01;
    EXPECT_EQ(rec.Find(e.uiKind), rec.At(e.uiAt));
  }
  EXPECT_EQ(rec.Find(21), nullptr);
  *rec.At(6808) = 2;  // any non-zero byte
  EXPECT_EQ(rec.Find(21), rec.At(6808));
  // Every entry present: the kinds of none still give null.
  for (size_t uiAt : {484, 592, 700, 808}) {
    rec.H264(uiAt, 1, 'B');
  }
  mstest::LogCapture log;
  for (uint32_t uiKind : {0u, 5u, 9u, 12u, 14u, 15u, 17u, 19u, 20u, 22u, 0xFFFFFFFFu}) {
    EXPECT_EQ(rec.Find(uiKind), nullptr) << uiKind;
  }
  EXPECT_EQ(log.All(), "");
  EXPECT_EQ(MEDIA_GetVideoDetail(nullptr, 1), nullptr);
  EXPECT_EQ(log.Count("pstDetail is null!", kError), 1u) << log.All();
}

TEST(H264Level, DividerRoundsHalfUp)
{
  const struct {
    uint32_t uiA;
    uint32_t uiB;
    uint32_t uiResult;
  } cases[] = {
      {30, 4, 8},
      {29, 4, 7},
      {5, 0, 0},
      {0, 0, 0},
      {0, 7, 0},
      {1, 2, 1},
      {1, 3, 0},
      {2, 3, 1},
      {0xFFFFFFFFu, 1, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 2, 0x80000000u},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1},
      // Divisors above 2^31: the doubled remainder needs 33 bits.
      {3000000000u, 4000000000u, 1},
      {0xFFFFFFFFu, 0xFFFFFFFEu, 1},
      {0x80000000u, 0xFFFFFFFFu, 1},
      {0x7FFFFFFFu, 0xFFFFFFFFu, 0},
      {0xFFFFFFFEu, 0x80000001u, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.uiA << " / " << c.uiB);
    EXPECT_EQ(MEDIA_Divider(c.uiA, c.uiB), c.uiResult);
    EXPECT_EQ(MEDIA_CalcH264FrameRate(c.uiA, c.uiB), c.uiResult);
  }
  // Against floor((2a + b) / 2b) in 64 bits, over a spread of both values.
  uint64_t ulState = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; i++) {
    ulState = ulState * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t uiA = static_cast<uint32_t>(ulState >> 32);
    const uint32_t uiB = static_cast<uint32_t>(ulState) >> (i % 32);
    if (uiB == 0) {
      continue;
    }
    const uint64_t ulExpected = (2ull * uiA + uiB) / (2ull * uiB);
    ASSERT_EQ(MEDIA_Divider(uiA, uiB), ulExpected) << uiA << " / " << uiB;
  }
}

}  // namespace
