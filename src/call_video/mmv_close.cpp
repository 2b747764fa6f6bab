// Closing a video call channel (MMVCloseWithSwitch) and freeing its instance
// (MMVCloseChannel).
#include "mmv_close.h"

#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_events.h"
#include "mmv_instance_list.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "mmv_thread_close.h"
#include "xpal_mem.h"

namespace mmv {
namespace {

// Bits of the caller's switch that pick the side to tear down. The remaining bits start no
// teardown of their own but are still cleared from the open switch.
constexpr uint32_t kSwitchEncoder = 4;
constexpr uint32_t kSwitchDecoder = 8;
// The parts whose bits must all be closed before the instance is freed.
constexpr uint64_t kOpenPartsMask = 0x1F;

// The user number the media-socket layer gets with each close: 1 for video, 2 for every other
// media type.
uint32_t SocketUser(const MMV_INSTANCE *pstMmv)
{
  return pstMmv->enMediaType == MMV_MEDIA_TYPE_VIDEO ? 1u : 2u;
}

// Asks about the capture thread and the encoder channel only, so other threads that use the
// sockets have to be ended before this answer is relied on. The handle is loaded atomically
// because the instance's threads read it while it changes.
bool SocketMayBeInUse(const MMV_INSTANCE *pstMmv)
{
  return pstMmv->hCaptureThread != 0 ||
         __atomic_load_n(&pstMmv->hEncChannel, __ATOMIC_ACQUIRE) != nullptr;
}

}  // namespace

// The record is freed even when a socket refuses to close; the refusal is only logged. The caller
// must have taken the record off the instance first, and the instance must still be alive, as its
// media type is read here.
void ReleaseSocketRecord(const MMV_INSTANCE *pstMmv, MMV_MEDIA_SOCKET *pstSock)
{
  constexpr const char *pszFunc = "VideoCloseMediaSocket";
  const uint32_t uiUser = SocketUser(pstMmv);
  if (pstSock->iRtpSocket != -1) {
    if (MediaSockClose(uiUser, pstSock->iRtpSocket) != 0) {
      MMV_LOGE(pszFunc, "err>VideoCloseMediaSocket, closesocket RTP");
    }
    pstSock->iRtpSocket = -1;
  }
  if (pstSock->iRtcpSocket != -1) {
    if (MediaSockClose(uiUser, pstSock->iRtcpSocket) != 0) {
      MMV_LOGE(pszFunc, "err>VideoCloseMediaSocket, closesocket RTCP");
    }
    pstSock->iRtcpSocket = -1;
  }
  (void)XPAL_MemTypeFreeD(pstSock, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

void CloseCodecConnection(MMV_INSTANCE *pstMmv)
{
  MMV_LOGI("CloseCodecConnection", "%s", CaptureTypeText(pstMmv->enCaptureType));
  MMV_LOGD("CloseCodecConnection", "RETURN");
}

// The capture goes first, since its close disconnects it from the channel CloseEncoder then
// deletes. CloseEncoder does nothing while the encoder bit is still in ulOpenSwitch, so the caller
// clears that bit beforehand. Failures are logged and the event is raised all the same.
void CloseLocalVideo(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "CloseLocalVideo";
  MMV_LOGI(pszFunc, "Enter CloseLocalVideo(%p)", static_cast<void *>(pstMmv));
  if (CloseCapture(pstMmv) != 1) {
    MMV_LOGE(pszFunc, "CloseLocalVideo: err>CloseCapture");
  }
  if (CloseEncoder(pstMmv) != 1) {
    MMV_LOGE(pszFunc, "CloseLocalVideo: err>CloseEncoder");
  }
  RaiseEvent(pstMmv, MMV_LOCAL_VIDEO_CLOSED);
  MMV_LOGD(pszFunc, "RETURN");
}

void CloseRemoteVideo(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "CloseRemoteVideo";
  MMV_LOGI(pszFunc, "Enter CloseRemoteVideo(%p)", static_cast<void *>(pstMmv));
  // The instance's address serves as the user id, and the null callback takes the registration
  // away.
  const int iRet =
      LVX_V_Engine_SetMsgCallback(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pstMmv)),
                                  LVX_V_MSG_BITRATE_REPORT, nullptr, nullptr);
  if (iRet != 0) {
    MMV_LOGE(pszFunc, "unregister LVX_V_Engine_SetMsgCallback LVX_V_MSG_BITRATE_REPORT err : %d",
             iRet);
    return;
  }
  MMV_LOGI(pszFunc, "unregister LVX_V_Engine_SetMsgCallback LVX_V_MSG_BITRATE_REPORT OK");
  RaiseEvent(pstMmv, MMV_REMOTE_VIDEO_CLOSED);
  MMV_LOGD(pszFunc, "RETURN");
}

uint32_t VideoCloseMediaSocket(MMV_INSTANCE *pstMmv)
{
  constexpr const char *pszFunc = "VideoCloseMediaSocket";
  MMV_MEDIA_SOCKET *pstSock = pstMmv->pstMediaSocket;
  if (pstSock == nullptr) {
    MMV_LOGE(pszFunc, "err>VideoCloseMediaSocket, sockets should not close");
    return 0;
  }
  // Detached before the use check, so a thread that loads the pointer from here on finds null
  // instead of a record about to be freed.
  __atomic_store_n(&pstMmv->pstMediaSocket, static_cast<MMV_MEDIA_SOCKET *>(nullptr),
                   __ATOMIC_RELEASE);
  if (SocketMayBeInUse(pstMmv)) {
    // A capture thread that still runs, or the engine's encoder (its RTP and
    // RTCP), may be sending on it: released once both are gone.
    if (pstMmv->pstRetiredSocket != nullptr) {
      ReleaseSocketRecord(pstMmv, pstMmv->pstRetiredSocket);
    }
    pstMmv->pstRetiredSocket = pstSock;
  } else {
    ReleaseSocketRecord(pstMmv, pstSock);
  }
  MMV_LOGD(pszFunc, "RETURN");
  return 1;
}

// Picks up a record that an earlier close had to keep. For example, a close with switch 8 while
// the encoder channel lives retires the record; a later close with switch 4 deletes the channel,
// finds no current record, and releases the retired one here once the capture thread is gone too.
void ReleaseRetiredSocket(MMV_INSTANCE *pstMmv)
{
  MMV_MEDIA_SOCKET *pstRetired = pstMmv->pstRetiredSocket;
  if (pstRetired != nullptr && !SocketMayBeInUse(pstMmv)) {
    pstMmv->pstRetiredSocket = nullptr;
    ReleaseSocketRecord(pstMmv, pstRetired);
  }
}

}  // namespace mmv

