// Start and stop of a video call instance's send and receive sides.
#include "mmv_start_stop.h"

#include <pthread.h>
#include <string.h>

#include "lvx_v_engine_api.h"
#include "mmv_api.h"
#include "mmv_capture.h"
#include "mmv_events.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_threads.h"
#include "checked_string.h"
#include "xpal_thread.h"

namespace mmv {
namespace {

// The same bit values are used in ulStartSwitch and ulStartedStatus, so one mask tests both what
// is wanted and what runs. A switch of 5 asks for capture and encoder together.
constexpr uint64_t kCaptureBit = 1;
constexpr uint64_t kEncoderBit = 4;
// Bit 8 has no step of its own: the two entry points record it in ulStartSwitch and raise the
// receive events, and none of the four steps puts it into ulStartedStatus.
constexpr uint64_t kRecvBit = 8;
// SVC encoding is never set up in this system.
constexpr uint32_t kSvc = 0;

// The start acts on wanted-but-not-running, the stop on
// running-but-no-longer-wanted; every other case is a logged no-op. The texts
// are indexed [running][wanted].
using StepTexts = const char *const[2][2];
constexpr StepTexts kStartTexts = {{"not Started, not Starting", "not Started, Starting"},
                                   {"Started, not Starting", "Started, Starting"}};
// The row is the running state, so a stop acts only at [1][0], "not Stoped, Stoping".
constexpr StepTexts kStopTexts = {{"Stoped, Stoping", "Stoped, not Stoping"},
                                  {"not Stoped, Stoping", "not Stoped, not Stoping"}};

// The text points at a string literal, so the decision can be copied and kept freely.
struct StepDecision {
  bool bActs;
  const char *pszText;
};

// Compares the two masks and changes neither, so the entry points must update ulStartSwitch before
// they call a step. With ulStartSwitch 5 and status 1, a start of bit 4 acts (wanted, not running)
// while a start of bit 1 does not. With ulStartSwitch 0 and status 5, both stops act.
StepDecision Decide(const MMV_INSTANCE *pstMmv, uint64_t ulBit, bool bStart)
{
  const bool bRunning = (StartedStatus(pstMmv) & ulBit) != 0;
  const bool bWanted = (pstMmv->ulStartSwitch & ulBit) != 0;
  return {bStart ? (!bRunning && bWanted) : (bRunning && !bWanted),
          (bStart ? kStartTexts : kStopTexts)[bRunning][bWanted]};
}

// Relaxed stores are enough because each counter stands alone; a reader may see one already
// cleared and another not yet.
void ClearPacketCounters(MMV_INSTANCE *pstMmv)
{
  // The packet callback counts on engine threads.
  __atomic_store_n(&pstMmv->ulRtpSendCount, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&pstMmv->ulRtcpSendCount, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&pstMmv->ulRtpSendErrCount, 0, __ATOMIC_RELAXED);
}

// Tells the callback which encoder was started: iEncCodNo 0 gives "H264" and 4 gives "H264_HW".
// Another number is logged as an error but still reported, under the name "Unknown".
void RaiseCodecInfo(MMV_INSTANCE *pstMmv)
{
  MMV_CODEC_INFO_PARAMS stInfo;
  (void)memset_s(&stInfo, sizeof(stInfo), 0, sizeof(stInfo));
  stInfo.uiCodecType = 1;
  const char *pszName = "Unknown";
  if (pstMmv->iEncCodNo == 0) {
    pszName = "H264";
  } else if (pstMmv->iEncCodNo == 4) {
    pszName = "H264_HW";
  } else {
    MMV_LOGE("EngineEncoderStart", "err>wrong codec type:%d", pstMmv->iEncCodNo);
  }
  if (strcpy_s(stInfo.acCodecName, sizeof(stInfo.acCodecName), pszName) != 0) {
    MMV_LOGE("EngineEncoderStart", "strcpy_s fail!");
  }
  RaiseEvent(pstMmv, MMV_CODEC_INFO, &stInfo, sizeof(stInfo));
}

// false when the engine refused the start (event 11 raised).
bool EngineEncoderStart(MMV_INSTANCE *pstMmv)
{
  MMV_LOGI("EngineEncoderStart", "LVX_V_Encoder_Start: hEncChannel:(%p)", pstMmv->hEncChannel);
  int iRet = LVX_V_Encoder_Start(pstMmv->hEncChannel);
  if (iRet != 0) {
    MMV_LOGE("EngineEncoderStart", "err>LVX_V_Encoder_Start:%d", iRet);
    RaiseEvent(pstMmv, MMV_ERROR_START_SEND_ERROR);
    return false;
  }
  MMV_LOGI("EngineEncoderStart", "LVX_V_Encoder_Start ok");
  // The codec record is built only when the instance has a callback to receive it.
  if (EventCallbackOf(pstMmv) != nullptr) {
    RaiseCodecInfo(pstMmv);
  }
  return true;
}

// Turns ARS off by reading the current parameters and writing the same ones back with the enable
// argument at 0, so the configured values are passed on unchanged. A failure is only logged and
// does not hold up the encoder stop.
void EngineStopArs(MMV_INSTANCE *pstMmv)
{
  MMV_LOGI("EngineStopArs", "stop Ars");
  int bEnable = 0;
  LVX_V_ARS_PARAMS stArs;
  (void)memset_s(&stArs, sizeof(stArs), 0, sizeof(stArs));
  int iRet = LVX_V_Encoder_GetArsParams(pstMmv->hEncChannel, &bEnable, &stArs);
  if (iRet != 0) {
    MMV_LOGE("EngineStopArs", "err>LVX_V_Encoder_GetArsParams failed:ret(%d)", iRet);
    return;
  }
  MMV_LOGI("EngineStopArs", "LVX_V_Encoder_GetArsParams ok");
  // Already off, so nothing is written.
  if (bEnable == 0) {
    return;
  }
  iRet = LVX_V_Encoder_SetArsParams(pstMmv->hEncChannel, 0, &stArs);
  if (iRet != 0) {
    MMV_LOGE("EngineStopArs", "err>stop ars failed:ret(%d)", iRet);
  } else {
    MMV_LOGI("EngineStopArs", "stop ars ok");
  }
}

// Returns no result: StopEncoder clears the started bit whether or not the engine accepted the
// stop, and ARS is turned off in both cases.
void EngineStopEncoder(MMV_INSTANCE *pstMmv)
{
  MMV_LOGI("EngineStopEncoder", "LVX_V_Encoder_Stop: hEncChannel:(%p)", pstMmv->hEncChannel);
  int iRet = LVX_V_Encoder_Stop(pstMmv->hEncChannel);
  if (iRet != 0) {
    MMV_LOGE("EngineStopEncoder", "err>LVX_V_Encoder_Stop:%d", iRet);
  } else {
    MMV_LOGI("EngineStopEncoder", "LVX_V_Encoder_Stop ok");
  }
  EngineStopArs(pstMmv);
}

// A thread that could not be made leaves no handle: the stop joins only a
// thread that runs.
void StartCaptureThread(MMV_INSTANCE *pstMmv)
{
  int iRet = XPAL_PthreadCreate(&pstMmv->hCaptureThread, nullptr, MMVActiveCapture, pstMmv);
  if (iRet != 0) {
    MMV_LOGE("StartCapture", "err>create capture thread fail:ret(%d)", iRet);
    // Zero means "no thread" to StopCapture and ReleaseInstance. The failure is not passed on, so
    // StartCapture still marks the capture as started.
    pstMmv->hCaptureThread = 0;
    return;
  }
  MMV_LOGI("StartCapture", "pstMmv->hCaptureThread:%p", (void *)pstMmv->hCaptureThread);
}

// Needs a non-zero handle. The flag must be raised before the join, since the capture loop ends
// only when it sees it; the join then lasts at most about one capture period plus the engine call
// in progress. Clearing the handle prevents a second join.
void JoinCaptureThread(MMV_INSTANCE *pstMmv)
{
  MmvFlagSet(&pstMmv->bCaptureThreadExit, 1);
  (void)XPAL_PthreadJoin(pstMmv->hCaptureThread, nullptr);
  pstMmv->hCaptureThread = 0;
}

}  // namespace

// The acquire load pairs with the updates below: a thread that sees a bit set also sees what was
// written before it was set.
uint64_t StartedStatus(const MMV_INSTANCE *pstMmv)
{
  return __atomic_load_n(&pstMmv->ulStartedStatus, __ATOMIC_ACQUIRE);
}

// An atomic OR leaves the other bits alone: status 1 with bit 4 added becomes 5.
void SetStartedBits(MMV_INSTANCE *pstMmv, uint64_t ulBits)
{
  (void)__atomic_fetch_or(&pstMmv->ulStartedStatus, ulBits, __ATOMIC_ACQ_REL);
}

// The counterpart of SetStartedBits: status 5 with bit 1 cleared becomes 4.
void ClearStartedBits(MMV_INSTANCE *pstMmv, uint64_t ulBits)
{
  (void)__atomic_fetch_and(&pstMmv->ulStartedStatus, ~ulBits, __ATOMIC_ACQ_REL);
}

// Returns 1 for a no-op as well as for a real start, so the result does not tell whether the
// encoder was started by this call.
uint32_t StartEncoder(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("StartEncoder", "err>pstMmv is null");
    return 0;
  }
  MMV_LOGI("StartEncoder", "%s", CaptureTypeText(pstMmv->enCaptureType));
  const StepDecision stStep = Decide(pstMmv, kEncoderBit, true);
  MMV_LOGI("StartEncoder", "%s", stStep.pszText);
  if (!stStep.bActs) {
    return 1;
  }
  // Without an encoder channel there is nothing to start in the engine, yet the step goes on and
  // marks the encoder as started. A refused start returns before the bit is set, so a later call
  // tries again.
  if (pstMmv->hEncChannel != nullptr && !EngineEncoderStart(pstMmv)) {
    return 0;
  }
  ClearPacketCounters(pstMmv);
  // Set last, because the inspection thread asks the engine for encoder statistics as soon as it
  // sees this bit.
  SetStartedBits(pstMmv, kEncoderBit);
  return 1;
}

