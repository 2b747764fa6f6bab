// Protection and rate settings of a running instance: forward error
// correction, retransmission, the ARS ceiling, the peer's bandwidth grant,
// the radio link, and the library-wide CHR period and EC-packet switch.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "include/mmv_api.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_protection.h"
#include "mmv_state.h"
#include "mmv_threads.h"

namespace mmv {
namespace {

// Moves protection, rate and link settings from the caller into the instance record and the
// encoder engine. The FEC, ARQ and ARS reduction calls return 0 without touching anything when the
// instance has no encoder channel or the value is unchanged; otherwise they store the value and
// then update the encoder. The bandwidth and link calls keep nothing in the instance and hand
// their values straight to the engine. The last two calls take no handle and store into globals
// that apply to the whole library.
constexpr uint32_t kArsFloor = 32;
// The reduction is taken off before this limit applies, so a small one may not show: a highest
// rate of 12000 less 1000 is 11000, which is still cut to 10000.
constexpr uint32_t kArsCeiling = 10000;

// The largest of the encoder's and the ladder's maximum rates.
uint32_t ArsUpperBitRate(const MMV_INSTANCE &mmv)
{
  // Starting from the encoder's own maximum gives a result even with no ladder rungs. A rung can
  // raise it but not lower it: 1500 with rungs of 800 and 2000 gives 2000.
  uint32_t upper = mmv.uiEncMaxBitrate;
  for (uint32_t i = 0; i < LadderRungs(mmv); ++i) {
    upper = std::max(upper, mmv.astResolution[i].uiMaxBitRate);
  }
  return upper;
}

// 0 when the engine took the range, 1 when it refused it.
uint32_t EncoderSetArsBitrate(const MMV_INSTANCE &mmv, uint32_t uiMax, uint32_t uiMin)
{
  // The engine takes the maximum before the minimum. Both are plain uint32_t, so a swapped pair
  // would still compile. The engine's own error code goes to the log, and the caller sees 1.
  const int ret = LVX_V_Encoder_SetSendBitrateRange(EncChannelOf(&mmv), uiMax, uiMin);
  if (ret != 0) {
    MMV_LOGE("EncoderSetArsBitrate", "err>LVX_V_Encoder_SetSendBitrateRange:ret(%d)", ret);
    return 1;
  }
  return 0;
}

}  // namespace

ArsRange ReducedArsRange(const MMV_INSTANCE &mmv, uint32_t uiReduce)
{
  const uint32_t upper = ArsUpperBitRate(mmv);
  ArsRange range;
  // Compared before subtracting because the values are unsigned: 2000 less 500 gives 1500, but 500
  // less 800 would wrap to a huge number and end up clamped to 10000 instead of 32.
  range.uiMax = upper > uiReduce ? upper - uiReduce : kArsFloor;
  // Also lifts small remainders: 1000 less 990 leaves 10, which becomes 32.
  range.uiMax = std::clamp(range.uiMax, kArsFloor, kArsCeiling);
  // Derived from the clamped top rather than the raw difference, so both ends of the range fit
  // together.
  range.uiMin = ArsMinBitRate(mmv, range.uiMax);
  return range;
}

int LinkSocket(const MMV_MEDIA_SOCKET *pstSock)
{
  // The null test has to come first, since the second test reads the record. Both cases give the
  // same -1, so the caller has one value for having no socket to ask.
  if (pstSock == nullptr || !MediaSockIsReal(pstSock->iRtpSocket)) {
    return -1;
  }
  return pstSock->iRtpSocket;
}

void MaskBssid(const char *pcBssid, size_t uiFieldSize, char *pcOut, size_t uiOutSize)
{
  if (pcOut == nullptr || uiOutSize == 0) {
    return;
  }
  // The field may be full with no NUL, so the length search stops at its size. A null text counts
  // as empty.
  size_t len = pcBssid != nullptr ? strnlen(pcBssid, uiFieldSize) : 0;
  // Leaves room for the NUL. Any cut happens before the groups are looked for, so a short output
  // buffer is masked by the groups that fit in it.
  len = std::min(len, uiOutSize - 1);
  if (len != 0) {
    memcpy(pcOut, pcBssid, len);
  }
  pcOut[len] = '\0';
  const auto isSep = [](char c) { return c == ':' || c == '-'; };
  // The value len stands for no separator found. The first hit fixes this index while last moves
  // on with each hit: "a4:b0:c1:d2:e3:01" ends with first 2 and last 14.
  size_t first = len;
  size_t last = len;
  for (size_t i = 0; i < len; ++i) {
    if (isSep(pcOut[i])) {
      first = first == len ? i : first;
      last = i;
    }
  }
  // With three groups or more the first and the last are kept, as addresses
  // keep their outer parts; of a shorter text nothing is.
  const bool keepOuter = first != last;
  // One separator makes first equal last, and none leaves both at len. Either way the whole text
  // is masked, so "ab:cd" becomes "**:**".
  const size_t from = keepOuter ? first : 0;
  const size_t to = keepOuter ? last : len;
  for (size_t i = from; i < to; ++i) {
    if (!isSep(pcOut[i])) {
      pcOut[i] = '*';
    }
  }
}

}  // namespace mmv

