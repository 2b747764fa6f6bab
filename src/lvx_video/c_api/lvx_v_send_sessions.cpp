/*
 * Keeps a process-wide list of heap-allocated summaries, one added per successful
 * InsertSendSessionInfo call. An insert checks the handle and the free space, has
 * GetSessionSendInfo query the engine, then tags the result and stores a copy. Entries stay packed
 * at the front of the array with null behind them, and both removal functions rely on that.
 * Nothing here takes a lock, so calls that touch the list must be serialised by the callers.
 */
#include "lvx_v_send_sessions.h"

#include <string.h>

#include <new>

#include "lvx_v_encoder_handle.h"
#include "lvx_v_frame.h"
#include "vie_codec.h"
#include "vie_rtp_rtcp.h"

extern "C" {
STRU_SESSION_INFO g_sessionInfo;
STRU_SESSION_INFO *g_pstSessionInfo;
}

namespace {

int GetSessionSendInfo(const STRU_ENCODER_CHANNEL_HANDLE &handle,
                       STRU_SESSION_SEND_SUMMARY &summary)
{
  // The mask is compared before the engine context is followed, so a handle without the expected
  // mark is refused before its pointers are used.
  if (handle.iEncChannelMask != ENCODER_CHANNEL_MASK) {
    LVX_TRACE_API(kTraceError, "ENCODER_CHANNEL_MASK:%p != pstEncChannelHandle->iEncChannelMask:%p",
                  reinterpret_cast<void *>(static_cast<uintptr_t>(ENCODER_CHANNEL_MASK)),
                  reinterpret_cast<void *>(static_cast<uintptr_t>(handle.iEncChannelMask)));
    return LVX_V_ERR_HANDLE;
  }
  STRU_VIDEO_ENGINE &ctx = *handle.pstVideoEngineCtx;
  const int channel = handle.iChannelId;
  unsigned interval = 0;
  int result = ctx.pViERtpRtcp->GetSenderSessionTimeInterval(channel, interval);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "GetSenderSessionTimeInterval fail!");
    return result;
  }
  // The interval is what the rate and sender queries below are asked about, so a zero one ends the
  // summary here.
  if (interval == 0) {
    LVX_TRACE_API(kTraceError, "senderTimeInterval == 0");
    return -1;
  }
  unsigned char frameRate = 0;
  unsigned short rate1 = 0;
  unsigned short rate2 = 0;
  result = ctx.pViECodec->GetEncodingFpsAndRate(channel, interval, frameRate, rate1, rate2);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "GetEncodingFpsAndRate fail!");
    return result;
  }
  summary.ucChannelId = static_cast<uint8_t>(channel);
  summary.ucFrameRate = frameRate;
  summary.usRate1 = rate1;
  summary.usRate2 = rate2;
  // Milliseconds rounded to the nearest second: 1499 gives 1 and 1500 gives 2.
  summary.usSessionSeconds = static_cast<uint16_t>((interval + 500) / 1000);
  result = ctx.pViERtpRtcp->GetSenderSessionInfo(channel, interval, summary.stSender);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "GetSenderSessionInfo fail!");
  }
  return result;
}

void FreeList(void **list, uint8_t &count)
{
  // Walks the whole array, not just count entries, since deleting a null slot does nothing. The
  // entries are untyped, so only raw memory is released and no destructor runs.
  for (int i = 0; i < kLvxMaxSessionInfo; ++i) {
    ::operator delete(list[i]);
    list[i] = nullptr;
  }
  count = 0;
}

}  // namespace

int InsertSendSessionInfo(STRU_ENCODER_CHANNEL_HANDLE *pstEncHandle)
{
  if (pstEncHandle == nullptr) {
    LVX_TRACE_API(kTraceError, "pstEncHandle is NULL!");
    return LVX_V_ERR_PARAM;
  }
  STRU_SESSION_INFO &info = g_sessionInfo;
  if (pstEncHandle->iChannelId >= kLvxEncoderHandleCount) {
    LVX_TRACE_API(kTraceError, "iVEngineChnId:%d >= LVX_MAX_VIDEO_CHN_NUM:%d",
                  pstEncHandle->iChannelId, kLvxEncoderHandleCount);
    return LVX_V_ERR_NO_SLOT;
  }
  // Tested before the engine is queried: with 30 entries stored, index 30 would lie past the
  // array.
  if (info.ucSessionSendNum >= kLvxMaxSessionInfo) {
    LVX_TRACE_API(kTraceError,
                  "pstGobalSessionInfo->ucSessionSendNum %d > MAX_USED_ENC_NUM_PER_CHN %d",
                  info.ucSessionSendNum, kLvxMaxSessionInfo);
    return LVX_V_ERR_NO_SLOT;
  }
  STRU_SESSION_SEND_SUMMARY summary = {};
  const int result = GetSessionSendInfo(*pstEncHandle, summary);
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "GetSessionSendInfo failed! pstEncHandle:%p",
                  static_cast<void *>(pstEncHandle));
    return result;
  }
  summary.usTag = kLvxSendSessionTag;
  STRU_SESSION_SEND_SUMMARY *stored = new (std::nothrow) STRU_SESSION_SEND_SUMMARY(summary);
  if (stored == nullptr) {
    LVX_TRACE_API(
        kTraceError,
        "pstGobalSessionInfo->sessionSendInfo[pstGobalSessionInfo->ucSessionSendNum %d] is NULL!",
        info.ucSessionSendNum);
    return -1;
  }
  // The count moves only once the allocation has succeeded, so a failed insert leaves the list as
  // it was.
  info.sessionSendInfo[info.ucSessionSendNum++] = stored;
  return 0;
}

void DeleteSessionInfoByChannelId(int channelId, int kind)
{
  STRU_SESSION_INFO &info = g_sessionInfo;
  if (kind != 1) {
    return;  // the receive list is never filled
  }
  for (int i = 0; i < info.ucSessionSendNum; ++i) {
    if (info.sessionSendInfo[i]->ucChannelId != channelId) {
      continue;
    }
    delete info.sessionSendInfo[i];
    // Closes the gap and keeps the order: removing index 1 of 5 moves three pointers down, then
    // slot 4 is nulled and the count becomes 4. Without that null, LVX_Video_ClearSessionInfo
    // would free the last entry twice.
    memmove(&info.sessionSendInfo[i], &info.sessionSendInfo[i + 1],
            (info.ucSessionSendNum - i - 1) * sizeof(info.sessionSendInfo[0]));
    info.sessionSendInfo[--info.ucSessionSendNum] = nullptr;
    return;
  }
}

void LVX_Video_ClearSessionInfo()
{
  STRU_SESSION_INFO &info = g_sessionInfo;
  for (int i = 0; i < kLvxMaxSessionInfo; ++i) {
    delete info.sessionSendInfo[i];
    info.sessionSendInfo[i] = nullptr;
  }
  info.ucSessionSendNum = 0;
  FreeList(info.sessionRecvInfo, info.ucSessionRecvNum);
  delete g_pstSessionInfo;
  g_pstSessionInfo = nullptr;
}