// Starts the engine capture where the type has one, then the feeding thread for types other than
// the camera, and marks the capture as started last. Failure to set parameters or to make the
// thread is logged and does not fail the step.
uint32_t StartCapture(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("StartCapture", "err>pstMmv is null");
    return 0;
  }
  MMV_LOGI("StartCapture", "%s", CaptureTypeText(pstMmv->enCaptureType));
  const StepDecision stStep = Decide(pstMmv, kCaptureBit, true);
  MMV_LOGI("StartCapture", "%s", stStep.pszText);
  if (!stStep.bActs) {
    return 1;
  }
  const uint32_t enType = pstMmv->enCaptureType;
  if (enType == MMV_CAPTURE_TYPE_CAMERA) {
    uint32_t uiRet = CaptureSetParams(pstMmv);
    if (uiRet != 0) {
      MMV_LOGE("StartCapture", "err>CaptureSetParams:ret(%d)", (int)uiRet);
    }
  }
  // Nothing to start yet. This counts as success but leaves the bit clear, so a later start with a
  // handle still acts.
  if (pstMmv->hCapture == nullptr) {
    return 1;
  }
  // The empty type skips the engine start but still gets its thread and its started bit.
  if (enType != MMV_CAPTURE_TYPE_EMPTY) {
    // A capture fed the application's pictures takes its size from them; the
    // engine refuses parameters and CHR settings for its external handle.
    if (enType == MMV_CAPTURE_TYPE_CAMERA) {
      uint32_t uiRet = CaptureSetParams(pstMmv);
      MMV_LOGI("StartCapture", "CaptureSetParams:ret(%d)", (int)uiRet);
    }
    MMV_LOGI("StartCapture", "LVX_V_Capture_Start hCapture:%p", pstMmv->hCapture);
    int iRet = LVX_V_Capture_Start(pstMmv->hCapture);
    if (iRet != 0) {
      MMV_LOGE("StartCapture", "err>LVX_V_Capture_Start:ret(%d)", iRet);
      RaiseEvent(pstMmv, MMV_ERROR_START_SEND_ERROR);
      return 0;
    }
    MMV_LOGI("StartCapture", "LVX_V_Capture_Start ok");
  }
  // Cleared with or without a capture thread: the output hook sends again.
  MmvFlagSet(&pstMmv->bCaptureThreadExit, 0);
  // MMVActiveCapture refuses the camera type, so no thread is made for it. The exit flag has to be
  // cleared before this point, or a new thread would leave its loop at once.
  if (pstMmv->uiNoCap == 0 && enType != MMV_CAPTURE_TYPE_CAMERA) {
    StartCaptureThread(pstMmv);
  }
  SetStartedBits(pstMmv, kCaptureBit);
  return 1;
}

