// Start and stop of opened instances on the real engine: what starts, in which
// order the events come, and that a stop leaves running what is still wanted.
#include <gtest/gtest.h>
#include <string.h>

#include <thread>

#include "log_events.h"
#include "mmv_start_stop.h"
#include "open_fixture.h"

namespace {

using open_test::AirAuxRecord;
using open_test::DataRecord;
using open_test::EventLog;
using open_test::Instance;
using open_test::LogLines;

// Each constant is one bit, used both for the switch a call is given and for the started status.
// Capture and encoder together are 1 | 4 = 5, and the receive bit 8 overlaps neither.
constexpr uint64_t kCapture = 1;
constexpr uint64_t kEncoder = 4;
constexpr uint64_t kRecv = 8;

// An air-aux instance opened for sending, capture and encoder, as the
// screen-sharing road opens it (its open switch is the given one alone).
void OpenAirAux(MMV_INSTANCE *pstMmv, EventLog *pstEvents)
{
  // The recorder has to be attached before the open, because the open takes the callback from
  // these parameters. Whatever the open itself raises is cleared at the end, so a test can compare
  // the exact list of events its own calls cause.
  MMV_OPEN_PARAMS stParams = AirAuxRecord();
  pstEvents->Attach(&stParams);
  ASSERT_EQ(0u, MMVOpenWithSwitch(pstMmv, &stParams, kCapture | kEncoder));
  ASSERT_NE(nullptr, pstMmv->hEncChannel);
  ASSERT_NE(nullptr, pstMmv->hCapture);
  pstEvents->Clear();
}

// Reads four bytes in the machine's own byte order; memcpy keeps this valid at an unaligned
// offset. Nothing here checks the range, so at + 4 must not exceed the record's size.
uint32_t Word(const std::vector<uint8_t> &bytes, size_t at)
{
  uint32_t uiWord = 0;
  memcpy(&uiWord, bytes.data() + at, sizeof(uiWord));
  return uiWord;
}

TEST(StartStop, StartRaisesCodecInfoThenViewThenSendStarted)
{
  EventLog events;
  Instance inst;
  OpenAirAux(inst.get(), &events);
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), kCapture | kEncoder));
  EXPECT_EQ((std::vector<uint32_t>{MMV_CODEC_INFO, MMV_NEED_REFRESH_CAMERA_VIEW, MMV_SEND_STARTED}),
            events.OperationIds());
  for (const mmv_test::RecordedEvent &event : events.Events()) {
    if (event.uiId == MMV_CODEC_INFO) {
      // The size is asserted before any field is read: a 32-bit word at byte 0, then the codec
      // name as text from byte 4.
      ASSERT_EQ(36u, event.record.size());
      EXPECT_EQ(1u, Word(event.record, 0));
      EXPECT_STREQ("H264", reinterpret_cast<const char *>(event.record.data() + 4));
    }
    if (event.uiId == MMV_NEED_REFRESH_CAMERA_VIEW) {
      ASSERT_EQ(4u, event.record.size());
      EXPECT_EQ(1u, Word(event.record, 0)) << "the view is added";
    }
    // The inspection thread raises these two reports at its own pace, so they are left out. Every
    // other event must arrive on the thread that called the start.
    if (event.uiId != MMV_RUNTIME_PARAMS && event.uiId != MMV_CHR_REPORT) {
      EXPECT_NE(0, pthread_equal(pthread_self(), event.thread));
    }
  }
  EXPECT_EQ(kCapture | kEncoder, mmv::StartedStatus(inst.get()));
  EXPECT_NE(pthread_t{}, inst->hCaptureThread);

  // Already running: nothing starts again; the view and the send side are
  // reported again.
  events.Clear();
  LogLines log;
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), kCapture | kEncoder));
  EXPECT_EQ((std::vector<uint32_t>{MMV_NEED_REFRESH_CAMERA_VIEW, MMV_SEND_STARTED}),
            events.OperationIds());
  // One line comes from the capture step and one from the encoder step. Both found their bit
  // wanted and already running, which is also why no codec info is raised this time.
  EXPECT_EQ(2u, log.With("Started, Starting").size());
}

TEST(StartStop, StopOfTheEncoderLeavesAWantedCaptureRunning)
{
  EventLog events;
  Instance inst;
  OpenAirAux(inst.get(), &events);
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), kCapture | kEncoder));
  const pthread_t hThread = inst->hCaptureThread;
  events.Clear();

  // Taking 4 out of the switch 5 leaves 1. The capture step then finds its bit running and still
  // wanted and does nothing, so no view event appears.
  ASSERT_EQ(0u, MMVStopWithSwitch(inst.get(), kEncoder));
  EXPECT_EQ(kCapture, inst->ulStartSwitch);
  EXPECT_EQ(kCapture, mmv::StartedStatus(inst.get()));
  EXPECT_EQ(hThread, inst->hCaptureThread) << "the capture thread still runs";
  EXPECT_EQ((std::vector<uint32_t>{MMV_SEND_STOPPED}), events.OperationIds());

  // A stop without the send bit runs no step: the capture still runs.
  events.Clear();
  ASSERT_EQ(0u, MMVStopWithSwitch(inst.get(), kCapture));
  EXPECT_EQ(kCapture, mmv::StartedStatus(inst.get()));
  EXPECT_TRUE(events.OperationIds().empty());

  // The encoder bit makes the stop steps run again, although the encoder has already stopped. This
  // time the capture is running but no longer wanted, so its thread ends and the view event
  // returns.
  ASSERT_EQ(0u, MMVStopWithSwitch(inst.get(), kCapture | kEncoder));
  EXPECT_EQ(0u, mmv::StartedStatus(inst.get()));
  EXPECT_EQ(pthread_t{}, inst->hCaptureThread);
  ASSERT_EQ((std::vector<uint32_t>{MMV_NEED_REFRESH_CAMERA_VIEW, MMV_SEND_STOPPED}),
            events.OperationIds());
  EXPECT_EQ(0u, Word(events.Events().front().record, 0)) << "the view is removed";
}

