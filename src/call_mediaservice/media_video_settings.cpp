// Run-time settings of a video channel: the posted ones reach the instance on the
// message thread in the order posted, between the open and the close; the direct ones
// call the library on the caller's thread.
#define MEDIA_LOG_SOURCE "MediaVideo"
#include "media_bind.h"
#include "media_global.h"
#include "media_video.h"
#include "xpal_mem.h"

#include <cstring>

namespace {

// Posted settings fold their failures into this one value, whether a null argument, no memory or a
// refused post; the direct settings hand back the library's own result instead.
constexpr uint32_t kFail = 0xFFFFFFFFu;

// Workers of settings whose block is the handle alone and whose value is ulParam2.
#define MEDIA_HANDLE_WORKER(worker, fn)                              \
  void worker(uint32_t, uint32_t, void *pBlock)                      \
  {                                                                  \
    MEDIA_TRACE();                                                   \
    VideoRunMmv(MEDIA_MMV(fn), #fn, true, VideoBlockHandle(pBlock)); \
  }
// The value is the message's first word and follows the handle into the library; the second word
// is dropped. Stringizing fn takes the logged name from the same token that picks the slot, so the
// two cannot drift apart.
#define MEDIA_HANDLE_VALUE_WORKER(worker, fn)                                 \
  void worker(uint32_t ulValue, uint32_t, void *pBlock)                       \
  {                                                                           \
    MEDIA_TRACE();                                                            \
    VideoRunMmv(MEDIA_MMV(fn), #fn, true, VideoBlockHandle(pBlock), ulValue); \
  }
// Workers of value-only settings: no block, no handle.
#define MEDIA_VALUE_WORKER(worker, fn, bLog)        \
  void worker(uint32_t ulValue, uint32_t, void *)   \
  {                                                 \
    MEDIA_TRACE();                                  \
    VideoRunMmv(MEDIA_MMV(fn), #fn, bLog, ulValue); \
  }

// Each row defines one worker, and its macro fixes the argument list: handle, handle and value, or
// value alone. The library function in the row has to accept exactly that list. The posting method
// has to match too: the handle forms read a block, while the value form is posted with none.
MEDIA_HANDLE_WORKER(vidDisableSRTPSend, MMVDisableSrtpSend)
MEDIA_HANDLE_WORKER(vidDisableSRTPRecv, MMVDisableSrtpRecv)
MEDIA_HANDLE_WORKER(vidSendKeyFrame, MMVSendKeyFrame)
MEDIA_HANDLE_VALUE_WORKER(vidSetARQCaps, MMVSetARQCaps)
MEDIA_HANDLE_VALUE_WORKER(vidSetHarqCap, MMVSetHarqCap)
MEDIA_HANDLE_VALUE_WORKER(vidSendEncoderFlowCtrlInd, MMVEncoderSendFlowCtrlInd)
MEDIA_HANDLE_VALUE_WORKER(vidSendEncoderFlowCtrlReq, MMVEncoderSendFlowCtrlReq)
MEDIA_HANDLE_VALUE_WORKER(vidSetAirAuxMTUValue, MMVSetAirAuxMTUValue)
MEDIA_HANDLE_VALUE_WORKER(vidRecvTmmbr, MMVRecvTmmbr)
MEDIA_HANDLE_VALUE_WORKER(vidSetMouseState, MMVSetMouseHiddenState)
MEDIA_HANDLE_VALUE_WORKER(vidSetCabacEncode, MMVEnableCabacEncode)
MEDIA_VALUE_WORKER(vidSetSporadicAntiPkt, MMVSetSporadicAntiPkt, false)
MEDIA_VALUE_WORKER(vidSetH264CifEncFmt, MMVSetH264CIFEncFmt, false)
MEDIA_VALUE_WORKER(vidSetSecCloseTime, MMVSetSecCloseTime, false)
MEDIA_VALUE_WORKER(vidSetAuxDelayPktMode, MMVSetAuxDelayPktMode, false)
MEDIA_VALUE_WORKER(vidSetRtpFlowCtrlMode, MMVSetRtpFlowCtrlMode, false)
MEDIA_VALUE_WORKER(vidSetDecArtifactFreezeCtrlMode, MMVSetDecArtifactFreezeCtrlMode, false)
MEDIA_VALUE_WORKER(vidSetAirConfState, MMVSetConfState, false)
MEDIA_VALUE_WORKER(vidEnableNetAte, MMVEnableNetAte, false)

void vidSetLineBandWidth(uint32_t ulValue, uint32_t ulBandwidth, void *)
{
  MEDIA_TRACE();
  // Written out by hand because it needs both message words; the macros above pass on the first at
  // most.
  VideoRunMmv(MEDIA_MMV(MMVSetLineBandWidth), "MMVSetLineBandWidth", true, ulValue, ulBandwidth);
}

// The SRTP and SECS blocks: the handle, then the caller's record unchanged.
template <typename R>
R BlockRecord(const void *pBlock)
{
  // The block carries no type tag. R must be the type the posting method gave to PostRecord, or
  // the worker reads the bytes as the wrong record. The result is a local value, so a worker can
  // pass its address as a writable pointer.
  return VideoBlockRecord<R>(pBlock);
}

// Shared by both SRTP workers. They read the same record type, so bIsSend alone tells the library
// which side is meant: 1 for send, 0 for receive.
void EnableSrtp(void *pBlock, uint32_t bIsSend)
{
  MMV_SRTP_PARAMS stSrtp = BlockRecord<MMV_SRTP_PARAMS>(pBlock);
  VideoRunMmv(MEDIA_MMV(MMVEnableSrtpInfo), "MMVEnableSrtpInfo", true, VideoBlockHandle(pBlock),
              &stSrtp, bIsSend);
}

void vidEnableSRTPSend(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  EnableSrtp(pBlock, 1);
}

void vidEnableSRTPRecv(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  EnableSrtp(pBlock, 0);
}

// The library takes ucValue before the record. The send worker fixes it at 0; only the receive
// worker takes it from the message.
void EnableSecs(void *pBlock, uint8_t ucValue, uint32_t bIsSend)
{
  MMV_SECS_PARAMS stSecs = BlockRecord<MMV_SECS_PARAMS>(pBlock);
  VideoRunMmv(MEDIA_MMV(MMVEnableSecsInfo), "MMVEnableSecsInfo", true, VideoBlockHandle(pBlock),
              ucValue, &stSecs, bIsSend);
}

void vidEnableSECSSend(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  EnableSecs(pBlock, 0, 1);
}

void vidEnableSECSRecv(uint32_t ulValue, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  // SetSecsRecv has already cut the message word to 0-255, so this narrowing loses nothing.
  EnableSecs(pBlock, static_cast<uint8_t>(ulValue), 0);
}

void vidModifyCodec(uint32_t ulSwitch, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  MMV_CODEC stCodec = BlockRecord<MMV_CODEC>(pBlock);
  // The switch bits travel as the message's 32-bit value and are widened unsigned, so the upper
  // half is zero: 0x80000000 arrives as 0x0000000080000000.
  VideoRunMmv(MEDIA_MMV(MMVModifyCodec), "MMVModifyCodec", true, VideoBlockHandle(pBlock), &stCodec,
              static_cast<uint64_t>(ulSwitch));
}

void vidSetFecSend(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  MMV_FEC_PARAMS stFec = BlockRecord<MMV_FEC_PARAMS>(pBlock);
  VideoRunMmv(MEDIA_MMV(MMVSetFecSend), "MMVSetFecSend", true, VideoBlockHandle(pBlock), &stFec);
}

void vidSetFecRecv(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  MMV_FEC_PARAMS stFec = BlockRecord<MMV_FEC_PARAMS>(pBlock);
  VideoRunMmv(MEDIA_MMV(MMVSetFecRecv), "MMVSetFecRecv", true, VideoBlockHandle(pBlock), &stFec);
}

// The FEC record: the last three words of the codec's encoder block.
MMV_FEC_PARAMS FecRecord(const CMediaVideoCodec &stCodec)
{
  MMV_FEC_PARAMS stFec;
  static_assert(sizeof(stFec) == 3 * sizeof(uint32_t), "MMV_FEC_PARAMS");
  // Starts at word 1 of the four, so a block of {9, 1, 2, 3} gives the record 1, 2, 3. The assert
  // above keeps the copy at 12 bytes, which ends exactly at the end of the array; a larger record
  // would read past it.
  std::memcpy(&stFec, &stCodec.m_auiEncoderBlock[1], sizeof(stFec));
  return stFec;
}

// Posts a handle-only block with a value: 0 queued, 0xFFFFFFFF when the bus refused it
// (a setting that never runs must not be answered as if it would).
uint32_t PostHandleOnly(MediaAsynFunc pfnWorker, MMV_HANDLE hMmv, uint32_t ulValue = 0)
{
  // The 0 returned below means queued, not applied: the library runs later in the worker, and its
  // result does not come back to the caller.
  if (VideoPostHandle(pfnWorker, ulValue, hMmv) != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
    return kFail;
  }
  return 0;
}

// The same for settings that refuse a null handle first.
uint32_t PostCheckedHandle(MediaAsynFunc pfnWorker, MMV_HANDLE hMmv, uint32_t ulValue)
{
  // Refused before anything is posted, so the caller hears of a null handle at once instead of a
  // worker meeting it later on the message thread.
  if (hMmv == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "handle");
    return kFail;
  }
  return PostHandleOnly(pfnWorker, hMmv, ulValue);
}

// Posts no block at all, so a worker sent through here must leave its block pointer alone. The
// second value stays 0 except for the line bandwidth, whose worker reads both words.
uint32_t PostValue(MediaAsynFunc pfnWorker, uint32_t ulValue, uint32_t ulValue2 = 0)
{
  if (VideoAsynMsgCall(pfnWorker, ulValue, ulValue2, nullptr, 0) != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
    return kFail;
  }
  return 0;
}

// The handle, then one record, posted as one block.
template <typename R>
uint32_t PostRecord(MediaAsynFunc pfnWorker, MMV_HANDLE hMmv, const R *pstRecord, uint32_t ulValue)
{
  // The copy into the block reads sizeof(R) bytes from this pointer, so null has to stop here. R
  // is deduced from the argument, which means that passing another record type also changes the
  // length posted.
  if (pstRecord == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "pRecord");
    return kFail;
  }
  // No memory or a refused post: the setting never reaches the instance.
  return VideoPostRecord(pfnWorker, hMmv, pstRecord, sizeof(R), ulValue) == 0 ? 0 : kFail;
}

}  // namespace

uint32_t CVideo::DisableSrtpSend(MMV_HANDLE hMmv)
{
  MEDIA_TRACE();
  return PostHandleOnly(vidDisableSRTPSend, hMmv);
}

uint32_t CVideo::DisableSrtpRecv(MMV_HANDLE hMmv)
{
  MEDIA_TRACE();
  return PostHandleOnly(vidDisableSRTPRecv, hMmv);
}

uint32_t CVideo::SetARQCaps(MMV_HANDLE hMmv, uint32_t bEnable)
{
  MEDIA_TRACE();
  return PostCheckedHandle(vidSetARQCaps, hMmv, bEnable);
}

uint32_t CVideo::SetHARQCap(MMV_HANDLE hMmv, uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostCheckedHandle(vidSetHarqCap, hMmv, uiValue);
}

uint32_t CVideo::SendFlowCtrlInd(MMV_HANDLE hMmv, uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostCheckedHandle(vidSendEncoderFlowCtrlInd, hMmv, uiValue);
}

uint32_t CVideo::SendFlowCtrlReq(MMV_HANDLE hMmv, uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostCheckedHandle(vidSendEncoderFlowCtrlReq, hMmv, uiValue);
}

uint32_t CVideo::SetSporadicAntiPkt(uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostValue(vidSetSporadicAntiPkt, uiValue);
}

uint32_t CVideo::SetH264CifEncFmt(uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostValue(vidSetH264CifEncFmt, uiValue);
}

uint32_t CVideo::SetSecCloseTime(uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostValue(vidSetSecCloseTime, uiValue);
}

uint32_t CVideo::SetAuxDelayPktMode(uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostValue(vidSetAuxDelayPktMode, uiValue);
}

uint32_t CVideo::SetAirAuxMTU(MMV_HANDLE hMmv, uint32_t uiMtu)
{
  MEDIA_TRACE();
  return PostCheckedHandle(vidSetAirAuxMTUValue, hMmv, uiMtu);
}

uint32_t CVideo::SetRtpFlowCtrlMode(uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostValue(vidSetRtpFlowCtrlMode, uiValue);
}

uint32_t CVideo::SetDecArtifactFreezeCtrlMode(uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostValue(vidSetDecArtifactFreezeCtrlMode, uiValue);
}

// Both numbers fit in the message's two words, so no block is needed; their order here is the
// order in which the library receives them.
uint32_t CVideo::SetLineBandWidth(uint32_t uiValue, uint32_t uiBandwidth)
{
  MEDIA_TRACE();
  return PostValue(vidSetLineBandWidth, uiValue, uiBandwidth);
}

uint32_t CVideo::SetAirConfState(uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostValue(vidSetAirConfState, uiValue);
}

// The key record is copied into the posted block before this returns, so the caller may reuse or
// wipe its own copy straight away. The receive side and the SECS setters work the same way.
uint32_t CVideo::SetSrtpSend(MMV_HANDLE hMmv, const MMV_SRTP_PARAMS *pstSrtp)
{
  MEDIA_TRACE();
  return PostRecord(vidEnableSRTPSend, hMmv, pstSrtp, 0);
}

uint32_t CVideo::SetSrtpRecv(MMV_HANDLE hMmv, const MMV_SRTP_PARAMS *pstSrtp)
{
  MEDIA_TRACE();
  return PostRecord(vidEnableSRTPRecv, hMmv, pstSrtp, 0);
}

uint32_t CVideo::SetSecsSend(MMV_HANDLE hMmv, const MMV_SECS_PARAMS *pstSecs)
{
  MEDIA_TRACE();
  return PostRecord(vidEnableSECSSend, hMmv, pstSecs, 0);
}

uint32_t CVideo::SetSecsRecv(MMV_HANDLE hMmv, uint32_t uiValue, const MMV_SECS_PARAMS *pstSecs)
{
  MEDIA_TRACE();
  // Only the low byte survives, because the library takes eight bits: 0x1FF is posted as 0xFF, and
  // 0x100 as 0.
  return PostRecord(vidEnableSECSRecv, hMmv, pstSecs, uiValue & 0xFFu);
}

uint32_t CVideo::SendKeyFrame(MMV_HANDLE hMmv)
{
  MEDIA_TRACE();
  // The 0 only fills the message's value; the worker passes the handle alone.
  return PostCheckedHandle(vidSendKeyFrame, hMmv, 0);
}

uint32_t CVideo::RecvTmmbr(MMV_HANDLE hMmv, uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostCheckedHandle(vidRecvTmmbr, hMmv, uiValue);
}

// The result is a strict 0 or 1: state 0 posts 1, and any other state, such as 5, posts 0.
uint32_t CVideo::SetMouseHiddenState(MMV_HANDLE hMmv, uint32_t uiState)
{
  MEDIA_TRACE();
  // The library takes "hidden"; the caller gives "shown".
  return PostHandleOnly(vidSetMouseState, hMmv, uiState == 0 ? 1u : 0u);
}

// Has no result to return, so a refused post shows up only in the log.
void CVideo::EnableNetAte(uint32_t uiValue)
{
  MEDIA_TRACE();
  (void)PostValue(vidEnableNetAte, uiValue);
}

// Posted and bound to one channel by its handle, unlike SetCabacEnable, which calls a different
// library function directly and takes no handle.
uint32_t CVideo::SetCabacEnableEx(MMV_HANDLE hMmv, uint32_t uiValue)
{
  MEDIA_TRACE();
  return PostCheckedHandle(vidSetCabacEncode, hMmv, uiValue);
}

namespace {

// A direct setting: the function's result, or 0 with the slot empty.
template <typename F, typename... A>
uint32_t CallDirect(F pfn, const char *pcName, A... args)
{
  // Tested on every call because a library function may be missing from its slot. A 0 result can
  // therefore mean either the library's own 0 or no call at all; the log line tells them apart.
  if (pfn == nullptr) {
    MEDIA_LOGE("function: [%s] not found", pcName);
    return 0;
  }
  // Signed results are carried over bit for bit, so a library result of -1 reaches the caller as
  // 0xFFFFFFFF.
  return static_cast<uint32_t>(pfn(args...));
}

}  // namespace

uint32_t CVideo::SetBackgrounded(uint32_t uiValue)
{
  MEDIA_TRACE();
  MEDIA_LOGI("SetBackgrounded %d", static_cast<int>(uiValue));
  return CallDirect(MEDIA_MMV(MMVSetBackgrounded), "MMVSetBackgrounded", uiValue);
}

// With the slot empty nothing is written to pOut and 0 comes back, so a caller that reads the
// output should set it beforehand. The same holds for the other queries here that fill a caller's
// variable.
uint32_t CVideo::GetNoStream(uint32_t uiValue, void *pOut)
{
  return CallDirect(MEDIA_MMV(MMVGetNoStream), "MMVGetNoStream", uiValue, pOut);
}

// Taking a reference to an array of exactly four makes a shorter array a compile error, so the
// four reads below stay in bounds.
uint32_t CVideo::SetEncoderMaxCap(MMV_HANDLE hMmv, const uint32_t (&auiValues)[4])
{
  MEDIA_TRACE();
  // The library's first parameter is typed as text; it receives the handle.
  return CallDirect(MEDIA_MMV(MMVSetEncoderMaxCap), "MMVSetEncoderMaxCap",
                    static_cast<const char *>(hMmv), auiValues[0], auiValues[1], auiValues[2],
                    auiValues[3]);
}

uint32_t CVideo::SetReqIdrUpdateDataWin(uint32_t uiValue)
{
  MEDIA_TRACE();
  MEDIA_LOGI("SetReqIdrUpdateDataWin %u", uiValue);
  return CallDirect(MEDIA_MMV(MMVSetReqIdrUpdateDataWin), "MMVSetReqIdrUpdateDataWin", uiValue);
}

// The library wants the value before the link record, the reverse of this method's order. The
// record is passed as the caller's own pointer, without a copy, and a result other than 0 is
// logged and still returned.
uint32_t CVideo::SetLinkedInfo(MMV_HANDLE hMmv, MMV_LINK_INFO *pstLink, uint32_t uiValue)
{
  MEDIA_TRACE();
  uint32_t uiResult =
      CallDirect(MEDIA_MMV(MMVSetLinkedInfo), "MMVSetLinkedInfo", hMmv, uiValue, pstLink);
  if (uiResult != 0) {
    MEDIA_LOGE("MMVSetLinkedInfo Error, mmvRet: %u", uiResult);
  }
  return uiResult;
}

uint32_t CVideo::SetVideoSendECPkt(uint32_t uiValue)
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVSetEnableECPkt), "MMVSetEnableECPkt", uiValue);
}

