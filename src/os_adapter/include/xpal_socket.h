/* Descriptor sets, names and addresses, sockets and two checks on the
 * kernel's tables (local addresses, ports in use). */
#ifndef XPAL_SOCKET_H
#define XPAL_SOCKET_H

#include "xpal_api.h"

#include <netdb.h>
#include <netinet/in.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

/* Covers the route from a host name to a connected socket: names are resolved to addresses,
   addresses are converted between text and binary form, and sockets are opened, connected or
   bound, used and closed. Most calls mirror the BSD socket interface with its sockaddr arguments,
   while the ConnectAdd pair takes a bare address and port. Descriptor sets for XPAL_Select come
   first, and the queries about local addresses and used ports come last. */
XPAL_BEGIN_DECLS

#define XPAL_PORT_UDP 1
#define XPAL_PORT_TCP 2

XPAL_API void XPAL_FD_SET(int iFd, fd_set *pstSet);
/* An fd_set has room only for descriptors 0 to FD_SETSIZE - 1, which is 1023 with glibc; a larger
   number lies outside the set. */
XPAL_API void XPAL_FD_CLR(int iFd, fd_set *pstSet);
XPAL_API int XPAL_FD_ISSET(int iFd, const fd_set *pstSet);
XPAL_API void XPAL_FD_ZERO(fd_set *pstSet);

XPAL_API int XPAL_GetHostName(char *pszBuf, uint32_t uiSize);
XPAL_API struct hostent *XPAL_GetHostByName(const char *pszName);
/* Follows the shape of gethostbyname_r: the caller supplies the entry and the buffer, so the
   buffer must live as long as the entry is used. */
XPAL_API int XPAL_GetHostByName_S(const char *pszName, struct hostent *pstEntry, char *pcBuf,
                                  uint32_t uiBufLen, struct hostent **ppstResult, int *piErr);
XPAL_API int XPAL_GetAddrInfo(const char *pszHost, const char *pszService,
                              const struct addrinfo *pstHints, struct addrinfo **ppstList);
/* Pairs with XPAL_GetAddrInfo, which hands out a list through ppstList. */
XPAL_API void XPAL_FreeAddrInfo(struct addrinfo *pstList);
XPAL_API int xpalAddrInfoSwapNameAndAddr(struct addrinfo *pstList);
/* Every uint32_t value is also an IPv4 address, so an error value cannot be told from a real one;
   XPAL_Inet_Pton keeps its result apart from the address. */
XPAL_API uint32_t XPAL_InetAddr(const char *pszDotted);
XPAL_API char *XPAL_InetNtoa(uint32_t uiAddr);
XPAL_API int XPAL_Inet_Pton(int iFamily, const char *pszText, void *pAddr);
/* Writes to a buffer of the caller's. INET6_ADDRSTRLEN, 46 bytes, is enough for either family. */
XPAL_API const char *XPAL_Inet_Ntop(int iFamily, const void *pAddr, char *pszBuf, uint32_t uiSize);
XPAL_API int XPAL_TestIpType(const char *pszText);
XPAL_API int KEB_Socket_Get_AF_INET6(void);

XPAL_API int XPAL_InitSocket(void);
XPAL_API void XPAL_DInitSocket(void);
XPAL_API int XPAL_Socket(int iFamily, int iType, int iProtocol);
XPAL_API int XPAL_Connect(int iSock, const struct sockaddr *pstAddr, socklen_t uiLen);
XPAL_API int XPAL_ConnectAdd(int iSock, uint32_t uiAddr, uint16_t usPort);
/* An IPv6 address needs 16 bytes and cannot travel in a uint32_t, hence the pointer and the
   explicit family. */
XPAL_API int XPAL_ConnectAdd6(int iSock, int iFamily, const void *pAddr, uint16_t usPort);
XPAL_API int XPAL_Bind(int iSock, const struct sockaddr *pstAddr, socklen_t uiLen);
XPAL_API int XPAL_Listen(int iSock, int iBacklog);
/* As in accept, puiLen goes both ways: set it to the room in pstAddr before each call, because it
   is overwritten with the address length. */
XPAL_API int XPAL_Accept(int iSock, struct sockaddr *pstAddr, socklen_t *puiLen);
XPAL_API int64_t XPAL_Send(int iSock, const void *pData, uint32_t uiLen, int iFlags);
XPAL_API int64_t XPAL_Recv(int iSock, void *pBuf, uint32_t uiSize, int iFlags);
XPAL_API int64_t XPAL_Sendto(int iSock, const void *pData, uint32_t uiLen, int iFlags,
                             const struct sockaddr *pstAddr, socklen_t uiAddrLen);
XPAL_API int64_t XPAL_Recvfrom(int iSock, void *pBuf, uint32_t uiSize, int iFlags,
                               struct sockaddr *pstAddr, socklen_t *puiAddrLen);
/* As in select, iCount is the highest descriptor plus one, so watching descriptors 4 and 7 needs
   8. The sets are changed by the call and must be rebuilt before the next one. */
XPAL_API int XPAL_Select(int iCount, fd_set *pstRead, fd_set *pstWrite, fd_set *pstError,
                         struct timeval *pstTimeout);
XPAL_API int XPAL_GetSockName(int iSock, struct sockaddr *pstAddr, socklen_t *puiLen);
XPAL_API int XPAL_GetPeerName(int iSock, struct sockaddr *pstAddr, socklen_t *puiLen);
XPAL_API int XPAL_GetSockOpt(int iSock, int iLevel, int iOption, void *pValue, socklen_t *puiLen);
XPAL_API int XPAL_SetSockOpt(int iSock, int iLevel, int iOption, const void *pValue,
                             socklen_t uiLen);
XPAL_API int XPAL_IoctlSocket(int iSock, unsigned long ulRequest, void *pArg);
XPAL_API int XPAL_CloseSocket(int iSock);
XPAL_API int keb_set_socketport_no_inherit(int iFd);
XPAL_API int XPAL_IsLocalIp(uint32_t uiAddr);
XPAL_API int XPAL_IsLocalIp6(const void *pAddr);
/* iType takes the XPAL_PORT_ values, not socket types. On x86 and ARM Linux the two are swapped:
   SOCK_STREAM is 1, which is XPAL_PORT_UDP here. */
XPAL_API int XPAL_PortStat(uint32_t uiPort, int iType);

XPAL_END_DECLS

#endif