// Undoes StartCapture. Engine errors are only logged: once the step acts, it runs to its end,
// clears the bit and returns 1.
uint32_t StopCapture(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("StopCapture", "err>pstMmv is null");
    return 0;
  }
  MMV_LOGI("StopCapture", "%s", CaptureTypeText(pstMmv->enCaptureType));
  const StepDecision stStep = Decide(pstMmv, kCaptureBit, false);
  MMV_LOGI("StopCapture", "%s", stStep.pszText);
  if (!stStep.bActs) {
    return 1;
  }
  const uint32_t enType = pstMmv->enCaptureType;
  if (pstMmv->hCapture != nullptr) {
    if (enType != MMV_CAPTURE_TYPE_EMPTY) {
      MMV_LOGI("StopCapture", "LVX_V_Capture_Stop:");
      int iRet = LVX_V_Capture_Stop(pstMmv->hCapture);
      if (iRet != 0) {
        MMV_LOGE("StopCapture", "err>LVX_V_Capture_Stop:%d", iRet);
      } else {
        MMV_LOGI("StopCapture", "LVX_V_Capture_Stop ok");
      }
    }
    MMV_LOGI("StopCapture", "hCaptureThread is %p, enCaptureType is %d",
             (void *)pstMmv->hCaptureThread, (int)enType);
  }
  // The thread reads the instance: it ends before the stop reports, with or
  // without a capture handle left.
  if (enType != MMV_CAPTURE_TYPE_CAMERA && pstMmv->hCaptureThread != 0) {
    JoinCaptureThread(pstMmv);
  }
  // The encoder output hook reads the flag too: frames after a stop are counted, not
  // sent, also when no capture thread could be made.
  MmvFlagSet(&pstMmv->bCaptureThreadExit, 1);
  // Asks the application to take the view away (0), the opposite of the 1 sent after a start.
  if (pstMmv->hCapture != nullptr) {
    CaptureRefreshView(pstMmv, 0);
  }
  pstMmv->bCapFirstFrame = 0;
  MMV_LOGI("StopCapture", "bCapFirstFrame:%d", (int)pstMmv->bCapFirstFrame);
  // Cleared last, so the capture counts as running until its thread has ended.
  ClearStartedBits(pstMmv, kCaptureBit);
  return 1;
}

