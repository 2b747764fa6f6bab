// Packing Camera2 planes into I420, checked against libyuv's Android420ToI420.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <vector>

#include "camera2_plane_packer.h"

namespace {

using lvx_engine::Camera2Plane;
using lvx_engine::PackCamera2Planes;

// The plane records point into the vectors of the same object. Moving a Planes keeps the pointers
// valid because the buffers move along, but a copy would still point into the original.
struct Planes {
  std::vector<uint8_t> y, u, v;
  Camera2Plane py, pu, pv;
};

// A picture with the given chroma pixel stride and row padding; U and V
// interleaved in one buffer when the pixel stride is 2, as cameras give them.
Planes MakePlanes(int width, int height, int chromaStride, int padding)
{
  Planes p;
  // Padding is added once to each row. For width 64, chroma pixel stride 2 and padding 8, both
  // rows take 72 bytes: 64 + 8 for luma and 32 * 2 + 8 for chroma.
  const int yRow = width + padding;
  const int cRow = width / 2 * chromaStride + padding;
  p.y.assign(static_cast<size_t>(yRow) * height, 0);
  // U and V have a vector each, with one byte more than the rows need: 72 * 24 + 1 = 1729 in the
  // example above for height 48. Bytes that hold no sample stay 0.
  p.u.assign(static_cast<size_t>(cRow) * (height / 2) + 1, 0);
  p.v.assign(p.u.size(), 0);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      p.y[r * yRow + c] = static_cast<uint8_t>(r * 3 + c * 5);
    }
  }
  for (int r = 0; r < height / 2; ++r) {
    for (int c = 0; c < width / 2; ++c) {
      // The three planes use different factors and offsets, so a swap of planes or of rows and
      // columns changes the packed bytes.
      p.u[r * cRow + c * chromaStride] = static_cast<uint8_t>(r * 7 + c + 60);
      p.v[r * cRow + c * chromaStride] = static_cast<uint8_t>(r + c * 11 + 120);
    }
  }
  // The fields are, in order, the data, its capacity in bytes, the pixel stride and the row
  // stride.
  p.py = {p.y.data(), static_cast<int64_t>(p.y.size()), 1, yRow};
  p.pu = {p.u.data(), static_cast<int64_t>(p.u.size()), chromaStride, cRow};
  p.pv = {p.v.data(), static_cast<int64_t>(p.v.size()), chromaStride, cRow};
  return p;
}

TEST(Camera2PlanePacker, MatchesLibyuvForEveryLayout)
{
  // The cases cover chroma samples side by side and two bytes apart, each with and without row
  // padding.
  struct Case {
    int width, height, chromaStride, padding;
  } cases[] = {{640, 480, 2, 0}, {640, 480, 1, 0}, {64, 48, 1, 16}, {64, 48, 2, 8}};
  for (const Case &c : cases) {
    Planes p = MakePlanes(c.width, c.height, c.chromaStride, c.padding);
    // The 64 spare bytes show that the return value is the size of the picture, 460800 for
    // 640x480, and not the capacity of the buffer.
    std::vector<uint8_t> packed(c.width * c.height * 3 / 2 + 64);
    ASSERT_EQ(PackCamera2Planes(c.width, c.height, p.py, p.pu, p.pv, packed.data(),
                                static_cast<int64_t>(packed.size())),
              c.width * c.height * 3 / 2);
    std::vector<uint8_t> expected(c.width * c.height * 3 / 2);
    const int ySize = c.width * c.height;
    libyuv::Android420ToI420(p.y.data(), p.py.rowStride, p.u.data(), p.pu.rowStride, p.v.data(),
                             p.pv.rowStride, c.chromaStride, expected.data(), c.width,
                             expected.data() + ySize, c.width / 2,
                             expected.data() + ySize + ySize / 4, c.width / 2, c.width, c.height);
    // The spare bytes are cut off, since vectors of different length do not compare equal.
    packed.resize(expected.size());
    EXPECT_EQ(packed, expected) << c.width << "x" << c.height << " stride " << c.chromaStride;
  }
}

TEST(Camera2PlanePacker, RefusesWhatDoesNotFit)
{
  // One valid picture is the base, and each call below spoils a single argument, so each refusal
  // has one cause.
  Planes p = MakePlanes(64, 48, 2, 0);
  std::vector<uint8_t> packed(64 * 48 * 3 / 2);
  const int64_t size = static_cast<int64_t>(packed.size());
  // The output needs 4608 bytes, and a capacity of 4607 is refused.
  EXPECT_EQ(PackCamera2Planes(64, 48, p.py, p.pu, p.pv, packed.data(), size - 1), -1);
  EXPECT_EQ(PackCamera2Planes(0, 48, p.py, p.pu, p.pv, packed.data(), size), -1);
  EXPECT_EQ(PackCamera2Planes(64, -2, p.py, p.pu, p.pv, packed.data(), size), -1);
  Camera2Plane shortY = p.py;
  shortY.capacity -= 1;
  EXPECT_EQ(PackCamera2Planes(64, 48, shortY, p.pu, p.pv, packed.data(), size), -1);
  Camera2Plane shortU = p.pu;
  // A capacity of 64 * 23 = 1472 bytes holds 23 of the 24 chroma rows, so the last one would be
  // read past the end.
  shortU.capacity = shortU.rowStride * 23;
  EXPECT_EQ(PackCamera2Planes(64, 48, p.py, shortU, p.pv, packed.data(), size), -1);
  for (int bad : {0, -1}) {
    Camera2Plane v = p.pv;
    v.pixelStride = bad;
    EXPECT_EQ(PackCamera2Planes(64, 48, p.py, p.pu, v, packed.data(), size), -1);
    // The plane is copied afresh so that only the row stride is bad this time.
    v = p.pv;
    v.rowStride = bad;
    EXPECT_EQ(PackCamera2Planes(64, 48, p.py, p.pu, v, packed.data(), size), -1);
  }
}

}  // namespace