TEST(StartStop, AStartOfTheSendSideStartsTheCaptureOnlyWhenItIsWanted)
{
  EventLog events;
  Instance inst;
  OpenAirAux(inst.get(), &events);
  // The capture handle exists, so the missing thread is due to the switch 4 lacking bit 1, not to
  // a lack of something to start.
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), kEncoder));
  EXPECT_EQ(kEncoder, mmv::StartedStatus(inst.get()));
  EXPECT_EQ(pthread_t{}, inst->hCaptureThread);
  // The capture step succeeded by doing nothing: the view is refreshed all the same.
  EXPECT_EQ((std::vector<uint32_t>{MMV_CODEC_INFO, MMV_NEED_REFRESH_CAMERA_VIEW, MMV_SEND_STARTED}),
            events.OperationIds());
}

TEST(StartStop, RefusedEncoderStartRaisesTheErrorAndStillSendStarted)
{
  EventLog events;
  Instance inst;
  OpenAirAux(inst.get(), &events);
  // The real channel is kept aside and put back right after the refused start, so that the second
  // start and the instance's release work on the real one.
  LVX_V_HANDLE hChannel = inst->hEncChannel;
  static int iNotAChannel;
  inst->hEncChannel = &iNotAChannel;
  LogLines log;
  // The call still returns 0 when the encoder step fails; the failure shows only in the error
  // event, the log and the clear encoder bit.
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), kEncoder));
  inst->hEncChannel = hChannel;
  EXPECT_EQ((std::vector<uint32_t>{MMV_ERROR_START_SEND_ERROR, MMV_NEED_REFRESH_CAMERA_VIEW,
                                   MMV_SEND_STARTED}),
            events.OperationIds());
  EXPECT_EQ(0u, mmv::StartedStatus(inst.get()) & kEncoder);
  EXPECT_TRUE(log.Has("err>LVX_V_Encoder_Start:"));
  EXPECT_TRUE(log.Has("err>StartEncoder error ret(0)"));

  // The fact stayed clear, so the next start tries again.
  events.Clear();
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), kEncoder));
  EXPECT_EQ((std::vector<uint32_t>{MMV_CODEC_INFO, MMV_NEED_REFRESH_CAMERA_VIEW, MMV_SEND_STARTED}),
            events.OperationIds());
}

TEST(StartStop, ReceiveSideOnlyReports)
{
  EventLog events;
  Instance inst;
  OpenAirAux(inst.get(), &events);
  // The receive bit runs neither send step and is not recorded in the started status, which stays
  // 0 throughout.
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), kRecv));
  ASSERT_EQ(0u, MMVStopWithSwitch(inst.get(), kRecv));
  EXPECT_EQ((std::vector<uint32_t>{MMV_RECV_STARTED, MMV_RECV_STOPPED}), events.OperationIds());
  EXPECT_EQ(0u, mmv::StartedStatus(inst.get()));
}

TEST(StartStop, APreviewRunsTheSendStepsOnAnyStartAndRefreshesItsPreviewView)
{
  EventLog events;
  Instance inst;
  MMV_OPEN_PARAMS stParams = DataRecord(MMV_MEDIA_TYPE_VIDEO);
  // Equal local and remote addresses must be in place before the open, which then marks the
  // instance as a preview.
  snprintf(stParams.acRemoteIp, sizeof(stParams.acRemoteIp), "%s", stParams.acLocalIp);
  events.Attach(&stParams);
  ASSERT_EQ(0u, MMVOpenWithSwitch(inst.get(), &stParams, 0));
  ASSERT_EQ(1u, inst->bPreview);
  ASSERT_NE(nullptr, inst->hCapture);
  events.Clear();
  LogLines log;
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), 0));
  EXPECT_EQ((std::vector<uint32_t>{MMV_NEED_REFRESH_CAMERA_VIEW_PREVIEW, MMV_SEND_STARTED}),
            events.OperationIds());
  EXPECT_EQ(2u, log.With("not Started, not Starting").size()) << "both steps ran, nothing wanted";

  events.Clear();
  // The wanted bit is set on the instance itself while the call passes 0. The capture starts all
  // the same, so a start adds its switch to the stored one: 1 | 0 stays 1. The encoder bit is
  // still not wanted, hence no codec info.
  inst->ulStartSwitch = kCapture;
  ASSERT_EQ(0u, MMVStartWithSwitch(inst.get(), 0));
  EXPECT_EQ((std::vector<uint32_t>{MMV_NEED_REFRESH_CAMERA_VIEW_PREVIEW, MMV_SEND_STARTED}),
            events.OperationIds());
  EXPECT_EQ(kCapture, mmv::StartedStatus(inst.get()));
}

}  // namespace
