/* A transport's UDP socket: creation and binding, and raw datagrams sent for its users. */
#include <errno.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include "checked_string.h"
#include "transport_inst.h"
#include "xpal_error.h"
#include "xpal_mem.h"
#include "xpal_socket.h"

/* Opens, binds and replaces a transport's UDP socket and sends raw datagrams through it.
   TransportSetLocalAddr takes the mutex and lets transConfigNetwork compare the request with the
   stored address and mode, close the old socket if there is one and open the new one. The address
   actually bound is stored in the record and handed back to the caller. Raw sends then use that
   socket, with the stored remote address as the default destination. */
#define TRANS_AF_INET 2u
#define TRANS_SOCKET_BUFFER 1048576
#define TRANS_ADDR_LEN ((socklen_t)sizeof(TransportSocketAddress))

/* IPv4 is bound with the length of sockaddr_in, any other family with the full structure. */
static socklen_t transAddrLen(const TransportSocketAddress *pstAddr)
{
  return pstAddr->usFamily == TRANS_AF_INET ? (socklen_t)sizeof(struct sockaddr_in)
                                            : TRANS_ADDR_LEN;
}

/* The stored address goes with the socket, so that a later call with it is not taken for
 * "the same" and answered with success while there is no socket. */
static void transCloseSocket(TransInstance *pstTrans)
{
  (void)XPAL_CloseSocket(pstTrans->iSocket);
  pstTrans->iSocket = -1;
  (void)memset_s(&pstTrans->stLocal, sizeof(pstTrans->stLocal), 0, sizeof(pstTrans->stLocal));
}

/* The bound address in the 28-byte form, zero behind an IPv4 address. */
static void transBoundAddr(const TransInstance *pstTrans, TransportSocketAddress *pstOut)
{
  /* Goes in as the room available and comes back as the length of the address. */
  socklen_t uiLen = TRANS_ADDR_LEN;
  (void)memset_s(pstOut, sizeof(*pstOut), 0, sizeof(*pstOut));
  (void)XPAL_GetSockName(pstTrans->iSocket, (struct sockaddr *)(void *)pstOut, &uiLen);
}

/* An IPv6 socket also serves IPv4; the option means nothing to an IPv4 socket. */
static void transSetDualStack(const TransInstance *pstTrans, uint32_t uiFamily)
{
  if (uiFamily == TRANS_AF_INET) {
    return;
  }
  const int iOff = 0;
  const int iRet =
      XPAL_SetSockOpt(pstTrans->iSocket, IPPROTO_IPV6, IPV6_V6ONLY, &iOff, sizeof(iOff));
  /* A failure is only traced; the socket is still used. */
  if (iRet != 0) {
    TRANS_TRACE(RTP_DBG_ERROR, "XPAL_SetSockOpt IPV6_V6ONLY failed, tcpRet:%u", (unsigned)iRet);
  }
}

/* On success iSocket is bound and non-blocking; on failure it is -1. A refused IP_TOS is traced
   but does not fail the call. */
