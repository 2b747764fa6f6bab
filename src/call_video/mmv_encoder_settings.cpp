// The exports that change an encoder setting of an instance and run one of
// the encoder builders again.
#include "include/mmv_api.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_state.h"

namespace mmv {
namespace {

// This bit of ulOpenedStatus tells MMVEnableCabacEncode whether there is an open encoder to
// update.
constexpr uint64_t kEncoderOpened = 0x04;

// Mode 1 maps to 4 and mode 2 to 5. Any other input, 0 included, falls back to 2.
int32_t EngineResizeMode(uint32_t uiMode)
{
  return uiMode == 1 ? 4 : uiMode == 2 ? 5 : 2;
}

}  // namespace
}  // namespace mmv

// With the encoder closed or a codec other than 0, the value is only stored, and the next run of
// EncoderSetH264Params picks it up. A builder failure is logged and the caller still gets 0.
extern "C" MMV_API uint32_t MMVEnableCabacEncode(MMV_HANDLE hMmv, uint32_t uiCabac)
{
  using namespace mmv;
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", "MMVEnableCabacEncode");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  if (uiCabac == pstMmv->uiCabac) {
    return 0;
  }
  const uint32_t opened = (pstMmv->ulOpenedStatus & kEncoderOpened) != 0 ? 1 : 0;
  MMV_LOGI("MMVEnableCabacEncode", "enMediaType:%d bOpened:%u cabac from [%u] to [%u]",
           static_cast<int>(pstMmv->enMediaType), opened, pstMmv->uiCabac, uiCabac);
  // The value must be stored before the builder runs, because EncoderSetH264Params takes it from
  // the instance. Setting 255 gives the choice back to the profile and the global flag.
  pstMmv->uiCabac = uiCabac;
  if (opened != 0 && pstMmv->iEncCodNo == 0) {
    const uint32_t ret = EncoderSetH264Params(pstMmv);
    if (ret != 0) {
      MMV_LOGE("MMVEnableCabacEncode", "err>EncoderSetH264Params:ret(%d)", static_cast<int>(ret));
    }
  } else {
    MMV_LOGI("MMVEnableCabacEncode", "now the codec[%d] is not H264!", pstMmv->iEncCodNo);
  }
  return 0;
}

extern "C" MMV_API uint32_t MMVSetCabacEnable(uint32_t uiEnable)
{
  if (g_bMmvInited == 0) {
    MMV_LOGE("MMVSetCabacEnable", "mmv is uninit!");
    return 2;
  }
  // The global flag has the opposite sense of the argument: enabling with 1 stores 0. No builder
  // is run here, so an instance notices the change at its next EncoderSetH264Params, and only if
  // its uiCabac is 255.
  g_bShutDownCabac = uiEnable == 0 ? 1 : 0;
  MMV_LOGI("MMVSetCabacEnable", "bShutDownCabac: %u", g_bShutDownCabac);
  return 0;
}

extern "C" MMV_API uint32_t MMVSetEncoderResizeMode(MMV_HANDLE hMmv, uint32_t uiMode)
{
  using namespace mmv;
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", "MMVSetEncoderResizeMode");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  MMV_LOGI("MMVSetEncoderResizeMode", "%s", CaptureTypeText(pstMmv->enCaptureType));
  // Without a channel the call fails before anything is stored, so the mode has to be set again
  // after the encoder opens.
  if (pstMmv->hEncChannel == nullptr) {
    MMV_LOGE("MMVSetEncoderResizeMode", "err>encoder no open");
    return 3;
  }
  const int32_t mode = EngineResizeMode(uiMode);
  // The instance keeps the engine's number, not the caller's, and keeps it even if the engine then
  // refuses the mode.
  pstMmv->eResizeMode = static_cast<uint32_t>(mode);
  _LVX_V_PREPROCESS_PARAMS pre = {0, 0, mode};
  MMV_LOGI("MMVSetEncoderResizeMode",
           "LVX_V_Encoder_SetPreProcessParams hEncChannel:%p, eResizeMode:%u", pstMmv->hEncChannel,
           static_cast<unsigned>(mode));
  const int ret = LVX_V_Encoder_SetPreProcessParams(pstMmv->hEncChannel, &pre);
  if (ret == 0) {
    MMV_LOGI("MMVSetEncoderResizeMode", "LVX_V_Encoder_SetPreProcessParams ok");
  } else {
    MMV_LOGE("MMVSetEncoderResizeMode", "err>LVX_V_Encoder_SetPreProcessParams:%d", ret);
  }
  return 0;
}

extern "C" MMV_API uint32_t MMVSetClarityFluencyPolicy(uint32_t uiMediaType, uint32_t bClarity)
{
  using namespace mmv;
  // The lock is held over the whole walk, including the builder calls, so the time spent in the
  // engine delays other users of the list.
  InstanceListLock();
  for (MMV_LIST_NODE *node = g_stMmvList.pstHead; node != nullptr; node = node->pstNext) {
    MMV_INSTANCE *pstMmv = node->pstMmv;
    if (pstMmv == nullptr || pstMmv->enMediaType != uiMediaType) {
      continue;
    }
    const uint32_t old = pstMmv->bClarity;
    pstMmv->bClarity = bClarity;
    MMV_LOGI("MMVSetClarityFluencyPolicy", "MMV: %p, bClarity: %d, bOldClarity: %d",
             static_cast<void *>(pstMmv), static_cast<int>(bClarity), static_cast<int>(old));
    // Only an instance whose value changed and which has a channel is built again. The others just
    // keep the new value.
    if (old != bClarity && pstMmv->hEncChannel != nullptr) {
      const uint32_t ret = EncoderSetBasicParams(pstMmv);
      MMV_LOGI("MMVSetClarityFluencyPolicy", "EncoderSetBasicParams result:%u", ret);
    }
  }
  InstanceListUnlock();
  return 0;
}

extern "C" MMV_API uint32_t MMVSetAirAuxMTUValue(MMV_HANDLE hMmv, uint32_t uiMtu)
{
  using namespace mmv;
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", "MMVSetAirAuxMTUValue");
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  // The builder reads the MTU from the instance and replaces 0 with 1200. The new value stays
  // stored even when the build fails, and the builder's result is returned to the caller.
  pstMmv->uiMtu = uiMtu;
  const uint32_t ret = EncoderSetBasicParams(pstMmv);
  if (ret != 0) {
    MMV_LOGE("MMVSetAirAuxMTUValue", "err>EncoderSetBasicParams:ret(%d)", static_cast<int>(ret));
  }
  return ret;
}
