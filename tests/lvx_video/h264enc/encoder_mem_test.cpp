// The memory list: aligned zero-filled blocks, the sticky failure, release of raw blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "encoder_test_util.h"
#include "xj264e_context.h"

namespace {

using namespace xj264e_test;

// A context that owns only its memory list; blocks come at a chosen offset from a
// 64-byte boundary, filled with garbage.
struct Pool {
  static Callbacks *cb;
  static uintptr_t offset;
  static std::vector<uint32_t> sizes;
  XJ264ENCODER *ctx;
  Pool()
  {
    ctx = static_cast<XJ264ENCODER *>(std::calloc(1, sizeof(XJ264ENCODER)));
    XJ264E_BindMainSlice(ctx);
    ctx->ullUserData = cb->userData();
    ctx->stParam.MallocFxn = Malloc;
    ctx->stParam.FreeFxn = Free;
    XJ264E_InitMM(&ctx->stMM, &ctx->stParam, ctx->ullUserData);
  }
  ~Pool()
  {
    // Only the context is freed here, so a test must call XJ264E_DestroyMM before the Pool goes
    // out of scope, or its blocks stay in live.
    std::free(ctx);
  }
  static void *Malloc(uint64_t ullUserData, uint32_t uiSize)
  {
    Callbacks *c = From(ullUserData);
    sizes.push_back(uiSize);
    // The call is counted before the test, so failAtCall is 1-based and the refused call is
    // included in mallocCalls.
    if (++c->mallocCalls == c->failAtCall) {
      return nullptr;
    }
    // Rounding up takes at most 63 bytes and the largest offset in use is 63, so 126 of the 128
    // spare bytes can be needed.
    uint8_t *raw = static_cast<uint8_t *>(std::malloc(uiSize + 128));
    uint8_t *p =
        reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(raw) + 63) & ~uintptr_t(63)) +
        offset;
    raws[p] = raw;
    c->live.insert(p);
    std::memset(p, 0xCD, uiSize);
    return p;
  }
  static void Free(uint64_t ullUserData, void *pBlock)
  {
    Callbacks *c = From(ullUserData);
    // A pointer that is not live, such as a block freed twice or an aligned pointer passed in
    // place of the raw one, is counted and never reaches std::free.
    if (c->live.erase(pBlock) == 0) {
      c->badFrees++;
      return;
    }
    std::free(raws[pBlock]);
    raws.erase(pBlock);
  }
  static std::map<void *, uint8_t *> raws;
};
std::map<void *, uint8_t *> Pool::raws;
Callbacks *Pool::cb = nullptr;
uintptr_t Pool::offset = 0;
std::vector<uint32_t> Pool::sizes;

class EncoderMem : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Pool::cb = &cb_;
    Pool::offset = 0;
    Pool::sizes.clear();
  }
  Callbacks cb_;
};

TEST_F(EncoderMem, BlocksAreAlignedInsideTheirRawBlockAndZeroed)
{
  // With alignment 32 the four offsets put the result 0, 28, 16 and 1 bytes into the raw block, so
  // both the untouched and the shifted cases are met.
  for (uintptr_t offset : {uintptr_t(0), uintptr_t(4), uintptr_t(16), uintptr_t(63)}) {
    Pool::offset = offset;
    Pool pool;
    uint8_t *p = static_cast<uint8_t *>(XJ264E_MmMalloc(&pool.ctx->stMM, 100, 32));
    ASSERT_NE(p, nullptr);
    const uint8_t *raw = static_cast<const uint8_t *>(pool.ctx->stMM.apBlocks[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_GE(p, raw);
    EXPECT_LT(p, raw + 32);
    if (offset % 32 == 0) {
      EXPECT_EQ(p, raw) << "an aligned block is used as it is";
    }
    for (int i = 0; i < 100; i++) {
      ASSERT_EQ(p[i], 0);
    }
    // The list asks for length plus alignment, 100 + 32, which leaves room to move the start
    // forward.
    EXPECT_EQ(Pool::sizes.back(), 132u);
    // A request of length 0 asks for the alignment alone.
    EXPECT_NE(XJ264E_MmMalloc(&pool.ctx->stMM, 0, 16), nullptr);
    EXPECT_EQ(Pool::sizes.back(), 16u);
    XJ264E_DestroyMM(&pool.ctx->stMM);
  }
  EXPECT_TRUE(cb_.live.empty());
  EXPECT_EQ(cb_.badFrees, 0);
}

TEST_F(EncoderMem, FirstFailureIsStickyAndEarlierBlocksAreReleased)
{
  Pool pool;
  cb_.failAtCall = 3;
  EXPECT_NE(XJ264E_MmMalloc(&pool.ctx->stMM, 8, 16), nullptr);
  EXPECT_NE(XJ264E_MmMalloc(&pool.ctx->stMM, 8, 16), nullptr);
  EXPECT_EQ(XJ264E_MmMalloc(&pool.ctx->stMM, 8, 16), nullptr);
  EXPECT_EQ(pool.ctx->stMM.bOk, 0);
  // Call 4 would succeed in the callback, so the null here can only come from the cleared bOk.
  EXPECT_EQ(XJ264E_MmMalloc(&pool.ctx->stMM, 8, 16), nullptr);
  EXPECT_EQ(cb_.mallocCalls, 3) << "no call after the failure";
  XJ264E_DestroyMM(&pool.ctx->stMM);
  EXPECT_TRUE(cb_.live.empty());
  EXPECT_EQ(cb_.badFrees, 0);
  // Destroying clears the slot but leaves iCount at the two blocks that had been obtained.
  EXPECT_EQ(pool.ctx->stMM.apBlocks[0], nullptr);
  EXPECT_EQ(pool.ctx->stMM.iCount, 2);
}

TEST_F(EncoderMem, TheListHoldsAtMost1024Blocks)
{
  Pool pool;
  for (int i = 0; i < XJ264E_MM_MAX_BLOCKS; i++) {
    ASSERT_NE(XJ264E_MmMalloc(&pool.ctx->stMM, 1, 16), nullptr) << i;
  }
  EXPECT_EQ(XJ264E_MmMalloc(&pool.ctx->stMM, 1, 16), nullptr);
  EXPECT_EQ(pool.ctx->stMM.bOk, 0);
  // The request over the limit is refused before the callback runs, so the count stops at the
  // limit and no block is left without a slot.
  EXPECT_EQ(cb_.mallocCalls, XJ264E_MM_MAX_BLOCKS);
  XJ264E_DestroyMM(&pool.ctx->stMM);
  EXPECT_TRUE(cb_.live.empty());
}

}  // namespace