using namespace mmv;

// Fails with 2 before initialisation and 1 for null parameters. Once the new type is stored the
// result is 0, and encoder errors appear in the log alone.
extern "C" MMV_API int32_t MMVSetFecSend(MMV_HANDLE hMmv, MMV_FEC_PARAMS *pstFecParams)
{
  if (!g_bMmvInited) {
    MMV_LOGE("MMVSetFecSend", "mmv is uninit!");
    return 2;
  }
  if (pstFecParams == nullptr) {
    MMV_LOGE("MMVSetFecSend", "err>pstFecParams is null ");
    return 1;
  }
  MMV_CHECK_HANDLE(hMmv, 1, "err>pstMmv is null ", "MMVSetFecSend");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  // Only a new type changes the encoder; new payload types alone wait for it.
  if (EncChannelOf(pstMmv) == nullptr || pstFecParams->uiFecType == pstMmv->uiSendFecType) {
    return 0;
  }
  MMV_LOGI("MMVSetFecSend", "%s", CaptureTypeText(pstMmv->enCaptureType));
  // The two encoder calls below receive nothing but the instance, so the new type and payload
  // types must be in it before they run.
  pstMmv->uiSendFecType = pstFecParams->uiFecType;
  pstMmv->uiFecPayloadType1 = pstFecParams->uiFecPayloadType1;
  pstMmv->uiFecPayloadType2 = pstFecParams->uiFecPayloadType2;
  uint32_t ret = EncoderSetParams(pstMmv);
  if (ret != 0) {
    MMV_LOGE("MMVSetFecSend", "err>EncoderSetParams:ret(%d)", static_cast<int>(ret));
  }
  // Runs whatever the step above returned, so a failure there does not hold back the ARS
  // parameters.
  ret = EncoderSetArsParams(pstMmv);
  if (ret != 0) {
    MMV_LOGE("MMVSetFecSend", "err>EncoderSetArsParams fec:ret(%d)", static_cast<int>(ret));
  }
  return 0;
}

// Checks its arguments and logs, then accepts the request without storing anything. Null
// parameters give 3 here, where MMVSetFecSend gives 1.
extern "C" MMV_API int32_t MMVSetFecRecv(MMV_HANDLE hMmv, MMV_FEC_PARAMS *pstFecParams)
{
  if (!g_bMmvInited) {
    MMV_LOGE("MMVSetFecRecv", "mmv is uninit!");
    return 2;
  }
  if (pstFecParams == nullptr) {
    MMV_LOGE("MMVSetFecRecv", "pstFecParams is null!");
    return 3;
  }
  MMV_CHECK_HANDLE(hMmv, 1, "err>pstMmv is null ", "MMVSetFecRecv");
  const MMV_INSTANCE *pstMmv = static_cast<const MMV_INSTANCE *>(hMmv);
  MMV_LOGI("MMVSetFecRecv", "Enter(%p)", hMmv);
  MMV_LOGI("MMVSetFecRecv", "%s", CaptureTypeText(pstMmv->enCaptureType));
  // The receive side keeps FEC values with its receive channel; no instance has one.
  return 0;
}

