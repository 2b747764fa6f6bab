// Changes of an open video call instance while the call runs: its picture
// source, its encoder settings, its channel parameters and its transport.
// All of them run on the media service's message thread.
#include <string.h>

#include "checked_string.h"
#include "include/mmv_api.h"
#include "mmv_bitmap_source.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_start_stop.h"
#include "mmv_state.h"

// The prologue of the change exports: init flag, null handle, null record,
// list, each with its code and line under the export's name.
#define MMV_CHECK_CHANGE(function, hMmv, pRecord, nullRecordText)           \
  do {                                                                      \
    if (g_bMmvInited == 0) {                                                \
      MMV_LOGE(function, "mmv is uninit!");                                 \
      return 2;                                                             \
    }                                                                       \
    if ((hMmv) == nullptr) {                                                \
      MMV_LOGE(function, "hMmv is null!");                                  \
      return 3;                                                             \
    }                                                                       \
    if ((pRecord) == nullptr) {                                             \
      MMV_LOGE(function, nullRecordText);                                   \
      return 4;                                                             \
    }                                                                       \
    if (mmv::CheckInstance(static_cast<const MMV_INSTANCE *>(hMmv)) == 0) { \
      MMV_LOGE(function, "can not find the instance!");                     \
      return 1;                                                             \
    }                                                                       \
  } while (0)

