// The decoder, render and recorder families answer at once: the plain members
// read, lock and log nothing; four decoder members answer only a running
// engine; the rest refuse with their line.
#include <gtest/gtest.h>

#include <cstdio>

#include "api_log_fixture.h"
#include "api_mutex_probe.h"
#include "lvx_v_inert_families.h"

namespace {

using lvx_test::ApiMutexFree;
using lvx_test::ApiMutexHeldElsewhere;
using Member = int (*)(LVX_V_HANDLE, ...);
// Calls the decoder, render and recorder exports, mostly through one variadic pointer type, so
// that tables of names and functions can drive the tests. The plain members must return 0 and log
// nothing, four decoder members depend on the inited flag, and the others return an error and log
// a reason. Arguments are a made-up handle and null records, so a member that read them would
// probably fault. The sink shows what was traced and ApiFile what reached the file; the two are
// compared because some lines are meant for the trace only.
struct Named {
  const char *name;
  Member member;
};
// Name and pointer come from the same token, so a failure message cannot name another function
// than the one called.
#define MEMBER(f) \
  {               \
#f, f         \
  }

const Named kPlainMembers[] = {
    MEMBER(LVX_V_Decoder_Create),
    MEMBER(LVX_V_Decoder_Delete),
    MEMBER(LVX_V_Decoder_Start),
    MEMBER(LVX_V_Decoder_Stop),
    MEMBER(LVX_V_Decoder_SetCVOID),
    MEMBER(LVX_V_Decoder_SetFixedDelay),
    MEMBER(LVX_V_Decoder_SetAssignedTMMBR),
    MEMBER(LVX_V_Decoder_SetParams),
    MEMBER(LVX_V_Decoder_GetParams),
    MEMBER(LVX_V_Decoder_SetPostProcessParams),
    MEMBER(LVX_V_Decoder_GetPostProcessParams),
    MEMBER(LVX_V_Decoder_SetNetQualityThreshold),
    MEMBER(LVX_V_Decoder_GetNetQualityThreshold),
    MEMBER(LVX_V_Decoder_SetCloseVideoThreshold),
    MEMBER(LVX_V_Decoder_GetCloseVideoThreshold),
    MEMBER(LVX_V_Decoder_InputPacket),
    MEMBER(LVX_V_Decoder_GetRecvParam),
    MEMBER(LVX_V_Decoder_SetRecvParam),
    MEMBER(LVX_V_Decoder_RequestIDR),
    MEMBER(LVX_V_Decoder_EnablePLI),
    MEMBER(LVX_V_Decoder_GetVideoProfileInfo),
    MEMBER(LVX_V_Decoder_SetFirParams),
    MEMBER(LVX_V_Decoder_GetFirParams),
    MEMBER(LVX_V_Decoder_SetSrtpParams),
    MEMBER(LVX_V_Decoder_GetSrtpParams),
    MEMBER(LVX_V_Decoder_SetSrtcpParams),
    MEMBER(LVX_V_Decoder_GetSrtcpParams),
    MEMBER(LVX_V_Decoder_SetArqParams),
    MEMBER(LVX_V_Decoder_GetArqParams),
    MEMBER(LVX_V_Decoder_SetJBParam),
    MEMBER(LVX_V_Decoder_SetSTGParam),
    MEMBER(LVX_V_Decoder_SetAudioBitrateCallback),
    MEMBER(LVX_V_Decoder_SetBufPtrCallback),
    MEMBER(LVX_V_Decoder_GetRemoteInfo),
    MEMBER(LVX_V_Decoder_AssociateRtxSSRC),
    MEMBER(LVX_V_Decoder_AssociateRtxChannel),
    MEMBER(LVX_V_Decoder_SetChrParams),
    MEMBER(LVX_V_Decoder_Pause),
    MEMBER(LVX_V_Decoder_Resume),
    MEMBER(LVX_V_Decoder_SetHighExtAttribute),
    MEMBER(LVX_V_Render_UseIndex),
    MEMBER(LVX_V_Render_Create),
    MEMBER(LVX_V_Render_Delete),
    MEMBER(LVX_V_Render_SetSurface),
    MEMBER(LVX_V_Render_SetMode),
    MEMBER(LVX_V_Render_AddStream),
    MEMBER(LVX_V_Render_Start),
    MEMBER(LVX_V_Render_RemoveStream),
    MEMBER(LVX_V_Render_Stop),
    MEMBER(LVX_V_Render_SetParams),
    MEMBER(LVX_V_Render_GetParams),
    MEMBER(LVX_V_Render_SetStartImage),
    MEMBER(LVX_V_Render_DisplayImage),
    MEMBER(LVX_V_Render_SetTimeOutImage),
    MEMBER(LVX_V_Render_GetSnapshot),
    MEMBER(LVX_V_Render_SetFrameCallBack),
    MEMBER(LVX_V_Render_SetHighExtAttribute),
    MEMBER(LVX_V_Recorder_Create),
    MEMBER(LVX_V_Recorder_Delete),
    MEMBER(LVX_V_Recorder_Start),
    MEMBER(LVX_V_Recorder_Pause),
    MEMBER(LVX_V_Recorder_Stop),
    MEMBER(LVX_V_Recorder_InputAudioData),
    MEMBER(LVX_V_Recorder_SetParams),
    MEMBER(LVX_V_Recorder_GetParams),
    MEMBER(LVX_V_Recorder_GetStatistics),
};
// Dropping or adding a row without changing this number stops the build, so a member cannot
// silently fall out of the test.
static_assert(sizeof(kPlainMembers) / sizeof(kPlainMembers[0]) == 66, "40 + 17 + 9 members");

using InertFamilies = lvx_test::ApiLogTest;

// Arguments no member may read: a handle that points nowhere and a null record.
LVX_V_HANDLE const kNowhere = reinterpret_cast<LVX_V_HANDLE>(0x10);

// The inited flag goes from 0 to 1 and back to 0, and the answer has to be the same in all three
// states.
TEST_F(InertFamilies, PlainMembersAnswerZeroBeforeDuringAndAfterARun)
{
  for (int inited : {0, 1, 0}) {
    LVX_Video_SetInited(static_cast<uint32_t>(inited));
    // Held for one pass of the loop: a member that tried to take the api mutex would block here
    // instead of returning.
    ApiMutexHeldElsewhere held;
    for (const Named &m : kPlainMembers) {
      EXPECT_EQ(m.member(kNowhere, nullptr, 7), 0) << m.name << " inited " << inited;
    }
    EXPECT_EQ(VideoRender_Delete_Internal(), 0);
  }
  lvx_engine::Trace::Flush();
  // The records are emptied by nobody in this test, so one line from any pass fails it. The text
  // after << is evaluated only on failure, when a first record exists; on success front() is not
  // called on the empty list.
  EXPECT_TRUE(sink_.Records().empty()) << sink_.Records().front().text;
}

// Each member is called twice, first with the flag at 0 and then at 1, and both the result and the
// place of its entry line are checked.
TEST_F(InertFamilies, FourDecoderMembersAnswerARunningEngineOnly)
{
  struct Case {
    Named named;
    int buffered;  // the statistics calls trace in the CHR form, off the api file
  } const cases[] = {{MEMBER(LVX_V_Decoder_EnableIpPortFilter), 0},
                     {MEMBER(LVX_V_Decoder_GetSendStatistics), 1},
                     {MEMBER(LVX_V_Decoder_GetRecvStatistics), 1},
                     {MEMBER(LVX_V_Decoder_GetChrStatistics), 1}};
  for (const Case &c : cases) {
    const std::string entry = std::string("Fxn IN: ") + c.named.name;
    // The refusal text is the same for all four members, so the count of 1 below holds only if
    // earlier records are gone.
    sink_.Clear();
    LVX_Video_SetInited(0);
    EXPECT_EQ(c.named.member(kNowhere), LVX_V_ERR_NOT_INITED) << c.named.name;
    EXPECT_EQ(sink_.Count("LVX Video Engine is not inited!", 0), 1) << c.named.name;
    // The refusal comes before the entry line is written, so a refused call leaves no entry.
    EXPECT_EQ(sink_.Count(entry), 0) << c.named.name;

    LVX_Video_SetInited(1);
    EXPECT_EQ(c.named.member(kNowhere), 0) << c.named.name;
    // A member that returned with the mutex still locked would block the next export that needs
    // it.
    EXPECT_TRUE(ApiMutexFree()) << c.named.name;
    lvx_engine::Trace::Flush();
    EXPECT_TRUE(sink_.WaitFor(entry, c.buffered)) << c.named.name;
    // Both sides are truth values: LVX_V_Decoder_EnableIpPortFilter has buffered 0 and must be in
    // the file, while the statistics calls have 1 and must be absent from it. Clearing the sink
    // does not empty the file, but each row searches for its own name.
    EXPECT_EQ(ApiFile().find(entry) != std::string::npos, c.buffered == 0) << c.named.name;
  }
}

TEST_F(InertFamilies, RefusingMembersNameTheirReasonInTheApiFile)
{
  struct Case {
    Named named;
    int code;
    const char *line;
  } const cases[] = {
      {MEMBER(LVX_V_Decoder_SetPrivateFecParams), LVX_V_ERR_PARAM, "Not supported"},
      {MEMBER(LVX_V_Decoder_GetPrivateFecParams), LVX_V_ERR_PARAM, "Not supported"},
      {MEMBER(LVX_V_Render_SetRegion), LVX_V_ERR_PARAM, "Not supported"},
      {MEMBER(LVX_V_Render_GetRegion), LVX_V_ERR_NOT_SUPPORTED, "func used for windows!"},
      {MEMBER(LVX_V_Render_FixLayout), LVX_V_ERR_NOT_SUPPORTED, "func used for NativeRCS!"},
      {MEMBER(LVX_V_Render_STBSetLayer), LVX_V_ERR_PARAM, "Not supported"},
  };
  for (const Case &c : cases) {
    // Four rows share "Not supported"; without the clearing, the second of them would count 2.
    sink_.Clear();
    EXPECT_EQ(c.named.member(kNowhere, nullptr), c.code) << c.named.name;
    EXPECT_EQ(sink_.Count(c.line, 0), 1) << c.named.name;
  }
  // The shared text could not tell the members apart in the file, so the search here is for their
  // names.
  const std::string api = ApiFile();
  for (const Case &c : cases) {
    EXPECT_NE(api.find(c.named.name), std::string::npos) << c.named.name << "\n" << api;
  }
}

// The rates lie below, at and above 1, and the result is the same for all of them.
TEST_F(InertFamilies, ScaleRateIsRefusedWhateverItsValue)
{
  for (float rate : {0.5f, 1.0f, 2.0f, 1e9f}) {
    char line[64];
    // %f prints six decimals, so 0.5 gives "fScaleRate(0.500000) < 1!". The longest, for 1e9, has
    // 34 characters and fits the buffer.
    snprintf(line, sizeof(line), "fScaleRate(%f) < 1!", static_cast<double>(rate));
    EXPECT_EQ(LVX_V_Render_SetScaleRate(kNowhere, rate), LVX_V_ERR_NOT_SUPPORTED) << rate;
    // The file keeps the lines of earlier rates, but the printed values differ, so each match
    // belongs to its own call.
    EXPECT_NE(ApiFile().find(line), std::string::npos) << line;
  }
}

}  // namespace