uint32_t CVideo::SetVideoAppState(uint32_t uiValue)
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVSetAppState), "MMVSetAppState", uiValue);
}

uint32_t CVideo::SetNeedRemainFrame(MMV_HANDLE hMmv, uint32_t uiValue1, uint32_t uiValue2)
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVSetNeedRemainFrame), "MMVSetNeedRemainFrame", hMmv, uiValue1,
                    uiValue2);
}

uint32_t CVideo::SetCabacEnable(uint32_t uiValue)
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVSetCabacEnable), "MMVSetCabacEnable", uiValue);
}

uint32_t CVideo::GetIsSupportH264HW(uint32_t *puiResult)
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVGetIsSupportH264HW), "MMVGetIsSupportH264HW", puiResult);
}

uint32_t CVideo::VideoGetLvxvPolicy()
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVVideoGetLvxvPolicy), "MMVVideoGetLvxvPolicy");
}

uint32_t CVideo::VideoSetAndroidObjects(void *pEnv, void *pRsv, void *pContext)
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVSetAndroidObjects), "MMVSetAndroidObjects", pEnv, pRsv, pContext);
}

uint32_t CVideo::VideoGetEncoderCap(uint32_t *puiResult)
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVGetEncoderCap), "MMVGetEncoderCap", puiResult);
}