namespace mmv {
namespace {

// Writes new settings into the instance and then has the capture or the encoder take them from
// there. MMVModifyDevice lets SourceChanges decide whether the capture must be closed and
// reopened; ChangeSource does that and calls TakeNewSource in between. MMVModifyCodec and
// MMVUpdateChanParams change the encoder in place, so they need its channel, and act only when
// their bit is set in ulSwitch. Most failures of the steps are logged without undoing what was
// already written, so the return code alone does not show that a change took effect.
constexpr uint64_t kCaptureBit = 0x01;
// Bit of ulStartSwitch that ChangeSource clears together with the capture bit and puts back at the
// end.
constexpr uint64_t kSecondPartBit = 0x02;

// Bits of the ulSwitch argument: this one is tested by MMVModifyCodec, the next by
// MMVUpdateChanParams.
constexpr uint64_t kModifyEncoder = 0x01;
constexpr uint64_t kUpdateVideoChnEncoderParams = 0x04;

// Bits of the codec record's ulModifyMask, naming the fields that count only when marked. A mask
// of 0x22 offers the minimum frame rate and the hardware choice but leaves codec name and payload
// type alone.
constexpr uint64_t kMaskMinFrameRate = 0x02;
constexpr uint64_t kMaskEncName = 0x10;
constexpr uint64_t kMaskHdCodec = 0x20;

constexpr uint32_t kMaxLadderRungs = 4;

// Whether the record asks for another source than the instance has.
bool SourceChanges(const MMV_INSTANCE &mmv, const MMV_DEVICE &dev)
{
  constexpr const char *pszFunc = "MMVModifyDevice";
  // The flags are tested in the order camera, data, picture, and the first one set decides.
  if ((dev.uiFlag & MMV_DEVICE_CAMERA) != 0) {
    if (mmv.enCaptureType == MMV_CAPTURE_TYPE_CAMERA) {
      // Both ids must match for the camera to count as the same. A different orientation alone is
      // no new source; MMVModifyDevice handles it without reopening the capture.
      if (dev.uiDeviceId == static_cast<uint64_t>(mmv.uiCaptureId) &&
          dev.uniDeviceId == mmv.uniDeviceId) {
        return false;
      }
      MMV_LOGI(pszFunc, "uiCaptureId:%d uiDeciveID:%d uiLargeView:%d, uniDeviceId(old:%u,new:%u)",
               static_cast<int>(mmv.uiCaptureId), static_cast<int>(dev.uiDeviceId), 0,
               mmv.uniDeviceId, dev.uniDeviceId);
    } else {
      MMV_LOGI(pszFunc, "current type(%d) change to camera", static_cast<int>(mmv.enCaptureType));
    }
    return true;
  }
  if ((dev.uiFlag & MMV_DEVICE_DATA) != 0) {
    if (mmv.enCaptureType == MMV_CAPTURE_TYPE_DATA) {
      return false;
    }
    MMV_LOGI(pszFunc, "current type(%d) change to data", static_cast<int>(mmv.enCaptureType));
    return true;
  }
  // With none of the three flags set the record names no source, and the running capture is left
  // alone.
  if ((dev.uiFlag & MMV_DEVICE_PICTURE) == 0) {
    return false;
  }
  // Also to the same file: the picture is read anew.
  MMV_LOGI(pszFunc, "pstDevice->acFileInName: %.*s", static_cast<int>(sizeof(dev.acFileInName)),
           dev.acFileInName);
  return true;
}

// Must run between CloseCapture and OpenCapture: it overwrites the fields that describe the
// source, which the old capture should be finished with and the new one is opened on.
void TakeNewSource(MMV_INSTANCE &mmv, const MMV_DEVICE &dev)
{
  constexpr const char *pszFunc = "MMVModifyDevice";
  if ((dev.uiFlag & MMV_DEVICE_CAMERA) != 0) {
    mmv.enCaptureType = MMV_CAPTURE_TYPE_CAMERA;
    mmv.uiCaptureId = static_cast<uint32_t>(dev.uiDeviceId);
    // Size and frame rate belonged to the previous source; they are 0 by the time OpenCapture is
    // called.
    mmv.uiCaptureWidth = 0;
    mmv.uiCaptureHeight = 0;
    mmv.uiCaptureFrameRate = 0;
    mmv.uniDeviceId = dev.uniDeviceId;
    // The rotation is already replaced here, which is why MMVModifyDevice saves the old value
    // before it changes the source.
    mmv.uiRotation = dev.uiVideoOrient;
    MMV_LOGI(pszFunc, "pstDevice->uiVideoOrient:%u", dev.uiVideoOrient);
  } else if (dev.uiFlag == MMV_DEVICE_DATA) {
    mmv.enCaptureType = MMV_CAPTURE_TYPE_DATA;
    // The data function is the library's own MDGetData; the record supplies only the resolution
    // callback.
    mmv.fnGetData = MDGetData;
    mmv.pResolutionFunc = dev.pResolutionFunc;
  } else if (dev.uiFlag == MMV_DEVICE_PICTURE && dev.acFileInName[0] != '\0') {
    // The bound keeps the comparison inside a field that may lack a terminator. The end of the
    // word is compared too, so a name such as "empty2" is treated as a file.
    if (strncmp(dev.acFileInName, "empty", sizeof(dev.acFileInName)) == 0) {
      mmv.enCaptureType = MMV_CAPTURE_TYPE_EMPTY;
    } else {
      mmv.enCaptureType = MMV_CAPTURE_TYPE_PICTURE;
      // The record's name need not end within its field: the copy then fails
      // and leaves an empty name.
      if (strcpy_s(mmv.acCaptureFile, sizeof(mmv.acCaptureFile), dev.acFileInName) != 0) {
        MMV_LOGE(pszFunc, "strcpy_s fail!");
      }
      MMV_LOGI(pszFunc, "pstMmv->acCaptureFile: %s", mmv.acCaptureFile);
    }
  } else {
    // Reached, for example, by a picture record with an empty name, which SourceChanges has let
    // through.
    mmv.enCaptureType = MMV_CAPTURE_TYPE_DEFAULT;
  }
}

// Closes the capture and opens it on the new source, keeping whether it was
// wanted open and started.
void ChangeSource(MMV_INSTANCE *pstMmv, const MMV_DEVICE &dev)
{
  constexpr const char *pszFunc = "MMVModifyDevice";
  MMV_INSTANCE &mmv = *pstMmv;
  // Both switches are saved first, because their bits are cleared below and the saved copies
  // decide what is opened and started again.
  const uint64_t ulOpenSwitch = mmv.ulOpenSwitch;
  const uint64_t ulStartSwitch = mmv.ulStartSwitch;
  // The wish to run is withdrawn before the capture is stopped, and likewise the open bit before
  // it is closed, so the switches do not ask for a capture that is being taken down.
  mmv.ulStartSwitch &= ~(kCaptureBit | kSecondPartBit);
  uint32_t ret = StopCapture(pstMmv);
  // The four capture calls in this function report success as 1, whereas CaptureSetParams and the
  // encoder setters use 0. A failed stop or close is logged and the change goes on.
  if (ret != 1) {
    MMV_LOGE(pszFunc, "err>StopCapture:ret(%d)", static_cast<int>(ret));
  }
  mmv.ulOpenSwitch &= ~kCaptureBit;
  ret = CloseCapture(pstMmv);
  if (ret != 1) {
    MMV_LOGE(pszFunc, "err>CloseCapture:ret(%d)", static_cast<int>(ret));
  }
  TakeNewSource(mmv, dev);
  MMV_LOGI(pszFunc, "new capture type:%d OpenCapture Rotation:%d",
           static_cast<int>(mmv.enCaptureType), static_cast<int>(mmv.uiRotation));
  // Only what was wanted before is restored: with the open bit set and the start bit clear, the
  // new source is opened but not started.
  if ((ulOpenSwitch & kCaptureBit) != 0) {
    // The bit is set ahead of the call and stays set if OpenCapture fails: it records what is
    // wanted, not what was reached.
    mmv.ulOpenSwitch |= kCaptureBit;
    ret = OpenCapture(pstMmv);
    if (ret != 1) {
      MMV_LOGE(pszFunc, "err>OpenCapture:ret(%d)", static_cast<int>(ret));
    }
  }
  // Depends on the saved switch alone, so a start is attempted even after a failed open, and its
  // own result is logged.
  if ((ulStartSwitch & kCaptureBit) != 0) {
    mmv.ulStartSwitch |= kCaptureBit;
    ret = StartCapture(pstMmv);
    if (ret == 1) {
      // A start can report success while there is no capture handle; the view is refreshed only
      // when one exists.
      if (mmv.hCapture != nullptr) {
        CaptureRefreshView(pstMmv, 1);
      }
    } else {
      MMV_LOGE(pszFunc, "err>StartCapture:%d", static_cast<int>(ret));
    }
  }
  // Restored without any call of its own. A start switch of 0x03 thus goes to 0x00, then 0x01,
  // then back to 0x03.
  if ((ulStartSwitch & kSecondPartBit) != 0) {
    mmv.ulStartSwitch |= kSecondPartBit;
  }
}

}  // namespace
}  // namespace mmv

