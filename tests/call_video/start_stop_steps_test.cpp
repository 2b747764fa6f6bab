// The four send-side steps decide by intent (ulStartSwitch) and fact
// (ulStartedStatus): a start acts on wanted-but-not-running, a stop on
// running-but-no-longer-wanted. Without engine handles the steps change only
// the instance.
#include <gtest/gtest.h>

#include <functional>

#include "log_events.h"
#include "mmv_instance.h"
#include "mmv_start_stop.h"

namespace {

using open_test::LogLines;

struct StepCase {
  bool bRunning, bWanted;
  const char *pszStart, *pszStop;
  bool bStartActs, bStopActs;
};

const StepCase kSteps[] = {
    {true, true, "Started, Starting", "not Stoped, not Stoping", false, false},
    {false, true, "not Started, Starting", "Stoped, not Stoping", true, false},
    {true, false, "Started, not Starting", "not Stoped, Stoping", false, true},
    {false, false, "not Started, not Starting", "Stoped, Stoping", false, false},
};

TEST(SendSteps, EncoderTruthTable)
{
  LogLines log;
  for (const StepCase &c : kSteps) {
    SCOPED_TRACE(std::string(c.bRunning ? "running" : "idle") + (c.bWanted ? ", wanted" : ""));
    MMV_INSTANCE stMmv{};
    stMmv.ulStartedStatus = c.bRunning ? 4 : 0;
    stMmv.ulStartSwitch = c.bWanted ? 4 : 0;
    stMmv.ulRtpSendCount = stMmv.ulRtcpSendCount = stMmv.ulRtpSendErrCount = 7;
    log.Clear();
    EXPECT_EQ(1u, mmv::StartEncoder(&stMmv));
    EXPECT_TRUE(log.Has(c.pszStart));
    EXPECT_EQ((c.bRunning || c.bStartActs) ? 4u : 0u, stMmv.ulStartedStatus);
    // Every encoder start counts packets from 0.
    const uint64_t ulCount = c.bStartActs ? 0 : 7;
    EXPECT_EQ(ulCount, stMmv.ulRtpSendCount);
    EXPECT_EQ(ulCount, stMmv.ulRtcpSendCount);
    EXPECT_EQ(ulCount, stMmv.ulRtpSendErrCount);

    stMmv.ulStartedStatus = c.bRunning ? 4 : 0;
    log.Clear();
    EXPECT_EQ(1u, mmv::StopEncoder(&stMmv));
    EXPECT_TRUE(log.Has(c.pszStop));
    EXPECT_EQ((c.bRunning && !c.bStopActs) ? 4u : 0u, stMmv.ulStartedStatus);
  }
}

TEST(SendSteps, CaptureTruthTableWithoutACaptureHandle)
{
  LogLines log;
  for (const StepCase &c : kSteps) {
    SCOPED_TRACE(std::string(c.bRunning ? "running" : "idle") + (c.bWanted ? ", wanted" : ""));
    MMV_INSTANCE stMmv{};
    stMmv.enCaptureType = MMV_CAPTURE_TYPE_DATA;
    stMmv.ulStartedStatus = c.bRunning ? 1 : 0;
    stMmv.ulStartSwitch = c.bWanted ? 1 : 0;
    stMmv.bCapFirstFrame = 1;
    log.Clear();
    EXPECT_EQ(1u, mmv::StartCapture(&stMmv));
    EXPECT_TRUE(log.Has(c.pszStart));
    // Without a capture handle a start succeeds but marks nothing running.
    EXPECT_EQ(c.bRunning ? 1u : 0u, stMmv.ulStartedStatus);
    EXPECT_EQ(pthread_t{}, stMmv.hCaptureThread);

    log.Clear();
    EXPECT_EQ(1u, mmv::StopCapture(&stMmv));
    EXPECT_TRUE(log.Has(c.pszStop));
    EXPECT_EQ((c.bRunning && !c.bStopActs) ? 1u : 0u, stMmv.ulStartedStatus);
    EXPECT_EQ(c.bStopActs ? 0u : 1u, stMmv.bCapFirstFrame);
    // With no capture thread the stop still tells the output hook to hold frames back.
    EXPECT_EQ(c.bStopActs ? 1u : 0u, stMmv.bCaptureThreadExit);
  }
}

TEST(SendSteps, NullInstance)
{
  LogLines log;
  EXPECT_EQ(0u, mmv::StartEncoder(nullptr));
  EXPECT_EQ(0u, mmv::StartCapture(nullptr));
  EXPECT_EQ(0u, mmv::StopCapture(nullptr));
  EXPECT_EQ(0u, mmv::StopEncoder(nullptr));
  EXPECT_EQ(4u, log.With("err>pstMmv is null").size());
  mmv::CaptureRefreshView(nullptr, 1);
}

}  // namespace
