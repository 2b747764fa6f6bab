/* A transport's receive side: reading datagrams, telling redirects and ARQ datagrams from
 * data, and offering data to the users, who are found by multiplex id or learned SSRC. */
#include <poll.h>
#include <string.h>
#include <sys/socket.h>

#include "checked_string.h"
#include "rtp_bytes.h"
#include "rtp_list.h"
#include "transport_inst.h"
#include "xpal_socket.h"

/* Takes a datagram from the socket or the outside function and carries it to the first user that
   accepts it. transReadSocket fetches it, transReadDataFromNetwork sorts, counts and decrypts it,
   and transPushRecvDataToTrafficPort picks the user by multiplex bucket, by SSRC bucket, or by
   asking the receivers in turn, which also teaches the SSRC. transReadDataFromNetwork owns the
   buffer it is given and frees it or passes it to the crypto queue. The functions that take a
   handle acquire the transport around the reading. */
#define TRANS_DATAGRAM_MAX 2560u
#define TRANS_BLOCK_WAIT_MS 100
/* 0 or 1 followed by "ARQ", read little-endian and shifted right by one. */
#define TRANS_ARQ_MAGIC 0x28A92080u
#define TRANS_AF_INET 2u

enum { TRANS_KIND_DATA, TRANS_KIND_ARQ, TRANS_KIND_REDIRECT, TRANS_KIND_DROP };

/* A redirect is known by its exact length and the letters ECEC; one whose fields at bytes 6 and 16
   are not 1 and 0 is dropped, not passed on as data. For ARQ the word is 0x51524100 or 0x51524101,
   and the shift removes the bit that differs. */
static uint32_t transClassify(const RtpBuffer *pstBuf)
{
  const uint8_t *p = pstBuf->pucData;
  if (pstBuf->uiLen == RTP_REDIRECT_SIZE && memcmp(p, "ECEC", 4) == 0) {
    return RtpGetBe16(p + 6) == 1u && RtpGetBe16(p + 16) == 0u ? TRANS_KIND_REDIRECT
                                                               : TRANS_KIND_DROP;
  }
  if (pstBuf->uiLen >= 4u) {
    const uint32_t uiWord =
        p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    if (uiWord >> 1 == TRANS_ARQ_MAGIC) {
      return TRANS_KIND_ARQ;
    }
  }
  return TRANS_KIND_DATA;
}

/* Compares addresses without the port, so two senders on one host are equal. Different families
   never are. */
static uint32_t transSameHost(const TransportSocketAddress *pstA,
                              const TransportSocketAddress *pstB)
{
  if (pstA->usFamily != pstB->usFamily) {
    return 0;
  }
  if (pstA->usFamily == TRANS_AF_INET) {
    return memcmp(pstA->u.aucIpv4, pstB->u.aucIpv4, 4) == 0;
  }
  return memcmp(pstA->u.stIpv6.aucAddr, pstB->u.stIpv6.aucAddr, 16) == 0;
}

/* Anyone who can reach the socket can send a redirect: only one carrying the value agreed
 * with the remote address moves the destination. */
static void transTakeRedirect(TransInstance *pstTrans, const RtpBuffer *pstBuf,
                              const TransportSocketAddress *pstFrom)
{
  /* Filled without a byte swap, so uiRemoteValue must be kept in the byte order of the wire. */
  uint32_t uiValue = 0;
  (void)memcpy_s(&uiValue, sizeof(uiValue), pstBuf->pucData + 8, sizeof(uiValue));
  /* With an agreed value of 0 every redirect is refused, even one that carries 0. */
  if (pstFrom == NULL || pstTrans->uiRemoteValue == 0 || uiValue != pstTrans->uiRemoteValue) {
    TRANS_TRACE(RTP_DBG_WARNING, "redirect without the agreed value ignored");
    return;
  }
  /* Ports whose pstSendAddr points at stRemote use the new address from their next packet. */
  pstTrans->stRemote = *pstFrom;
}

/* A result of 0 from pfnRecv means the user took the datagram. A port without the callback
   declines. */