// Past the checks the result is 0 even if a capture step failed; such failures show only in the
// log.
extern "C" MMV_API uint32_t MMVModifyDevice(MMV_HANDLE hMmv, MMV_DEVICE *pstDevice)
{
  using namespace mmv;
  constexpr const char *pszFunc = "MMVModifyDevice";
  MMV_LOGI(pszFunc, "Enter(%p,%p)", hMmv, static_cast<void *>(pstDevice));
  MMV_CHECK_CHANGE(pszFunc, hMmv, pstDevice, "pstDevice is null!");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  MMV_INSTANCE &mmv = *pstMmv;
  const MMV_DEVICE &dev = *pstDevice;
  MMV_LOGI(pszFunc, "%s", CaptureTypeText(mmv.enCaptureType));
  MMV_LOGI(pszFunc, "ulChannelStarted: 0x%llx pstDevice->uiFlag:%llu",
           static_cast<unsigned long long>(StartedStatus(pstMmv)),
           static_cast<unsigned long long>(dev.uiFlag));
  if (dev.uiVideoOrient != mmv.uiRotation) {
    MMV_LOGI(pszFunc, "uiOldRotation: %u", mmv.uiRotation);
  }
  // Taken before ChangeSource, which may already write the new rotation into the instance.
  const uint32_t uiOldRotation = mmv.uiRotation;
  if (SourceChanges(mmv, dev)) {
    ChangeSource(pstMmv, dev);
  }
  // Compares with the saved value. When a camera change also turns the rotation from 0 to 1, the
  // instance already holds 1 here, yet the difference from the old 0 still gets CaptureSetParams
  // called on the reopened capture. For other sources the orientation is ignored.
  if ((dev.uiFlag & MMV_DEVICE_CAMERA) != 0 && dev.uiVideoOrient != uiOldRotation) {
    MMV_LOGI(pszFunc, "Rotation old:%u, new:%u", uiOldRotation, dev.uiVideoOrient);
    mmv.uiRotation = dev.uiVideoOrient;
    const uint32_t ret = CaptureSetParams(pstMmv);
    if (ret != 0) {
      MMV_LOGE(pszFunc, "err>CaptureSetParams:ret(%d)", static_cast<int>(ret));
    }
  }
  MMV_LOGD(pszFunc, "RETURN");
  return 0;
}

