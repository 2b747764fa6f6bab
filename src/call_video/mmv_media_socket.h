// The media-socket layer through which the library would reach the network.
// In this system every operation succeeds and does nothing: video leaves
// through the application's air-aux send function, datagrams handed here are
// dropped. The first argument of most operations names the user (1).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

// Tunnel types: 0 normal, 1 svn, 2 stg.
enum : uint32_t { kMediaSockTunnelNormal = 0, kMediaSockTunnelSvn = 1, kMediaSockTunnelStg = 2 };
// Sub-tunnel kinds.
enum : uint32_t { kMediaSockSubTunnelVideo = 0, kMediaSockSubTunnelData = 1 };

// The descriptor every socket of the layer gets. It is a valid descriptor for
// every check of the library (not -1, not negative) yet can never name an
// open file of the process, so nothing that takes it for a real socket
// reaches the caller's stdin or any other open file.
constexpr int kMediaSockStubFd = INT32_MAX;

// Whether a descriptor of a socket record names a socket of this process.
inline bool MediaSockIsReal(int iFd)
{
  return iFd >= 0 && iFd != kMediaSockStubFd;
}

// A socket record's peer address (uiAddr in network order) is written while
// the sending threads read it: both go through one lock.
void MediaSockSetPeer(struct sockaddr_in *pstPeer, uint32_t uiAddr, uint32_t uiPort);
struct sockaddr_in MediaSockPeerOf(const struct sockaddr_in *pstPeer);

// Initialised query: 0 (not initialised).
int MediaSockIsInited(uint32_t uiUser);
int MediaSockInit(uint32_t uiUser, uint32_t uiTunnelType, void *pReserved);
int MediaSockSetType(uint32_t uiUser, uint32_t uiTunnelType);
// QoS clear.
int MediaSockClearQos(uint32_t uiUser);
// Tunnel-type query: normal, never stg.
uint32_t MediaSockGetType();
// uiUser 1 main video, 2 data video; the descriptor.
int MediaSockSocket(uint32_t uiUser, int iFamily, int iType, int iProtocol);
int MediaSockBind(uint32_t uiUser, int iSock, const struct sockaddr *pstAddr, uint32_t uiLen);
int MediaSockClose(uint32_t uiUser, int iSock);
int MediaSockSetOpt(uint32_t uiUser, int iSock, int iLevel, int iOption, const void *pValue,
                    uint32_t uiLen);
// The datagram is dropped; 0.
int MediaSockSendTo(uint32_t uiUser, int iSock, const void *pData, uint32_t uiLen, int iFlags,
                    const struct sockaddr *pstTo, uint32_t uiToLen);
// Socket name: returns its first argument and writes nothing.
int MediaSockGetName(uint32_t uiUser, int iSock, struct sockaddr *pstAddr, uint32_t *puiLen);
int MediaSockBindSubTunnel(uint32_t uiKind, uint32_t uiCount);
int MediaSockUnbindSubTunnel(uint32_t uiKind);
// Bytes still queued on the socket: 0.
int MediaSockGetUnsentLen(int iSock);

// The sub-tunnel exports for a given tunnel type (they pass the layer's): only
// in stg mode do they count users in g_uiStgSubTunnelInitCount and bind.
unsigned StgSubTunnelInit(uint32_t uiTunnelType);
unsigned StgSubTunnelUninit(uint32_t uiTunnelType);
unsigned StgSubTunnelBind(uint32_t uiTunnelType, uint32_t uiKind, uint32_t uiCount);

// The 12-byte empty RTP packet of the keep-alives: version 2, payload type
// 120, every other field 0.
constexpr size_t kMmvEmptyPacketLen = 12;
void MMVBuildEmptyPacket(uint8_t (&aucPacket)[kMmvEmptyPacketLen]);

// What the layer dropped: the number of datagrams and the last few of them,
// so a test can see what would have left.
struct MediaSockSentDatagram {
  int iSock;
  uint32_t uiLen;
  uint8_t aucHead[16];  // the first bytes of the datagram
  struct sockaddr_in stTo;
};
constexpr size_t kMediaSockSentKept = 4;
// Copies up to kMediaSockSentKept of the latest datagrams, oldest first, and
// returns the number of datagrams dropped since the last reset.
uint64_t MediaSockGetSent(MediaSockSentDatagram *pstOut, size_t uiMax, size_t *puiCopied);
void MediaSockResetSent();