static TrafficPort *transOffer(TrafficPort *pstPort, RtpBuffer *pstBuf)
{
  return pstPort->pfnRecv != NULL && pstPort->pfnRecv(pstPort->user, pstBuf) == 0 ? pstPort : NULL;
}

TrafficPort *transPushDataToMathedTrafficInHashTable(TransInstance *pstTrans, RtpList *pstBucket,
                                                     RtpBuffer *pstBuf)
{
  if (pstTrans == NULL || pstBucket == NULL || pstBuf == NULL) {
    return NULL;
  }
  for (RtpList *pstNode = pstBucket->pstNext; pstNode != pstBucket;) {
    TrafficPort *pstPort = TRANS_NODE_OWNER(pstNode, TrafficPort, stLookupNode);
    /* Stepped on before the offer, so the walk does not need this node after the callback has run. */
    pstNode = pstNode->pstNext;
    if (transOffer(pstPort, pstBuf) != NULL) {
      return pstPort;
    }
  }
  return NULL;
}

/* RTP carries the sender's SSRC at byte 8 and RTCP at byte 4. The offset is kept for the whole
   transport, so a user of another type goes by the last one learned. */
static void transLearnSsrc(TransInstance *pstTrans, TrafficPort *pstPort, const uint8_t *pucData,
                           uint32_t uiLen)
{
  const uint32_t uiType = RTP_HANDLE_TYPE(pstPort->user);
  if (uiType == RTP_TYPE_RTP) {
    pstTrans->uiSsrcOffset = 8;
  } else if (uiType == RTP_TYPE_RTCP) {
    pstTrans->uiSsrcOffset = 4;
  }
  const uint32_t uiOffset = pstTrans->uiSsrcOffset;
  if (uiOffset != 0 && uiOffset + 4u < uiLen) {
    const uint32_t uiSsrc = RtpGetBe32(pucData + uiOffset);
    TRANS_TRACE(RTP_DBG_INFO, "Insert packet into ssrc hash table SSRC=0x%x Chn=0x%lx", uiSsrc,
                (unsigned long)pstPort->user);
    transAddTrafficPortToHashTable(pstPort, pstTrans->astSsrcTable, uiSsrc);
  }
}

/* Asks the receivers in list order. The one that accepts is entered in the SSRC table, so the next
   datagram with that SSRC can find it through its bucket. */
TrafficPort *transMultiCastDataToMathedTraffic(TransInstance *pstTrans, RtpBuffer *pstBuf)
{
  if (pstTrans == NULL || pstBuf == NULL) {
    return NULL;
  }
  /* Read after the user has it, the SSRC must still be the datagram's. */
  const uint8_t *pucData = pstBuf->pucData;
  const uint32_t uiLen = pstBuf->uiLen;
  for (RtpList *pstNode = pstTrans->stRecvList.pstNext; pstNode != &pstTrans->stRecvList;) {
    TrafficPort *pstPort = TRANS_NODE_OWNER(pstNode, TrafficPort, stRecvNode);
    pstNode = pstNode->pstNext;
    if (transOffer(pstPort, pstBuf) != NULL) {
      transLearnSsrc(pstTrans, pstPort, pucData, uiLen);
      return pstPort;
    }
  }
  return NULL;
}

TrafficPort *transPushRecvDataToTrafficPort(TransInstance *pstTrans, RtpBuffer *pstBuf)
{
  if (pstTrans == NULL || pstBuf == NULL) {
    return NULL;
  }
  const uint32_t uiPrefix = pstTrans->uiRecvPrefixLen;
  /* The bucket alone decides here: if nobody in it accepts, the other receivers are not asked. */
  if (uiPrefix != 0 && pstBuf->uiLen > uiPrefix) {
    /* The low byte of the big-endian id: prefix 00 00 00 05 gives bucket 5. Lengths other than 2
       and 4 use bucket 0. */
    const uint32_t uiId =
        uiPrefix == 4u ? pstBuf->pucData[3] : (uiPrefix == 2u ? pstBuf->pucData[1] : 0u);
    (void)RtpBufferSeek(pstBuf, (int32_t)uiPrefix);
    return transPushDataToMathedTrafficInHashTable(pstTrans, &pstTrans->astMuxTable[uiId], pstBuf);
  }
  if (pstBuf->uiLen == 0) {
    return NULL;
  }
  const uint32_t uiOffset = pstTrans->uiSsrcOffset;
  if (uiOffset != 0 && uiOffset + 4u < pstBuf->uiLen) {
    /* The byte at uiOffset + 3 is the low byte of the big-endian SSRC: 0x11223344 leads to bucket
       0x44. If no port there accepts, the receivers are asked in turn. */
    TrafficPort *pstPort = transPushDataToMathedTrafficInHashTable(
        pstTrans, &pstTrans->astSsrcTable[pstBuf->pucData[uiOffset + 3u]], pstBuf);
    if (pstPort != NULL) {
      return pstPort;
    }
  }
  return transMultiCastDataToMathedTraffic(pstTrans, pstBuf);
}