static uint32_t transOpenSocket(TransInstance *pstTrans, const TransportSocketAddress *pstAddr)
{
  pstTrans->iSocket = XPAL_Socket(pstAddr->usFamily, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (pstTrans->iSocket < 0) {
    TRANS_TRACE(RTP_DBG_ERROR, "socket create error %s", XPAL_StrError(XPAL_GetLastSocketErr()));
    pstTrans->iSocket = -1;
    return 1;
  }
  transSetDualStack(pstTrans, pstAddr->usFamily);
  /* transConfigNetwork must have stored uiQos before this call. */
  const int iTos = (int)pstTrans->uiQos;
  if (XPAL_SetSockOpt(pstTrans->iSocket, IPPROTO_IP, IP_TOS, &iTos, sizeof(iTos)) != 0) {
    TRANS_TRACE(RTP_DBG_ERROR, "IP_TOS error %s ", XPAL_StrError(XPAL_GetLastSocketErr()));
  }
  int iRet = XPAL_Bind(pstTrans->iSocket, (const struct sockaddr *)(const void *)pstAddr,
                       transAddrLen(pstAddr));
  if (iRet != 0) {
    /* The error text is fetched before the close, because another socket call may replace the last
       error. */
    TRANS_TRACE(RTP_DBG_ERROR, "bind %u port error %s ret=%d", (unsigned)pstAddr->usPort,
                XPAL_StrError(XPAL_GetLastSocketErr()), iRet);
    transCloseSocket(pstTrans);
    return 1;
  }
  /* Non-blocking: every read is preceded by a wait for readability anyway, and a
   * spurious wake-up must not stall the transport's mutex. */
  int iNonBlocking = 1;
  iRet = XPAL_IoctlSocket(pstTrans->iSocket, FIONBIO, &iNonBlocking);
  if (iRet != 0) {
    TRANS_TRACE(RTP_DBG_ERROR, "ioctl socket %d error %s ret=%d", pstTrans->iSocket,
                XPAL_StrError(XPAL_GetLastSocketErr()), iRet);
    transCloseSocket(pstTrans);
    return 1;
  }
  return 0;
}

/* pstAddr is read and written: it returns with the bound address, so a request for port 0 learns
   the port the system chose. */
uint32_t transConfigNetwork(TransInstance *pstTrans, TransportSocketAddress *pstAddr,
                            uint32_t uiMode, uint32_t uiQos)
{
  if (pstTrans == NULL || pstAddr == NULL) {
    return 1;
  }
  /* An unchanged address and mode keep the open socket and its settings; the uiQos passed in is
     not looked at in this case. */
  if (uiMode == pstTrans->uiMode &&
      XPAL_MemCmp(pstAddr, &pstTrans->stLocal, sizeof(*pstAddr)) == 0) {
    TRANS_TRACE(RTP_DBG_INFO, "Same local address and mode");
    if (pstTrans->iSocket >= 0) {
      transBoundAddr(pstTrans, pstAddr);
    }
    return 0;
  }
  /* The upper 16 bits become the IP_TOS value: 0x00B80001 gives 0xB8. */
  pstTrans->uiQos = uiQos >> 16;
  /* The old socket is closed before the new one is bound, since it may still occupy the same port. */
  if (pstTrans->iSocket >= 0) {
    TRANS_TRACE(RTP_DBG_WARNING, "network reconfig close socket %d", pstTrans->iSocket);
    transCloseSocket(pstTrans);
  }
  pstTrans->iRealSocket = -1;
  /* Only mode 0 opens a socket. Any other mode returns 1, and by then the old socket is already
     closed. */
  if (uiMode != 0 || transOpenSocket(pstTrans, pstAddr) != 0) {
    return 1;
  }
  const int iBuf = TRANS_SOCKET_BUFFER;
  (void)XPAL_SetSockOpt(pstTrans->iSocket, SOL_SOCKET, SO_SNDBUF, &iBuf, sizeof(iBuf));
  /* This result alone decides the return value below. If it fails, the call returns 1 although the
     socket is open and its address is stored. */
  const int iRet = XPAL_SetSockOpt(pstTrans->iSocket, SOL_SOCKET, SO_RCVBUF, &iBuf, sizeof(iBuf));
  /* Kept as bound, so that the caller's address handed back compares equal next time. */
  transBoundAddr(pstTrans, &pstTrans->stLocal);
  pstTrans->uiMode = uiMode;
  *pstAddr = pstTrans->stLocal;
  /* The port is kept in network byte order, so its bytes are swapped for the trace: 5004 is
     0x138C, read as 0x8C13 on a little-endian host. */
  TRANS_TRACE(RTP_DBG_INFO, "Create socket %d real %d success Mode=%d LocalPort=%d",
              pstTrans->iSocket, pstTrans->iRealSocket, (int)uiMode,
              (int)(uint16_t)((pstTrans->stLocal.usPort >> 8) | (pstTrans->stLocal.usPort << 8)));
  return iRet == 0 ? 0u : 1u;
}

uint32_t TransportSetLocalAddr(RtpInstanceHandle transport, TransportSocketAddress *pstAddr,
                               uint32_t uiMode, uint32_t uiQos)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%x %d %x", (unsigned)transport, (int)uiMode, (unsigned)uiQos);
  TransInstance *pstTrans = TRANS_ACQUIRE_WITH(pstAddr, transport);
  if (pstTrans == NULL) {
    return 1;
  }
  const uint32_t uiResult = transConfigNetwork(pstTrans, pstAddr, uiMode, uiQos);
  TransRelease(pstTrans);
  return uiResult;
}

/* A null pstTo selects the stored remote address. The mutex is held across the send, so the socket
   cannot be replaced meanwhile. */
static uint32_t transSendRaw(RtpInstanceHandle transport, const void *pData, uint32_t uiLen,
                             const TransportSocketAddress *pstTo)
{
  TransInstance *pstTrans = TRANS_ACQUIRE(transport);
  if (pstTrans == NULL) {
    return 1;
  }
  const int64_t llSent = XPAL_Sendto(
      pstTrans->iSocket, pData, uiLen, 0,
      (const struct sockaddr *)(const void *)(pstTo != NULL ? pstTo : &pstTrans->stRemote),
      TRANS_ADDR_LEN);
  uint32_t uiResult = 0;
  /* A short count is treated like an error. The socket does not block, so a full send buffer also
     ends here instead of waiting. */
  if (llSent < (int64_t)uiLen) {
    TRANS_TRACE(RTP_DBG_ERROR, "tsocket_sendto error %s", XPAL_StrError(XPAL_GetLastSocketErr()));
    /* Counts bytes, not datagrams: a failed send of 200 bytes adds 200. A successful send changes
       no counter here. */
    pstTrans->stCnt.uiTxDrop += uiLen;
    uiResult = 1;
  }
  TransRelease(pstTrans);
  return uiResult;
}

uint32_t TransportSendRaw(RtpInstanceHandle transport, const void *pData, uint32_t uiLen)
{
  return transSendRaw(transport, pData, uiLen, NULL);
}

uint32_t TransportSendRawto(RtpInstanceHandle transport, const void *pData, uint32_t uiLen,
                            const TransportSocketAddress *pstAddr)
{
  /* Refused here because transSendRaw would take a null address as a request for the stored remote
     one. */
  if (pstAddr == NULL) {
    TRANS_BAD_PARAMS();
    return 1;
  }
  return transSendRaw(transport, pData, uiLen, pstAddr);
}
