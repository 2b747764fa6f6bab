// Pictures of the sizes at the edges of what LVX_V_Capture_InputData takes,
// handed to a started external capture handle of an engine brought up
// through the exports, several in a row: the engine converts each on the
// caller's thread and its capture thread consumes them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "api_inited_engine.h"
#include "road_pictures.h"
#include "scratch_dir.h"

namespace lvx_test {
namespace {

struct SizeCase {
  uint32_t width;
  uint32_t height;
  int code;
};

class ApiPictureSizesTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ApiPictureSizesTest, EachPictureGetsItsCode)
{
  corvane_test::ScratchDir dir;
  InitedEngine engine(1, dir.path());
  ASSERT_EQ("", engine.Failure());
  LVX_V_HANDLE capture = nullptr;
  ASSERT_EQ(0, LVX_V_Capture_Create(&capture, nullptr, 0));
  ASSERT_EQ(0, LVX_V_Capture_Start(capture));
  const SizeCase size = GetParam();
  std::vector<uint8_t> rgb(static_cast<size_t>(size.width) * size.height * 3, 0x5A);
  const _LVX_V_FRAME frame = {LVX_V_IMAGE_RGB24, size.width, size.height, rgb.data(),
                              static_cast<uint32_t>(rgb.size())};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(size.code, LVX_V_Capture_InputData(capture, &frame)) << "picture " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(34));
  }
  EXPECT_EQ(0, LVX_V_Capture_Stop(capture));
  EXPECT_EQ(0, LVX_V_Capture_Delete(capture));
}

INSTANTIATE_TEST_SUITE_P(Edges, ApiPictureSizesTest,
                         ::testing::Values(SizeCase{100, 81, 0}, SizeCase{90, 90, 0},
                                           SizeCase{128, 72, 0}, SizeCase{3840, 2160, 0},
                                           SizeCase{89, 90, LVX_V_ERR_PARAM},
                                           SizeCase{3840, 2161, LVX_V_ERR_PARAM}),
                         [](const ::testing::TestParamInfo<SizeCase> &info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace lvx_test
