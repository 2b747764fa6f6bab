// Handles are found in their tables by pointer before anything reads them.
#include <gtest/gtest.h>

#include "lvx_v_frame.h"

namespace {

TEST(HandleTables, FreeIndexAndHandleLookup)
{
  int a = 0;
  int b = 0;
  int c = 0;
  void *table[4] = {&a, nullptr, &b, nullptr};
  EXPECT_EQ(LVX_Video_Channel_FindFreeIndex(table, 4), 1);
  EXPECT_EQ(LVX_Video_Channel_FindFreeIndex(table, 1), 1);  // none among the first
  EXPECT_EQ(LVX_Video_Channel_FindFreeIndex(table, 0), 0);

  struct Case {
    const void *handle;
    int count;
    int index;
  } cases[] = {{&a, 4, 0}, {&b, 4, 2}, {&b, 2, 2}, {&c, 4, 4}, {&a, 0, 0}, {&a, -1, -1}};
  for (const Case &k : cases) {
    EXPECT_EQ(LVX_Video_Channel_FindHandle(table, k.count, k.handle), k.index) << k.count;
  }
}

// A capture handle is checked against the engine's three entries only; an
// address that is not there is refused without being read.
TEST(HandleTables, CaptureHandleCheck)
{
  STRU_CAPTURE_HANDLE *const live = reinterpret_cast<STRU_CAPTURE_HANDLE *>(0x1000);
  // Never mapped: reading it would fault.
  const void *stranger = reinterpret_cast<const void *>(0x10);

  LVX_Video_SetInited(0);
  EXPECT_EQ(FindCapbDeletedInVideoEngine(live), LVX_V_ERR_NOT_INITED);

  LVX_Video_SetInited(1);
  g_stVideoEngineCtx.apCaptureHandle[2] = live;
  EXPECT_EQ(FindCapbDeletedInVideoEngine(live), 0);
  EXPECT_EQ(FindCapbDeletedInVideoEngine(nullptr), LVX_V_ERR_HANDLE);
  EXPECT_EQ(FindCapbDeletedInVideoEngine(stranger), LVX_V_ERR_HANDLE);
  g_stVideoEngineCtx.apCaptureHandle[2] = nullptr;
  EXPECT_EQ(FindCapbDeletedInVideoEngine(live), LVX_V_ERR_HANDLE);  // deleted
  LVX_Video_SetInited(0);
}

}  // namespace