/* The oldest finished decryption, which need not be this datagram's; null for none. Its
 * prefix is taken back for the routing by seeking, not by a rewind to the area's start:
 * a buffer from an outside function has head room in front of its datagram. */
static RtpBuffer *transDecrypt(TransInstance *pstTrans, RtpBuffer *pstBuf)
{
  /* The send side adds the prefix after encrypting, so it is stepped over here. */
  const uint32_t uiPrefix = pstTrans->uiRecvPrefixLen;
  (void)RtpBufferSeek(pstBuf, (int32_t)uiPrefix);
  /* A buffer the queue takes is no longer this function's; a refused one is freed here. */
  if (transPushEncryptData(pstTrans, 2u, pstBuf) != 0) {
    RtpFreeBuffer(pstBuf);
  }
  RtpBuffer *pstDone = transPopEncryptionFinished(pstTrans, 2u);
  if (pstDone != NULL) {
    (void)RtpBufferSeek(pstDone, -(int32_t)uiPrefix);
  }
  return pstDone;
}

static void transCountReceived(TransInstance *pstTrans, uint32_t uiLen)
{
  pstTrans->stCnt.uiRxNum++;
  pstTrans->stCnt.uiRxBytes += uiLen;
  pstTrans->stCnt.uiPeriodRxNum++;
  pstTrans->stCnt.uiPeriodRxBytes += uiLen;
}

void transReadDataFromNetwork(TransInstance *pstTrans, RtpBuffer *pstBuf,
                              const TransportSocketAddress *pstFrom, uint32_t uiClassify)
{
  if (pstTrans == NULL || pstBuf == NULL) {
    RtpFreeBuffer(pstBuf);
    return;
  }
  /* Buffers from the outside function come with uiClassify 0 and count as data, so they cannot
     redirect the transport. */
  const uint32_t uiKind = uiClassify != 0 ? transClassify(pstBuf) : TRANS_KIND_DATA;
  if (uiKind == TRANS_KIND_DROP) {
    RtpFreeBuffer(pstBuf);
    return;
  }
  transCountReceived(pstTrans, pstBuf->uiLen);
  if (uiKind == TRANS_KIND_REDIRECT) {
    transTakeRedirect(pstTrans, pstBuf, pstFrom);
    RtpFreeBuffer(pstBuf);
    return;
  }
  /* ARQ datagrams skip decryption and go to the users as they came. */
  if (uiKind == TRANS_KIND_DATA && pstTrans->apfnCrypto[2] != NULL &&
      pstTrans->apCryptoCtx[2] != NULL) {
    pstBuf = transDecrypt(pstTrans, pstBuf);
    /* Nothing finished yet is not counted as a drop. */
    if (pstBuf == NULL) {
      return;
    }
  }
  TrafficPort *pstPort = transPushRecvDataToTrafficPort(pstTrans, pstBuf);
  if (pstPort == NULL) {
    pstTrans->stCnt.uiRxDrop++;
  } else if (pstTrans->uiRecvPrefixLen != 0 && pstPort->pstPeer != NULL && pstFrom != NULL &&
             transSameHost(&pstPort->pstPeer->stAddr, pstFrom) != 0) {
    /* The peer follows a new port of its own host (a rebinding NAT), never another host. */
    pstPort->pstPeer->stAddr = *pstFrom;
  }
  RtpFreeBuffer(pstBuf);
}