uint32_t CVideo::SetDesktopCaptureMouseShape(uint32_t uiValue)
{
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVSetDesktopCaptureMouseShape), "MMVSetDesktopCaptureMouseShape",
                    uiValue);
}

// The pixels are not copied here: the library gets the caller's pointer on the caller's thread, so
// the buffer must stay valid until this returns.
uint32_t CVideo::VideoSetBitmap(const uint8_t *pucBitmap, uint64_t ulLength, uint32_t uiWidth,
                                uint32_t uiHeight)
{
  // Has to be a named local: it then lives until the library call has returned, while an unnamed
  // temporary would end on this line.
  const MediaVideoCallGuard guard;
  return CallDirect(MEDIA_MMV(MMVSetBitmap), "MMVSetBitmap", pucBitmap, ulLength, uiWidth,
                    uiHeight);
}

uint32_t CVideo::ModifyCodec(MMV_HANDLE hMmv, const CMediaVideoCodec *pCodec, uint32_t uiSwitch)
{
  MEDIA_TRACE();
  if (hMmv == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "handle");
    return kFail;
  }
  if (pCodec == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "pCodec");
    return kFail;
  }
  MMV_CODEC stCodec;
  // Must run before Copy, which leaves alone the members it does not name. The defaults supply
  // those; without them, or with the two calls swapped, the library would get stale stack bytes or
  // lose the codec's own settings.
  VideoCodecDefaults(reinterpret_cast<unsigned char *>(&stCodec), true);
  pCodec->Copy(&stCodec);
  // The record may live on the stack because its bytes are in the posted block before this method
  // returns.
  return PostRecord(vidModifyCodec, hMmv, &stCodec, uiSwitch);
}

