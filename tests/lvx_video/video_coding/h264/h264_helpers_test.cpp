// The adapter's stream and memory helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "h264_encoder.h"
#include "h264_memory.h"
#include "parse_h264.h"

namespace {

using lvx_engine::H264Encoder;

TEST(H264ReferenceTest, NalRefIdcOfTheFirstUnit)
{
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t isRef;
  } cases[] = {
      {{0, 0, 0, 1, 0x41}, 1},  // 4-byte code, P slice with nal_ref_idc 2
      {{0, 0, 1, 1, 0}, 0},     // 3-byte code, header 0x01
      {{0, 0, 0, 1, 0x01}, 0},  // 4-byte code, nal_ref_idc 0
      {{0, 0, 1, 0x65, 0}, 1},  // 3-byte code, IDR slice
      {{0, 0, 0, 1, 0x21}, 1},  // nal_ref_idc 1
  };
  H264Encoder encoder;
  for (const Case &c : cases) {
    EXPECT_EQ(encoder.IsReferenceFrame(c.bytes.data()), c.isRef) << int{c.bytes[3]};
  }
}

TEST(H264StartCodeTest, FirstCodeAndItsLength)
{
  struct Case {
    std::vector<uint8_t> bytes;
    bool found;
    int32_t offset;
    int32_t codeLength;
  } cases[] = {
      {{0, 0, 1}, false, 0, 0},           // three bytes hold none
      {{0, 0, 0, 1}, false, 0, 0},        // four bytes: only 00 00 01 at the start
      {{0, 0, 1, 9}, true, 0, 3},         //
      {{0, 0, 0, 1, 0x67}, true, 0, 4},   //
      {{7, 0, 0, 1, 0x67}, true, 1, 3},   // a 3-byte code at the last positions
      {{7, 0, 0, 0, 1, 9}, true, 1, 4},   //
      {{9, 9, 0, 0, 1, 9}, true, 2, 3},   //
      {{9, 9, 9, 0, 0, 1}, true, 3, 3},   // ends the buffer
      {{9, 9, 9, 9, 0, 0}, false, 0, 0},  //
  };
  for (const Case &c : cases) {
    int32_t offset = -1;
    int32_t codeLength = -1;
    const uint8_t *code = lvx_engine::_find_nal_start_code_demo(
        c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &offset, &codeLength);
    EXPECT_EQ(code != nullptr, c.found) << c.bytes.size() << " bytes, offset " << c.offset;
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(codeLength, c.codeLength);
    if (code != nullptr) {
      EXPECT_EQ(code, c.bytes.data() + c.offset);
    }
  }
}

TEST(H264MemoryTest, AlignMallocBoundsAndOffsetByte)
{
  EXPECT_EQ(lvx_engine::AlignMalloc(0x7FFFFFF0), nullptr);
  for (uint32_t len : {0u, 1u, 16u, 1000u}) {
    uint8_t *p = static_cast<uint8_t *>(lvx_engine::AlignMalloc(len));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_GE(p[-1], 1);
    EXPECT_LE(p[-1], 16);
    memset(p, 0xA5, len);
    lvx_engine::AlignFree(p);  // ASan checks that the block start is found again
  }
  lvx_engine::AlignFree(nullptr);
}

TEST(H264MemoryTest, MallocAndAppMalloc)
{
  EXPECT_EQ(lvx_engine::Malloc(0), nullptr);
  EXPECT_EQ(lvx_engine::XJ264_Malloc(0, 0), nullptr);
  void *p = lvx_engine::AppMalloc(17, 16);  // rounded to 32: ASan sees a 32-byte block
  ASSERT_NE(p, nullptr);
  memset(p, 0, 32);
  lvx_engine::AppFree(p);
  lvx_engine::Free(nullptr);
  lvx_engine::XJ264_Free(0, lvx_engine::XJ264_Malloc(0, 8));
}

TEST(H264VersionTest, TextNeedsItsFullLength)
{
  char buffer[32];
  EXPECT_EQ(H264Encoder::VersionStatic(buffer, 21), -4);
  EXPECT_EQ(H264Encoder::VersionStatic(buffer, sizeof(buffer)), 22);
  EXPECT_STREQ(buffer, "XJ/H264 version 1.0.0\n");
  char exact[22];
  EXPECT_EQ(H264Encoder::VersionStatic(exact, sizeof(exact)), 22);
  EXPECT_EQ(memcmp(exact, "XJ/H264 version 1.0.0\n", 22), 0);
}

}  // namespace
