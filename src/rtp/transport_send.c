/* A transport's send side: token-bucket pacing per user by rate and burst, the multiplex
 * prefix written into the head room, and the hand-over to the socket or outside function.
 * Budgets and debts are thousandths of a bit, so kbit/s times microseconds needs no
 * division. */
#include <stdint.h>

#include "rtp_bytes.h"
#include "rtp_list.h"
#include "transport_inst.h"
#include "xpal_error.h"
#include "xpal_socket.h"

/* Bytes below the UDP payload (Ethernet, IP, UDP) that a packet also costs. */
#define TRANS_WIRE_OVERHEAD 42
#define TRANS_BITS_PER_BYTE 8000 /* thousandths of a bit */

/* 1000 kbit/s for 10,000 microseconds gives 10,000,000, which is 10,000 bits. A product too large
   for 64 bits becomes INT64_MAX, in effect no limit. */
static int64_t transProduct(uint32_t uiKbps, int64_t llElapsedUs)
{
  int64_t llProduct = 0;
  return __builtin_mul_overflow((int64_t)uiKbps, llElapsedUs, &llProduct) ? INT64_MAX : llProduct;
}

/* A packet of 1200 bytes costs (1200 + 42) * 8000 = 9,936,000. A length of 0 costs nothing, not
   even the overhead. */
static int64_t transPacketCost(uint32_t uiBytes)
{
  return uiBytes == 0 ? 0 : ((int64_t)uiBytes + TRANS_WIRE_OVERHEAD) * TRANS_BITS_PER_BYTE;
}

/* The bit rate decides whether the port may send at all, the burst rate how much. While the rate
   debt covers the allowance the budget is 0; otherwise it is the burst allowance less the burst
   debt or, if that is used up, what is left of the rate. At 1000 kbit/s, burst 2000 and no debt,
   10 ms give 20,000,000. */
int64_t transCalcMaxSndBits(TrafficPort *pstPort, int64_t llElapsedUs)
{
  if (pstPort == NULL) {
    return 0;
  }
  const int64_t llRate = transProduct(pstPort->uiBitrate, llElapsedUs);
  const int64_t llBurst = transProduct(pstPort->uiBurstRate, llElapsedUs);
  if (llRate <= pstPort->llRateDebt) {
    return 0;
  }
  return llBurst - pstPort->llBurstDebt > 0 ? llBurst - pstPort->llBurstDebt
                                            : llRate - pstPort->llRateDebt;
}

/* The debt never falls below 0, so an allowance left unused is not saved for later. */
static int64_t transNewDebt(int64_t llDebt, int64_t llCost, int64_t llAllowance)
{
  int64_t llSum = 0;
  if (__builtin_add_overflow(llDebt, llCost, &llSum)) {
    llSum = INT64_MAX;
  }
  return llSum - llAllowance > 0 ? llSum - llAllowance : 0;
}

/* Each debt takes the full cost and is paid down by its own allowance. Three packets of 1200 bytes
   sent in 10 ms at 1000 kbit/s, burst 2000, cost 29,808,000 and leave a rate debt of 19,808,000
   and a burst debt of 9,808,000. The next 10 ms allow only 10,000,000, so the port stays silent.
   It must run even when nothing was sent, as that is how debts shrink. */
void transUpdateSndBits(TrafficPort *pstPort, int64_t llElapsedUs, int64_t llCost)
{
  if (pstPort == NULL) {
    return;
  }
  pstPort->llRateDebt =
      transNewDebt(pstPort->llRateDebt, llCost, transProduct(pstPort->uiBitrate, llElapsedUs));
  pstPort->llBurstDebt =
      transNewDebt(pstPort->llBurstDebt, llCost, transProduct(pstPort->uiBurstRate, llElapsedUs));
}

static void transCountSent(TransInstance *pstTrans, uint32_t uiLen)
{
  pstTrans->stCnt.uiTxNum++;
  pstTrans->stCnt.uiTxBytes += uiLen;
  pstTrans->stCnt.uiPeriodTxNum++;
  pstTrans->stCnt.uiPeriodTxBytes += uiLen;
}

/* The prefix goes into the head room. Bytes gained beyond the id's width are zeroed: the
 * head room holds whatever an earlier packet left there. */
static uint32_t transPutPrefix(const TrafficPort *pstPort, RtpBuffer *pstBuf)
{
  const uint32_t uiPrefix = pstPort->pstTrans->uiSendPrefixLen;
  if (uiPrefix == 0) {
    return 0;
  }
  const uint32_t uiGained = (uint32_t)-RtpBufferSeek(pstBuf, -(int32_t)uiPrefix);
  for (uint32_t i = 0; i < uiGained; i++) {
    pstBuf->pucData[i] = 0;
  }
  /* Id 5 goes out as 00 05 or 00 00 00 05. The two-byte form keeps only the low 16 bits of the id;
     at any other width the bytes stay zero. */
  if (uiGained == 2u) {
    RtpPutBe16(pstBuf->pucData, (uint16_t)pstPort->uiSendMuxId);
  } else if (uiGained == 4u) {
    RtpPutBe32(pstBuf->pucData, pstPort->uiSendMuxId);
  }
  return uiGained;
}

