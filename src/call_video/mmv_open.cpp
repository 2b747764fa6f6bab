// The channel open: the caller's open record copied into the instance and the
// channel built step by step (device, render, encoder, transport, sockets,
// local and remote video, codec connection, worker threads).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <initializer_list>

#include "checked_string.h"
#include "keb_mask_keyword.h"
#include "lvx_v_engine_api.h"
#include "mmv_api.h"
#include "mmv_bitmap_source.h"
#include "mmv_capture.h"
#include "mmv_close.h"
#include "mmv_encoder.h"
#include "mmv_events.h"
#include "mmv_instance.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_start_stop.h"
#include "mmv_state.h"
#include "mmv_thread_close.h"
#include "mmv_threads.h"
#include "xpal_error.h"
#include "xpal_mem.h"
#include "xpal_sem.h"
#include "xpal_socket.h"
#include "xpal_thread.h"

namespace mmv {
namespace {

// Bits of the switch word that MMVOpenWithSwitch takes and the instance keeps in ulOpenSwitch.
// They combine by OR: 12 asks for encoder and decoder together. VideoOpenDevice adds the capture
// bit itself when a later open replaces the capture.
constexpr uint32_t kSwitchCapture = 1;
constexpr uint32_t kSwitchEncoder = 4;
constexpr uint32_t kSwitchDecoder = 8;

// Upper bound on the bytes read from an address field, used both for comparing and for copying,
// because such a field may lack a terminator.
constexpr uint32_t kIpTextSize = 40;
constexpr uint32_t kMaskedSize = 46;
// Has to match the size of astResolution in the instance and the record, since
// SetBasicEncoderParam cuts the rung count to it.
constexpr uint32_t kMaxLadderRungs = 4;
constexpr uint32_t kMaxDecPayloadTypes = 18;
// Binary 11, so it holds the capture bit and the bit of value 2, but neither encoder nor decoder.
// SetLocalPreviewParam starts a preview's open switch from it.
constexpr uint32_t kLinePreviewSwitch = 3;

// The address in the form logs may carry: its middle parts masked.
struct MaskedAddress {
  char acText[kMaskedSize];
  // The caller's text need not end within its field.
  MaskedAddress(const char *pcAddress, size_t uiFieldSize)
  {
    // One byte longer than the copy can fill. memcpy_s is told the size is 40 and copies at most
    // 40 bytes, so the zero at index 40 survives and the text is terminated even when the source
    // is not.
    char acAddress[kIpTextSize + 1] = {0};
    (void)memcpy_s(acAddress, sizeof(acAddress) - 1, pcAddress,
                   uiFieldSize < kIpTextSize ? uiFieldSize : kIpTextSize);
    (void)keb_mask_keyword(acAddress, acText, sizeof(acText));
  }
  // For addresses already in binary form, as in a caller's socket record. The buffer starts
  // zeroed, so a failed inet_ntop hands an empty text to the masking rather than stray bytes.
  explicit MaskedAddress(const struct sockaddr_in &stAddr)
  {
    char acDotted[INET_ADDRSTRLEN] = {0};
    (void)inet_ntop(AF_INET, &stAddr.sin_addr, acDotted, sizeof(acDotted));
    (void)keb_mask_keyword(acDotted, acText, sizeof(acText));
  }
};

// A call to oneself counts as a local preview: both addresses are equal and neither side has opted
// out. A preview gets no sockets and no network or key frame thread, so a wrong true here leaves a
// real call without transport. One non-zero opt-out flag is enough to make it a normal open.
bool IsPreview(const MMV_OPEN_PARAMS *pstParams)
{
  return strncmp(pstParams->acLocalIp, pstParams->acRemoteIp, kIpTextSize) == 0 &&
         pstParams->bEncNoPreview == 0 && pstParams->bDecNoPreview == 0;
}

// Writes the request to the log and changes nothing. It runs before the payload type check, so a
// refused open still leaves its parameters in the log. Text fields are printed with an explicit
// length because they may fill their arrays without a terminator.
void LogRequest(const MMV_OPEN_PARAMS *pstParams, uint32_t uiSwitch)
{
  constexpr const char *pszFunc = "MMVOpenWithSwitch";
  switch (pstParams->uiFlag) {
    case MMV_DEVICE_CAMERA:
      MMV_LOGI(pszFunc, "device(ID:%u, rotation:%u)", (uint32_t)pstParams->uiDeviceId,
               pstParams->uiVideoOrient);
      break;
    case MMV_DEVICE_PICTURE:
      MMV_LOGI(pszFunc, "device(file:%.*s)", (int)sizeof(pstParams->acFileInName),
               pstParams->acFileInName);
      break;
    case MMV_DEVICE_DATA:
      MMV_LOGI(pszFunc, "device(data:%u)", (uint32_t)pstParams->uiDeviceId);
      break;
    default:
      MMV_LOGI(pszFunc, "device(unknown type:%d)", (int)pstParams->uiFlag);
      break;
  }
  if ((uiSwitch & kSwitchEncoder) != 0) {
    MMV_LOGI(pszFunc, "encoder(%.*s, pt:%u, %ux%u@%u, bitrate:%u[%u, %u], key:%u)",
             (int)sizeof(pstParams->acEncName), pstParams->acEncName, pstParams->uiPayloadType,
             pstParams->uiWidth, pstParams->uiHeight, (uint32_t)pstParams->usFrameRate,
             pstParams->uiBitRate, pstParams->uiMinBitRate, pstParams->uiMaxBitRate,
             (uint32_t)pstParams->usKeyInterval);
    MMV_LOGI(pszFunc, "encoder(profile:%u, level:%u, fec:%u, arq:%u, virtual:%u, svc:%u)",
             (uint32_t)pstParams->usProfile, pstParams->uiProfileLevel, pstParams->uiFecType,
             pstParams->uiArq, pstParams->bIsVirtual, pstParams->bSvc);
  } else {
    MMV_LOGI(pszFunc, " nocap=%d", (int)pstParams->uiNoCap);
  }
  if (pstParams->pLclWindow != nullptr) {
    MMV_LOGI(pszFunc, "local render:%p(display:%u, mirror:%u, rotate:%u)", pstParams->pLclWindow,
             pstParams->uiLclDisplayType, pstParams->uiLclMirror, pstParams->uiLclRotate);
  }
  if (pstParams->pRmtWindow != nullptr) {
    MMV_LOGI(pszFunc, "remote render:%p(display:%u, mirror:%u, rotate:%u)", pstParams->pRmtWindow,
             pstParams->uiRmtDisplayType, pstParams->uiRmtMirror, pstParams->uiRmtRotate);
  }
  // The local address goes out only in masked form, and for the remote side just the port is
  // printed. Keep any address added here behind MaskedAddress as well.
  const MaskedAddress stLocal(pstParams->acLocalIp, sizeof(pstParams->acLocalIp));
  MMV_LOGI(pszFunc, "trans(local:%s:%u, remote port:%u, qos:%u, mtu:%u, option:%llx)",
           stLocal.acText, (uint32_t)pstParams->usLocalPort, (uint32_t)pstParams->usRemotePort,
           pstParams->uiQos, pstParams->uiMtu, (unsigned long long)pstParams->ulOption);
}

// false: the open is refused (no payload type while key frames may be asked
// for over RTCP).
bool CheckDecoderPayloadTypes(const MMV_OPEN_PARAMS *pstParams)
{
  // Two cases pass without looking at the list: no decoder is wanted, or the decoder is H265 with
  // payload type 34. strncmp also compares the terminator, so a longer name that merely begins
  // with H265 does not match.
  if ((pstParams->uiDecPayloadType == 34 &&
       strncmp(pstParams->acDecName, "H265", sizeof(pstParams->acDecName)) == 0) ||
      pstParams->bNoDecoder != 0) {
    return true;
  }
  // Both conditions are needed for a refusal. An empty list with RTCP key frame requests switched
  // off goes on and logs a line without numbers.
  if (pstParams->usDecPayloadTypeNum == 0 && pstParams->bEnableRtcpIFrame == 1) {
    MMV_LOGE("MMVOpenWithSwitch", "err>decoder pt num is 0");
    return false;
  }
  // Sized for a full list of three-digit types: 11 characters of heading, 18 times 4 for the
  // digits and a space, and the terminator make 84.
  char acLine[84] = "decoder pt:";
  size_t uiUsed = strlen(acLine);
  // The count comes from the caller, so it is cut to 18 before it is used as an index bound.
  const uint32_t uiCount = pstParams->usDecPayloadTypeNum < kMaxDecPayloadTypes
                               ? pstParams->usDecPayloadTypeNum
                               : kMaxDecPayloadTypes;
  for (uint32_t i = 0; i < uiCount && uiUsed + 1 < sizeof(acLine); i++) {
    int iLen = snprintf(acLine + uiUsed, sizeof(acLine) - uiUsed, "%u ",
                        (uint32_t)pstParams->ausDecPayloadTypes[i]);
    if (iLen < 0) {
      break;
    }
    // snprintf returns the length it wanted, not what it wrote, so uiUsed can pass the end of the
    // buffer after a cut. The loop condition then stops before the subtraction for the remaining
    // size could wrap around.
    uiUsed += (size_t)iLen;
  }
  MMV_LOGI("MMVOpenWithSwitch", "%s", acLine);
  return true;
}

// The capture type the device kind names; the air-aux rule is the caller's.
void ChooseCaptureType(MMV_INSTANCE *pstMmv, const MMV_OPEN_PARAMS *pstParams, bool bKeepAirAux)
{
  switch (pstParams->uiFlag) {
    case MMV_DEVICE_DATA:
      if (!(bKeepAirAux && pstMmv->enCaptureType == MMV_CAPTURE_TYPE_AIRAUX)) {
        pstMmv->enCaptureType = MMV_CAPTURE_TYPE_DATA;
      }
      // Set even when the air-aux type was kept, so both kinds get their data function and the
      // record's resolution callback refreshed.
      pstMmv->fnGetData = MDGetData;
      pstMmv->pResolutionFunc = pstParams->pResolutionFunc;
      break;
    case MMV_DEVICE_PICTURE:
      // The file name selects among three types: no name gives the default capture, the exact word
      // "empty" the empty one, and any other name a picture read from that file. Only the last
      // stores the name, which VideoOpenDevice compares on a later open.
      if (pstParams->acFileInName[0] == '\0') {
        pstMmv->enCaptureType = MMV_CAPTURE_TYPE_DEFAULT;
      } else if (strncmp(pstParams->acFileInName, "empty", sizeof(pstParams->acFileInName)) == 0) {
        pstMmv->enCaptureType = MMV_CAPTURE_TYPE_EMPTY;
      } else {
        pstMmv->enCaptureType = MMV_CAPTURE_TYPE_PICTURE;
        if (strncpy_s(pstMmv->acCaptureFile, sizeof(pstMmv->acCaptureFile), pstParams->acFileInName,
                      sizeof(pstParams->acFileInName)) != 0) {
          MMV_LOGE("VideoOpenDevice", "strcpy_s fail!");
        }
        MMV_LOGI("VideoOpenDevice", "pstMmv->acCaptureFile: %s", pstMmv->acCaptureFile);
      }
      break;
    case MMV_DEVICE_CAMERA:
      pstMmv->enCaptureType = MMV_CAPTURE_TYPE_CAMERA;
      pstMmv->uiCaptureId = (uint32_t)pstParams->uiDeviceId;
      pstMmv->uniDeviceId = pstParams->uniDeviceId;
      // Zeroed so that the size and rate of an earlier camera do not carry over to the newly
      // chosen one.
      pstMmv->uiCaptureWidth = 0;
      pstMmv->uiCaptureHeight = 0;
      pstMmv->uiCaptureFrameRate = 0;
      break;
    default:
      pstMmv->enCaptureType = MMV_CAPTURE_TYPE_DEFAULT;
      break;
  }
}

// Returns the working switch, with the capture bit added when the capture
// was replaced.
uint32_t VideoOpenDevice(MMV_INSTANCE *pstMmv, const MMV_OPEN_PARAMS *pstParams, uint32_t uiSwitch,
                         bool bFirstOpen)
{
  constexpr const char *pszFunc = "VideoOpenDevice";
  pstMmv->uiNoCap = pstParams->uiNoCap;
  if (bFirstOpen) {
    MMV_LOGI(pszFunc, "pstDevice->uiFlag(%d), pstMmv->enCaptureType(%d) bFirstOpen (%d)",
             (int)pstParams->uiFlag, (int)pstMmv->enCaptureType, 1);
    SetCaptureOf(pstMmv, nullptr);
    ChooseCaptureType(pstMmv, pstParams, false);
    // Comes after ChooseCaptureType on purpose: a send function from the caller overrides whatever
    // type the device kind gave. This override exists on a first open only; later opens do not
    // look at the function.
    if (pstParams->fnAirAuxSendFunc != nullptr) {
      MMV_LOGI(pszFunc, "AirAuxSendFunc:%p", (void *)pstParams->fnAirAuxSendFunc);
      pstMmv->enCaptureType = MMV_CAPTURE_TYPE_AIRAUX;
      pstMmv->fnAirAuxSendFunc = pstParams->fnAirAuxSendFunc;
    }
    return uiSwitch;
  }
  MMV_LOGI(pszFunc, "pstDevice->uiFlag(%d), pstMmv->enCaptureType(%d) bFirstOpen (%d)",
           (int)pstParams->uiFlag, (int)pstMmv->enCaptureType, 0);
  // All three must hold to keep the picture. For example, a running a.bmp with a request for b.bmp
  // falls through, is closed and is opened again under the new name.
  if (pstMmv->enCaptureType == MMV_CAPTURE_TYPE_PICTURE &&
      pstParams->uiFlag == MMV_DEVICE_PICTURE &&
      strncmp(pstMmv->acCaptureFile, pstParams->acFileInName, sizeof(pstMmv->acCaptureFile)) == 0) {
    MMV_LOGI(pszFunc, "same picture");
    return uiSwitch;
  }
  if (pstMmv->enCaptureType == MMV_CAPTURE_TYPE_DATA && pstParams->uiFlag == MMV_DEVICE_DATA) {
    return uiSwitch;
  }
  // Kept for the log line below, because ChooseCaptureType overwrites the type.
  const uint32_t enOld = pstMmv->enCaptureType;
  // Lasts only through this step: SetLocalPreviewParam rewrites the whole open switch later in the
  // same open. The capture bit then returns through this function's result.
  pstMmv->ulOpenSwitch &= ~(uint64_t)kSwitchCapture;
  if (CloseCapture(pstMmv) != 1) {
    MMV_LOGE(pszFunc, "err>CloseCapture");
  }
  ChooseCaptureType(pstMmv, pstParams, true);
  MMV_LOGI(pszFunc, "capture change:from %d to %d", (int)enOld, (int)pstMmv->enCaptureType);
  return uiSwitch | kSwitchCapture;
}

// Values 0, 1 and 2 pass unchanged and anything larger becomes 1, so 3 or 77 is stored as 1. The
// display types kept in the instance therefore never exceed 2 when set through SetRenderParams.
uint32_t MapDisplayType(uint32_t uiType)
{
  return uiType <= 2 ? uiType : 1;
}

// Pointers to one side's render fields in the instance. Together with RenderSource it lets a
// single routine serve the local and the remote side, whose fields differ only in name. It owns
// nothing and lives for one call.
struct RenderTarget {
  void **ppWindow;
  void *pRect;
  uint32_t *puiDisplayType;
  uint32_t *puiMirror;
  uint32_t *puiRotate;
  char *pcName;
  size_t uiNameSize;
};

// The same fields as read from the open record. uiNameSize is the size of the source array and
// bounds the read of the name.
struct RenderSource {
  void *pWindow;
  const void *pRect;
  uint32_t uiDisplayType;
  uint32_t uiMirror;
  uint32_t uiRotate;
  const char *pcName;
  size_t uiNameSize;
};

// false when the render name did not fit (the name is left cleared).
bool SetRenderParams(const RenderTarget &stTo, const RenderSource &stFrom)
{
  *stTo.ppWindow = stFrom.pWindow;
  *stTo.puiDisplayType = MapDisplayType(stFrom.uiDisplayType);
  *stTo.puiMirror = stFrom.uiMirror;
  *stTo.puiRotate = stFrom.uiRotate;
  (void)memcpy_s(stTo.pRect, sizeof(MMV_RECT), stFrom.pRect, sizeof(MMV_RECT));
  // Done last, so the window, rectangle, mirror and rotation are already stored when the name
  // fails. Callers log the failure and the open carries on.
  return strncpy_s(stTo.pcName, stTo.uiNameSize, stFrom.pcName, stFrom.uiNameSize) == 0;
}

// Used for an open with the encoder bit and for a preview, even one without that bit.
// SetLocalPreviewParam may afterwards replace the window and rectangle stored here.
void SetLocalRenderParams(MMV_INSTANCE *pstMmv, const MMV_OPEN_PARAMS *pstParams)
{
  constexpr const char *pszFunc = "SetLocalRenderParams";
  const bool bNameOk =
      SetRenderParams({&pstMmv->pLclWindow, &pstMmv->stLclRenderRect, &pstMmv->uiLclDisplayType,
                       &pstMmv->uiLclMirror, &pstMmv->uiLclRotate, pstMmv->acLclRenderName,
                       sizeof(pstMmv->acLclRenderName)},
                      {pstParams->pLclWindow, &pstParams->stLclRenderRect,
                       pstParams->uiLclDisplayType, pstParams->uiLclMirror, pstParams->uiLclRotate,
                       pstParams->acLclRenderName, sizeof(pstParams->acLclRenderName)});
  MMV_LOGI(pszFunc, "[local]DisplayType:%u [0:NONE, 1:PAD, 2:CROP, 3:ORIG]",
           pstMmv->uiLclDisplayType);
  if (!bNameOk) {
    MMV_LOGE(pszFunc, "strcpy_s fail!");
  }
}

// Runs only with the decoder bit. Without it the instance keeps the remote window of an earlier
// open, and SetLocalPreviewParam works with that one.
void SetRmtRenderParams(MMV_INSTANCE *pstMmv, const MMV_OPEN_PARAMS *pstParams)
{
  constexpr const char *pszFunc = "SetRmtRenderParams";
  const bool bNameOk =
      SetRenderParams({&pstMmv->pRmtWindow, &pstMmv->stRmtRenderRect, &pstMmv->uiRmtDisplayType,
                       &pstMmv->uiRmtMirror, &pstMmv->uiRmtRotate, pstMmv->acRmtRenderName,
                       sizeof(pstMmv->acRmtRenderName)},
                      {pstParams->pRmtWindow, &pstParams->stRmtRenderRect,
                       pstParams->uiRmtDisplayType, pstParams->uiRmtMirror, pstParams->uiRmtRotate,
                       pstParams->acRmtRenderName, sizeof(pstParams->acRmtRenderName)});
  MMV_LOGI(pszFunc, "[remote]DisplayType:%u [0:NONE, 1:PAD, 2:CROP, 3:ORIG]",
           pstMmv->uiRmtDisplayType);
  if (!bNameOk) {
    MMV_LOGE(pszFunc, "strcpy_s fail!");
  }
}

// Copies the encoder half of the record. It has to precede SetOtherParam, which allows data
// shaping only for codec number 0, and SetBweParam, which works from the line bandwidth stored
// here. Without the encoder bit it is skipped and both use the values the instance already holds.
void SetBasicEncoderParam(MMV_INSTANCE *pstMmv, const MMV_OPEN_PARAMS *pstParams)
{
  constexpr const char *pszFunc = "SetBasicEncoderParam";
  MMV_LOGI(pszFunc, "Set encoder!");
  // The whole name is compared, terminator included, so "H264_HW" does not match "H264" and the
  // order of the two tests does not matter. Codec number 0 stands for the first, 4 for the second
  // and -1 for an unknown name, which is logged but does not stop the open.
  if (strncmp(pstParams->acEncName, "H264", sizeof(pstParams->acEncName)) == 0) {
    pstMmv->iEncCodNo = 0;
  } else if (strncmp(pstParams->acEncName, "H264_HW", sizeof(pstParams->acEncName)) == 0) {
    pstMmv->iEncCodNo = 4;
  } else {
    MMV_LOGE(pszFunc, " err>encoder uiPayloadType is unknown");
    pstMmv->iEncCodNo = -1;
  }
  // With SVC the single-stream size and rate are not taken, and the instance's earlier values
  // remain. MMVOpenWithSwitch likewise skips OpenLocalVideo in that case.
  if (pstParams->bSvc == 0) {
    pstMmv->uiEncWidth = pstParams->uiWidth;
    pstMmv->uiEncHeight = pstParams->uiHeight;
    pstMmv->uiMinWidth = pstParams->uiMinWidth;
    pstMmv->uiMinHeight = pstParams->uiMinHeight;
    pstMmv->uiEncFrameRate = pstParams->usFrameRate;
    pstMmv->uiMinFramerate = pstParams->uiMinFrameRate;
  }
  pstMmv->uiCamWidth = pstParams->uiCamWidth;
  pstMmv->uiCamHeight = pstParams->uiCamHeight;
  pstMmv->uiCamFrameRate = pstParams->uiCamFrameRate;
  pstMmv->uiBitRate = pstParams->uiBitRate;
  pstMmv->bClarity = pstParams->bClarity;
  pstMmv->ulAuxFormatCap = pstParams->ulAuxFormatCap;
  pstMmv->uiProfileLevel = pstParams->uiProfileLevel;
  pstMmv->bIsVirtual = pstParams->bIsVirtual;
  pstMmv->uiAirAuxEncQuality = pstParams->uiAirAuxEncQuality;
  pstMmv->bPeerIsMCU = pstParams->bPeerIsMCU;
  pstMmv->bPeerIsVqX0 = pstParams->bPeerIsVqX0;
  pstMmv->uiComplexityCtrl = pstParams->uiComplexityCtrl;
  pstMmv->uiFirResponeInterval = pstParams->uiFirResponeInterval;
  pstMmv->bEnableCrop = pstParams->bEnableCrop;
  pstMmv->uiEncMinBitrate = pstParams->uiMinBitRate;
  pstMmv->uiEncMaxBitrate = pstParams->uiMaxBitRate;
  pstMmv->uiLineBandwidth = pstParams->uiLineBandwidth;
  pstMmv->uiPayloadType = pstParams->uiPayloadType;
  // The ladder has four rungs; a larger count would walk past them.
  uint32_t uiRungs = pstParams->uiResolutionAdjNum;
  if (uiRungs > kMaxLadderRungs) {
    MMV_LOGE(pszFunc, "err>resolution ladder of %u rungs cut to %u", uiRungs, kMaxLadderRungs);
    uiRungs = kMaxLadderRungs;
  }
  // The stored count is the cut one, so a request for 6 rungs is kept as 4 and a loop over the
  // count stays inside the array. The copy below takes the whole array, whatever the count.
  pstMmv->uiResolutionAdjNum = uiRungs;
  if (uiRungs == 0) {
    (void)memset_s(pstMmv->astResolution, sizeof(pstMmv->astResolution), 0,
                   sizeof(pstMmv->astResolution));
  } else {
    (void)memcpy_s(pstMmv->astResolution, sizeof(pstMmv->astResolution), pstParams->astResolution,
                   sizeof(pstParams->astResolution));
  }
  // A later open writes it while the inspection thread names it in its report.
  __atomic_store_n(&pstMmv->uiProfile, pstParams->usProfile, __ATOMIC_RELAXED);
  pstMmv->ucPacketMode = pstParams->ucPacketMode;
  pstMmv->uiSendFecType = pstParams->uiFecType;
  pstMmv->bHDEncoder = pstParams->usHdCodec != 0 ? 1 : 0;
  MMV_LOGI(pszFunc, " pstMmv->iEncCodNo %d bitrate %u codename [%.*s]", pstMmv->iEncCodNo,
           pstMmv->uiBitRate, (int)sizeof(pstParams->acEncName), pstParams->acEncName);
  MMV_LOGI(pszFunc, "ucKeyInterval:%u, uiEncFrameRate:%u", (uint32_t)pstParams->usKeyInterval,
           pstMmv->uiEncFrameRate);
  // An interval of 0 becomes the largest 32-bit value, which puts the next periodic key frame
  // practically out of reach. An interval of 10 is stored as 10.
  pstMmv->uiKeyFrameInterval =
      pstParams->usKeyInterval != 0 ? pstParams->usKeyInterval : 0xFFFFFFFFu;
  // Compared with the payload types the instance still holds, before the
  // record's are taken.
  if (pstMmv->uiSendFecType == 1 && (pstMmv->uiPayloadType == pstMmv->uiFecPayloadType1 ||
                                     pstMmv->uiPayloadType == pstMmv->uiFecPayloadType2 ||
                                     pstMmv->uiFecPayloadType1 == pstMmv->uiFecPayloadType2)) {
    pstMmv->uiSendFecType = 0;
  }
  pstMmv->bUseRTP = pstParams->bUseRTP;
  pstMmv->bIsEnableARQ = pstParams->uiArq;
  pstMmv->uiFecPayloadType2 = pstParams->uiFecPayloadType2;
  pstMmv->uiFecPayloadType1 = pstParams->uiFecPayloadType1;
  pstMmv->ucFecIRedRate = pstParams->ucFecIRedRate;
  pstMmv->ucFecXRedRate = pstParams->ucFecXRedRate;
  pstMmv->fFecLossRate = pstParams->fFecLossRate;
  // Read again in EncoderSetRtcpParams, which passes it to the engine when ARQ is enabled.
  pstMmv->uiArqPktStoreTime = 1000;
}

// Stores addresses, ports and options and restarts the send counters on every open, not just the
// first. It must come before SetOtherSocketParam, because the socket addresses are built from the
// texts and ports kept here.
void SetTransParam(MMV_INSTANCE *pstMmv, const MMV_OPEN_PARAMS *pstParams)
{
  const bool bLocalOk = strncpy_s(pstMmv->acLocalIp, sizeof(pstMmv->acLocalIp),
                                  pstParams->acLocalIp, sizeof(pstParams->acLocalIp)) == 0;
  const bool bRemoteOk = strncpy_s(pstMmv->acRemoteIp, sizeof(pstMmv->acRemoteIp),
                                   pstParams->acRemoteIp, sizeof(pstParams->acRemoteIp)) == 0;
  if (!bLocalOk || !bRemoteOk) {
    MMV_LOGE("SetTransParam", "strcpy_s fail!");
  }
  pstMmv->usLocalPort = pstParams->usLocalPort;
  pstMmv->usRemotePort = pstParams->usRemotePort;
  // Atomic because sending threads of a running instance may be counting at the same moment.
  // Relaxed order is enough, as no other data is published through the counters.
  __atomic_store_n(&pstMmv->ulRtpSendCount, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&pstMmv->ulRtcpSendCount, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&pstMmv->ulRtpSendErrCount, 0, __ATOMIC_RELAXED);
  pstMmv->ulOption = pstParams->ulOption;
  pstMmv->uiMtu = pstParams->uiMtu;
  pstMmv->bEnableRtcpIFrame = pstParams->bEnableRtcpIFrame;
}

// Gives 0 or 1 for one bit of the 64-bit option word. uiBit must be below 64, since a larger shift
// is undefined.
uint32_t OptionBit(uint64_t ulOption, unsigned uiBit)
{
  return (uint32_t)((ulOption >> uiBit) & 1u);
}

// Takes the remaining settings. enMediaType is among them, and it picks the socket kind, the way
// the open switch is formed and which threads are made, so this has to run before those steps. It
// runs after SetBasicEncoderParam because it reads iEncCodNo.
void SetOtherParam(MMV_INSTANCE *pstMmv, const MMV_OPEN_PARAMS *pstParams)
{
  constexpr const char *pszFunc = "SetOtherParam";
  pstMmv->uiKeyFrameType = pstParams->uiKeyFrameType;
  pstMmv->bPliIdr = pstParams->bPliIdr;
  pstMmv->bSupportNack = pstParams->bSupportNack;
  pstMmv->bRmtLyncGate = pstParams->bRmtLyncGate;
  pstMmv->bInsertSkipFrame = pstParams->bInsertSkipFrame;
  pstMmv->bEnableEmptyFrame = pstParams->bEnableEmptyFrame;
  pstMmv->enForceIdrInfo = pstParams->uiForceIdrInfo;
  MMV_LOGI(pszFunc, "enForceIdrInfo:%d[0:auto, 1:open, 2:close]", (int)pstMmv->enForceIdrInfo);
  // Each flag is a single bit of the options. With 0x520, bits 5, 8 and 10 are set, so ARS itself,
  // its FEC control and its frame rate control are on, while frame size control at bit 9 is off.
  pstMmv->bEnableArs = OptionBit(pstParams->ulOption, 5);
  pstMmv->bArsCtrlFec = OptionBit(pstParams->ulOption, 8);
  pstMmv->bArsCtrlFrameSize = OptionBit(pstParams->ulOption, 9);
  pstMmv->bArsCtrlFrameRate = OptionBit(pstParams->ulOption, 10);
  pstMmv->bSendIdrBySipInfo = 1;
  pstMmv->uiRotation = pstParams->uiVideoOrient;
  pstMmv->uiQos = pstParams->uiQos;
  // The instance's threads raise events meanwhile.
  __atomic_store_n(&pstMmv->ulUserData, pstParams->ulUserData, __ATOMIC_RELAXED);
  // Stored after the user data and with release order. A thread that loads the new callback with
  // acquire order thus also sees the user data belonging to it; swapping the two stores would lose
  // that.
  __atomic_store_n(&pstMmv->fnEventCallback, pstParams->fnEventCallback, __ATOMIC_RELEASE);
  pstMmv->uiCallId = pstParams->uiCallId;
  pstMmv->uiLocalStgMode = pstParams->uiLocalStgMode;
  pstMmv->uiRemoteStgMode = pstParams->uiRemoteStgMode;
  pstMmv->bEnableTmmbr = pstParams->bEnableTmmbr;
  pstMmv->uiRtpHdrExtId = pstParams->uiRtpHdrExtId;
  // A running keep-alive thread reads it as a later open writes it.
  __atomic_store_n(&pstMmv->uiKeepAliveTimer, pstParams->uiKeepAliveTimer, __ATOMIC_RELAXED);
  pstMmv->enMediaType = pstParams->enMediaType;
  // Shaping needs a usable RTP header extension id and codec number 0. The bounds 1 to 14 are the
  // ids a one-byte RTP header extension can carry, so 0 or 15 turns shaping off even when option
  // bit 18 asks for it.
  const bool bShapingAllowed =
      pstMmv->uiRtpHdrExtId >= 1 && pstMmv->uiRtpHdrExtId <= 14 && pstMmv->iEncCodNo == 0;
  pstMmv->bArsDataShaping = bShapingAllowed ? OptionBit(pstParams->ulOption, 18) : 0;
  MMV_LOGI(pszFunc, "iEncCodNo(%d) bArsDataShaping(%d)", pstMmv->iEncCodNo,
           (int)pstMmv->bArsDataShaping);
  MMV_LOGI(pszFunc,
           "bEnableArs:%u, bArsCtrlFec:%u, bArsCtrlFrameSize:%u, bArsCtrlFrameRate:%u, "
           "uiRtpHdrExtId:%u bArsDataShaping%d",
           pstMmv->bEnableArs, pstMmv->bArsCtrlFec, pstMmv->bArsCtrlFrameSize,
           pstMmv->bArsCtrlFrameRate, pstMmv->uiRtpHdrExtId, (int)pstMmv->bArsDataShaping);
}

// Passed by address to LVX_V_Engine_SetBWEParam, so the order and width of these fields are part
// of that call's contract. Do not reorder them or insert others.
struct BweParams {
  uint32_t uiStgMode;
  uint32_t uiBitRate;
  uint32_t uiMinBitRate;
  uint32_t uiMaxBitRate;
};

// Gives the engine a bandwidth estimate derived from the line bandwidth. It does nothing when no
// bandwidth is known or the capture is neither camera nor picture. The call carries no channel
// handle, so the values are not tied to this instance.
void SetBweParam(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "SetBweParam";
  if (pstMmv->uiLineBandwidth == 0) {
    MMV_LOGI(pszFunc, "linebandwidth(%u)", pstMmv->uiLineBandwidth);
    return;
  }
  if (pstMmv->enCaptureType != MMV_CAPTURE_TYPE_CAMERA &&
      pstMmv->enCaptureType != MMV_CAPTURE_TYPE_PICTURE) {
    MMV_LOGI(pszFunc, "pstMmv->enCaptureType (%d)", (int)pstMmv->enCaptureType);
    return;
  }
  BweParams stBwe;
  // Leaves 64 of the line unused but never goes below 64: 1024 gives 960, 129 gives 65, and 128 or
  // less gives 64. Testing before subtracting also keeps the unsigned value from wrapping on small
  // bandwidths.
  stBwe.uiBitRate = pstMmv->uiLineBandwidth > 128 ? pstMmv->uiLineBandwidth - 64 : 64;
  stBwe.uiMinBitRate = 64;
  stBwe.uiMaxBitRate = stBwe.uiBitRate;
  // One side using mode 1 is enough. Both modes come from SetOtherParam, which therefore has to
  // run first.
  stBwe.uiStgMode = (pstMmv->uiLocalStgMode == 1 || pstMmv->uiRemoteStgMode == 1) ? 1 : 0;
  MMV_LOGI(pszFunc, "bweBitRate(%u), bweMaxBiteRate(%u), bweMinBitRate(%u), stgMode(%d)",
           stBwe.uiBitRate, stBwe.uiMaxBitRate, stBwe.uiMinBitRate, (int)stBwe.uiStgMode);
  if (LVX_V_Engine_SetBWEParam(&stBwe) != 0) {
    MMV_LOGE(pszFunc, "LVX_V_Engine_SetBWEParam Error");
  }
}

// Sets the base value of ulOpenSwitch, to which MMVOpenWithSwitch then adds the requested bits.
// bPreview must already hold this open's value. A normal open starts with the low 32 bits all set,
// a preview with 3.
void SetLocalPreviewParam(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "SetLocalPreviewParam";
  if (pstMmv->bPreview == 0) {
    pstMmv->ulOpenSwitch = 0xFFFFFFFFu;
    MMV_LOGI(pszFunc, "NOT video preview,open switch:%llx",
             (unsigned long long)pstMmv->ulOpenSwitch);
    return;
  }
  pstMmv->ulOpenSwitch = 0;
  // A preview draws in the local window only. If the caller gave just a remote window, that window
  // and its rectangle move to the local side; if both were given, the local one wins. The remote
  // window is cleared in either case.
  if (pstMmv->pRmtWindow != nullptr) {
    if (pstMmv->pLclWindow == nullptr) {
      pstMmv->pLclWindow = pstMmv->pRmtWindow;
      (void)memcpy_s(&pstMmv->stLclRenderRect, sizeof(pstMmv->stLclRenderRect),
                     &pstMmv->stRmtRenderRect, sizeof(pstMmv->stRmtRenderRect));
    }
    pstMmv->pRmtWindow = nullptr;
  }
  pstMmv->ulOpenSwitch = kLinePreviewSwitch;
  MMV_LOGI(pszFunc, "video preview,open switch:%llx", (unsigned long long)pstMmv->ulOpenSwitch);
}

void FillAddress(struct sockaddr_in *pstAddr, const char *pszIp, uint32_t uiPort)
{
  // A caller's record may already be in use by a running instance's threads.
  MediaSockSetPeer(pstAddr, XPAL_InetAddr(pszIp), uiPort);
}

// Every socket call for an instance, from creation to options, must use the same kind, so they all
// ask here. It depends on enMediaType, which SetOtherParam has stored by then.
uint32_t SocketKind(const MMV_INSTANCE *pstMmv)
{
  return pstMmv->enMediaType == MMV_MEDIA_TYPE_VIDEO ? 1u : 2u;
}

// 1 with the instance's own socket record made, 0 when it cannot be.
uint32_t VideoOpenMediaSocket(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "VideoOpenMediaSocket";
  // An existing record is never replaced here. A later open that brings no sockets while the
  // instance still holds a record therefore gets 0, and the whole open is refused.
  if (pstMmv->pstMediaSocket != nullptr) {
    MMV_LOGE(pszFunc, "err>VideoOpenMediaSocket, sockets should not open");
    return 0;
  }
  auto *pstSock = static_cast<MMV_MEDIA_SOCKET *>(
      XPAL_MemTypeMallocS(sizeof(MMV_MEDIA_SOCKET), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  if (pstSock == nullptr) {
    MMV_LOGE(pszFunc, "MediaSocket malloc fail!");
    return 0;
  }
  FillAddress(&pstSock->stLocalRtpAddr, pstMmv->acLocalIp, pstMmv->usLocalPort);
  // RTCP uses the port after RTP on both sides, the usual RTP pairing: 5004 for media means 5005
  // for control.
  FillAddress(&pstSock->stLocalRtcpAddr, pstMmv->acLocalIp, pstMmv->usLocalPort + 1u);
  FillAddress(&pstSock->stRemoteRtpAddr, pstMmv->acRemoteIp, pstMmv->usRemotePort);
  FillAddress(&pstSock->stRemoteRtcpAddr, pstMmv->acRemoteIp, pstMmv->usRemotePort + 1u);
  const uint32_t uiKind = SocketKind(pstMmv);
  // Socket and bind errors are logged only. The result 1 tells the caller that a record exists,
  // not that both descriptors work.
  pstSock->iRtpSocket = MediaSockSocket(uiKind, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (pstSock->iRtpSocket == -1) {
    MMV_LOGE(pszFunc, "err>socket RTP err");
  } else if (MediaSockBind(uiKind, pstSock->iRtpSocket,
                           reinterpret_cast<struct sockaddr *>(&pstSock->stLocalRtpAddr),
                           sizeof(pstSock->stLocalRtpAddr)) < 0) {
    MMV_LOGE(pszFunc, "err>bind RTP err");
  }
  pstSock->iRtcpSocket = MediaSockSocket(uiKind, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (pstSock->iRtcpSocket == -1) {
    MMV_LOGE(pszFunc, "err>socket RTCP err");
  } else if (MediaSockBind(uiKind, pstSock->iRtcpSocket,
                           reinterpret_cast<struct sockaddr *>(&pstSock->stLocalRtcpAddr),
                           sizeof(pstSock->stLocalRtcpAddr)) < 0) {
    MMV_LOGE(pszFunc, "err>bind RTCP err");
  }
  // Published last and with release order, so a thread that picks up the pointer with acquire
  // order finds the addresses and descriptors already filled in.
  __atomic_store_n(&pstMmv->pstMediaSocket, pstSock, __ATOMIC_RELEASE);
  MMV_LOGI(pszFunc, "VideoOpenMediaSocket(%p,%d,%d)", (void *)pstSock, pstSock->iRtpSocket,
           pstSock->iRtcpSocket);
  return 1;
}

// Switches the instance to sockets the caller made. The caller keeps ownership of the record, but
// its two remote addresses are overwritten with the peer from this open. Its local addresses and
// descriptors are used as they came.
void TakeCallerSockets(MMV_INSTANCE *pstMmv, MMV_MEDIA_SOCKET *pstSock)
{
  constexpr const char *pszFunc = "SetOtherSocketParam";
  const MaskedAddress stRtp(pstSock->stLocalRtpAddr);
  const MaskedAddress stRtcp(pstSock->stLocalRtcpAddr);
  MMV_LOGI(pszFunc, "socket(rtp:%08x %s %d, rtcp:%08x %s %d)", (uint32_t)pstSock->iRtpSocket,
           stRtp.acText, (int)ntohs(pstSock->stLocalRtpAddr.sin_port),
           (uint32_t)pstSock->iRtcpSocket, stRtcp.acText,
           (int)ntohs(pstSock->stLocalRtcpAddr.sin_port));
  MMV_MEDIA_SOCKET *pstOwn = pstMmv->pstMediaSocket;
  // Only a record the instance made itself is retired. Passing the same record again, or replacing
  // one caller's record by another, must not put it up for release.
  if (pstOwn != nullptr && pstOwn != pstSock && pstMmv->bSocketByCaller == 0) {
    // The instance's own record is released where the close releases sockets;
    // a thread may still be sending on it now.
    if (pstMmv->pstRetiredSocket != nullptr) {
      ReleaseSocketRecord(pstMmv, pstMmv->pstRetiredSocket);
    }
    // There is one slot for a retired record, which is why an older occupant is released just
    // before. Otherwise a second replacement would lose the only pointer to it.
    pstMmv->pstRetiredSocket = pstOwn;
  }
  // Marks the record as the caller's. SetOtherSocketParam resets the mark to 0 only after the
  // instance has made its own record.
  pstMmv->bSocketByCaller = 1;
  // The keep-alive and capture threads of a running instance send on it.
  __atomic_store_n(&pstMmv->pstMediaSocket, pstSock, __ATOMIC_RELEASE);
  const MaskedAddress stRemote(pstMmv->acRemoteIp, sizeof(pstMmv->acRemoteIp));
  MMV_LOGI(pszFunc, "remote addr=%s:%u", stRemote.acText, (uint32_t)pstMmv->usRemotePort);
  FillAddress(&pstSock->stRemoteRtpAddr, pstMmv->acRemoteIp, pstMmv->usRemotePort);
  FillAddress(&pstSock->stRemoteRtcpAddr, pstMmv->acRemoteIp, pstMmv->usRemotePort + 1u);
}

// Single way to the socket options, adding the kind the socket was created with. As with
// setsockopt, 0 means success.
int SetOption(const MMV_INSTANCE *pstMmv, int iSocket, int iLevel, int iOption, const void *pValue,
              uint32_t uiLen)
{
  return MediaSockSetOpt(SocketKind(pstMmv), iSocket, iLevel, iOption, pValue, uiLen);
}

// Applies one size to both directions of both sockets. A failure is logged and the remaining
// options are still tried, so the sockets may end up with different sizes.
void SetBufferOptions(const MMV_INSTANCE *pstMmv, const MMV_MEDIA_SOCKET *pstSock, int iBytes)
{
  constexpr const char *pszFunc = "SetOtherSocketParam";
  for (int iSocket : {pstSock->iRtpSocket, pstSock->iRtcpSocket}) {
    if (SetOption(pstMmv, iSocket, SOL_SOCKET, SO_RCVBUF, &iBytes, sizeof(iBytes)) != 0) {
      MMV_LOGE(pszFunc, "err>set recv buffer fail:%d", XPAL_GetLastSocketErr());
    }
    if (SetOption(pstMmv, iSocket, SOL_SOCKET, SO_SNDBUF, &iBytes, sizeof(iBytes)) != 0) {
      MMV_LOGE(pszFunc, "err>set send buffer fail:%d", XPAL_GetLastSocketErr());
    }
  }
}

void SetTimeoutOptions(const MMV_INSTANCE *pstMmv, const MMV_MEDIA_SOCKET *pstSock)
{
  constexpr const char *pszFunc = "SetOtherSocketParam";
  // Three seconds, for sending and receiving alike. A blocked call returns with an error after
  // that time, so a thread using the socket has to treat a timeout as a normal event, not as a
  // broken connection.
  const struct timeval stTimeout = {3, 0};
  const auto setTimeout = [&](int iSocket, int iOption) {
    int iRet = SetOption(pstMmv, iSocket, SOL_SOCKET, iOption, &stTimeout, sizeof(stTimeout));
    if (iRet != 0) {
      MMV_LOGE(pszFunc, "err>socket time-out option %d fail:%d", iOption, XPAL_GetLastSocketErr());
    }
    return iRet;
  };
  // The four calls are independent: each result is logged and none stops the others.
  int iRet = setTimeout(pstSock->iRtpSocket, SO_SNDTIMEO);
  MMV_LOGI(pszFunc, "send rtp timeout:%d", iRet);
  iRet = setTimeout(pstSock->iRtcpSocket, SO_SNDTIMEO);
  MMV_LOGI(pszFunc, "send rtcp timeout:%d", iRet);
  iRet = setTimeout(pstSock->iRtpSocket, SO_RCVTIMEO);
  MMV_LOGI(pszFunc, "recv rtp timeout:%d", iRet);
  iRet = setTimeout(pstSock->iRtcpSocket, SO_RCVTIMEO);
  MMV_LOGI(pszFunc, "recv rtcp timeout:%d", iRet);
}

// Marks outgoing RTP and RTCP packets with the DSCP value from uiQos. It needs the socket record
// in place, and an error costs only the marking, not the open.
void VideoSetQos(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "VideoSetQos";
  // DSCP has six bits, so 63 is the largest value.
  if (pstMmv->uiQos >= 64) {
    MMV_LOGE(pszFunc, "err>qos not right:%d", (int)pstMmv->uiQos);
    return;
  }
  const MMV_MEDIA_SOCKET *pstSock = pstMmv->pstMediaSocket;
  if (pstSock == nullptr) {
    MMV_LOGE(pszFunc, "err>socket is null");
    return;
  }
  MMV_LOGI(pszFunc, "socket qos: %d", (int)pstMmv->uiQos);
  // DSCP sits in the upper six bits of the TOS byte, hence the shift by two: 46 becomes 184.
  const int iTos = (int)(pstMmv->uiQos << 2);
  int iRtp = SetOption(pstMmv, pstSock->iRtpSocket, IPPROTO_IP, IP_TOS, &iTos, sizeof(iTos));
  int iRtcp = SetOption(pstMmv, pstSock->iRtcpSocket, IPPROTO_IP, IP_TOS, &iTos, sizeof(iTos));
  if (iRtp != 0 || iRtcp != 0) {
    MMV_LOGE(pszFunc, "err>failed to set qos:rtp ret(%d), rtcp ret(%d)", iRtp, iRtcp);
  }
}

// false: the instance's sockets cannot be set up and the open is refused.
bool SetOtherSocketParam(MMV_INSTANCE *pstMmv, MMV_OPEN_PARAMS *pstParams, uint32_t uiSwitch)
{
  constexpr const char *pszFunc = "SetOtherSocketParam";
  // Returns with success and without touching pstMediaSocket, which may therefore still be null.
  // OpenLocalVideo checks for that before it starts the keep-alive thread.
  if (pstMmv->enCaptureType == MMV_CAPTURE_TYPE_AIRAUX) {
    MMV_LOGI(pszFunc, "air encoder not need socket");
    return true;
  }
  if (pstParams->pstMediaSocket != nullptr) {
    TakeCallerSockets(pstMmv, pstParams->pstMediaSocket);
  } else {
    MMV_LOGE(pszFunc, "err>no socket input");
    // A refused open leaves a caller's record marked as the caller's, so the close
    // never frees what the caller still owns.
    if (VideoOpenMediaSocket(pstMmv) != 1) {
      MMV_LOGE(pszFunc, "err>VideoOpenMediaSocket()");
      MMV_LOGE(pszFunc, "err>SetOtherSocketParam fail:ret(%d)", 1);
      return false;
    }
    pstMmv->bSocketByCaller = 0;
    MMV_LOGI(pszFunc, "VideoOpenMediaSocket ok(%x,%x)",
             static_cast<unsigned>(pstMmv->pstMediaSocket->iRtpSocket),
             static_cast<unsigned>(pstMmv->pstMediaSocket->iRtcpSocket));
  }
  // The transport type decides which options apply: 0 and 3 get buffers of 500000 bytes, 2 gets
  // half of that, and all three get the timeouts. With any other value, buffers and timeouts are
  // left alone.
  const uint32_t uiTunnel = MediaSockGetType();
  if (uiTunnel == 0 || uiTunnel == 3) {
    SetBufferOptions(pstMmv, pstMmv->pstMediaSocket, 500000);
  } else if (uiTunnel == 2) {
    SetBufferOptions(pstMmv, pstMmv->pstMediaSocket, 250000);
  }
  if (uiTunnel == 0 || uiTunnel == 2 || uiTunnel == 3) {
    SetTimeoutOptions(pstMmv, pstMmv->pstMediaSocket);
  }
  // An instance that opens no encoder skips the marking, since QoS concerns what it sends.
  if ((uiSwitch & kSwitchEncoder) != 0) {
    VideoSetQos(pstMmv);
  }
  return true;
}

// Just tells the application that the remote side is open; no decoder is created in this step.
void OpenRemoteVideo(MMV_INSTANCE *pstMmv)
{
  MMV_LOGI("OpenRemoteVideo", "Enter OpenRemoteVideo(%p)", (void *)pstMmv);
  RaiseEvent(pstMmv, MMV_REMOTE_VIDEO_OPENED);
  MMV_LOGD("OpenRemoteVideo", "RETURN");
}

// A thread that could not be made leaves no handle behind.
bool StartKeepAliveThread(MMV_INSTANCE *pstMmv)
{
  if (XPAL_PthreadCreate(&pstMmv->hKeepAliveThread, nullptr, mmvRTPKeepAliveThread, pstMmv) != 0) {
    MMV_LOGE("OpenLocalVideo", "err>CreateThread(KeepAlive) fail");
    // OpenLocalVideo takes zero to mean that no thread runs, so clearing it lets a later open try
    // again.
    pstMmv->hKeepAliveThread = 0;
    return false;
  }
  return true;
}

// Opens the capture first and the encoder second, then raises the event and settles the keep-alive
// thread. A failure of either is logged, and the remaining steps still run.
void OpenLocalVideo(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "OpenLocalVideo";
  MMV_LOGI(pszFunc, "Enter OpenLocalVideo(%p)", (void *)pstMmv);
  uint32_t uiRet = OpenCapture(pstMmv);
  if (uiRet != 1) {
    MMV_LOGE(pszFunc, "err>OpenLocalVideo-OpenCapture:%d", (int)uiRet);
  }
  uiRet = OpenEncoder(pstMmv);
  if (uiRet != 1) {
    MMV_LOGE(pszFunc, "err>OpenLocalVideo-OpenEncoder:%d", (int)uiRet);
  }
  RaiseEvent(pstMmv, MMV_LOCAL_VIDEO_OPENED);
  MMV_LOGD(pszFunc, "RETURN");
  if (pstMmv->enCaptureType != MMV_CAPTURE_TYPE_CAMERA &&
      pstMmv->enCaptureType != MMV_CAPTURE_TYPE_PICTURE) {
    return;
  }
  // Only camera and picture captures get this far. A virtual instance gets a keep-alive thread,
  // any other has a running one stopped, so a later open that changes bIsVirtual switches it on or
  // off.
  if (pstMmv->bIsVirtual == 0) {
    // The second branch starts the thread only if none is running, a socket exists to send on and
    // the timer is not zero. A timer of 0 thus means no keep-alive.
    mmvStopRTPKeepAliveThread(pstMmv);
  } else if (pstMmv->hKeepAliveThread == 0 && pstMmv->pstMediaSocket != nullptr &&
             pstMmv->uiKeepAliveTimer != 0) {
    // Cleared before the thread is created. Cleared afterwards, a leftover exit request could end
    // the new thread at once, or a fresh request could be wiped out.
    MmvFlagSet(&pstMmv->bKeepAliveExit, 0);
    MMV_LOGI(pszFunc, "bexit(%d) keepAlive timer(%u)", 0, pstMmv->uiKeepAliveTimer);
    (void)StartKeepAliveThread(pstMmv);
  }
}

}  // namespace

// Configures feedback on an encoder channel that must already exist; OpenCodecConnection checks
// the handle before calling. The RTCP parameters come first, and if they fail the ARQ and network
// type steps are skipped. bSvc appears only in the log.
void EncoderSetRtcpParams(MMV_INSTANCE *pstMmv, uint32_t bSvc)
{
  constexpr const char *pszFunc = "EncoderSetRtcpParams";
  const uint32_t enType = pstMmv->enCaptureType;
  const bool bTmmbrType = enType == MMV_CAPTURE_TYPE_CAMERA || enType == MMV_CAPTURE_TYPE_PICTURE ||
                          enType == MMV_CAPTURE_TYPE_DATA;
  _LVX_V_RTCP_PARAMS stRtcp;
  (void)memset_s(&stRtcp, sizeof(stRtcp), 0, sizeof(stRtcp));
  stRtcp.eRtcpType = LVX_V_RTCP_NOCOMPOUND;
  // TMMBR follows the caller's setting for camera, picture and data captures. For the others,
  // air-aux among them, it is forced to 0.
  stRtcp.bEnableTmmbr = bTmmbrType ? (int32_t)pstMmv->bEnableTmmbr : 0;
  MMV_LOGI(pszFunc,
           "LVX_V_Encoder_SetRtcpParams hEncChannel:%p, svcIndex:%u, bEnableTmmbr:%d, "
           "enCaptureType:%d, bSvc:%d",
           pstMmv->hEncChannel, 0u, (int)stRtcp.bEnableTmmbr, (int)enType, (int)bSvc);
  int iRet = LVX_V_Encoder_SetRtcpParams(pstMmv->hEncChannel, &stRtcp);
  if (iRet != 0) {
    MMV_LOGE(pszFunc, "err>LVX_V_Encoder_SetRtcpParams:ret(%d)", iRet);
    MMV_LOGE(pszFunc, "err>EncoderSetRtcpParams:ret(%d)", iRet);
    return;
  }
  // Retransmission is set up only when the FEC type is 0 or 6. With another type, ARQ stays
  // unconfigured even though the caller enabled it.
  if (pstMmv->bIsEnableARQ != 0 && (pstMmv->uiSendFecType == 0 || pstMmv->uiSendFecType == 6)) {
    MMV_LOGI(pszFunc, "LVX_V_Encoder_SetArqParams hEncChannel:%p uiArqPktStoreTime:%d",
             pstMmv->hEncChannel, (int)pstMmv->uiArqPktStoreTime);
    iRet = LVX_V_Encoder_SetArqParams(pstMmv->hEncChannel, pstMmv->uiArqPktStoreTime);
    if (iRet != 0) {
      MMV_LOGE(pszFunc, "err>LVX_V_Encoder_SetArqParams:ret(%d)", iRet);
    }
  }
  // Option bit 15 declares both ends to be on Wi-Fi; without it no network type is passed on.
  if (OptionBit(pstMmv->ulOption, 15) != 0) {
    const _LVX_V_NET_TYPE_PARAMS stNet = {LVX_V_NET_WIFI, LVX_V_NET_WIFI};
    iRet = LVX_V_Encoder_SetNetTypeParams(pstMmv->hEncChannel, &stNet);
    if (iRet != 0) {
      MMV_LOGE(pszFunc, "err>LVX_V_Encoder_SetNetTypeParams:ret(%d)", iRet);
    }
  }
}

namespace {

// Runs after the local video is opened, as it works on the encoder channel. A null handle, for
// instance on an open that only receives, is no error and leaves nothing to do.
void OpenCodecConnection(MMV_INSTANCE *pstMmv, uint32_t bSvc)
{
  constexpr const char *pszFunc = "OpenCodecConnection";
  MMV_LOGI(pszFunc, "%s", CaptureTypeText(pstMmv->enCaptureType));
  if (pstMmv->hEncChannel == nullptr) {
    MMV_LOGD(pszFunc, "RETURN");
    return;
  }
  EncoderSetRtcpParams(pstMmv, bSvc);
  uint32_t uiRet = EncoderSetArsParams(pstMmv);
  if (uiRet != 0) {
    MMV_LOGE(pszFunc, "err>EncoderSetArsParams:ret(%d)", (int)uiRet);
  }
  const uint32_t enType = pstMmv->enCaptureType;
  if (pstMmv->bIsVirtual != 0 &&
      (enType == MMV_CAPTURE_TYPE_CAMERA || enType == MMV_CAPTURE_TYPE_PICTURE ||
       enType == MMV_CAPTURE_TYPE_DATA)) {
    // A virtual instance starts encoding as part of the open. The start bit is set before
    // StartEncoder so that the instance's start switch already includes the encoder during that
    // call.
    pstMmv->ulStartSwitch |= kSwitchEncoder;
    (void)StartEncoder(pstMmv);
    MMV_LOGI(pszFunc, "force StartEncoder");
  }
  MMV_LOGD(pszFunc, "RETURN");
}

// Starts the thread that runs VideoInspectThread, at most one per instance. Failure is only
// logged: the open still reports success without it.
void CreateNetThread(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "CreateNetThread";
  // Air-aux media keeps exactly the requested bits in ulOpenSwitch, so the decoder bit tells
  // something here. Call id 0 together with that bit marks the local decoder, which needs no such
  // thread.
  if (pstMmv->enMediaType == MMV_MEDIA_TYPE_AIRAUX &&
      (pstMmv->ulOpenSwitch & kSwitchDecoder) != 0 && pstMmv->uiCallId == 0) {
    MMV_LOGI(pszFunc, "airaux local decoder not need hNetThread! return!");
    return;
  }
  // A later open finds the thread of the first one and leaves it running.
  if (pstMmv->hNetThread != 0) {
    MMV_LOGI(pszFunc, "hNetThread has been created! return!");
    return;
  }
  // Reset while no thread exists yet, so that the new one does not start with an old exit request.
  MmvFlagSet(&pstMmv->bNetThreadExit, 0);
  if (!StartPostingThread(pstMmv, &pstMmv->hNetThread, &pstMmv->hNetThreadSem,
                          VideoInspectThread)) {
    MMV_LOGE(pszFunc, "err>CreateThread(Net) fail");
    return;
  }
  MMV_LOGI(pszFunc, "CreateThread ok(Mmv:%p Net:%p)", (void *)pstMmv, (void *)pstMmv->hNetThread);
}

// Starts the thread that runs VideoIdrRequest. Air-aux is excluded by media type as well as by
// capture type, as either can be set without the other.
void CreateIFrameThread(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "CreateIFrameThread";
  if (pstMmv->enMediaType == MMV_MEDIA_TYPE_AIRAUX ||
      pstMmv->enCaptureType == MMV_CAPTURE_TYPE_AIRAUX) {
    MMV_LOGI(pszFunc, "airaux not need hIFrameThread! return!");
    return;
  }
  if (pstMmv->hIFrameThread != 0) {
    MMV_LOGI(pszFunc, "hIFrameThread has been created! return!");
    return;
  }
  // A key frame request left from an earlier thread is dropped along with the exit flag. Both
  // resets must precede the start, or a request raised just after it could be lost.
  MmvFlagSet(&pstMmv->bNeedIFrame, 0);
  MmvFlagSet(&pstMmv->bIFrameThreadExit, 0);
  if (!StartPostingThread(pstMmv, &pstMmv->hIFrameThread, &pstMmv->hIFrameThreadSem,
                          VideoIdrRequest)) {
    MMV_LOGE(pszFunc, "err>CreateThread(IFrame)fail");
    return;
  }
  MMV_LOGI(pszFunc, "CreateThread ok(pstMmv->hIFrameThread:%p)", (void *)pstMmv->hIFrameThread);
}

}  // namespace
}  // namespace mmv

using namespace mmv;

// Opens a channel or reopens a running one with new settings. The request is checked, copied into
// the instance, and then carried out: sockets, remote video, local video, codec settings, threads.
// The copying steps depend on each other's results, so keep their order. Returns 0 when opened, 2
// before initialisation, 4 for a null argument, and 1 for an unknown instance, missing decoder
// payload types or sockets that cannot be set up.
extern "C" uint32_t MMVOpenWithSwitch(MMV_HANDLE hMmv, MMV_OPEN_PARAMS *pstParams,
                                      uint32_t uiSwitch)
{
  constexpr const char *pszFunc = "MMVOpenWithSwitch";
  if (!g_bMmvInited) {
    MMV_LOGE(pszFunc, "mmv is uninit!");
    return 2;
  }
  auto *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  if (pstMmv == nullptr || pstParams == nullptr) {
    MMV_LOGE(pszFunc, "pstMmv or pstParams is null!");
    return 4;
  }
  MMV_LOGI(pszFunc, "Enter switch:%x,enMediaType is %d callid is %d", uiSwitch,
           (int)pstParams->enMediaType, (int)pstParams->uiCallId);
  // Looks the handle up before its fields are touched, so a handle that is not in the list ends
  // here with 1.
  if (CheckInstance(pstMmv) == 0) {
    MMV_LOGE(pszFunc, "can not find the instance!");
    return 1;
  }
  // Written into the caller's own record, which is why it is not const. ChooseCaptureType then
  // stores capture id 0 for a camera, while uniDeviceId is passed on as given.
  if (pstParams->uiFlag == MMV_DEVICE_CAMERA) {
    pstParams->uiDeviceId = 0;
  }
  const bool bPreview = IsPreview(pstParams);
  LogRequest(pstParams, uiSwitch);
  // Placed before anything is written to the instance, so a refusal at this point leaves a running
  // channel as it was.
  if ((uiSwitch & kSwitchDecoder) != 0 && !bPreview && !CheckDecoderPayloadTypes(pstParams)) {
    return 1;
  }
  // A capture type of 0 means nothing was opened yet. It must be read before VideoOpenDevice,
  // which stores a type.
  const bool bFirstOpen = pstMmv->enCaptureType == 0;
  // From here on the steps test uiWork rather than uiSwitch, because a replaced capture has added
  // its bit.
  uint32_t uiWork = VideoOpenDevice(pstMmv, pstParams, uiSwitch, bFirstOpen);
  if (bPreview || (uiWork & kSwitchEncoder) != 0) {
    SetLocalRenderParams(pstMmv, pstParams);
  }
  if ((uiWork & kSwitchDecoder) != 0) {
    SetRmtRenderParams(pstMmv, pstParams);
  }
  if ((uiWork & kSwitchEncoder) != 0) {
    SetBasicEncoderParam(pstMmv, pstParams);
  }
  SetTransParam(pstMmv, pstParams);
  SetOtherParam(pstMmv, pstParams);
  SetBweParam(pstMmv);
  // Has to be set before SetLocalPreviewParam, which reads it to choose the base switch.
  pstMmv->bPreview = bPreview ? 1 : 0;
  SetLocalPreviewParam(pstMmv);
  // Air-aux opens exactly what was asked for. Others add the request to the base: a preview with
  // the encoder bit gets 3 | 4 = 7, while a normal open already has all 32 low bits set.
  if (pstMmv->enMediaType == MMV_MEDIA_TYPE_AIRAUX) {
    pstMmv->ulOpenSwitch = uiWork;
  } else {
    pstMmv->ulOpenSwitch |= uiWork;
  }
  MMV_LOGI(pszFunc, "open switch:%llx, start switch:%llx", (unsigned long long)pstMmv->ulOpenSwitch,
           (unsigned long long)pstMmv->ulStartSwitch);
  // Done on the first open only. A later one must keep these bits, since they tell which parts are
  // already open or started.
  if (bFirstOpen) {
    pstMmv->ulOpenedStatus = 0;
    ClearStartedBits(pstMmv, ~(uint64_t)0);
  }
  MMV_LOGI(pszFunc, "opened status:%llx, started status:%llx",
           (unsigned long long)pstMmv->ulOpenedStatus, (unsigned long long)StartedStatus(pstMmv));
  // A preview has no peer and skips the sockets altogether. A refusal here comes after the
  // settings were copied, so the instance already holds the new values.
  if (!bPreview && !SetOtherSocketParam(pstMmv, pstParams, uiWork)) {
    return 1;
  }
  if ((uiWork & kSwitchDecoder) != 0 && pstParams->bNoDecoder == 0) {
    OpenRemoteVideo(pstMmv);
  }
  // A preview opens the local side even without the encoder bit. With SVC this step is left out
  // for both.
  if ((bPreview || (uiWork & kSwitchEncoder) != 0) && pstParams->bSvc == 0) {
    OpenLocalVideo(pstMmv);
  }
  OpenCodecConnection(pstMmv, pstParams->bSvc);
  // Threads come last, when the sockets and settings they use are in place. The value 2 in
  // enForceIdrInfo turns forced key frames off, so no thread is made for them.
  if (!bPreview) {
    CreateNetThread(pstMmv);
    if (pstMmv->enForceIdrInfo != 2) {
      CreateIFrameThread(pstMmv);
    }
  }
  MMV_LOGI(pszFunc, "Leave (%p)", (void *)pstMmv);
  return 0;
}
