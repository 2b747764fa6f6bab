// The video call library, loaded by its bare name and bound by name into one table.
// Callers read a slot at the moment of the call; an empty slot is logged as
// "function: [%s] not found" and the call is not made.
#ifndef MEDIA_BIND_H
#define MEDIA_BIND_H

#include <stdint.h>

#include "mmv_api.h"

#define MEDIA_VIDEO_LIB_NAME "libcorvane_call_video.so"

// The 105 names in binding order: X(name) for each.
#define MEDIA_MMV_NAMES(X)                \
  X(MMVInit)                              \
  X(MMVExit)                              \
  X(MMVSetLog)                            \
  X(MMVTraceSample)                       \
  X(MMVGetCaptureCount)                   \
  X(MMVGetCaptureCapsCount)               \
  X(MMVEnumCaptureCaps)                   \
  X(MMVGetCaptureCaps)                    \
  X(MMVGetCodecsCount)                    \
  X(MMVGetCodecCaps)                      \
  X(MMVOpenChannel)                       \
  X(MMVCloseChannel)                      \
  X(MMVModifyCodec)                       \
  X(MMVModifyDevice)                      \
  X(MMVModifyTrans)                       \
  X(MMVUpdateChanParams)                  \
  X(MMVStgInitSubTunnel)                  \
  X(MMVStgUninitSubTunnel)                \
  X(MMVStgBindSubTunnel)                  \
  X(MMVPreOpen)                           \
  X(MMVPostClose)                         \
  X(MMVInitTunnel)                        \
  X(MMVSetCallback)                       \
  X(MMVSetCodecActionResCallback)         \
  X(MMVSetDecDuccCallback)                \
  X(MMVSetAirIFrameCallBack)              \
  X(MMVSetDataAuxEncCodecCallBack)        \
  X(MMVSetAirSecCapsCallBack)             \
  X(MMVSetMTUCallBack)                    \
  X(MMVSetExRenderCallBack)               \
  X(MMVSetTakePictureCallBack)            \
  X(MMVSendKeyFrame)                      \
  X(MMVEnableSrtpInfo)                    \
  X(MMVEnableSecsInfo)                    \
  X(MMVDisableSrtpSend)                   \
  X(MMVDisableSrtpRecv)                   \
  X(MMVLogSwitch)                         \
  X(MMVStartWithSwitch)                   \
  X(MMVStopWithSwitch)                    \
  X(MMVOpenWithSwitch)                    \
  X(MMVCloseWithSwitch)                   \
  X(MMVVideoControl)                      \
  X(MMVSetFecSend)                        \
  X(MMVSetFecRecv)                        \
  X(MMVSetModifyARSMaxBR)                 \
  X(MMVSetARQCaps)                        \
  X(MMVSetBackgrounded)                   \
  X(MMVStartVQConf)                       \
  X(MMVEndVQConf)                         \
  X(MMVEncoderSendFlowCtrlInd)            \
  X(MMVEncoderSendFlowCtrlReq)            \
  X(MMVSetLocalLoopInConf)                \
  X(MMVSetRemoteLoop)                     \
  X(MMVDoLvxNotify)                       \
  X(MMVSetRemoteAddr)                     \
  X(MMVSetRecvMultiplexMode)              \
  X(MMVSetClientKeepAlive)                \
  X(MMVSetClarityFluencyPolicy)           \
  X(MMVSetSporadicAntiPkt)                \
  X(MMVSetSecCloseTime)                   \
  X(MMVSetMultiSliceMode)                 \
  X(MMVSetAirAuxMTUValue)                 \
  X(MMVSetRtpFlowCtrlMode)                \
  X(MMVSetDelayedPktMode)                 \
  X(MMVSetReDecMode)                      \
  X(MMVSetAuxDelayPktMode)                \
  X(MMVSetAuxRemotePort)                  \
  X(MMVSetSendQos)                        \
  X(MMVSetEncoderResizeMode)              \
  X(MMVSendEmptyPacket)                   \
  X(MMVEnableNetAte)                      \
  X(MMVSetH264CIFEncFmt)                  \
  X(MMVSetSuperDecMode)                   \
  X(MMVUpdateLogParams)                   \
  X(MMVSetReqIdrUpdateDataWin)            \
  X(MMVSetTmmbrBandwidth)                 \
  X(MMVSetLinkedInfo)                     \
  X(MMVUpdateLvxLogParams)                \
  X(MMVSetHarqCap)                        \
  X(MMVSetExtendRtpHeadId)                \
  X(MMVSetBT2020)                         \
  X(MMVSetCHRCollectDuration)             \
  X(MMVSetEnableECPkt)                    \
  X(MMVRecvTmmbr)                         \
  X(MMVGetHdEncoderMaxCount)              \
  X(MMVSetAppState)                       \
  X(MMVSetNeedRemainFrame)                \
  X(MMVSetEncoderMaxCap)                  \
  X(MMVSetLineBandWidth)                  \
  X(MMVSetCabacEnable)                    \
  X(MMVSetDecArtifactFreezeCtrlMode)      \
  X(MMVEnableCabacEncode)                 \
  X(MMVSetRmtAuxDetectAddr)               \
  X(MMVFlushLog)                          \
  X(MMVGetNoStream)                       \
  X(MMVSetMouseHiddenState)               \
  X(MMVGetIsSupportH264HW)                \
  X(MMVideoTouchEvent)                    \
  X(MMVVideoGetLvxvPolicy)                \
  X(MMVVideoSetWindowsDesktopCapturePort) \
  X(MMVSetConfState)                      \
  X(MMVSetBitmap)                         \
  X(MMVSetAndroidObjects)                 \
  X(MMVGetEncoderCap)                     \
  X(MMVSetDesktopCaptureMouseShape)

// One slot per name, typed with the library's own prototype.
struct MmvFuncTable {
#define MEDIA_MMV_SLOT(name) decltype(&::name) name;
  MEDIA_MMV_NAMES(MEDIA_MMV_SLOT)
#undef MEDIA_MMV_SLOT
};

extern MmvFuncTable g_stMmvFuncTable;
extern void *hLibVideo;

// 0 loaded with every name bound (also when already loaded), 1 on any failure, which
// leaves the library closed and every slot empty.
uint32_t MediaLoadVideo();
// Clears every slot and closes the library; 0.
uint32_t MediaUnloadVideo();

// The slot of a name, read now.
#define MEDIA_MMV(name) (__atomic_load_n(&g_stMmvFuncTable.name, __ATOMIC_SEQ_CST))

// Held around a call the application may make while another thread runs MEDIA_Uninit
// (its pictures): the unload waits for it before the library's code goes away. Built
// before the slot is read.
class MediaVideoCallGuard {
 public:
  MediaVideoCallGuard();
  ~MediaVideoCallGuard();
  MediaVideoCallGuard(const MediaVideoCallGuard &) = delete;
  MediaVideoCallGuard &operator=(const MediaVideoCallGuard &) = delete;
};

#endif
