// The interface's own error lines travel through the engine trace into the
// api file, where the caller finds them next to its calls.
#include <gtest/gtest.h>

#include <string>

#include "log_writer_sink.h"
#include "lvx_v_frame.h"
#include "test_dir.h"

namespace {

// Makes calls that the interface refuses, then reads the api log file to see that the refusals
// left their text there. The fixture starts the trace, opens the log files and sets the inited
// flag by hand, without an engine init. Trace, flag and gstGlobalInfo are shared by the whole
// process, so TearDown puts them back. Tests make their calls first and then read the file through
// ApiFile.
class ErrorLines : public ::testing::Test {
 protected:
  void SetUp() override
  {
    lvx_engine::Trace::CreateTrace();
    lvx_engine::Trace::SetTraceCallback(&sink_);
    lvx_engine::Trace::SetLevelFilter(1);
    LVX_Video_MakeMutexes();
    LVX_Video_SetInited(1);
    gstGlobalInfo.uiLogLevel = 1;
    LVX_Video_SplitLogBudget(1, 8u << 20);
    LVX_Video_OpenLogFiles(dir_.path().c_str());
  }
  void TearDown() override
  {
    // The callback goes before the trace does: sink_ is a member and dies with the fixture, so a
    // line delivered later would reach a destroyed object.
    lvx_engine::Trace::SetTraceCallback(nullptr);
    lvx_engine::Trace::ReturnTrace();
    Reset_Global_Info();
    LVX_Video_SetInited(0);
  }
  std::string ApiFile()
  {
    // Without the flush the file could still lack the newest lines.
    lvx_engine::Trace::Flush();
    const std::vector<unsigned char> bytes =
        lvx_test::ReadBytes(dir_.path() + kLvxLogFileNames[LVX_V_LOG_API]);
    return std::string(bytes.begin(), bytes.end());
  }
  ToLogWriter sink_;
  lvx_test::ScratchDir dir_;
};

TEST_F(ErrorLines, RefusedCaptureHandlesAreNamedInTheApiFile)
{
  // This address is only compared with the table entries; nothing is stored there.
  STRU_CAPTURE_HANDLE *const live = reinterpret_cast<STRU_CAPTURE_HANDLE *>(0x1000);
  g_stVideoEngineCtx.apCaptureHandle[0] = live;
  EXPECT_EQ(FindCapbDeletedInVideoEngine(nullptr), LVX_V_ERR_HANDLE);
  EXPECT_EQ(FindCapbDeletedInVideoEngine(reinterpret_cast<void *>(0x10)), LVX_V_ERR_HANDLE);
  EXPECT_EQ(FindCapbDeletedInVideoEngine(live), 0);
  g_stVideoEngineCtx.apCaptureHandle[0] = nullptr;

  const std::string api = ApiFile();
  EXPECT_NE(api.find("Dfx_0_Bs_Cap hCapHandle is NULL!"), std::string::npos) << api;
  EXPECT_NE(api.find("Dfx_0_Bs_Cap hCapHandle(0x10) has been deleted by another thread, or "
                     "hCapHandle is not invalid capture handle."),
            std::string::npos)
      << api;
  // The accepted handle must leave no line, so its address may not appear.
  EXPECT_EQ(api.find("0x1000"), std::string::npos) << api;
  char last[kLvxLastErrorSize];
  LVX_Video_CopyLastErrorMsg(last, sizeof last);
  // The null handle was refused first and 0x10 second, so the later refusal is the one kept; the
  // successful lookup after it did not replace it.
  EXPECT_NE(std::string(last).find("has been deleted"), std::string::npos);
}

TEST_F(ErrorLines, ConversionRefusalsAreNamedInTheApiFile)
{
  int out = 0;
  EXPECT_EQ(RawVideoTypeConversionTo(77, &out), LVX_V_ERR_PARAM);
  EXPECT_EQ(LVX_Video_CodecTypeConversionTo(1002, &out), LVX_V_ERR_PARAM);
  EXPECT_EQ(LVX_Video_ERtpTypeConvert(9, &out), LVX_V_ERR_PARAM);
  _LVX_V_IMAGE_FORMAT format;
  // Unlike the three calls above, this one returns 0 for the unknown value and still logs it.
  EXPECT_EQ(LVX_Video_RawVideoTypeConversionFrom(13, &format), 0);
  const std::string api = ApiFile();
  for (const char *line : {"RawVideoType[77] is invalid !", "InCodecType[1002] is invalid !",
                           "eRtpType[9] is invalid !", "RawVideoType[13] is unknown!"}) {
    EXPECT_NE(api.find(line), std::string::npos) << line << "\n" << api;
  }
}

// Entry and exit of an export are API lines: the api file holds both.
TEST_F(ErrorLines, ExportEntryAndExitReachTheApiFile)
{
  {
    LvxApiScope scope("LVX_V_Probe_Export", 1);
    ASSERT_EQ(scope.Status(), 0);
    // The name is padded to 37 columns: the 7 letters of uiProbe are followed by 30 spaces, then
    // 42.
    lvx_engine::Trace::ParamInput(1, "%-37s%d", "uiProbe", 42);
    EXPECT_EQ(scope.Leave(0), 0);
  }
  const std::string api = ApiFile();
  const size_t in = api.find("Fxn IN: LVX_V_Probe_Export");
  const size_t param = api.find("In:             uiProbe                              42");
  const size_t out = api.find("Fxn Out");
  ASSERT_NE(in, std::string::npos) << api;
  ASSERT_NE(param, std::string::npos) << api;
  ASSERT_NE(out, std::string::npos) << api;
  EXPECT_LT(in, param);
  EXPECT_LT(param, out);
}

}  // namespace
