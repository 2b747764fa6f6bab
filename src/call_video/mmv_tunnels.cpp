// Tunnels, pre-open, post-close, the empty packet and the stg sub-tunnels:
// the exports that sit directly on the media-socket layer.
#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "checked_string.h"
#include "keb_mask_keyword.h"
#include "mmv_api.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "xpal_mem.h"
#include "xpal_socket.h"

namespace {

// Bytes copied out of acLocalIp each time. The receiving buffer is one byte longer and starts
// zeroed, so the copy ends in a terminator even when all 40 bytes hold text.
constexpr size_t kAddrTextLen = 40;
constexpr size_t kMaskedLen = 46;
// Passed as the user argument when a socket is made; MMVPreOpen picks the main value for any
// non-zero bMainVideo and the data value for 0.
constexpr uint32_t kUserMainVideo = 1;
constexpr uint32_t kUserDataVideo = 2;

// The two arguments differ in byte order: the address is stored as given and must already be in
// network order, while the port comes in host order and is converted here.
struct sockaddr_in InetAddress(uint32_t address, uint16_t port)
{
  struct sockaddr_in at = {};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = address;
  return at;
}

// One socket of the pair: made and bound, or -1 with the reason logged.
int OpenBound(uint32_t user, const struct sockaddr_in &at, const char *kind, int *bindResult)
{
  // A returned -1 means nothing is left open for the caller to close, whether the socket could not
  // be made or could not be bound. bindResult tells the two apart only by value, since a socket
  // that was never made also reports -1.
  int sock = MediaSockSocket(user, AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (sock == -1) {
    MMV_LOGE("MMVPreOpen", "err>socket %s err", kind);
    *bindResult = -1;
    return -1;
  }
  MMV_LOGI("MMVPreOpen", "socket %s ok", kind);
  *bindResult = MediaSockBind(1, sock, reinterpret_cast<const struct sockaddr *>(&at), sizeof(at));
  if (*bindResult < 0) {
    MMV_LOGE("MMVPreOpen", "err>bind error:ret(%d)", *bindResult);
    // The descriptor is not handed back on this path, so it has to be closed here or it would leak
    // once per port tried.
    MediaSockClose(1, sock);
    return -1;
  }
  MMV_LOGI("MMVPreOpen", "bind ok");
  return sock;
}

// Overwrites the stored descriptor after closing it, so the record never keeps the number of a
// closed socket that the system may hand out again.
void CloseMarked(int32_t *sock)
{
  MediaSockClose(1, *sock);
  *sock = -1;
}

// Releases only the memory, under the same memory type it was allocated with. Both sockets must be
// closed before this, because their descriptors are stored in the record.
void FreeRecord(MMV_MEDIA_SOCKET *record)
{
  XPAL_MemTypeFreeD(record, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

// In stg mode the caller learns the address the tunnel bound.
void ReportStgAddress(const MMV_MEDIA_SOCKET *record, MMV_PREOPEN_PARAMS *params)
{
  struct sockaddr_in bound = {};
  uint32_t length = sizeof(bound);
  // On failure acLocalIp keeps the text the caller passed in, and the pre-open still succeeds.
  if (MediaSockGetName(1, record->iRtpSocket, reinterpret_cast<struct sockaddr *>(&bound),
                       &length) != 0) {
    return;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &bound.sin_addr, text, sizeof(text));
  char masked[kMaskedLen] = {};
  keb_mask_keyword(text, masked, sizeof(masked));
  MMV_LOGD("MMVPreOpen", "stg fd:%d, addr(%s, %d)", record->iRtpSocket, masked,
           ntohs(bound.sin_port));
  // Only the address goes back to the caller; the bound port is just logged.
  if (strcpy_s(params->acLocalIp, sizeof(params->acLocalIp), text) != TRL_OK) {
    MMV_LOGE("MMVPreOpen", "strcpy_s fail!");
  }
}

}  // namespace

uint32_t MMVInitTunnel(uint32_t uiType)
{
  MMV_LOGI("MMVInitTunnel", "MMVInitTunnel:%u", uiType);
  MMV_LOGI("MMVInitTunnel", "enType:%d(0:normal, 1:svn, 2:stg)", static_cast<int>(uiType));
  int result = 0;
  // A layer that is already up only has its type switched, so this can be called again with
  // another type; otherwise the layer is started with that type.
  if (MediaSockIsInited(1) != 0) {
    result = MediaSockSetType(1, uiType);
    MMV_LOGI("MMVInitTunnel", "MediaSockSetType ok");
  } else {
    result = MediaSockInit(1, uiType, nullptr);
    MMV_LOGI("MMVInitTunnel", "MediaSockInit ok");
  }
  if (result != 0) {
    MMV_LOGE("MMVInitTunnel", "err>MMVInitTunnel error");
    return 1;
  }
  MMV_LOGD("MMVInitTunnel", "RETURN");
  return 0;
}

// Returns 0 on success, 1 when no port pair could be bound, 2 before initialisation, 4 for bad
// parameters and 5 when memory runs out. On success the caller owns the record and gives it back
// through MMVPostClose; on failure *ppstSocket is left untouched. pstParams is also an output:
// usPort, iPortRange and, in stg mode, acLocalIp may change.
uint32_t MMVPreOpen(MMV_MEDIA_SOCKET **ppstSocket, MMV_PREOPEN_PARAMS *pstParams)
{
  if (g_bMmvInited == 0) {
    MMV_LOGE("MMVPreOpen", "mmv is uninit!");
    return 2;
  }
  if (ppstSocket == nullptr || pstParams == nullptr || pstParams->acLocalIp[0] == '\0' ||
      pstParams->iPortRange <= 0) {
    MMV_LOGE("MMVPreOpen", "param is invalid!");
    return 4;
  }
  // The caller's text need not end inside its 40 bytes.
  char address[kAddrTextLen + 1] = {};
  std::memcpy(address, pstParams->acLocalIp, kAddrTextLen);
  char masked[kMaskedLen] = {};
  keb_mask_keyword(address, masked, sizeof(masked));
  MMV_LOGI("MMVPreOpen", "addr:%s, port:%u, range:%u bMainVdieo:%d", masked,
           static_cast<unsigned>(pstParams->usPort), static_cast<unsigned>(pstParams->iPortRange),
           static_cast<int>(pstParams->bMainVideo));
  // Ports are used in pairs, so an odd range loses its last port. With first port 5000 and range
  // 5, the range becomes 4 and the pairs tried are 5000/5001 and 5002/5003. A range of 1 becomes
  // 0, the loop never runs and the result is 1.
  if ((pstParams->iPortRange & 1) != 0) {
    pstParams->iPortRange -= 1;
  }
  auto *record = static_cast<MMV_MEDIA_SOCKET *>(
      XPAL_MemTypeMallocS(sizeof(MMV_MEDIA_SOCKET), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__));
  if (record == nullptr) {
    MMV_LOGE("MMVPreOpen", "err>MediaSocket malloc fail!");
    return 5;
  }
  const uint32_t user = pstParams->bMainVideo != 0 ? kUserMainVideo : kUserDataVideo;
  const uint32_t inetAddress = XPAL_InetAddr(address);
  const uint16_t firstPort = pstParams->usPort;
  // The offset is counted wider than a port and stops once every port was tried.
  const uint32_t tries = std::min<uint32_t>(static_cast<uint32_t>(pstParams->iPortRange), 65536u);
  for (uint32_t offset = 0; offset < tries; offset += 2) {
    MMV_LOGI("MMVPreOpen", "for:%d", static_cast<int>(offset));
    const auto rtpPort = static_cast<uint16_t>(firstPort + offset);
    record->stLocalRtpAddr = InetAddress(inetAddress, rtpPort);
    record->stLocalRtcpAddr = InetAddress(inetAddress, static_cast<uint16_t>(rtpPort + 1));
    int rtpBind = 0;
    int rtcpBind = 0;
    record->iRtpSocket = OpenBound(user, record->stLocalRtpAddr, "RTP", &rtpBind);
    // The second socket is tried even when the first failed, so the error log below can show both
    // results.
    record->iRtcpSocket = OpenBound(user, record->stLocalRtcpAddr, "RTCP", &rtcpBind);
    if (record->iRtpSocket != -1 && record->iRtcpSocket != -1) {
      // Reports the RTP port that was really bound; RTCP is the next one up.
      pstParams->usPort = rtpPort;
      *ppstSocket = record;
      if (MediaSockGetType() == kMediaSockTunnelStg) {
        ReportStgAddress(record, pstParams);
        // The stg address may have replaced the caller's text, so the masked form is rebuilt for
        // the log line.
        std::memcpy(address, pstParams->acLocalIp, kAddrTextLen);
        keb_mask_keyword(address, masked, sizeof(masked));
      }
      MMV_LOGI("MMVPreOpen", "MMVPreOpen(%s,%d) hPmmv(%p)", masked,
               static_cast<int>(pstParams->usPort), static_cast<void *>(record));
      MMV_LOGD("MMVPreOpen", "RETURN");
      return 0;
    }
    // OpenBound has already closed whatever failed, so nothing remains to close here. The other
    // two branches close the half that did bind, since the next round overwrites both descriptors.
    if (record->iRtpSocket == -1 && record->iRtcpSocket == -1) {
      MMV_LOGE("MMVPreOpen", "err>rtp & rtcp bind error rtp ret:%d, rtcp ret:%d", rtpBind,
               rtcpBind);
    } else if (record->iRtpSocket == -1) {
      MMV_LOGE("MMVPreOpen", "err>rtp bind error:ret(%d), close rtcp socket", rtpBind);
      CloseMarked(&record->iRtcpSocket);
    } else {
      MMV_LOGE("MMVPreOpen", "err>rtcp bind error:ret(%d), close rtp socket", rtcpBind);
      CloseMarked(&record->iRtpSocket);
    }
  }
  FreeRecord(record);
  MMV_LOGI("MMVPreOpen", "MMVPreOpen err:no port can be used");
  return 1;
}

uint32_t MMVPostClose(MMV_MEDIA_SOCKET *pstSocket)
{
  MMV_LOGI("MMVPostClose", "MMVPostClose(%p)", static_cast<void *>(pstSocket));
  // This check comes before any release, so a record has to be closed while the module is still
  // initialised; otherwise its sockets and memory stay held.
  if (g_bMmvInited == 0) {
    MMV_LOGE("MMVPostClose", "mmv is uninit!");
    return 2;
  }
  if (pstSocket == nullptr) {
    MMV_LOGE("MMVPostClose", "hPMMV is null!");
    return 3;
  }
  CloseMarked(&pstSocket->iRtpSocket);
  CloseMarked(&pstSocket->iRtcpSocket);
  FreeRecord(pstSocket);
  MMV_LOGD("MMVPostClose", "RETURN");
  return 0;
}

// Sends the same packet from each socket to its remote peer and ignores the send results.
// MMVPreOpen fills in only the local addresses, so the remote ones must be set before this call.
void MMVSendEmptyPacket(MMV_MEDIA_SOCKET *pstSocket)
{
  if (pstSocket == nullptr) {
    MMV_LOGE("MMVSendEmptyPacket", "hPMMV is null!");
    return;
  }
  uint8_t packet[kMmvEmptyPacketLen];
  MMVBuildEmptyPacket(packet);
  const struct sockaddr_in stRtp = MediaSockPeerOf(&pstSocket->stRemoteRtpAddr);
  const struct sockaddr_in stRtcp = MediaSockPeerOf(&pstSocket->stRemoteRtcpAddr);
  MediaSockSendTo(1, pstSocket->iRtpSocket, packet, sizeof(packet), 0,
                  reinterpret_cast<const struct sockaddr *>(&stRtp), sizeof(stRtp));
  MediaSockSendTo(1, pstSocket->iRtcpSocket, packet, sizeof(packet), 0,
                  reinterpret_cast<const struct sockaddr *>(&stRtcp), sizeof(stRtcp));
}

// Counts the users of the sub-tunnels: only the first one binds, later ones just raise the count.
// Other tunnel types succeed without being counted.
unsigned StgSubTunnelInit(uint32_t uiTunnelType)
{
  if (uiTunnelType != kMediaSockTunnelStg) {
    return 0;
  }
  // One more increment would wrap the count to 0, and the next caller would be taken for the
  // first.
  if (g_uiStgSubTunnelInitCount == UINT32_MAX) {
    MMV_LOGE("MMVStgInitSubTunnel", "err->g_uiStgSubTunnelInitCount is max");
    return 1;
  }
  if (g_uiStgSubTunnelInitCount == 0) {
    // Bind results are only logged. The count rises either way, so each successful init needs its
    // own uninit.
    int bound = MediaSockBindSubTunnel(kMediaSockSubTunnelVideo, 0);
    MMV_LOGD("MMVStgInitSubTunnel", "stg bind 0 video tunnels return:%d", bound);
    bound = MediaSockBindSubTunnel(kMediaSockSubTunnelData, 0);
    MMV_LOGD("MMVStgInitSubTunnel", "stg bind 0 data tunnels return:%d", bound);
  } else {
    MMV_LOGD("MMVStgInitSubTunnel", "no need start & bind tunnels InitCount:%d",
             static_cast<int>(g_uiStgSubTunnelInitCount));
  }
  ++g_uiStgSubTunnelInitCount;
  return 0;
}

unsigned StgSubTunnelUninit(uint32_t uiTunnelType)
{
  if (uiTunnelType != kMediaSockTunnelStg) {
    return 0;
  }
  // Refuses an uninit without a matching init, as decrementing 0 would wrap to the maximum.
  if (g_uiStgSubTunnelInitCount == 0) {
    MMV_LOGE("MMVStgUninitSubTunnel", "err->g_uiStgSubTunnelInitCount is 0");
    return 1;
  }
  // Only the last user unbinds, in the reverse order of binding. After two inits, the first uninit
  // takes the count from 2 to 1 and the second one unbinds.
  if (g_uiStgSubTunnelInitCount == 1) {
    int unbound = MediaSockUnbindSubTunnel(kMediaSockSubTunnelData);
    MMV_LOGD("MMVStgUninitSubTunnel", "stg unbind data tunnels return:%d", unbound);
    unbound = MediaSockUnbindSubTunnel(kMediaSockSubTunnelVideo);
    MMV_LOGD("MMVStgUninitSubTunnel", "stg unbind video tunnels return:%d", unbound);
  } else {
    MMV_LOGD("MMVStgUninitSubTunnel", "no need stop & unbind tunnels InitCount:%d",
             static_cast<int>(g_uiStgSubTunnelInitCount));
  }
  --g_uiStgSubTunnelInitCount;
  return 0;
}

unsigned StgSubTunnelBind(uint32_t uiTunnelType, uint32_t uiKind, uint32_t uiCount)
{
  if (uiTunnelType != kMediaSockTunnelStg) {
    return 0;
  }
  // Kind 0 is video and every other value is data. The user count is neither checked nor changed
  // here, and the bind result reaches only the log.
  const uint32_t kind = uiKind == 0 ? kMediaSockSubTunnelVideo : kMediaSockSubTunnelData;
  const int bound = MediaSockBindSubTunnel(kind, uiCount);
  if (uiKind == 0) {
    MMV_LOGD("MMVStgBindSubTunnel", "stg bind %d video tunnels return:%d",
             static_cast<int>(uiCount), bound);
  } else {
    MMV_LOGD("MMVStgBindSubTunnel", "stg bind %d data tunnels return:%d", static_cast<int>(uiCount),
             bound);
  }
  return 0;
}

// The tunnel type is read at each call, so it must be the same at init and uninit: an uninit made
// under a non-stg type returns 0 and leaves the count raised.
uint32_t MMVStgInitSubTunnel(void)
{
  return StgSubTunnelInit(MediaSockGetType());
}

uint32_t MMVStgUninitSubTunnel(void)
{
  return StgSubTunnelUninit(MediaSockGetType());
}

uint32_t MMVStgBindSubTunnel(uint32_t uiKind, uint32_t uiCount)
{
  return StgSubTunnelBind(MediaSockGetType(), uiKind, uiCount);
}