/* An outside function takes precedence over the socket. It gets a copy of the destination, so what
   it writes there does not reach stRemote or the peer node. */
static int64_t transTransmit(TrafficPort *pstPort, RtpBuffer **ppstBuf)
{
  TransInstance *pstTrans = pstPort->pstTrans;
  if (pstTrans->pfnSendRecv != NULL) {
    TransportSocketAddress stTo = *pstPort->pstSendAddr;
    return pstTrans->pfnSendRecv(pstTrans->pstSlot->ullUser, TransHandle(pstTrans), TRANS_SEND,
                                 ppstBuf, &stTo, &pstTrans->stLocal);
  }
  if (pstTrans->iSocket < 0) {
    return 0;
  }
  return XPAL_Sendto(pstTrans->iSocket, (*ppstBuf)->pucData, (*ppstBuf)->uiLen, 0,
                     (const struct sockaddr *)(const void *)pstPort->pstSendAddr,
                     (socklen_t)sizeof(TransportSocketAddress));
}

/* Returns the length without the prefix, from which the caller works out the cost. A buffer with
   the drop mark is not transmitted, but is counted and charged like a sent one. */
uint32_t transSendData2Network(TrafficPort *pstPort, RtpBuffer **ppstBuf)
{
  if (pstPort == NULL || ppstBuf == NULL || *ppstBuf == NULL) {
    return 0;
  }
  TransInstance *pstTrans = pstPort->pstTrans;
  RtpBuffer *pstSent = *ppstBuf;
  const uint32_t uiPrefix = transPutPrefix(pstPort, pstSent);
  /* Read before the hand-over, as the outside function may take the buffer away. */
  const uint32_t uiLen = (*ppstBuf)->uiLen;
  if ((pstSent->ucTrans & RTP_BUFFER_DROP_MARK) == 0 && transTransmit(pstPort, ppstBuf) < 0) {
    pstTrans->stCnt.uiTxDrop++;
    pstTrans->stCnt.iSocketErr = XPAL_GetLastSocketErr();
    TRANS_TRACE(RTP_DBG_ERROR,
                "tsocket_sendto error %lx %s DataLength=%u ts_socket=%d os_socket=%d",
                (unsigned long)TransHandle(pstTrans), XPAL_StrError(pstTrans->stCnt.iSocketErr),
                uiLen, pstTrans->iSocket, pstTrans->iRealSocket);
  }
  transCountSent(pstTrans, uiLen);
  if (*ppstBuf != pstSent) {
    return uiLen - uiPrefix; /* the outside function took this one and gave another */
  }
  (void)RtpBufferSeek(pstSent, (int32_t)uiPrefix);
  return pstSent->uiLen;
}

static uint32_t transHasEncryption(const TransInstance *pstTrans)
{
  return pstTrans->apfnCrypto[1] != NULL && pstTrans->apCryptoCtx[1] != NULL;
}

/* The next buffer to send: the user's own, or with encryption the oldest finished one. */
static RtpBuffer *transNextBuffer(TrafficPort *pstPort)
{
  RtpBuffer *pstBuf = NULL;
  /* On a non-zero result, whatever pointer the user left is disregarded. */
  if (pstPort->pfnSend(pstPort->user, &pstBuf) != 0) {
    pstBuf = NULL;
  }
  TransInstance *pstTrans = pstPort->pstTrans;
  if (!transHasEncryption(pstTrans)) {
    return pstBuf;
  }
  if (pstBuf != NULL && transPushEncryptData(pstTrans, 1u, pstBuf) != 0) {
    RtpFreeBuffer(pstBuf);
  }
  /* Popped even if the user had nothing new, so buffers finished since the last call still go out. */
  return transPopEncryptionFinished(pstTrans, 1u);
}

/* Any budget above 0 buys a whole packet, so the last one may overdraw it: 128,000 left still
   sends a packet costing 9,936,000. In the paced case transUpdateSndBits turns the excess into
   debt. */
int64_t transSendDataBits(TrafficPort *pstPort, int64_t *pllBudget)
{
  if (pstPort == NULL || pllBudget == NULL || pstPort->pfnSend == NULL || *pllBudget < 1) {
    return 0;
  }
  int64_t llTotal = 0;
  do {
    RtpBuffer *pstBuf = transNextBuffer(pstPort);
    if (pstBuf == NULL) {
      break;
    }
    const int64_t llCost = transPacketCost(transSendData2Network(pstPort, &pstBuf));
    /* The pointer may now be the buffer the outside function gave in exchange, so it is the one to
       free. */
    RtpFreeBuffer(pstBuf);
    *pllBudget -= llCost;
    llTotal += llCost;
  } while (*pllBudget > 0);
  return llTotal;
}

/* A given budget is shared by the users in list order, so the early ones may use it up. Without
   one, elapsed time 0 or a bit rate of 0 means no limit; otherwise each user gets its own budget
   from the time and its rates. Debts change only in that last case. */
