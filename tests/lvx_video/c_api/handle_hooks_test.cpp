// The handles' hook registrations that no export reaches, and the removals
// on their own.
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixture.h"
#include "lvx_v_capture_handle.h"
#include "lvx_v_data_hook_impl.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_handle_hooks.h"

namespace lvx_capi_test {
namespace {

// Registers and removes hooks directly on the capture and encoder handles and looks at the
// handle's slot pointer after the steps. A registration with a callback fills the slot; a null
// callback or the matching deregister call empties it. Hook and Notice do nothing, because the
// tests compare only return codes and slots.
void Hook(uint64_t, _LVX_V_DATA_HOOK_PID, _LVX_V_FRAME *) {}
void Notice(uint64_t, _LVX_V_MSG_TYPE, void *) {}

class HandleHooks : public EngineWithHandles {};

TEST_F(HandleHooks, TheCaptureInputPointTakesTheCapturesOneSlot)
{
  ASSERT_EQ(VideoCapture_CaptureInput_RegisterHook(1, &Capture(), Hook), 0);
  ASSERT_NE(Capture().pDataHook, nullptr);
  // Both capture points use this one slot, so the adapter itself has to tell which point it was
  // made for.
  EXPECT_EQ(Capture().pDataHook->HookPoint(), LVX_V_HOOK_CAPTURE_INPUT);
  EXPECT_EQ(VideoCapture_CaptureInput_RegisterHook(1, &Capture(), nullptr), 0);
  EXPECT_EQ(Capture().pDataHook, nullptr);
  // The address of a local variable is in no handle table, so it must be refused as a handle.
  int unknown = 0;
  EXPECT_EQ(VideoCapture_CaptureInput_RegisterHook(
                1, reinterpret_cast<STRU_CAPTURE_HANDLE *>(&unknown), Hook),
            LVX_V_ERR_HANDLE);
}

TEST_F(HandleHooks, RemovalsAloneEmptyTheSlotAndAskNothingOfAnEmptyOne)
{
  // The slot is a function because its value changes between the steps and has to be read afresh
  // each time.
  struct Case {
    const char *name;
    std::function<int()> add;
    std::function<int()> remove;
    std::function<const void *()> slot;
  };
  // The first two rows share pDataHook, so the first must leave it empty for the second.
  const Case cases[] = {
      {"capture output",
       [&] { return VideoCapture_CaptureOutput_RegisterHook(1, &Capture(), Hook); },
       [&] { return VideoCapture_CaptureOutput_DeregisterHook(&Capture()); },
       [&] { return Capture().pDataHook; }},
      {"capture input", [&] { return VideoCapture_CaptureInput_RegisterHook(1, &Capture(), Hook); },
       [&] { return VideoCapture_CaptureInput_DeregisterHook(&Capture(), 1); },
       [&] { return Capture().pDataHook; }},
      {"encoder input", [&] { return EncoderChannel_RegisterEncInputHook(1, &Encoder(), Hook); },
       [&] { return EncoderChannel_DeregisterEncInputHook(&Encoder()); },
       [&] { return Encoder().pEncInputHook; }},
      {"encoder output", [&] { return EncoderChannel_RegisterEncOutputHook(1, &Encoder(), Hook); },
       [&] { return EncoderChannel_DeregisterEncOutputHook(&Encoder()); },
       [&] { return Encoder().pEncOutputHook; }},
      {"send", [&] { return EncoderChannel_RegisterSendHook(1, &Encoder(), Hook); },
       [&] { return EncoderChannel_DeregisterSendHook(&Encoder()); },
       [&] { return Encoder().pSendHook; }},
      {"up-resample", [&] { return EncoderChannel_RegisterUpResampleCB(1, &Encoder(), Notice); },
       [&] { return EncoderChannel_DeregisterUpResampleCB(&Encoder()); },
       [&] { return Encoder().pUpResample; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Removal from a slot that is still empty also counts as success.
    EXPECT_EQ(c.remove(), 0);
    ASSERT_EQ(c.add(), 0);
    ASSERT_NE(c.slot(), nullptr);
    EXPECT_EQ(c.remove(), 0);
    EXPECT_EQ(c.slot(), nullptr);
  }
}

}  // namespace
}  // namespace lvx_capi_test
