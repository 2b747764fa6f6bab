// Run-time requests of the media service to one instance: a forced key frame,
// the peer's bandwidth limit, SRTP and SECS protection, the remote RTP
// address, and the requests that are accepted and ignored.
#include <arpa/inet.h>
#include <string.h>

#include "checked_string.h"
#include "include/mmv_api.h"
#include "keb_mask_keyword.h"
#include "lvx_v_engine_api.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "mmv_threads.h"
#include "xpal_mem.h"
#include "xpal_socket.h"

namespace mmv {
namespace {

// Serves one-off requests against an instance, which is looked up before its record is used. A key
// frame request reaches the engine if the instance's flag allows it, enabling SRTP ends in a
// refusal, and disabling it clears a flag in the instance. The remote address call checks text,
// socket record and port before it replaces the peers that other threads send to. The remaining
// calls change no state and differ in how far they check the handle.
constexpr size_t kIpTextSize = 40;
constexpr size_t kMaskedSize = 46;
// The destination size given to memcpy_s, so it must not exceed the size of szKey. A 32-byte key
// fits; a length of 33 is refused.
constexpr size_t kSrtpKeyMax = 32;

void EngineEncoderForceKeyFrame(const MMV_INSTANCE &mmv)
{
  // An engine failure ends in the log, because this returns nothing and MMVSendKeyFrame answers 0
  // either way.
  const int ret = LVX_V_Encoder_ForceKeyFrame(EncChannelOf(&mmv));
  if (ret != 0) {
    MMV_LOGE("EngineEncoderForceKeyFrame", "err>LVX_V_Encoder_ForceKeyFrame err ret:%d", ret);
  } else {
    MMV_LOGI("EngineEncoderForceKeyFrame", "LVX_V_Encoder_ForceKeyFrame ok");
  }
}

// The engine applies no SRTP to the media (its setters refuse), so a request
// to protect it is refused rather than reported as done: 1.
uint32_t mmvEnableNormalSrtp(const MMV_INSTANCE &mmv, uint32_t bIsSend)
{
  MMV_LOGE("mmvEnableNormalSrtp",
           "err>SRTP is not supported, media stays unencrypted: refused (hEncChannel:%p, "
           "bIsSend:%u)",
           EncChannelOf(&mmv), bIsSend);
  return 1;
}

// 1 when the caller's text is an IPv4 address; *puiAddr in network order.
bool RemoteAddress(const char (&acText)[kIpTextSize + 1], uint32_t *puiAddr)
{
  *puiAddr = XPAL_InetAddr(acText);
  // INADDR_NONE has all bits set, which is also the true value of 255.255.255.255. The text
  // comparison tells that one valid address from a failed conversion.
  return *puiAddr != INADDR_NONE || strcmp(acText, "255.255.255.255") == 0;
}

}  // namespace
}  // namespace mmv

using namespace mmv;

extern "C" MMV_API uint32_t MMVSendKeyFrame(MMV_HANDLE hMmv)
{
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", "MMVSendKeyFrame");
  const MMV_INSTANCE *pstMmv = static_cast<const MMV_INSTANCE *>(hMmv);
  MMV_LOGI("MMVSendKeyFrame", "MMVSendKeyFrame(%p) mediatype is %d", hMmv,
           static_cast<int>(pstMmv->enMediaType));
  // The flag stands alone and no other data is read on the strength of it, so an atomic load
  // without ordering is enough. With the flag at zero the request is dropped and the caller still
  // gets 0.
  if (__atomic_load_n(&pstMmv->bSendIdrBySipInfo, __ATOMIC_RELAXED) == 0) {
    MMV_LOGI("MMVSendKeyFrame", "do not send IDR requested by sip info");
    return 0;
  }
  EngineEncoderForceKeyFrame(*pstMmv);
  return 0;
}

// The hidden state itself is not used. The result tells whether the handle was good: 3 for null, 1
// for an instance that is not in the list, 0 otherwise.
extern "C" MMV_API uint32_t MMVSetMouseHiddenState(MMV_HANDLE hMmv, uint32_t /*uiHidden*/)
{
  if (hMmv == nullptr) {
    MMV_LOGE("MMVSetMouseHiddenState", "hMmv is null!");
    return 3;
  }
  if (CheckInstance(static_cast<const MMV_INSTANCE *>(hMmv)) != 1) {
    MMV_LOGE("MMVSetMouseHiddenState", "can not find the instance!");
    return 1;
  }
  return 0;
}

