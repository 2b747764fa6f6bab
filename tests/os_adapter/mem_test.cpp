// Typed allocator in the ordinary mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "xpal_mem.h"

namespace {

// Checks the typed allocator's results for ordinary and edge-case requests, without looking inside
// it. Blocks are handed back with a type number that fits the call that produced them, a pairing
// the callers have to keep. The last test covers the reporting calls, which answer with fixed
// codes in this mode.
TEST(TypedAllocator, SizeZeroAndNullFree)
{
  EXPECT_EQ(XPAL_MemTypeMallocD(0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__), nullptr);
  EXPECT_EQ(XPAL_MemTypeMallocS(0, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__), nullptr);
  EXPECT_EQ(XPAL_MemTypeFreeD(nullptr, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__), 0);
}

TEST(TypedAllocator, CacheTypeIsAlignedWithSpareBytes)
{
  auto *block = static_cast<unsigned char *>(
      XPAL_MemTypeMallocD(100, XPAL_MEM_TYPE_CACHE, __LINE__, __FILE__));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
  // The write covers 100 + 256 = 356 bytes, so a cache block must really own 256 bytes more than
  // was asked for.
  std::memset(block, 0x5A, 100 + 256);  // the sanitizer build checks the spare room
  EXPECT_EQ(XPAL_MemTypeFreeD(block, XPAL_MEM_TYPE_CACHE, __LINE__, __FILE__), 0);
}

TEST(TypedAllocator, FillAndAlign)
{
  for (XpalMemType type : {0, 1, 3, 4, 5}) {
    auto *block =
        static_cast<unsigned char *>(XPAL_MemTypeMallocS(33, 0x1A7, type, __LINE__, __FILE__));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 33; i++) {
      // Only the low byte of the fill value counts, as with memset: 0x1A7 fills with 0xA7.
      ASSERT_EQ(block[i], 0xA7);
    }
    XPAL_MemTypeFreeD(block, type, __LINE__, __FILE__);
  }
  void *aligned = XPAL_MemAlignD(0, 1000, __LINE__, __FILE__);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
  XPAL_MemTypeFreeD(aligned, XPAL_MEM_TYPE_ALN, __LINE__, __FILE__);
  const char a[] = "abc";
  const char b[] = "abd";
  // The texts first differ at index 2, so three bytes compare as less and two bytes as equal.
  EXPECT_LT(XPAL_MemCmp(a, b, 3), 0);
  EXPECT_EQ(XPAL_MemCmp(a, b, 2), 0);
}

// A real callback, so that the result 1 cannot be put down to a null one.
void Ignore(const char *, uint32_t) {}

TEST(TypedAllocator, ReportsNeedAccounting)
{
  EXPECT_EQ(XPAL_MemGetMemStatus(Ignore), 1);
  EXPECT_EQ(XPAL_MemGetMemRec(0, 0, nullptr, Ignore), 1);
  EXPECT_EQ(XPAL_MemGetMemScan(Ignore), 1);
  EXPECT_EQ(XPAL_MemGetMemoryUseMonitor(Ignore), 1);
  EXPECT_EQ(XPAL_MemSetReportDir(""), -1);
  EXPECT_EQ(XPAL_MemSetReportDir(nullptr), -1);
}

}  // namespace