// Without a channel only the bit is cleared, which mirrors a start made without one.
uint32_t StopEncoder(MMV_INSTANCE *pstMmv)
{
  if (pstMmv == nullptr) {
    MMV_LOGE("StopEncoder", "err>pstMmv is null");
    return 0;
  }
  MMV_LOGI("StopEncoder", "%s", CaptureTypeText(pstMmv->enCaptureType));
  const StepDecision stStep = Decide(pstMmv, kEncoderBit, false);
  MMV_LOGI("StopEncoder", "%s", stStep.pszText);
  if (!stStep.bActs) {
    return 1;
  }
  if (kSvc == 0 && pstMmv->hEncChannel != nullptr) {
    EngineStopEncoder(pstMmv);
  }
  ClearStartedBits(pstMmv, kEncoderBit);
  return 1;
}

void CaptureRefreshView(MMV_INSTANCE *pstMmv, uint32_t bAddView)
{
  if (pstMmv == nullptr) {
    return;
  }
  MMV_LOGI("CaptureRefreshView", "pstMmv:%p, bAddView:%u", (void *)pstMmv, bAddView);
  if (EventCallbackOf(pstMmv) == nullptr) {
    return;
  }
  uint32_t uiAddView = bAddView;
  // Preview decides only which event is raised; the payload is the same four bytes.
  if (pstMmv->bPreview != 0) {
    MMV_LOGI("CaptureRefreshView", "MMV_NEED_REFRESH_CAMERA_VIEW_PREVIEW, addview:%d, Preview:%d",
             (int)bAddView, (int)pstMmv->bPreview);
    RaiseEvent(pstMmv, MMV_NEED_REFRESH_CAMERA_VIEW_PREVIEW, &uiAddView, sizeof(uiAddView));
  } else {
    MMV_LOGI("CaptureRefreshView", "MMV_NEED_REFRESH_CAMERA_VIEW, addview:%d", (int)bAddView);
    RaiseEvent(pstMmv, MMV_NEED_REFRESH_CAMERA_VIEW, &uiAddView, sizeof(uiAddView));
  }
}

}  // namespace mmv

using namespace mmv;