extern "C" MMV_API uint32_t MMVModifyCodec(MMV_HANDLE hMmv, MMV_CODEC *pstCodec, uint64_t ulSwitch)
{
  using namespace mmv;
  constexpr const char *pszFunc = "MMVModifyCodec";
  MMV_LOGI(pszFunc, "Enter(%p,%p,%llu)", hMmv, static_cast<void *>(pstCodec),
           static_cast<unsigned long long>(ulSwitch));
  MMV_CHECK_CHANGE(pszFunc, hMmv, pstCodec, "pstCodec is null!");
  MMV_INSTANCE &mmv = *static_cast<MMV_INSTANCE *>(hMmv);
  const MMV_CODEC &codec = *pstCodec;
  MMV_LOGI(pszFunc, "%s", CaptureTypeText(mmv.enCaptureType));
  // A clear bit is no error: nothing is changed and the result is 0, though handle and record must
  // still pass the checks above.
  if ((ulSwitch & kModifyEncoder) == 0) {
    MMV_LOGD(pszFunc, "RETURN");
    return 0;
  }
  // Gives 1, the same code as a handle that is not in the list; only the logged line tells the two
  // apart.
  if (mmv.hEncChannel == nullptr) {
    MMV_LOGE("ModifyEncoder", "pstMmv or hEncChannel is null!");
    MMV_LOGE(pszFunc, "err>OnModifyEncoder:ret(%d)", 1);
    MMV_LOGD(pszFunc, "RETURN");
    return 1;
  }
  MMV_LOGI("ModifyEncoder", "%s", CaptureTypeText(mmv.enCaptureType));
  // The record's value counts only if it is marked in the mask and above 1. Marked 15 gives 15;
  // marked 1, or 15 without the mark, keeps the instance's value. It is settled here because both
  // the comparison and the store below use it.
  const uint32_t uiMinFrameRate =
      (codec.ulModifyMask & kMaskMinFrameRate) != 0 && codec.uiMinFrameRate > 1
          ? codec.uiMinFrameRate
          : mmv.uiMinFramerate;
  if ((codec.ulModifyMask & kMaskHdCodec) != 0) {
    // Any nonzero value becomes 1, so that 5 is not taken as a change from an instance value of 1.
    const uint32_t bHd = codec.usHdCodec != 0 ? 1 : 0;
    if (bHd == mmv.bHDEncoder) {
      MMV_LOGI("ModifyEncoder", "hd accelerate doesn't change");
    } else {
      MMV_LOGI("ModifyEncoder", "hd accelerate change from %d to %d",
               static_cast<int>(mmv.bHDEncoder), static_cast<int>(bHd));
      mmv.bHDEncoder = bHd;
    }
  }
  if ((codec.ulModifyMask & kMaskEncName) != 0) {
    // The terminator takes part in the comparison, so "H264_HW" does not match here and reaches
    // the second test. Any other name leaves iEncCodNo as it was, while the payload type is taken
    // regardless.
    if (strncmp(codec.acEncName, "H264", sizeof(codec.acEncName)) == 0) {
      mmv.iEncCodNo = 0;
    } else if (strncmp(codec.acEncName, "H264_HW", sizeof(codec.acEncName)) == 0) {
      mmv.iEncCodNo = 4;
    }
    mmv.uiPayloadType = codec.uiPayloadType;
  }
  // One differing field is enough to store the whole set and call both encoder setters. If only
  // usFrameRate goes from 15 to 20, the other fields are rewritten with the values they had.
  const bool differs =
      codec.uiWidth != mmv.uiEncWidth || codec.uiHeight != mmv.uiEncHeight ||
      codec.usFrameRate != mmv.uiEncFrameRate || codec.uiBitRate != mmv.uiBitRate ||
      codec.uiMinBitRate != mmv.uiEncMinBitrate || codec.uiMaxBitRate != mmv.uiEncMaxBitrate ||
      codec.uiMinWidth != mmv.uiMinWidth || codec.uiMinHeight != mmv.uiMinHeight ||
      uiMinFrameRate != mmv.uiMinFramerate;
  if (differs) {
    mmv.uiEncWidth = codec.uiWidth;
    mmv.uiEncHeight = codec.uiHeight;
    // The capture thread paces itself by it while it runs.
    __atomic_store_n(&mmv.uiEncFrameRate, uint32_t{codec.usFrameRate}, __ATOMIC_RELAXED);
    mmv.uiBitRate = codec.uiBitRate;
    mmv.uiEncMinBitrate = codec.uiMinBitRate;
    mmv.uiEncMaxBitrate = codec.uiMaxBitRate;
    mmv.uiMinWidth = codec.uiMinWidth;
    mmv.uiMinHeight = codec.uiMinHeight;
    mmv.uiMinFramerate = uiMinFrameRate;
    // The setters receive nothing but the instance, so its fields must be complete by now. If this
    // one fails, the second is still tried and the export returns 0.
    uint32_t ret = EncoderSetParams(&mmv);
    if (ret != 0) {
      MMV_LOGE("ModifyEncoder", "err>EncoderSetParams:ret(%d)", static_cast<int>(ret));
    }
    ret = EncoderSetArsParams(&mmv);
    if (ret != 0) {
      MMV_LOGE("ModifyEncoder", "err>EncoderSetArsParams:ret(%d)", static_cast<int>(ret));
    }
  } else {
    // Logged at error level, but the export still returns 0 for a record that equals the current
    // settings.
    MMV_LOGE("ModifyEncoder", "err>nothing different");
  }
  MMV_LOGD(pszFunc, "RETURN");
  return 0;
}

