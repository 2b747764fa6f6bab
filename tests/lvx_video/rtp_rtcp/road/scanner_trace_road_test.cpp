// The NAL unit scanner against ffmpeg's trace_headers on our encoder's stream:
// the same units, of the same types, in the same order.
#include <gtest/gtest.h>

#include <algorithm>

#include "h264/h264_test_support.h"
#include "h264_information.h"
#include "road_frames.h"
#include "scratch_dir.h"

namespace {

TEST(ScannerTraceRoad, NalUnitTypesAgreeWithTraceHeaders)
{
  REQUIRE_TOOL("ffmpeg");
  const std::vector<lvx_test::RoadFrame> frames = lvx_test::EncodeRoadFrames(12);
  ASSERT_EQ(12u, frames.size());
  std::vector<int> scanned;
  lvx_engine::H264Information scanner(0);
  for (const lvx_test::RoadFrame &f : frames) {
    scanner.Reset();
    const lvx_engine::H264Info *info = nullptr;
    ASSERT_EQ(0, scanner.GetInfo(f.bytes.data(), static_cast<uint32_t>(f.bytes.size()), info));
    uint32_t total = 0;
    for (uint32_t i = 0; i < info->numNALUs; ++i) {
      scanned.push_back(info->type[i]);
      total += info->startCodeSize[i] + info->payloadSize[i];
    }
    EXPECT_EQ(f.bytes.size(), total);
  }
  corvane_test::ScratchDir dir;
  const std::string path = dir.path() + "/road.h264";
  lvx_test::WriteRoadStream(path, frames);
  std::vector<int> traced = h264_test::TracedValues(h264_test::TraceHeaders(path), "nal_unit_type");
  // The trace starts with the parameter sets ffmpeg keeps as extradata.
  ASSERT_GE(traced.size(), 2u);
  EXPECT_EQ((std::vector<int>{7, 8}), std::vector<int>(traced.begin(), traced.begin() + 2));
  traced.erase(traced.begin(), traced.begin() + 2);
  EXPECT_EQ(traced, scanned);
  // Parameter sets and both kinds of slice are there.
  for (int type : {1, 5, 7, 8}) {
    EXPECT_NE(std::find(scanned.begin(), scanned.end(), type), scanned.end()) << type;
  }
}

}  // namespace
