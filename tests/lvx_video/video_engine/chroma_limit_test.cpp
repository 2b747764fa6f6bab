// The capturer's chroma limiter on small I420 pictures.
#include <gtest/gtest.h>

#include <vector>

#include "vie_capturer.h"

namespace lvx_engine {
namespace {

// A 4x2 picture: two 2x2 blocks, one U and one V sample each.
struct Picture {
  unsigned char y[8];
  unsigned char u[2];
  unsigned char v[2];
};

std::vector<unsigned char> Bytes(const Picture &p)
{
  std::vector<unsigned char> bytes(p.y, p.y + 8);
  bytes.insert(bytes.end(), p.u, p.u + 2);
  bytes.insert(bytes.end(), p.v, p.v + 2);
  return bytes;
}

TEST(ChromaLimitTest, CapsChromaAndShiftsTheBlocksLuma)
{
  struct Case {
    const char *name;
    int uOffset;
    int vOffset;
    Picture in;
    Picture out;
  };
  // Limits 100 (U) and 120 (V); block 0 is left of block 1.
  const Case cases[] = {
      {"within limits",
       10,
       20,
       {{1, 2, 3, 4, 5, 6, 7, 8}, {100, 50}, {120, 60}},
       {{1, 2, 3, 4, 5, 6, 7, 8}, {100, 50}, {120, 60}}},
      {"U over in block 0",
       10,
       20,
       {{1, 2, 3, 4, 5, 6, 7, 8}, {101, 50}, {0, 0}},
       {{11, 11, 3, 4, 11, 11, 7, 8}, {100, 50}, {0, 0}}},
      {"V over in block 1 after U",
       10,
       20,
       {{1, 2, 3, 4, 5, 6, 7, 8}, {0, 200}, {0, 121}},
       {{1, 2, 33, 33, 5, 6, 33, 33}, {0, 100}, {0, 120}}},
      {"clamped high and low",
       200,
       -100,
       {{90, 2, 50, 4, 5, 6, 7, 8}, {255, 0}, {0, 255}},
       {{255, 255, 0, 0, 255, 255, 0, 0}, {100, 0}, {0, 120}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> picture = Bytes(c.in);
    EXPECT_EQ(1, OnYUV420Process(4, 2, picture.data(), 100, 120, c.uOffset, c.vOffset));
    EXPECT_EQ(Bytes(c.out), picture);
  }
  EXPECT_EQ(0, OnYUV420Process(4, 2, nullptr, 100, 120, 0, 0));
}

}  // namespace
}  // namespace lvx_engine
