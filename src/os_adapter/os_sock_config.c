/* Socket wrappers and descriptor sets. */
#include "xpal_socket.h"

#include "checked_string.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* Descriptors outside a set's 1024 bits are ignored: FD_SET would write past
 * the set. */
static int FitsSet(int iFd, const fd_set *pstSet)
{
  /* With the usual FD_SETSIZE of 1024, descriptor 1023 passes and 1024 is refused. The negative
     test matters because the macros would turn -1 into an index before the set. */
  return pstSet != NULL && iFd >= 0 && iFd < FD_SETSIZE;
}

void XPAL_FD_SET(int iFd, fd_set *pstSet)
{
  if (FitsSet(iFd, pstSet)) {
    FD_SET(iFd, pstSet);
  }
}

void XPAL_FD_CLR(int iFd, fd_set *pstSet)
{
  if (FitsSet(iFd, pstSet)) {
    FD_CLR(iFd, pstSet);
  }
}

/* A descriptor that does not fit reads as "not set", which matches XPAL_FD_SET having ignored it. */
int XPAL_FD_ISSET(int iFd, const fd_set *pstSet)
{
  return FitsSet(iFd, pstSet) ? FD_ISSET(iFd, pstSet) : 0;
}

void XPAL_FD_ZERO(fd_set *pstSet)
{
  if (pstSet != NULL) {
    FD_ZERO(pstSet);
  }
}

/* POSIX sockets need no process-wide start-up, so this reports a constant 1, not 0. */
int XPAL_InitSocket(void)
{
  return 1;
}

void XPAL_DInitSocket(void) {}

int XPAL_Socket(int iFamily, int iType, int iProtocol)
{
  return socket(iFamily, iType, iProtocol);
}

int XPAL_Connect(int iSock, const struct sockaddr *pstAddr, socklen_t uiLen)
{
  return pstAddr == NULL ? -1 : connect(iSock, pstAddr, uiLen);
}

/* Takes the IPv4 address and port in host byte order and converts both; passing values already in
   network order would swap them twice on a little-endian machine. Port 80 (0x0050) is stored as
   the bytes 00 50. */
int XPAL_ConnectAdd(int iSock, uint32_t uiAddr, uint16_t usPort)
{
  struct sockaddr_in stAddr;
  if (memset_s(&stAddr, sizeof(stAddr), 0, sizeof(stAddr)) != 0) {
    return -1;
  }
  stAddr.sin_family = AF_INET;
  stAddr.sin_addr.s_addr = htonl(uiAddr);
  stAddr.sin_port = htons(usPort);
  return connect(iSock, (const struct sockaddr *)&stAddr, sizeof(stAddr));
}

/* Any family other than AF_INET is handled as IPv6. pAddr must point to 4 readable bytes for
   AF_INET and to 16 otherwise. */
int XPAL_ConnectAdd6(int iSock, int iFamily, const void *pAddr, uint16_t usPort)
{
  if (pAddr == NULL) {
    return -1;
  }
  if (iFamily == AF_INET) {
    /* Copying into a local avoids reading a possibly misaligned pAddr as a uint32_t. The value is
       taken as host order, because XPAL_ConnectAdd applies htonl to it. */
    uint32_t uiAddr = 0;
    (void)memcpy_s(&uiAddr, sizeof(uiAddr), pAddr, sizeof(uiAddr));
    return XPAL_ConnectAdd(iSock, uiAddr, usPort);
  }
  /* The IPv6 address bytes are copied as they are, so they must already be in network order; just
     the port is converted. Zeroing first leaves flow information and scope id at 0. */
  struct sockaddr_in6 stAddr;
  (void)memset_s(&stAddr, sizeof(stAddr), 0, sizeof(stAddr));
  stAddr.sin6_family = AF_INET6;
  stAddr.sin6_port = htons(usPort);
  (void)memcpy_s(&stAddr.sin6_addr, sizeof(stAddr.sin6_addr), pAddr, sizeof(stAddr.sin6_addr));
  return connect(iSock, (const struct sockaddr *)&stAddr, sizeof(stAddr));
}

