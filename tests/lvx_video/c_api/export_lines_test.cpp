// The lines an export writes under its own name: the Android-log mirror of
// its entry and exit in the form its handles call for, and the error lines of
// work it runs in a lambda.
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "android_log_sink.h"
#include "capture_api_fixture.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_globals.h"
#include "valid_enc_params.h"

namespace capture_test {
namespace {

// Runs exports and compares the lines they write in two places: the Android log, caught by
// AndroidLog, and the api file. The first two tests are driven by tables whose rows hold a call,
// its result and the expected head and tail of a line. CountLines joins the two by letting only
// digits stand between them, so the tables need no source line numbers. Rows of the first table
// share one capture and one encoder handle and therefore depend on their order. The last test runs
// its calls first and then searches the api file for the export's name in front of the text.
constexpr int kInfo = 4;  // ANDROID_LOG_INFO

// The handle as the platform's printf writes "%p".
std::string P(const void *pointer)
{
  char text[32];
  // How %p looks, above all for a null pointer, differs between C libraries, so the expected text
  // is made by the same printf and not spelled out.
  snprintf(text, sizeof text, "%p", pointer);
  return text;
}

// Lines that start with head and end with tail, with only a line number
// (or nothing) between the two.
int CountLines(const std::vector<std::string> &lines, const std::string &head,
               const std::string &tail)
{
  int n = 0;
  for (const std::string &line : lines) {
    // The size test comes first: it keeps head and tail from overlapping in a short line and the
    // unsigned subtractions below from wrapping.
    if (line.size() < head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
      continue;
    }
    const std::string middle = line.substr(head.size(), line.size() - head.size() - tail.size());
    // A middle of "120" or an empty one has no character outside the digits and counts. With an
    // empty tail, "120, iRet:0" is the whole middle and does not count, so an empty tail demands
    // that nothing follows the number.
    n += middle.find_first_not_of("0123456789") == std::string::npos ? 1 : 0;
  }
  return n;
}

// Lines that name the function at all.
int LinesOf(const std::vector<std::string> &lines, const std::string &function)
{
  int n = 0;
  for (const std::string &line : lines) {
    // The comma or space after the name keeps a longer name with the same beginning from being
    // counted. A line adds at most one, even if both forms occur in it.
    n += line.find("func:" + function + ",") != std::string::npos ||
                 line.find("func:" + function + " ") != std::string::npos
             ? 1
             : 0;
  }
  return n;
}

// One row of the mirror table. The call is a closure that runs only in the loop, while the tails
// are built with the table, so the handles they print must exist by then.
struct MirrorCase {
  const char *function;
  std::function<int()> call;
  int result;
  std::string enterTail;  // after "enter func:<function>, line:<n>"
  bool comma;             // ", line:" or " line:" after the name
  std::string leaveTail;  // after "leave func:<function>, line:<n>"
  // False where the call returns without a leave line; leaveTail is then not looked at.
  bool leaves;
};

// Serves as a callback that is not null; the packets themselves are of no interest here.
void DropPackets(uint64_t, int32_t, uint8_t *, uint32_t, int32_t) {}

using MirrorLines = CaptureApiTest;

// Each row is checked twice: by the exact form of its enter and leave lines, and by the total of
// lines that name the function, which would show an extra line in some other form.
TEST_F(MirrorLines, EachExportWritesTheFormOfItsHandles)
{
  LVX_V_HANDLE cap = External();
  LVX_V_HANDLE enc = Encoder(LVX_V_DATATYPE_ONLY_RTP);
  ASSERT_NE(cap, nullptr);
  ASSERT_NE(enc, nullptr);
  _LVX_V_ENC_PARAMS params = lvx_capi::ValidEncParams();
  ASSERT_EQ(LVX_V_Encoder_SetParams(enc, &params), 0);
  ASSERT_EQ(LVX_V_Encoder_SetPktCallBack(enc, 1, DropPackets), 0);
  // A made-up address: the connect row expects success and the printed value, so it has to be
  // accepted as it stands.
  void *const dec = reinterpret_cast<void *>(0x4d2);
  LVX_V_HANDLE created = nullptr;
  const std::string version = std::string(VIDEO_ENGINE_OS) + " " + VIDEO_ENGINE_VERSION;

  // The order of the rows matters, since they change the same two handles: connect and start come
  // before stop and disconnect, and the deletions come after those. The create row is last and
  // fills its own handle. Most leave tails hold the result, but that of LVX_V_Encoder_EnableCVO
  // holds the handle.
  const MirrorCase cases[] = {
      {"LVX_V_Capture_Connect", [&] { return LVX_V_Capture_Connect(cap, enc); }, 0,
       ", hCapHandle:" + P(cap) + ", hEncHandle:" + P(enc), true, ", iRet:0", true},
      {"LVX_V_Capture_Start", [&] { return LVX_V_Capture_Start(cap); }, 0, ", hCapHandle:" + P(cap),
       true, ", iRet:0", true},
      // The entry line comes before the record is looked at.
      {"LVX_V_Capture_SetParams", [&] { return LVX_V_Capture_SetParams(cap, nullptr); },
       LVX_V_ERR_PARAM, ", hCapHandle:" + P(cap), true, "", false},
      {"LVX_V_Encoder_Start", [&] { return LVX_V_Encoder_Start(enc); }, 0,
       ", hEncChannelHandle:" + P(enc), true, ", iRet:0", true},
      {"LVX_V_Encoder_EnableCVO", [&] { return LVX_V_Encoder_EnableCVO(enc, 1, 7); }, 0,
       ", hEncChannelHandle:0x" + P(enc) + ", enable:1, id:7", true,
       ", hEncChannelHandle:0x" + P(enc), true},
      {"LVX_V_Encoder_Connect", [&] { return LVX_V_Encoder_Connect(enc, dec); }, 0,
       ", hEncChannelHandle:" + P(enc) + ", hDecChannelHandle:" + P(dec), true, ", iRet:0", true},
      {"LVX_V_Encoder_Stop", [&] { return LVX_V_Encoder_Stop(enc); }, 0,
       ", hEncChannelHandle:" + P(enc), true, ", iRet:0", true},
      {"LVX_V_Encoder_Disconnect", [&] { return LVX_V_Encoder_Disconnect(enc); }, 0,
       ", hEncChannelHandle:" + P(enc), true, ", iRet:0", true},
      {"LVX_V_Capture_Stop", [&] { return LVX_V_Capture_Stop(cap); }, 0, "", true, ", iRet:0",
       true},
      {"LVX_V_Capture_Disconnect", [&] { return LVX_V_Capture_Disconnect(cap, enc); }, 0, "", true,
       ", iRet:0", true},
      {"LVX_V_Capture_Delete", [&] { return LVX_V_Capture_Delete(cap); }, 0,
       " hCapHandle:" + P(cap), true, ", iRet:0", true},
      // The deletion writes its leave line once, as it does for the engine exit.
      {"LVX_V_Encoder_Delete", [&] { return LVX_V_Encoder_Delete(enc); }, 0, "", true, ", iRet:0",
       true},
      {"LVX_V_Encoder_Create",
       [&] { return LVX_V_Encoder_Create(&created, 1, LVX_V_DATATYPE_ONLY_RTP); }, 0,
       ", OS and version:" + version + " Aug 17 2021", true, ", iRet:0", true},
  };
  for (const MirrorCase &c : cases) {
    lvx_test::AndroidLog android;
    EXPECT_EQ(c.call(), c.result) << c.function;
    const std::vector<std::string> lines = android.Lines();
    const std::string name = c.function;
    // For LVX_V_Capture_Start this gives "4 enter func:LVX_V_Capture_Start, line:", with the log
    // priority in front; the number and the handle text follow.
    const std::string enterHead =
        std::to_string(kInfo) + " enter func:" + name + (c.comma ? ", line:" : " line:");
    EXPECT_EQ(CountLines(lines, enterHead, c.enterTail), 1) << name << "\n"
                                                            << (lines.empty() ? "" : lines.front());
    // The deletion's own routine writes the leave line, under its name.
    const bool deletion = name == "LVX_V_Encoder_Delete";
    const std::string leaver = deletion ? "EncoderChannel_Delete_Internal" : name;
    if (c.leaves) {
      EXPECT_EQ(CountLines(lines, std::to_string(kInfo) + " leave func:" + leaver + ", line:",
                           c.leaveTail),
                1)
          << name << "\n"
          << (lines.empty() ? "" : lines.back());
    }
    // Enter and leave make two. One is left for the row that passes a null record, which has no
    // leave line, and for the encoder deletion, whose leave line carries the other name.
    EXPECT_EQ(LinesOf(lines, name), c.leaves && !deletion ? 2 : 1) << name;
  }

  // The flash light has no mirror lines at all.
  LVX_V_HANDLE other = External();
  lvx_test::AndroidLog android;
  (void)LVX_V_Capture_OpenFlashLight(other, 1);
  EXPECT_EQ(LinesOf(android.Lines(), "LVX_V_Capture_OpenFlashLight"), 0);
}

// Needs an engine that is not inited, which the first assertion makes sure of. Exit and the net
// error call are refused with LVX_V_ERR_NOT_INITED, yet their entry lines are still expected.
TEST(MirrorLinesEngine, EngineWideExportsWriteTheirOwnForms)
{
  ASSERT_FALSE(LVX_Video_IsInited());
  // The switch is global and the loop overwrites it for every row, so its value is kept here and
  // put back at the end.
  const int mirror = g_bOpenLogcat;
  const std::string info = std::to_string(kInfo);
  char version[LVX_V_VERSION_SIZE];
  // A zeroed record makes the init return -1; the line with the version is expected all the same.
  _LVX_V_INIT_PARAMS init{};
  void *const vm = reinterpret_cast<void *>(0x10);
  // Here head and tail are given in full for CountLines, since these exports share no common form.
  // An empty tail means that the line ends with the head or with digits after it.
  struct Case {
    const char *what;
    int logcat;
    std::function<int()> call;
    int result;
    std::string head;
    std::string tail;
  } cases[] = {
      {"exit", 1, [] { return LVX_V_Engine_Exit(); }, LVX_V_ERR_NOT_INITED,
       info + " enter func:LVX_V_Engine_Exit line:", ""},
      {"version entry", 1, [&] { return LVX_V_Engine_GetVersion(version, sizeof version); }, 0,
       info + " enter func:LVX_V_Engine_GetVersion, line:", ""},
      {"version leave", 1, [&] { return LVX_V_Engine_GetVersion(version, sizeof version); }, 0,
       info + " leave func:LVX_V_Engine_GetVersion, line:", ""},
      {"java objects", 1, [&] { return LVX_V_Engine_SetAndroidObjects(vm, nullptr); }, -1,
       info + " enter func:LVX_V_Engine_SetAndroidObjects, line:",
       ", javaVM:" + P(vm) + ", javaContext:" + P(nullptr)},
      // Written whatever the switch says.
      {"net error sensitivity", 0, [] { return LVX_V_Engine_SetNetErrCallbackSensitive(nullptr); },
       LVX_V_ERR_NOT_INITED,
       info + " enter func:LVX_V_Engine_SetNetErrCallbackSensitive, line:", ""},
      {"init", 1, [&] { return LVX_V_Engine_Init(&init); }, -1,
       info + " enter LVX_VideoEngine_Init, version:" + std::string(VIDEO_ENGINE_OS) + " " +
           VIDEO_ENGINE_VERSION + " Build at Aug 17 2021, 20:03:54",
       ""},
  };
  for (const Case &c : cases) {
    g_bOpenLogcat = c.logcat;
    // Two rows call LVX_V_Engine_GetVersion and each expects a single line, so the sink is made
    // anew for each call.
    lvx_test::AndroidLog android;
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(CountLines(android.Lines(), c.head, c.tail), 1) << c.what;
  }
  g_bOpenLogcat = mirror;
}

// Work that an export runs in a lambda names the export in its lines.
TEST_F(CaptureApiTest, LinesFromAnExportsWorkCarryItsName)
{
  // Nothing is set on this channel before the table runs: that is why the getters for send and
  // encoder parameters lack their prerequisite and the disconnect finds no connection.
  LVX_V_HANDLE enc = Encoder(LVX_V_DATATYPE_ONLY_RTP);
  ASSERT_NE(enc, nullptr);
  _LVX_V_RTCP_PARAMS rtcp{};
  _LVX_V_ENC_PARAMS params{};
  _LVX_V_H264_PARAMS h264{};
  _LVX_V_H264_PARAMS emptyFrames{};
  // Empty frames together with a scale of 2 are refused, and the line must show both values.
  emptyFrames.bEnableEmptyFrame = 1;
  emptyFrames.uiScalePNum = 2;
  _LVX_V_SEND_PARAMS send{};
  _LVX_V_LOCAL_SSRC_PARAMS ssrc{};
  // One past the top of the accepted range, 0 to 63.
  ssrc.uiRtpPriorityId = 64;
  const struct {
    std::function<int()> call;
    int result;
    std::string line;  // "<export>:<text>" as the api file holds it
  } cases[] = {
      {[&] { return LVX_V_Encoder_GetRtcpParams(enc, &rtcp); }, LVX_V_ERR_HANDLE,
       "LVX_V_Encoder_GetRtcpParams:Encoder Channel(" + P(enc) +
           ") eChannelType is LVX_V_DATATYPE_ONLY_RTP!"},
      {[&] { return LVX_V_Encoder_SetRtcpBwParams(enc, 0, 0); }, LVX_V_ERR_PARAM,
       "LVX_V_Encoder_SetRtcpBwParams:rr and rs cannot be 0 at the same time"},
      {[&] { return LVX_V_Encoder_SetLocalSSRC(enc, &ssrc); }, LVX_V_ERR_PARAM,
       "LVX_V_Encoder_SetLocalSSRC:pstParams uiRtpPriorityId is 64 not in [0,63]!"},
      {[&] { return LVX_V_Encoder_GetSendParams(enc, &send); }, LVX_V_ERR_PREREQUISITE,
       "LVX_V_Encoder_GetSendParams:need SetSendParam first!"},
      {[&] { return LVX_V_Encoder_GetParams(enc, &params); }, LVX_V_ERR_PREREQUISITE,
       "LVX_V_Encoder_GetParams:LVX_V_Encoder_SetParams first!"},
      {[&] { return LVX_V_Encoder_GetH264Params(enc, &h264); }, LVX_V_ERR_PARAM,
       "LVX_V_Encoder_GetH264Params:eCodecType is not LVX_V_ENCODER_H264_SW or "
       "LVX_V_ENCODER_H264_HW or LVX_V_ENCODER_SVC_SW!"},
      {[&] { return LVX_V_Encoder_SetH264Params(enc, &emptyFrames); }, -1,
       "LVX_V_Encoder_SetH264Params:pstParams->bEnableEmptyFrame 1 pstParams->uiScalePNum 2"},
      {[&] { return LVX_V_Encoder_Disconnect(enc); }, 0,
       "LVX_V_Encoder_Disconnect:enc channel(" + P(enc) + ") has not connect!"},
      {[&] { return LvxvEncoderSetConferenceStatus(enc, 1); }, 0,
       "LvxvEncoderSetConferenceStatus:isInConf:1"},
  };
  // The last two rows return 0 and still leave a line, so a line in the api file does not by
  // itself mean a refusal.
  for (const auto &c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.line;
  }
  const std::string api = LogFile(LVX_V_LOG_API);
  for (const auto &c : cases) {
    EXPECT_NE(api.find(c.line), std::string::npos) << c.line;
  }
  // Inside a lambda __func__ is "operator()", so finding that text would mean a line took its name
  // from the lambda and not from the export.
  EXPECT_EQ(api.find("operator()"), std::string::npos) << api;
}

}  // namespace
}  // namespace capture_test