int64_t transWriteSocket(TransInstance *pstTrans, int64_t llElapsedUs, int64_t *pllBudget)
{
  if (pstTrans == NULL) {
    return 0;
  }
  int64_t llTotal = 0;
  for (RtpList *pstNode = pstTrans->stSendList.pstNext; pstNode != &pstTrans->stSendList;) {
    TrafficPort *pstPort = TRANS_NODE_OWNER(pstNode, TrafficPort, stSendNode);
    pstNode = pstNode->pstNext;
    if (pllBudget != NULL) {
      llTotal += transSendDataBits(pstPort, pllBudget);
    } else if (llElapsedUs <= 0 || pstPort->uiBitrate == 0) {
      int64_t llUnlimited = INT64_MAX;
      llTotal += transSendDataBits(pstPort, &llUnlimited);
    } else {
      int64_t llBudget = transCalcMaxSndBits(pstPort, llElapsedUs);
      const int64_t llCost = transSendDataBits(pstPort, &llBudget);
      transUpdateSndBits(pstPort, llElapsedUs, llCost);
      llTotal += llCost;
    }
  }
  return llTotal;
}

int64_t TransportSendData2Network(RtpInstanceHandle transport, int64_t llElapsedUs)
{
  TransInstance *pstTrans = TRANS_ACQUIRE_QUIET(transport);
  if (pstTrans == NULL) {
    return 0;
  }
  const int64_t llTotal = transWriteSocket(pstTrans, llElapsedUs, NULL);
  TransRelease(pstTrans);
  return llTotal;
}

int64_t TransportWriteExtraBits(RtpInstanceHandle transport, int64_t *pllBudget)
{
  TransInstance *pstTrans = TRANS_ACQUIRE_QUIET(transport);
  if (pstTrans == NULL) {
    return 0;
  }
  /* Without a budget every user gets a fresh unlimited one, as for elapsed time 0. */
  const int64_t llTotal = transWriteSocket(pstTrans, 0, pllBudget);
  TransRelease(pstTrans);
  return llTotal;
}

/* Keeps the send list in ascending bit-rate order. */
static void transPlaceByRate(TransInstance *pstTrans, TrafficPort *pstPort)
{
  /* A port outside the send list has no send callback and needs no place. */
  if (pstPort->stSendNode.pstHead == &pstPort->stSendNode) {
    return;
  }
  RtpListRemove(&pstPort->stSendNode);
  RtpList *pstAt = pstTrans->stSendList.pstNext;
  /* Stops at the first port that is not slower, so a port goes in front of others with its rate:
     500 put into 64, 500, 2000 lands before the old 500. */
  while (pstAt != &pstTrans->stSendList &&
         TRANS_NODE_OWNER(pstAt, TrafficPort, stSendNode)->uiBitrate < pstPort->uiBitrate) {
    pstAt = pstAt->pstNext;
  }
  /* Linked by hand, as the place may be in the middle of the list. The head must be set too, since
     pstHead is what later tells that the port is listed. */
  RtpList *pstNode = &pstPort->stSendNode;
  pstNode->pstNext = pstAt;
  pstNode->pstPrev = pstAt->pstPrev;
  pstAt->pstPrev->pstNext = pstNode;
  pstAt->pstPrev = pstNode;
  pstNode->pstHead = &pstTrans->stSendList;
  pstTrans->stSendList.uiCount++;
}

/* A new bit rate lifts the burst rate to it; a new burst rate is at least the bit rate. */
static uint32_t transSetPortRate(RtpInstanceHandle transport, RtpInstanceHandle user,
                                 uint32_t uiKbps, uint32_t uiBurst, const char *pszFunc, int iLine)
{
  TransInstance *pstTrans = TransAcquire(transport, pszFunc, iLine, 1u);
  if (pstTrans == NULL) {
    return 1;
  }
  TrafficPort *pstPort = transportGetPort(pstTrans, user);
  if (pstPort != NULL && uiBurst == 0) {
    pstPort->uiBitrate = uiKbps;
    /* With a burst rate of 3000, a bit rate of 2000 leaves it alone and one of 4000 lifts it to
       4000. Lowering the bit rate does not lower the burst rate. */
    pstPort->uiBurstRate = pstPort->uiBurstRate > uiKbps ? pstPort->uiBurstRate : uiKbps;
    transPlaceByRate(pstTrans, pstPort);
  } else if (pstPort != NULL) {
    pstPort->uiBurstRate = pstPort->uiBitrate > uiKbps ? pstPort->uiBitrate : uiKbps;
  }
  TransRelease(pstTrans);
  return pstPort != NULL ? 0u : 1u;
}

uint32_t TransportSetBitrate(RtpInstanceHandle transport, RtpInstanceHandle user, uint32_t uiKbps)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%x %d", (unsigned)user, (int)uiKbps);
  /* The 0 selects the bit rate; TransportSetBursty passes 1 for the burst rate. */
  return transSetPortRate(transport, user, uiKbps, 0u, __func__, __LINE__);
}

uint32_t TransportSetBursty(RtpInstanceHandle transport, RtpInstanceHandle user, uint32_t uiKbps)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%x %u", (unsigned)user, (unsigned)uiKbps);
  return transSetPortRate(transport, user, uiKbps, 1u, __func__, __LINE__);
}
