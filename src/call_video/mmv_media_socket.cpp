// The media-socket layer of this system: every call is accepted and nothing
// reaches the network. Dropped datagrams are only counted and the last few
// kept.
#include "mmv_media_socket.h"

#include <algorithm>
#include <cstring>

#include "xpal_mutex.h"

namespace {

// Every send runs on some thread of the library or the engine.
XpalMutex g_stSentLock = XPAL_MUTEX_INITIALIZER;
// Datagrams since the last reset; modulo kMediaSockSentKept it is also the next slot to write. It
// is guarded by g_stSentLock, as is the ring below.
uint64_t g_ulSentCount = 0;
MediaSockSentDatagram g_astSent[kMediaSockSentKept] = {};
// The peer addresses of every socket record: a leaf lock, held only for the copy.
XpalMutex g_stPeerLock = XPAL_MUTEX_INITIALIZER;

void Keep(int sock, const void *data, uint32_t length, const struct sockaddr *to, uint32_t toLen)
{
  // Filled outside the lock, which then covers only the store into the ring. The zero start leaves
  // unused head bytes and a missing address as 0.
  MediaSockSentDatagram kept = {};
  kept.iSock = sock;
  kept.uiLen = length;
  if (data != nullptr) {
    // Only the head is kept while uiLen holds the full length: 1200 bytes give 16 kept and uiLen
    // 1200, a 12-byte packet gives 12 and four zeros.
    std::memcpy(kept.aucHead, data, std::min<size_t>(length, sizeof(kept.aucHead)));
  }
  if (to != nullptr) {
    std::memcpy(&kept.stTo, to, std::min<size_t>(toLen, sizeof(kept.stTo)));
  }
  XPAL_MutexLock(&g_stSentLock);
  // Overwrites the oldest entry once the ring is full: the fifth datagram finds a count of 4 and
  // goes to slot 0.
  g_astSent[g_ulSentCount % kMediaSockSentKept] = kept;
  ++g_ulSentCount;
  XPAL_MutexUnLock(&g_stSentLock);
}

}  // namespace

void MediaSockSetPeer(struct sockaddr_in *pstPeer, uint32_t uiAddr, uint32_t uiPort)
{
  // The whole address is built first and stored in one step under the lock, so a reader that uses
  // MediaSockPeerOf cannot see a new address with an old port. Only the port is converted; uiAddr
  // is already in network order.
  struct sockaddr_in stNew = {};
  stNew.sin_family = AF_INET;
  stNew.sin_port = htons(static_cast<uint16_t>(uiPort));
  stNew.sin_addr.s_addr = uiAddr;
  XPAL_MutexLock(&g_stPeerLock);
  *pstPeer = stNew;
  XPAL_MutexUnLock(&g_stPeerLock);
}

struct sockaddr_in MediaSockPeerOf(const struct sockaddr_in *pstPeer)
{
  XPAL_MutexLock(&g_stPeerLock);
  const struct sockaddr_in stPeer = *pstPeer;
  XPAL_MutexUnLock(&g_stPeerLock);
  return stPeer;
}

int MediaSockIsInited(uint32_t)
{
  return 0;
}

int MediaSockInit(uint32_t, uint32_t, void *)
{
  return 0;
}

int MediaSockSetType(uint32_t, uint32_t)
{
  return 0;
}

int MediaSockClearQos(uint32_t)
{
  return 0;
}

uint32_t MediaSockGetType()
{
  return kMediaSockTunnelNormal;
}

int MediaSockSocket(uint32_t, int, int, int)
{
  return kMediaSockStubFd;
}

int MediaSockBind(uint32_t, int, const struct sockaddr *, uint32_t)
{
  return 0;
}

int MediaSockClose(uint32_t, int)
{
  return 0;
}

int MediaSockSetOpt(uint32_t, int, int, int, const void *, uint32_t)
{
  return 0;
}

int MediaSockSendTo(uint32_t, int iSock, const void *pData, uint32_t uiLen, int,
                    const struct sockaddr *pstTo, uint32_t uiToLen)
{
  Keep(iSock, pData, uiLen, pstTo, uiToLen);
  // Reports success as 0, not as the number of bytes the way sendto does.
  return 0;
}

int MediaSockGetName(uint32_t uiUser, int, struct sockaddr *, uint32_t *)
{
  return static_cast<int>(uiUser);
}

int MediaSockBindSubTunnel(uint32_t, uint32_t)
{
  return 0;
}

int MediaSockUnbindSubTunnel(uint32_t)
{
  return 0;
}

int MediaSockGetUnsentLen(int)
{
  return 0;
}

void MMVBuildEmptyPacket(uint8_t (&aucPacket)[kMmvEmptyPacketLen])
{
  std::memset(aucPacket, 0, sizeof(aucPacket));
  aucPacket[0] = 0x80;  // version 2
  aucPacket[1] = 0x78;  // payload type 120, marker 0
}

uint64_t MediaSockGetSent(MediaSockSentDatagram *pstOut, size_t uiMax, size_t *puiCopied)
{
  XPAL_MutexLock(&g_stSentLock);
  const uint64_t count = g_ulSentCount;
  const size_t held = static_cast<size_t>(std::min<uint64_t>(count, kMediaSockSentKept));
  // A null pstOut copies nothing, which lets a caller ask for the count alone.
  const size_t copied = pstOut == nullptr ? 0 : std::min(held, uiMax);
  for (size_t i = 0; i < copied; ++i) {
    // Starts at the oldest datagram wanted: with a count of 6 and 4 copied the slots are 2, 3, 0,
    // 1, which hold the third to the sixth. With uiMax 2 they are 0 and 1, the latest two.
    pstOut[i] = g_astSent[(count - copied + i) % kMediaSockSentKept];
  }
  XPAL_MutexUnLock(&g_stSentLock);
  if (puiCopied != nullptr) {
    *puiCopied = copied;
  }
  return count;
}

void MediaSockResetSent()
{
  XPAL_MutexLock(&g_stSentLock);
  // The ring keeps its old contents, but they can no longer be read, since the number of entries
  // held is derived from this count.
  g_ulSentCount = 0;
  XPAL_MutexUnLock(&g_stSentLock);
}