// Unlike MMVModifyCodec, this does not compare the record with the instance: with the bit set, the
// fields are taken over and the setters run on each call.
extern "C" MMV_API uint32_t MMVUpdateChanParams(MMV_HANDLE hMmv, MMV_CHAN_PARAMS *pstChanParams,
                                                uint64_t ulSwitch)
{
  using namespace mmv;
  constexpr const char *pszFunc = "MMVUpdateChanParams";
  MMV_LOGI(pszFunc, "Enter(%p,%p,%llu)", hMmv, static_cast<void *>(pstChanParams),
           static_cast<unsigned long long>(ulSwitch));
  MMV_CHECK_CHANGE(pszFunc, hMmv, pstChanParams, "pstChanParams is null!");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  MMV_INSTANCE &mmv = *pstMmv;
  const MMV_CHAN_PARAMS &chan = *pstChanParams;
  if ((ulSwitch & kUpdateVideoChnEncoderParams) == 0) {
    MMV_LOGD(pszFunc, "RETURN");
    return 0;
  }
  if (mmv.hEncChannel == nullptr) {
    MMV_LOGE("UpdateChnEncoderParams", "pstMmv or hEncChannel is null!");
    MMV_LOGE(pszFunc, "err>UpdateChnEncoderParams:ret(%d)", 1);
    MMV_LOGD(pszFunc, "RETURN");
    return 1;
  }
  mmv.uiEncWidth = chan.uiEncWidth;
  mmv.uiEncHeight = chan.uiEncHeight;
  // The capture follows the encoder: a record with 640x360 sets both sizes to it, and the frame
  // rate is shared in the same way.
  mmv.uiCaptureWidth = chan.uiEncWidth;
  mmv.uiCaptureHeight = chan.uiEncHeight;
  // The capture thread paces itself by it while it runs.
  __atomic_store_n(&mmv.uiEncFrameRate, uint32_t{chan.usFrameRate}, __ATOMIC_RELAXED);
  mmv.uiCaptureFrameRate = chan.usFrameRate;
  mmv.uiBitRate = chan.uiBitRate;
  mmv.uiEncMinBitrate = chan.uiMinBitRate;
  mmv.uiEncMaxBitrate = chan.uiMaxBitRate;
  // Taken as given, without the mask and the above-1 test that MMVModifyCodec applies.
  mmv.uiMinFramerate = chan.uiMinFrameRate;
  mmv.uiProfileLevel = chan.usProfileLevel;
  mmv.ulAuxFormatCap = chan.ulAuxFormatCap;
  mmv.bVideoRateSubAux = chan.bVideoRateSubAux;
  mmv.bEnableTmmbr = chan.bEnableTmmbr;
  mmv.uiLineBandwidth = chan.uiLineBandwidth;
  // The ladder has four rungs, as the open keeps it; a larger count would
  // walk past them.
  uint32_t uiRungs = chan.uiResolutionAdjNum;
  // A record with 6 rungs is cut to 4 and the update continues; it is not rejected.
  if (uiRungs > kMaxLadderRungs) {
    MMV_LOGE(pszFunc, "err>resolution ladder of %u rungs cut to %u", uiRungs, kMaxLadderRungs);
    uiRungs = kMaxLadderRungs;
  }
  mmv.uiResolutionAdjNum = uiRungs;
  // The copy covers the whole array whatever the count, so uiResolutionAdjNum alone tells how many
  // rungs are valid. A count of 0 clears the array, leaving no rung of an earlier ladder behind.
  if (uiRungs != 0) {
    (void)memcpy_s(mmv.astResolution, sizeof(mmv.astResolution), chan.astResolution,
                   sizeof(chan.astResolution));
  } else {
    (void)memset_s(mmv.astResolution, sizeof(mmv.astResolution), 0, sizeof(mmv.astResolution));
  }
  MMV_LOGI(pszFunc, "pstMmv->bVideoRateSubAux (%d), uiEncWidth %u, uiEncHeight %u",
           static_cast<int>(mmv.bVideoRateSubAux), mmv.uiEncWidth, mmv.uiEncHeight);
  // The two encoder steps are held as lambdas so that the branch below can choose their order.
  // Each logs its own failure and does not stop the other.
  const auto basic = [pstMmv] {
    const uint32_t ret = EncoderSetBasicParams(pstMmv);
    if (ret != 0) {
      MMV_LOGE("UpdateChnEncoderParams", "err>EncoderSetParams:ret(%d)", static_cast<int>(ret));
    }
  };
  const auto ars = [pstMmv] {
    const uint32_t ret = EncoderSetArsParams(pstMmv);
    if (ret != 0) {
      MMV_LOGE("UpdateChnEncoderParams", "err>EncoderSetArsParams:ret(%d)", static_cast<int>(ret));
    }
  };
  // Exactly 1 puts the basic parameters first; any other value puts the ARS parameters first. Both
  // run in either case.
  if (mmv.bVideoRateSubAux == 1) {
    basic();
    ars();
  } else {
    ars();
    basic();
  }
  // Passes the new capture size and frame rate on after the encoder. Here a failure does give 1,
  // but the instance fields and encoder settings already applied are not rolled back.
  const uint32_t ret = CaptureSetParams(pstMmv);
  if (ret != 0) {
    MMV_LOGE(pszFunc, "err>CaptureSetParams:ret(%d)", static_cast<int>(ret));
    MMV_LOGD(pszFunc, "RETURN");
    return 1;
  }
  MMV_LOGD(pszFunc, "RETURN");
  return 0;
}

// The transport record is the media service's; this library takes nothing
// from it.
extern "C" MMV_API uint32_t MMVModifyTrans(MMV_HANDLE hMmv, MMV_TRANS_PARAMS *pstTrans)
{
  // Neither argument is checked, so the result is 0 even for a null handle or before
  // initialisation.
  MMV_LOGI("MMVModifyTrans", "enter(%p,%p)", hMmv, static_cast<void *>(pstTrans));
  MMV_LOGD("MMVModifyTrans", "RETURN");
  return 0;
}