int XPAL_Bind(int iSock, const struct sockaddr *pstAddr, socklen_t uiLen)
{
  return pstAddr == NULL ? -1 : bind(iSock, pstAddr, uiLen);
}

int XPAL_Listen(int iSock, int iBacklog)
{
  return listen(iSock, iBacklog);
}

int XPAL_Accept(int iSock, struct sockaddr *pstAddr, socklen_t *puiLen)
{
  return accept(iSock, pstAddr, puiLen);
}

/* sendto without a destination behaves as send, so the socket must be connected. */
int64_t XPAL_Send(int iSock, const void *pData, uint32_t uiLen, int iFlags)
{
  return pData == NULL ? -1 : (int64_t)sendto(iSock, pData, uiLen, iFlags, NULL, 0);
}

int64_t XPAL_Recv(int iSock, void *pBuf, uint32_t uiSize, int iFlags)
{
  return pBuf == NULL ? -1 : (int64_t)recvfrom(iSock, pBuf, uiSize, iFlags, NULL, NULL);
}

/* A null buffer gives 0 here, while XPAL_Send gives -1 for the same case. */
int64_t XPAL_Sendto(int iSock, const void *pData, uint32_t uiLen, int iFlags,
                    const struct sockaddr *pstAddr, socklen_t uiAddrLen)
{
  return pData == NULL ? 0 : (int64_t)sendto(iSock, pData, uiLen, iFlags, pstAddr, uiAddrLen);
}

int64_t XPAL_Recvfrom(int iSock, void *pBuf, uint32_t uiSize, int iFlags, struct sockaddr *pstAddr,
                      socklen_t *puiAddrLen)
{
  return pBuf == NULL ? 0 : (int64_t)recvfrom(iSock, pBuf, uiSize, iFlags, pstAddr, puiAddrLen);
}

/* iCount is the highest descriptor plus one. select overwrites the sets with the ready
   descriptors, so they must be filled again before each call. */
int XPAL_Select(int iCount, fd_set *pstRead, fd_set *pstWrite, fd_set *pstError,
                struct timeval *pstTimeout)
{
  return select(iCount, pstRead, pstWrite, pstError, pstTimeout);
}

int XPAL_GetSockName(int iSock, struct sockaddr *pstAddr, socklen_t *puiLen)
{
  if (pstAddr == NULL || puiLen == NULL) {
    return -1;
  }
  return getsockname(iSock, pstAddr, puiLen);
}

int XPAL_GetPeerName(int iSock, struct sockaddr *pstAddr, socklen_t *puiLen)
{
  if (pstAddr == NULL || puiLen == NULL) {
    return -1;
  }
  return getpeername(iSock, pstAddr, puiLen);
}

int XPAL_GetSockOpt(int iSock, int iLevel, int iOption, void *pValue, socklen_t *puiLen)
{
  if (pValue == NULL || puiLen == NULL) {
    return -1;
  }
  return getsockopt(iSock, iLevel, iOption, pValue, puiLen);
}

int XPAL_SetSockOpt(int iSock, int iLevel, int iOption, const void *pValue, socklen_t uiLen)
{
  return pValue == NULL ? -1 : setsockopt(iSock, iLevel, iOption, pValue, uiLen);
}

int XPAL_IoctlSocket(int iSock, unsigned long ulRequest, void *pArg)
{
  return ioctl(iSock, ulRequest, pArg);
}

int XPAL_CloseSocket(int iSock)
{
  return close(iSock);
}

int keb_set_socketport_no_inherit(int iFd)
{
  /* The current flags are read first so that setting FD_CLOEXEC keeps the others. The descriptor
     is then closed on exec, but a forked child that does not exec still holds it. */
  int iFlags = fcntl(iFd, F_GETFD);
  if (iFlags < 0) {
    return iFlags;
  }
  return fcntl(iFd, F_SETFD, iFlags | FD_CLOEXEC);
}