extern "C" MMV_API int32_t MMVSetARQCaps(MMV_HANDLE hMmv, uint32_t bIsEnableARQ)
{
  MMV_LOGI("MMVSetARQCaps", "Enter() bIsEnableARQ: %d", static_cast<int>(bIsEnableARQ));
  MMV_CHECK_HANDLE(hMmv, 1, "err>pstMmv is null ", "MMVSetARQCaps");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  // The flag is compared as a raw number, so 1 followed by 2 counts as a change and updates the
  // encoder again.
  if (EncChannelOf(pstMmv) == nullptr || bIsEnableARQ == pstMmv->bIsEnableARQ) {
    return 0;
  }
  pstMmv->bIsEnableARQ = bIsEnableARQ;
  const uint32_t params = EncoderSetParams(pstMmv);
  if (params != 0) {
    MMV_LOGE("MMVSetARQCaps", "err>EncoderSetParams:ret(%d)", static_cast<int>(params));
  }
  const uint32_t ars = EncoderSetArsParams(pstMmv);
  if (ars != 0) {
    MMV_LOGE("MMVSetARQCaps", "err>EncoderSetArsParams:ret(%d)", static_cast<int>(ars));
  }
  // The first failure wins: the ARS result is returned when the parameter step gave 0, otherwise
  // the parameter step's code is.
  return params != 0 ? params : ars;
}

extern "C" MMV_API int32_t MMVSetHarqCap(MMV_HANDLE /*hMmv*/, uint32_t /*uiValue*/)
{
  MMV_LOGD("MMVSetHarqCap", "RETURN");
  return 0;
}

extern "C" MMV_API int32_t MMVSetModifyARSMaxBR(MMV_HANDLE hMmv, uint32_t uiReduce)
{
  MMV_CHECK_HANDLE(hMmv, 1, "err>pstMmv is null ", "MMVSetModifyARSMaxBR");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  if (EncChannelOf(pstMmv) == nullptr || uiReduce == pstMmv->uiArsMaxBrReduce) {
    return 0;
  }
  pstMmv->uiArsMaxBrReduce = uiReduce;
  // The range is worked out from the configured maximum rates, not from the range set last time,
  // so reductions do not add up: 300 and then 500 lowers the top by 500, and a later 0 takes the
  // reduction away.
  const ArsRange range = ReducedArsRange(*pstMmv, uiReduce);
  return EncoderSetArsBitrate(*pstMmv, range.uiMax, range.uiMin);
}

extern "C" MMV_API int32_t MMVSetTmmbrBandwidth(MMV_HANDLE hMmv, uint32_t uiTmmbrBandwidth)
{
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", "MMVSetTmmbrBandwidth");
  const MMV_INSTANCE *pstMmv = static_cast<const MMV_INSTANCE *>(hMmv);
  const int captureType = static_cast<int>(pstMmv->enCaptureType);
  MMV_LOGI("MMVSetTmmbrBandwidth", "uiTmmbrBandwidth:%u,  captureType:%d", uiTmmbrBandwidth,
           captureType);
  const int ret = LVX_V_Encoder_SetAssignedTMMBR(EncChannelOf(pstMmv), uiTmmbrBandwidth);
  if (ret != 0) {
    MMV_LOGE("MMVSetTmmbrBandwidth", "LVX_V_Encoder_SetAssignedTMMBR failed, ret:%d captureType:%d",
             ret, captureType);
  }
  // Here the engine's own code reaches the caller, unlike in the FEC and link calls, which answer
  // 0 after an engine error.
  return static_cast<uint32_t>(ret);
}

