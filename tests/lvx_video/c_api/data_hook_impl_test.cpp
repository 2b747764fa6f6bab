/*
 * Checks that DataHookImpl turns an engine picture into an interface frame, hands it to a C
 * callback and traces it sparsely. Tests build a HookParams with the fixture's Params and pass it
 * to OutputHookData; RecordHook then stores what arrives in g_hooked. That list is global, so
 * SetUp clears it before each test. Trace lines are read from the fixture's sink after a flush.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lvx_v_data_hook_impl.h"
#include "trace_sink.h"

namespace {

struct Hooked {
  uint64_t userId;
  _LVX_V_DATA_HOOK_PID point;
  _LVX_V_FRAME frame;
};

std::vector<Hooked> g_hooked;

void RecordHook(uint64_t userId, _LVX_V_DATA_HOOK_PID point, _LVX_V_FRAME *frame)
{
  // Copies the frame record but not the picture: pcData still points at the caller's bytes.
  g_hooked.push_back({userId, point, *frame});
}

class DataHookImplTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    g_hooked.clear();
  }
  // The buffer's size and the length of the data in it are separate fields, so a test can vary the
  // length, as the sparse trace test does, while the buffer stays 16 bytes.
  lvx_engine::HookParams Params(uint32_t rawType, uint32_t length)
  {
    return {rawType, 23, 64, 48, bytes_, sizeof(bytes_), length};
  }

  uint8_t bytes_[16] = {};
  // Only its address is used, as an owner that is not null.
  int owner_ = 0;
};

TEST_F(DataHookImplTest, TheFrameCarriesTheEnginesPictureInTheInterfacesFormat)
{
  const struct {
    uint32_t rawType;
    int format;
  } cases[] = {{0, 100}, {4, 100}, {6, 201}, {10, 300}, {11, 104}, {12, 105}, {99, 999}, {13, 999}};
  // One hook serves all rows, so the format must be worked out anew for each frame. Types 0 and 4
  // share format 100, and 13 falls to 999 like 99.
  DataHookImpl hook(&owner_, LVX_V_HOOK_ENCODER_OUTPUT, 9, RecordHook);
  for (const auto &c : cases) {
    lvx_engine::HookParams params = Params(c.rawType, 12);
    hook.OutputHookData(&params);
    ASSERT_FALSE(g_hooked.empty());
    const Hooked &got = g_hooked.back();
    EXPECT_EQ(c.format, got.frame.eFormat) << "raw type " << c.rawType;
    EXPECT_EQ(9u, got.userId);
    EXPECT_EQ(LVX_V_HOOK_ENCODER_OUTPUT, got.point);
    EXPECT_EQ(64u, got.frame.uiWidth);
    EXPECT_EQ(48u, got.frame.uiHeight);
    EXPECT_EQ(bytes_, got.frame.pcData);  // lent, not copied
    EXPECT_EQ(12u, got.frame.uiDataLen);
  }
}

TEST_F(DataHookImplTest, WithoutACallbackOrOwnerTheEnginesFramesAreIgnored)
{
  // The same valid picture goes to both hooks, so the null callback or the null owner is the only
  // reason for nothing to arrive.
  lvx_engine::HookParams params = Params(99, 8);
  DataHookImpl noCallback(&owner_, LVX_V_HOOK_SEND, 1, nullptr);
  noCallback.OutputHookData(&params);
  DataHookImpl orphan(nullptr, LVX_V_HOOK_SEND, 1, RecordHook);
  orphan.OutputHookData(&params);
  EXPECT_TRUE(g_hooked.empty());
}

// One line for the 1st, 257th, 513th ... frame; every short frame is a warning.
TEST_F(DataHookImplTest, FramesAreTracedSparselyAndShortOnesAlways)
{
  DataHookImpl hook(&owner_, LVX_V_HOOK_ENCODER_INPUT, 1, RecordHook);
  // Frames 0, 256 and 512 give the three debug lines. Frame 3 alone has length 4 and gives the
  // warning; the others have length 5, which is not short.
  for (int i = 0; i < 513; ++i) {
    lvx_engine::HookParams params = Params(0, i == 3 ? 4 : 5);
    hook.OutputHookData(&params);
  }
  Flush();
  int debug = 0;
  int warning = 0;
  for (const auto &r : sink_.Records()) {
    // Other trace lines may be among the records, so only those of the hook are counted.
    if (r.text.find("_isHooked ") == std::string::npos) {
      continue;
    }
    debug += r.level == lvx_engine::kTraceDebug;
    warning += r.level == lvx_engine::kTraceWarning;
  }
  EXPECT_EQ(3, debug);
  EXPECT_EQ(1, warning);
  EXPECT_EQ(1, sink_.Count("_isHooked 0, rawType:0"));  // only the first comes before any hook
  EXPECT_EQ(1, sink_.Count("uiDataLen:4"));
}

}  // namespace
