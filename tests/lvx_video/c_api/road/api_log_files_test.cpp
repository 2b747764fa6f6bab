// The engine's five log files as an application meets them through the C
// calls: a short road with a statistics poll and a refused picture, then the
// files read after the exit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api_inited_engine.h"
#include "api_road.h"
#include "road_pictures.h"
#include "scratch_dir.h"
#include "test_dir.h"

namespace lvx_test {
namespace {

// Nothing is listened to: the packets only have to leave.
class DroppingSink : public PacketSink {
 public:
  void Packet(int32_t, const uint8_t *, uint32_t) override {}
};

std::string Text(const std::string &path)
{
  const std::vector<unsigned char> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A line each kind of file must hold: an export's input line (api), the
// picture path's refusal (error), a statistics line (io and all).
constexpr const char *kApiLine = "phEncHandle";
constexpr const char *kErrorLine = "hCapHandle is NULL!";
constexpr const char *kStatisticsLine = "uiEncFrameRate";

struct FileExpectation {
  const char *file;
  std::vector<const char *> holds;
  std::vector<const char *> lacks;
  bool empty;  // absent or empty
};

struct LevelCase {
  uint32_t level;
  std::vector<FileExpectation> files;
};

class ApiLogFilesTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ApiLogFilesTest, EachKindGoesToItsOwnFile)
{
  corvane_test::ScratchDir dir;
  DroppingSink sink;
  {
    InitedEngine engine(GetParam().level, dir.path());
    ASSERT_EQ("", engine.Failure());
    ApiRoad road({1280, 720, 0, &sink});
    ASSERT_EQ("", road.Failure());
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> rgb = ScreenPicture(1280, 720, i);
      ASSERT_EQ(0, road.Feed(rgb));
      std::this_thread::sleep_for(std::chrono::milliseconds(34));
    }
    _LVX_V_ENC_STATISTICS statistics{};
    EXPECT_EQ(0, LVX_V_Encoder_GetStatistics(road.Encoder(), 0, &statistics));
    std::vector<uint8_t> rgb = ScreenPicture(1280, 720, 3);
    _LVX_V_FRAME frame{LVX_V_IMAGE_RGB24, 1280, 720, rgb.data(), static_cast<uint32_t>(rgb.size())};
    EXPECT_EQ(LVX_V_ERR_HANDLE, LVX_V_Capture_InputData(nullptr, &frame));
  }
  for (const FileExpectation &file : GetParam().files) {
    SCOPED_TRACE(file.file);
    const std::string text = Text(dir.File(file.file));
    for (const char *line : file.holds) {
      EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
    for (const char *line : file.lacks) {
      EXPECT_EQ(std::string::npos, text.find(line)) << line;
    }
    if (file.empty) {
      EXPECT_EQ("", text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ApiLogFilesTest,
    ::testing::Values(
        LevelCase{4,
                  {{"lvx_v_log_api.txt", {kApiLine}, {kErrorLine, kStatisticsLine}, false},
                   {"lvx_v_log_error.txt", {kErrorLine}, {kApiLine, kStatisticsLine}, false},
                   {"lvx_v_log_io.txt", {kStatisticsLine}, {kApiLine, kErrorLine}, false},
                   {"lvx_v_log_all.txt", {kStatisticsLine}, {}, false},
                   {"lvx_v_log_trace.txt", {}, {kApiLine, kErrorLine, kStatisticsLine}, false}}},
        LevelCase{1,
                  {{"lvx_v_log_api.txt", {kApiLine}, {kErrorLine, kStatisticsLine}, false},
                   {"lvx_v_log_error.txt", {}, {}, true},
                   {"lvx_v_log_io.txt", {}, {}, true},
                   {"lvx_v_log_all.txt", {}, {}, true},
                   {"lvx_v_log_trace.txt", {}, {}, true}}}),
    [](const ::testing::TestParamInfo<LevelCase> &info) {
      return "Level" + std::to_string(info.param.level);
    });

}  // namespace
}  // namespace lvx_test