uint32_t CVideo::SetFecSend(MMV_HANDLE hMmv, const CMediaVideoCodec *pCodec)
{
  MEDIA_TRACE();
  // Both are checked first because FecRecord reads through pCodec; the message names the handle
  // when both are null.
  if (hMmv == nullptr || pCodec == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", hMmv == nullptr ? "handle" : "pCodec");
    return kFail;
  }
  // Only three words of the codec are taken, so a caller can change the FEC settings without the
  // rest of the codec being sent.
  const MMV_FEC_PARAMS stFec = FecRecord(*pCodec);
  return PostRecord(vidSetFecSend, hMmv, &stFec, 0);
}

uint32_t CVideo::SetFecRecv(MMV_HANDLE hMmv, const CMediaVideoCodec *pCodec)
{
  MEDIA_TRACE();
  if (hMmv == nullptr || pCodec == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", hMmv == nullptr ? "handle" : "pCodec");
    return kFail;
  }
  const MMV_FEC_PARAMS stFec = FecRecord(*pCodec);
  return PostRecord(vidSetFecRecv, hMmv, &stFec, 0);
}

// Expects a block that holds the handle and then an MMV_DEVICE. Whoever posts it must use that
// layout, since the worker has no length or type to check against.
void CVideo::vidModifyDevice(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  MMV_DEVICE stDevice = VideoBlockRecord<MMV_DEVICE>(pBlock);
  VideoRunMmv(MEDIA_MMV(MMVModifyDevice), "MMVModifyDevice", true, VideoBlockHandle(pBlock),
              &stDevice);
}

// Reads the handle from the block and the value from the message's first word, so it can be posted
// like the handle-and-value settings above.
void CVideo::vidSetLocalLoopInConf(uint32_t ulValue, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  VideoRunMmv(MEDIA_MMV(MMVSetLocalLoopInConf), "MMVSetLocalLoopInConf", true,
              VideoBlockHandle(pBlock), ulValue);
}

uint32_t CVideo::VideoSetWindowsDesktopCapturePort(uint32_t uiPort)
{
  // Only the port varies; the null pointer and the three zeros are fixed. They are spelled with
  // exact types because CallDirect deduces each argument's type from what it is given.
  MEDIA_TRACE();
  return CallDirect(MEDIA_MMV(MMVVideoSetWindowsDesktopCapturePort),
                    "MMVVideoSetWindowsDesktopCapturePort", static_cast<void *>(nullptr),
                    static_cast<int32_t>(uiPort), int32_t{0}, uint32_t{0}, uint32_t{0});
}

// Hands out the function pointer itself without calling or testing it. The slot can be empty, so
// the caller has to check for null before using it.
CVideo::TouchEventFn CVideo::TouchEventSlot()
{
  return MEDIA_MMV(MMVideoTouchEvent);
}