// Adds the switch bits to the wanted mask and then runs the steps, which compare it with the
// started mask. A failed step is logged and the function still returns 0, so callers learn of a
// refused engine start through the error event.
extern "C" uint32_t MMVStartWithSwitch(MMV_HANDLE hMmv, uint64_t ulSwitch)
{
  MMV_LOGI("MMVStartWithSwitch", "Enter(%p) ulSwitch %llu", hMmv, (unsigned long long)ulSwitch);
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", "MMVStartWithSwitch");
  auto *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  const uint64_t ulOld = pstMmv->ulStartSwitch;
  // Stored before the steps because Decide reads it. Bits from earlier calls stay: 8 with 5 added
  // gives 13.
  pstMmv->ulStartSwitch = ulOld | ulSwitch;
  MMV_LOGI("MMVStartWithSwitch", "start switch(%08llx | %08llx = %08llx)",
           (unsigned long long)ulOld, (unsigned long long)ulSwitch,
           (unsigned long long)pstMmv->ulStartSwitch);
  if ((ulSwitch & kRecvBit) != 0 && kSvc == 0) {
    RaiseEvent(pstMmv, MMV_RECV_STARTED);
  }
  // Either condition runs both steps, and each then checks its own bit. In preview with a switch
  // of 1, StartEncoder finds bit 4 unwanted and does nothing while the capture starts. Outside
  // preview, a switch of 1 is only recorded.
  if ((ulSwitch & kEncoderBit) != 0 || pstMmv->bPreview == 1) {
    uint32_t uiRet = StartEncoder(pstMmv);
    if (uiRet != 1) {
      MMV_LOGE("MMVStartWithSwitch", "err>StartEncoder error ret(%d)", (int)uiRet);
    }
    // The capture follows the encoder so that its first pictures find the encoder started; it is
    // tried even if the encoder failed.
    uiRet = StartCapture(pstMmv);
    if (uiRet != 1) {
      // A capture that was already running also returns 1, so a repeated start refreshes the view
      // again.
      MMV_LOGE("MMVStartWithSwitch", "err>StartCapture error ret(%d)", (int)uiRet);
    } else if (pstMmv->hCapture != nullptr) {
      CaptureRefreshView(pstMmv, 1);
    }
    RaiseEvent(pstMmv, MMV_SEND_STARTED);
  }
  MMV_LOGD("MMVStartWithSwitch", "RETURN");
  return 0;
}

// Withdraws the switch bits first, so the steps see them as no longer wanted: 13 without 5 leaves
// 8. Step failures are logged and the function still returns 0.
extern "C" uint32_t MMVStopWithSwitch(MMV_HANDLE hMmv, uint64_t ulSwitch)
{
  MMV_LOGI("MMVStopWithSwitch", "Enter(%p) ulSwitch %llu", hMmv, (unsigned long long)ulSwitch);
  MMV_CHECK_HANDLE(hMmv, 3, "pstMmv is null!", "MMVStopWithSwitch");
  auto *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  const uint64_t ulOld = pstMmv->ulStartSwitch;
  pstMmv->ulStartSwitch = ulOld & ~ulSwitch;
  // The log shows complements: the last value is the inverse of the new ulStartSwitch.
  MMV_LOGI("MMVStopWithSwitch", "stop switch(%08llx | %08llx = %08llx)", (unsigned long long)~ulOld,
           (unsigned long long)ulSwitch, (unsigned long long)(~ulOld | ulSwitch));
  // Only bit 4 leads to the steps. A switch of 4 on a wanted mask of 5 stops the encoder but
  // leaves the capture running, as bit 1 is still wanted; a switch of 1 alone changes the mask and
  // stops nothing.
  if ((ulSwitch & kEncoderBit) != 0) {
    // The reverse order of the start: the feeding thread is joined before the encoder it feeds is
    // stopped.
    uint32_t uiRet = StopCapture(pstMmv);
    if (uiRet != 1) {
      MMV_LOGE("MMVStopWithSwitch", "err>StopCapture error ret(%d)", (int)uiRet);
    }
    uiRet = StopEncoder(pstMmv);
    if (uiRet != 1) {
      MMV_LOGE("MMVStopWithSwitch", "err>StopEncoder error ret(%d)", (int)uiRet);
    }
    RaiseEvent(pstMmv, MMV_SEND_STOPPED);
  }
  if ((ulSwitch & kRecvBit) != 0 && kSvc == 0) {
    RaiseEvent(pstMmv, MMV_RECV_STOPPED);
  }
  MMV_LOGD("MMVStopWithSwitch", "RETURN");
  return 0;
}