using namespace mmv;

// Threads end first, then the open switch is cut down, then the encoder and decoder sides close,
// and the sockets go last because the earlier parts may send on them. The result is 0 even when a
// step failed, and the instance itself stays until MMVCloseChannel.
extern "C" uint32_t MMVCloseWithSwitch(MMV_HANDLE hMmv, uint32_t uiSwitch)
{
  constexpr const char *pszFunc = "MMVCloseWithSwitch";
  MMV_CHECK_HANDLE(hMmv, 3, "hMmv is null!", pszFunc);
  auto *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  MMV_LOGI(pszFunc, "input switch:%x mediatype:%d[1:video 2:aux 4:air-aux]", uiSwitch,
           static_cast<int>(pstMmv->enMediaType));
  const uint32_t bEncoder = uiSwitch & kSwitchEncoder;
  const uint32_t bDecoder = uiSwitch & kSwitchDecoder;
  MMV_LOGI(pszFunc, "bEncoder:%x, bDecoder:%x", bEncoder, bDecoder);
  // The threads serve both directions, so closing the decoder alone ends them only when no encoder
  // channel is left: switch 8 with a live channel keeps them, switch 4 or 12 ends them.
  if (bEncoder != 0 || (bDecoder != 0 && pstMmv->hEncChannel == nullptr)) {
    MMV_LOGI(pszFunc, "DeleteThread!Recv,Net,IDR!");
    DeleteThread(pstMmv);
  }
  // Computed on 32 bits: the upper half of the open switch is cleared too.
  pstMmv->ulOpenSwitch = static_cast<uint32_t>(pstMmv->ulOpenSwitch) & ~uiSwitch;
  MMV_LOGI(pszFunc, "open switch:%x", static_cast<uint32_t>(pstMmv->ulOpenSwitch));
  CloseCodecConnection(pstMmv);
  // SocketMayBeInUse does not ask about this thread, so it must be stopped before the socket step
  // below.
  mmvStopRTPKeepAliveThread(pstMmv);
  if (bEncoder != 0 || pstMmv->bPreview == 1) {
    MMV_LOGI(pszFunc, "close encoder!");
    CloseLocalVideo(pstMmv);
  }
  if (bDecoder != 0) {
    MMV_LOGI(pszFunc, "close decoder!");
    CloseRemoteVideo(pstMmv);
  }
  // Does not depend on uiSwitch: any close gives up the instance's own sockets. Sockets supplied
  // by the caller are left alone.
  if (pstMmv->bPreview != 1 && pstMmv->enCaptureType != MMV_CAPTURE_TYPE_AIRAUX &&
      pstMmv->bSocketByCaller == 0) {
    const uint32_t uiRet = VideoCloseMediaSocket(pstMmv);
    MMV_LOGI(pszFunc, "VideoCloseMediaSocket(%d)", static_cast<int>(uiRet));
  }
  ReleaseRetiredSocket(pstMmv);
  MMV_LOGD(pszFunc, "RETURN");
  return 0;
}

