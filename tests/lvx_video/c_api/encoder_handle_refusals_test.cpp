// Every rate, protection, output and statistics export finds its handle in
// the encoder table before it reads it: a null, unknown, freed or capture
// handle is refused with its line, and nothing runs before init.
#include <functional>

#include "encoder_export_fixture.h"

namespace lvx_capi {
namespace {

// One encoder export with its other arguments already bound, so that a test varies the handle
// alone. Exports builds the table. Two tests walk all of it, with bad handles and before init, and
// the third picks single entries by name through ExportNamed to see what an engine refusal does to
// a started channel.
struct Export {
  const char *name;
  std::function<int(LVX_V_HANDLE)> call;
};

// The argument records are static because the lambdas capture nothing and run after this function
// has returned. Each call builds a new table over the same records, so what a getter writes into
// ars or fec is what the matching setter passes next.
std::vector<Export> Exports()
{
  static LVX_V_ARS_PARAMS ars{1, 0, 1, 0, 0, 3000, 100, 30, 5};
  static _LVX_V_FEC_PARAMS fec{5.0f, 0};
  static LVX_V_ENC_CHR_PARAMS thresholds{500, 80, 40};
  static _LVX_V_ENC_STATISTICS statistics;
  static LVX_V_ENC_CHR_STATISTICS chr;
  static int enabled;
  static unsigned storeTime;
  return {
      {"SetArsParams", [](LVX_V_HANDLE h) { return LVX_V_Encoder_SetArsParams(h, 1, &ars); }},
      {"GetArsParams",
       [](LVX_V_HANDLE h) { return LVX_V_Encoder_GetArsParams(h, &enabled, &ars); }},
      {"SetSendBitrateRange",
       [](LVX_V_HANDLE h) { return LVX_V_Encoder_SetSendBitrateRange(h, 100, 50); }},
      {"SetFecParams", [](LVX_V_HANDLE h) { return LVX_V_Encoder_SetFecParams(h, &fec); }},
      {"GetFecParams", [](LVX_V_HANDLE h) { return LVX_V_Encoder_GetFecParams(h, &fec); }},
      {"ForceRedundance", [](LVX_V_HANDLE h) { return LVX_V_Encoder_ForceRedundance(h, 1); }},
      {"SetArqParams", [](LVX_V_HANDLE h) { return LVX_V_Encoder_SetArqParams(h, 300); }},
      {"GetArqParams", [](LVX_V_HANDLE h) { return LVX_V_Encoder_GetArqParams(h, &storeTime); }},
      {"SetPktCallBack",
       [](LVX_V_HANDLE h) { return LVX_V_Encoder_SetPktCallBack(h, 1, DropPackets); }},
      {"SetUnsentPktCallBack",
       [](LVX_V_HANDLE h) {
         return LVX_V_Encoder_SetUnsentPktCallBack(h, 1, [](uint64_t) { return 0; });
       }},
      {"ForceKeyFrame", [](LVX_V_HANDLE h) { return LVX_V_Encoder_ForceKeyFrame(h); }},
      {"ForceHQKeyFrame", [](LVX_V_HANDLE h) { return LVX_V_Encoder_ForceHQKeyFrame(h); }},
      {"GetStatistics",
       [](LVX_V_HANDLE h) { return LVX_V_Encoder_GetStatistics(h, 0, &statistics); }},
      {"SetChrParams", [](LVX_V_HANDLE h) { return LVX_V_Encoder_SetChrParams(h, &thresholds); }},
      {"GetChrStatistics", [](LVX_V_HANDLE h) { return LVX_V_Encoder_GetChrStatistics(h, &chr); }},
  };
}

// Returns a copy, since the table searched is a temporary that ends with the loop. The comparison
// is by text, not by pointer.
Export ExportNamed(const std::string &name)
{
  for (const Export &e : Exports()) {
    if (name == e.name) {
      return e;
    }
  }
  // ADD_FAILURE records the failure but does not leave the function, so a callable entry must
  // still be returned. Its 0 also fails the caller, which expects a nonzero answer.
  ADD_FAILURE() << name;
  return {"", [](LVX_V_HANDLE) { return 0; }};
}

using HandleRefusalsTest = EncoderExportTest;

TEST_F(HandleRefusalsTest, AHandleNotInTheEncoderTableIsRefusedByEveryExport)
{
  // Only the address is kept after the delete. No encoder is created between here and the loop,
  // because a new record could land on the same address and make this handle valid again.
  LVX_V_HANDLE freed = Create();
  ASSERT_EQ(LVX_V_Encoder_Delete(freed), 0);
  // An int is much smaller than a handle record, so the exports must refuse this address by
  // comparing it with the table, not by reading fields through it.
  int unknown = 0;
  // A live handle of the other kind: in the capture table, not the encoder one.
  int captureRecord = 0;
  auto *capture = reinterpret_cast<STRU_CAPTURE_HANDLE *>(&captureRecord);
  g_stVideoEngineCtx.apCaptureHandle[0] = capture;
  const struct {
    const char *name;
    LVX_V_HANDLE handle;
    const char *line;
  } handles[] = {
      {"null", nullptr, "Dfx_0_Bs_Enc hEncHandle is NULL"},
      {"unknown", &unknown, "has been deleted by another thread"},
      {"freed", freed, "has been deleted by another thread"},
      {"capture", capture, "has been deleted by another thread"},
  };
  // The file is emptied before each call because three of the four handles share one log line:
  // without that, a line left by an earlier call would satisfy the search.
  for (const Export &e : Exports()) {
    for (const auto &h : handles) {
      SCOPED_TRACE(std::string(e.name) + " with a " + h.name + " handle");
      ClearApiFile();
      // The quality report refuses a null handle as bad input, before init.
      const bool nullInput = h.handle == nullptr && std::string(e.name) == "GetChrStatistics";
      EXPECT_EQ(e.call(h.handle), nullInput ? LVX_V_ERR_PARAM : LVX_V_ERR_HANDLE);
      EXPECT_NE(ApiFile().find(h.line), std::string::npos) << ApiFile();
    }
  }
  // The slot holds the address of a local variable, so it has to be emptied before this test
  // returns.
  g_stVideoEngineCtx.apCaptureHandle[0] = nullptr;
}

TEST_F(HandleRefusalsTest, BeforeInitEveryExportAnswersNotInited)
{
  // The handle is created while the library is inited, so it is a good one and the only reason
  // left for a refusal is the missing init.
  LVX_V_HANDLE handle = Create();
  LVX_Video_SetInited(0);
  for (const Export &e : Exports()) {
    EXPECT_EQ(e.call(handle), LVX_V_ERR_NOT_INITED) << e.name;
  }
  // The flag is process-wide: it is put back so that this test's handle can still be deleted and
  // later tests start inited.
  LVX_Video_SetInited(1);
}

// The engine refuses a channel it does not know: each export passes the
// refusal on with its line and leaves what the handle stored.
TEST_F(HandleRefusalsTest, AnEngineRefusalIsPassedOnAndLeavesTheHandle)
{
  // The expected lines contain 999, the channel id put into the record below, where the export
  // logs an id at all.
  const struct {
    const char *name;
    const char *line;
  } cases[] = {
      {"SetArsParams", "EnableARS(ChannelId[999]) failed!"},
      {"SetFecParams", "SetSECStatus true (ChannelId[999])failed!"},
      {"ForceRedundance", "SetSECStatus true (ChannelId[999])failed!"},
      {"SetArqParams", "SetFECStatus false (ChannelId[999]"},
      {"ForceKeyFrame", "SendKeyFrame(channelId:999) failed!"},
      {"GetStatistics", "ChannelId[999], failed!"},
      {"SetChrParams", "SetChrEncoderParams failed!"},
      {"GetChrStatistics", "ChannelId[999], failed!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LVX_V_HANDLE handle = Started(LVX_V_ANTI_PACKET_LOSS_RS);
    STRU_ENCODER_CHANNEL_HANDLE *record = Record(handle);
    record->bRtcpSet = 1;
    // ARQ needs a retransmission mode, the others keep the FEC mode.
    record->stEncParams.params.eAntiPktLoss =
        std::string(c.name) == "SetArqParams" ? 20 : LVX_V_ANTI_PACKET_LOSS_RS;
    const int channel = record->iChannelId;
    // The record stays in the encoder table, so the handle lookup passes and the call gets as far
    // as the engine, which has no channel 999.
    record->iChannelId = 999;
    ClearApiFile();
    EXPECT_NE(ExportNamed(c.name).call(handle), 0);
    // The real id goes back before anything is checked, because the delete at the end of the round
    // needs it to reach the engine channel.
    record->iChannelId = channel;
    EXPECT_NE(ApiFile().find("Dfx_1_Bs_Enc"), std::string::npos);
    EXPECT_NE(ApiFile().find(c.line), std::string::npos) << ApiFile();
    // These three hold in each round, whichever export was called. For SetArqParams the last one
    // is the telling one: the call asked for 300 ms, and the record still has the 200 it was
    // created with.
    EXPECT_EQ(record->bArsEnabled, 0u);
    EXPECT_FALSE(record->stEncParams.fecSet);
    EXPECT_EQ(record->uiArqStoreTimeMs, 200u);
    // Each round must free its channel: there are eight cases but only five media channels may
    // exist at once, so the sixth Started would find no slot.
    EXPECT_EQ(LVX_V_Encoder_Delete(handle), 0);
  }
}

}  // namespace
}  // namespace lvx_capi