/* Returns 1 when a datagram was taken, even if it was then dropped, and 0 when none could be read,
   so a caller can loop until 0. */
uint32_t transReadSocket(TransInstance *pstTrans)
{
  if (pstTrans == NULL) {
    return 0;
  }
  TransportSocketAddress stFrom;
  (void)memset_s(&stFrom, sizeof(stFrom), 0, sizeof(stFrom));
  if (pstTrans->pfnSendRecv != NULL) {
    RtpBuffer *pstBuf = NULL;
    (void)pstTrans->pfnSendRecv(pstTrans->pstSlot->ullUser, TransHandle(pstTrans), TRANS_RECV,
                                &pstBuf, &stFrom, NULL);
    if (pstBuf == NULL) {
      return 0;
    }
    transReadDataFromNetwork(pstTrans, pstBuf, &stFrom, 0);
    return 1;
  }
  RtpBuffer *pstBuf = pstTrans->iSocket < 0 ? NULL : RtpAllocBufferType(0);
  if (pstBuf == NULL) {
    return 0;
  }
  (void)RtpBufferRewind(pstBuf);
  socklen_t uiAddrLen = (socklen_t)sizeof(stFrom);
  /* MSG_TRUNC gives the datagram's whole length, so a cut one is never taken for whole. */
  const int64_t llLen = XPAL_Recvfrom(pstTrans->iSocket, pstBuf->pucData, TRANS_DATAGRAM_MAX,
                                      MSG_TRUNC, (struct sockaddr *)(void *)&stFrom, &uiAddrLen);
  if (llLen < 0) {
    RtpFreeBuffer(pstBuf);
    return 0;
  }
  if (llLen > (int64_t)TRANS_DATAGRAM_MAX) {
    TRANS_TRACE(RTP_DBG_ERROR, "datagram of %ld bytes dropped", (long)llLen);
    pstTrans->stCnt.uiRxDrop++;
    RtpFreeBuffer(pstBuf);
    return 1;
  }
  pstBuf->uiLen = (uint32_t)llLen;
  transReadDataFromNetwork(pstTrans, pstBuf, &stFrom, 1);
  return 1;
}

/* poll, not select: a descriptor of 1024 or above must not make the transport deaf. */
static int transWaitReadable(int iSocket, int iTimeoutMs)
{
  struct pollfd stPoll = {iSocket, POLLIN, 0};
  return poll(&stPoll, 1, iTimeoutMs) > 0 && (stPoll.revents & POLLIN) != 0;
}

void TransportReadDataFromNetwork(RtpInstanceHandle transport)
{
  TransInstance *pstTrans = TRANS_ACQUIRE_QUIET(transport);
  if (pstTrans == NULL) {
    return;
  }
  /* In blocking mode the transport is released for the wait of up to 100 ms, so others can use it
     meanwhile. It is acquired again afterwards because the handle may no longer be valid. One call
     then reads at most one datagram. */
  if (pstTrans->uiBlock != 0) {
    const int iSocket = pstTrans->iSocket;
    TransRelease(pstTrans);
    if (iSocket < 0 || transWaitReadable(iSocket, TRANS_BLOCK_WAIT_MS) == 0) {
      return;
    }
    pstTrans = TRANS_ACQUIRE_QUIET(transport);
    if (pstTrans != NULL) {
      (void)transReadSocket(pstTrans);
      TransRelease(pstTrans);
    }
    return;
  }
  if (pstTrans->pfnSendRecv != NULL) {
    while (transReadSocket(pstTrans) != 0) {
    }
  } else {
    /* Polling without a wait before each read keeps the loop from calling recvfrom on an empty
       socket. */
    while (pstTrans->iSocket >= 0 && transWaitReadable(pstTrans->iSocket, 0) != 0 &&
           transReadSocket(pstTrans) != 0) {
    }
  }
  TransRelease(pstTrans);
}

uint32_t transReadSocketByHandle(RtpInstanceHandle transport)
{
  TransInstance *pstTrans = TRANS_ACQUIRE_QUIET(transport);
  if (pstTrans == NULL) {
    return 0;
  }
  const uint32_t uiResult = transReadSocket(pstTrans);
  TransRelease(pstTrans);
  return uiResult;
}