// The value is not applied here; MMVSetTmmbrBandwidth is the call that passes a bandwidth to the
// encoder.
extern "C" MMV_API uint32_t MMVRecvTmmbr(MMV_HANDLE hMmv, uint32_t /*uiValue*/)
{
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", "MMVRecvTmmbr");
  return 0;
}

// Both pointers are printed but not followed, which is why neither is checked and null is
// accepted.
extern "C" MMV_API uint32_t MMVEnableSecsInfo(MMV_HANDLE hMmv, uint8_t ucActualPT,
                                              MMV_SECS_PARAMS *pstSecsParams, uint32_t bIsSend)
{
  MMV_LOGI("MMVEnableSecsInfo", "MMVEnableSecsInfo(%p,%p) ucActualPT is %u bIsSend is %d ", hMmv,
           static_cast<void *>(pstSecsParams), static_cast<unsigned>(ucActualPT),
           static_cast<int>(bIsSend));
  MMV_LOGD("MMVEnableSecsInfo", "RETURN");
  return 0;
}

extern "C" MMV_API uint32_t MMVEnableSrtpInfo(MMV_HANDLE hMmv, MMV_SRTP_PARAMS *pstSrtpParams,
                                              uint32_t bIsSend)
{
  if (!g_bMmvInited) {
    MMV_LOGE("MMVEnableSrtpInfo", "mmv is uninit!");
    return 2;
  }
  // Has to precede the log line below, which already reads bUpdate from the parameters.
  if (hMmv == nullptr || pstSrtpParams == nullptr) {
    MMV_LOGE("MMVEnableSrtpInfo", "hMmv or pstSrtpParams is null!");
    return 4;
  }
  MMV_LOGI("MMVEnableSrtpInfo", "MMVEnableSrtpInfo(%p,%p) bIsSend(%d) updateflag(%d)", hMmv,
           static_cast<void *>(pstSrtpParams), static_cast<int>(bIsSend),
           static_cast<int>(pstSrtpParams->bUpdate));
  // Only the pointer value has been used up to here; the instance is not read until it is known to
  // be in the list.
  if (CheckInstance(static_cast<const MMV_INSTANCE *>(hMmv)) != 1) {
    MMV_LOGE("MMVEnableSrtpInfo", "can not find the instance!");
    return 1;
  }
  const MMV_INSTANCE *pstMmv = static_cast<const MMV_INSTANCE *>(hMmv);
  auto *pstWork = static_cast<_LVX_V_SRTP_PARAMS *>(
      XPAL_MemTypeMallocS(sizeof(_LVX_V_SRTP_PARAMS), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  // Nothing has been copied yet, so this exit has no key to wipe and no memory to release.
  if (pstWork == nullptr) {
    MMV_LOGE("MMVEnableSrtpInfo", "err>XPAL_MemMallocSetNull LVX_V_SRTP_PARAMS err.");
    return 1;
  }
  pstWork->eCipherType = static_cast<int32_t>(pstSrtpParams->uiSuite);
  pstWork->uiCipherKeyLen = pstSrtpParams->uiKeyLen;
  // A key longer than the record holds is refused by the copy; the key itself
  // never reaches a log line.
  if (memcpy_s(pstWork->szKey, kSrtpKeyMax, pstSrtpParams->aucKey, pstSrtpParams->uiKeyLen) !=
      TRL_OK) {
    // The failure is logged without returning, so control still reaches the wipe and the free
    // below.
    MMV_LOGE("MMVEnableSrtpInfo", "err>memcpy_s key fail! uiKeyLen:%u", pstSrtpParams->uiKeyLen);
  }
  // Held in a variable instead of being returned at once, because the work record carries key
  // bytes that must be wiped first and freed second. The refusal then goes back to the caller, who
  // must not take the media as encrypted.
  const uint32_t ret = mmvEnableNormalSrtp(*pstMmv, bIsSend);
  (void)memset_s(pstWork, sizeof(*pstWork), 0, sizeof(*pstWork));
  (void)XPAL_MemTypeFreeD(pstWork, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  MMV_LOGD("MMVEnableSrtpInfo", "RETURN");
  return ret;
}

extern "C" MMV_API uint32_t MMVDisableSrtpSend(MMV_HANDLE hMmv)
{
  MMV_LOGI("MMVDisableSrtpSend", "MMVDisableSrtpSend(%p)", hMmv);
  MMV_CHECK_HANDLE(hMmv, 4, "hMmv is null!", "MMVDisableSrtpSend");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  MMV_LOGI("MMVDisableSrtpSend", "LVX_V_Encoder_SetSrtpParams:");
  MMV_LOGI("MMVDisableSrtpSend", "LVX_V_Encoder_SetSrtcpParams:");
  // No engine call is made here, although the two log lines above name engine setters. Clearing
  // this flag is the change the call makes, so repeating it does no harm.
  pstMmv->bSrtpSend = 0;
  MMV_LOGD("MMVDisableSrtpSend", "RETURN");
  return 0;
}

extern "C" MMV_API uint32_t MMVDisableSrtpRecv(MMV_HANDLE hMmv)
{
  MMV_LOGI("MMVDisableSrtpRecv", "MMVDisableSrtpRecv(%p)", hMmv);
  MMV_CHECK_HANDLE(hMmv, 4, "hMmv is null!", "MMVDisableSrtpRecv");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  // The receive flag is separate from the send flag, so each direction is switched off by its own
  // call.
  pstMmv->bSrtpRecv = 0;
  MMV_LOGD("MMVDisableSrtpRecv", "RETURN");
  return 0;
}

// The checks all come before the first write, so a refused request leaves the earlier remote
// address in place. The result is 2 before initialisation, 3 for a null argument and 1 for a
// missing socket record, a bad address or an unusable port.
extern "C" MMV_API uint32_t MMVSetRemoteAddr(MMV_HANDLE hMmv, MMV_TRANS_PARAMS *pstTrans)
{
  MMV_LOGI("MMVSetRemoteAddr", "SetRemoteAddr(%p,%p)", hMmv, static_cast<void *>(pstTrans));
  if (!g_bMmvInited) {
    MMV_LOGE("MMVSetRemoteAddr", "mmv is uninit!");
    return 2;
  }
  if (hMmv == nullptr || pstTrans == nullptr) {
    MMV_LOGE("MMVSetRemoteAddr", "hMmv or pstTrans is null!");
    return 3;
  }
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv or pstTrans is null!", "MMVSetRemoteAddr");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  // The caller's text need not end within its field.
  char acText[kIpTextSize + 1] = {0};
  (void)memcpy_s(acText, kIpTextSize, pstTrans->acRemoteIp, kIpTextSize);
  // The text buffer is zeroed and one byte longer than the 40 bytes copied, so even a full field
  // ends with a NUL here. Masking comes this early because the failure branch for a missing socket
  // already logs the address.
  char acMasked[kMaskedSize] = {0};
  (void)keb_mask_keyword(acText, acMasked, sizeof(acMasked));
  // Loaded once with acquire, so the null test and both peer updates work on the same record.
  MMV_MEDIA_SOCKET *pstSock = __atomic_load_n(&pstMmv->pstMediaSocket, __ATOMIC_ACQUIRE);
  // An air-aux instance opens no sockets: the address has nowhere to go.
  if (pstSock == nullptr) {
    MMV_LOGE("MMVSetRemoteAddr", "err>no media socket, SetRemoteAddr(%s,%d) not set", acMasked,
             static_cast<int>(pstTrans->usRemotePort));
    return 1;
  }
  uint32_t uiAddr = 0;
  // Converting into a local first means that a text which fails to convert does not reach the peer
  // addresses.
  if (!RemoteAddress(acText, &uiAddr)) {
    MMV_LOGE("MMVSetRemoteAddr", "err>remote address is not an IPv4 address, not set");
    return 1;
  }
  // RTCP goes to the next port, which 65535 does not have.
  if (pstTrans->usRemotePort == UINT16_MAX) {
    MMV_LOGE("MMVSetRemoteAddr", "err>remote port %d leaves no RTCP port, not set",
             static_cast<int>(pstTrans->usRemotePort));
    return 1;
  }
  // The capture, keep-alive and engine threads may be sending to it now.
  MediaSockSetPeer(&pstSock->stRemoteRtpAddr, uiAddr, pstTrans->usRemotePort);
  // RTP to port 5004 puts RTCP on 5005. The highest accepted port, 65534, gives 65535, so the sum
  // stays within 16 bits.
  MediaSockSetPeer(&pstSock->stRemoteRtcpAddr, uiAddr, pstTrans->usRemotePort + 1u);
  MMV_LOGI("MMVSetRemoteAddr", "SetRemoteAddr(%s,%d) success", acMasked,
           static_cast<int>(pstTrans->usRemotePort));
  return 0;
}

// Keeps no state; 0 tells the caller that the request was accepted.
extern "C" MMV_API uint32_t MMVSetRecvMultiplexMode(void)
{
  return 0;
}

extern "C" MMV_API uint32_t MMVSetClientKeepAlive(void)
{
  return 0;
}

// The pointer is not read, so null is accepted and whatever it refers to stays with the caller.
extern "C" MMV_API uint32_t MMVDoLvxNotify(void * /*pNotify*/)
{
  return 0;
}