extern "C" MMV_API int32_t MMVSetLinkedInfo(MMV_HANDLE hMmv, uint32_t uiLinkType,
                                            MMV_LINK_INFO *pLinkInfo)
{
  if (pLinkInfo == nullptr) {
    MMV_LOGE("MMVSetLinkedInfo", "pLinkInfo is null!");
    return 1;
  }
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", "MMVSetLinkedInfo");
  const MMV_INSTANCE *pstMmv = static_cast<const MMV_INSTANCE *>(hMmv);
  // Read once: a channel control on the message thread may re-create the encoder.
  const LVX_V_HANDLE hEncChannel = EncChannelOf(pstMmv);
  if (hEncChannel == nullptr) {
    MMV_LOGE("MMVSetLinkedInfo", "err>encoder no open");
    return 3;
  }
  // The acquire load keeps LinkSocket's read of the descriptor from moving ahead of the read of
  // the pointer. The pointer is loaded once, so the test and the use see the same record.
  const int socket = LinkSocket(__atomic_load_n(&pstMmv->pstMediaSocket, __ATOMIC_ACQUIRE));
  char acBssid[MMV_LINK_BSSID_LEN];
  // The masked copy is for the log line; the engine record further down gets the full text.
  MaskBssid(pLinkInfo->acWifiBssid, sizeof(pLinkInfo->acWifiBssid), acBssid, sizeof(acBssid));
  MMV_LOGI("MMVSetLinkedInfo",
           "LVX_V_Encoder_SetLinkedParam hEncChannel:%p, link type:%u, RSSI:%d, linkspeed:%d, "
           "frequence:%d, WIFIBSSID:%s, socket:%d",
           hEncChannel, uiLinkType, pLinkInfo->iRssi, pLinkInfo->iLinkSpeed, pLinkInfo->iFrequency,
           acBssid, socket);
  // The engine's own form of the record; it reads no more than that one exists.
  _LVX_V_LINK_PARAMS stLink = {};
  stLink.uiLinkType = uiLinkType;
  stLink.iSignalStrength = pLinkInfo->iRssi;
  // The cast keeps the bit pattern, so a negative speed reaches the engine as a large number: -1
  // becomes 4294967295.
  stLink.uiLinkSpeed = static_cast<uint32_t>(pLinkInfo->iLinkSpeed);
  stLink.uiFrequency = static_cast<uint32_t>(pLinkInfo->iFrequency);
  const size_t len = strnlen(pLinkInfo->acWifiBssid, sizeof(pLinkInfo->acWifiBssid));
  // The record starts zeroed and the copy stops one byte short of the name field, so the name ends
  // with a NUL even when the source fills its whole field.
  memcpy(stLink.szNetworkName, pLinkInfo->acWifiBssid,
         std::min(len, sizeof(stLink.szNetworkName) - 1));
  // -1 in the low word tells the engine there is no descriptor to ask.
  const int ret = LVX_V_Encoder_SetLinkedParam(hEncChannel, uiLinkType, &stLink,
                                               static_cast<uint64_t>(static_cast<int64_t>(socket)));
  // The engine's answer decides which line is logged; the call returns 0 in both cases.
  if (ret == 0) {
    MMV_LOGI("MMVSetLinkedInfo", "LVX_V_Encoder_SetLinkedParam ok");
  } else {
    MMV_LOGE("MMVSetLinkedInfo", "err>LVX_V_Encoder_SetLinkedParam:%d", ret);
  }
  return 0;
}

extern "C" MMV_API int32_t MMVSetCHRCollectDuration(uint32_t uiDuration)
{
  if (!g_bMmvInited) {
    MMV_LOGE("MMVSetCHRCollectDuration", "mmv is uninit!");
    return 2;
  }
  g_uiChrCollectDuration.store(uiDuration);
  MMV_LOGI("MMVSetCHRCollectDuration", "uiDuration: %u", uiDuration);
  return 0;
}

// Unlike the CHR call, this one has no initialisation check, so the switch can be set before the
// library is initialised.
extern "C" MMV_API int32_t MMVSetEnableECPkt(uint32_t uiEnable)
{
  MMV_LOGI("MMVSetEnableECPkt", "MMVSetEnableECPkt(%u)", uiEnable);
  g_bEnableECPkt.store(uiEnable);
  return 0;
}