// Also returns 0 when a part is still open and nothing was freed; 1 means the handle is not in the
// list.
extern "C" uint32_t MMVCloseChannel(MMV_HANDLE hMmv)
{
  constexpr const char *pszFunc = "MMVCloseChannel";
  if (hMmv == nullptr) {
    MMV_LOGE(pszFunc, "pstMmv is null!");
    return 3;
  }
  auto *pstMmv = static_cast<MMV_INSTANCE *>(hMmv);
  // The handle is looked up before anything of it is read, and unlinked under
  // the same hold of the list lock: a stale handle is never touched.
  bool bFound = false;
  bool bFree = false;
  InstanceListLock();
  if (CheckInstance(pstMmv) == 1) {
    bFound = true;
    // Only the low five bits count: a left-over 0x04 keeps the instance, a left-over 0x20 does
    // not.
    if ((pstMmv->ulOpenSwitch & kOpenPartsMask) == 0) {
      MMV_LOGI(pszFunc, "completely closing");
      __atomic_store_n(&pstMmv->fnEventCallback, static_cast<MMV_EVENT_CALLBACK>(nullptr),
                       __ATOMIC_RELEASE);
      bFree = InstanceListRemove(pstMmv);
    }
  }
  InstanceListUnlock();
  if (!bFound) {
    MMV_LOGE(pszFunc, "can not find the instance!");
    return 1;
  }
  // Done outside the list lock. The instance is already unlinked, so another close of the same
  // handle no longer finds it and cannot free it twice.
  if (bFree) {
    ReleaseInstance(pstMmv);
  }
  MMV_LOGD(pszFunc, "RETURN");
  return 0;
}

namespace mmv {

namespace {

// Under the list lock: the first instance with a part still open, or null.
MMV_INSTANCE *FirstOpenInstance()
{
  for (const MMV_LIST_NODE *pstNode = g_stMmvList.pstHead; pstNode != nullptr;
       pstNode = pstNode->pstNext) {
    if ((pstNode->pstMmv->ulOpenSwitch & kOpenPartsMask) != 0) {
      return pstNode->pstMmv;
    }
  }
  return nullptr;
}

}  // namespace

// Takes one instance per round and searches from the head again, because the list may change once
// the lock is dropped; MMVCloseChannel takes that lock itself. The loop ends because closing with
// 0xFFFFFFFF leaves the open switch at 0, so the same instance is not found again.
void CloseLeftInstances()
{
  for (;;) {
    InstanceListLock();
    MMV_INSTANCE *pstMmv = FirstOpenInstance();
    if (pstMmv != nullptr) {
      // The caller is shutting down: nothing of the close reaches it.
      __atomic_store_n(&pstMmv->fnEventCallback, static_cast<MMV_EVENT_CALLBACK>(nullptr),
                       __ATOMIC_RELEASE);
    }
    InstanceListUnlock();
    if (pstMmv == nullptr) {
      return;
    }
    MMV_LOGI("MMVExit", "closing instance %u left open", pstMmv->uiId);
    (void)MMVStopWithSwitch(pstMmv, ~0ull);
    (void)MMVCloseWithSwitch(pstMmv, 0xFFFFFFFFu);
    (void)MMVCloseChannel(pstMmv);
  }
}

}  // namespace mmv
