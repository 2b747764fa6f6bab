/* The packets an RTCP instance queues for its transport: SR with report blocks, APP,
 * PLI, FIR, TMMBR/TMMBN, and RR with generic NACK. */
#include "checked_string.h"
#include "rtcp_inst.h"
#include "rtp_jb_internal.h"
#include "rtp_list.h"

/* The MxTBR word of a bit rate: exponent 10, the kbit/s as mantissa, overhead 28. */
#define RTCP_TMMB_WORD(kbps) (((uint32_t)(kbps) << 9) | 0x2800001Cu)

static uint32_t rtcpMiddleNtp(uint32_t uiSec, uint32_t uiFrac)
{
  return (uiSec << 16) | (uiFrac >> 16);
}

/* Delay since the last SR in 1/65536 s; wide enough for an SR of any age. */
static uint32_t rtcpDlsr(uint32_t uiElapsedMs)
{
  return (uint32_t)((uint64_t)uiElapsedMs * 65536u / 1000u);
}

uint32_t rtcpInitSRWithRTT(RtcpInstance *pstRtcp, RtcpHostRecord *pstSr)
{
  (void)memset_s(pstSr, sizeof(*pstSr), 0, sizeof(*pstSr));
  if (pstRtcp->stSend.ucCount == 0) {
    pstSr->uiSsrc = pstRtcp->uiSsrc;
    RtpUtilGetNTPTime(&pstSr->u.stSr.uiNtpSec, &pstSr->u.stSr.uiNtpFrac);
  } else {
    if (pstRtcp->ucSrPos >= pstRtcp->stSend.ucCount) {
      pstRtcp->ucSrPos = 0;
    }
    (void)RtpFillSendReport(pstRtcp->stSend.ahSessions[pstRtcp->ucSrPos++], pstSr);
  }
  const int32_t iElapsed = (int32_t)RtpUtilU32Dif(RtpUtilMsTime(), pstRtcp->uiForeignSrTime);
  if (pstRtcp->uiForeignSrTime == 0 || iElapsed <= 0) {
    return 0;
  }
  RtcpReportBlock *pstBlock = &pstSr->u.stSr.astBlocks[0];
  pstBlock->uiSsrc = pstRtcp->stForeignSr.uiSsrc;
  pstBlock->uiLsr =
      rtcpMiddleNtp(pstRtcp->stForeignSr.u.stSr.uiNtpSec, pstRtcp->stForeignSr.u.stSr.uiNtpFrac);
  pstBlock->uiDlsr = rtcpDlsr((uint32_t)iElapsed);
  return 1;
}

/* 0 with its trace when no transport is set. */
static uint32_t rtcpHasTransport(const RtcpInstance *pstRtcp, const char *pszFunc, int iLine)
{
  if (pstRtcp->transport != 0) {
    return 1;
  }
  RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_ERROR, "[%s][%d] Invaild transport", pszFunc, iLine);
  return 0;
}

static void rtcpQueue(RtcpInstance *pstRtcp, RtpBuffer *pstBuf, uint32_t uiLen)
{
  pstBuf->uiLen = uiLen;
  RtpListAppend(&pstRtcp->stSendList, &pstBuf->stNode);
}

/* The SDES with the instance's CNAME for the compound's source; 0 when it does not fit. */
static uint32_t rtcpWriteCname(const RtcpInstance *pstRtcp, uint32_t uiSsrc, uint8_t *pucBuf,
                               uint32_t uiSize)
{
  return RtpHdrWriteRtcpSdes(pucBuf, uiSize, uiSsrc, pstRtcp->acCname);
}

/* The compound's head: an SR with its blocks when the instance sends, else an RR from the
 * instance's own SSRC with the same blocks (nothing sent, nothing to count); then the
 * CNAME. */
static uint32_t rtcpWriteReportHead(const RtcpInstance *pstRtcp, RtcpHostRecord *pstSr,
                                    uint32_t uiBlocks, uint8_t *pucBuf, uint32_t uiSize)
{
  uint32_t uiLen = 0;
  if (pstRtcp->stSend.ucCount != 0) {
    uiLen = RtpHdrWriteRtcpSR(pucBuf, uiSize, uiBlocks, pstSr);
  } else {
    (void)memmove_s(pstSr->u.stRr.astBlocks, sizeof(pstSr->u.stRr.astBlocks),
                    pstSr->u.stSr.astBlocks, sizeof(RtcpReportBlock) * uiBlocks);
    uiLen = RtpHdrWriteRtcpRR(pucBuf, uiSize, uiBlocks, pstSr);
  }
  return uiLen + rtcpWriteCname(pstRtcp, pstSr->uiSsrc, pucBuf + uiLen, uiSize - uiLen);
}

/* Writes behind the SR what a sender adds; the bytes written, 0 for nothing. */
typedef uint32_t (*RtcpTailWriter)(RtcpInstance *pstRtcp, const RtcpHostRecord *pstSr,
                                   uint8_t *pucBuf, uint32_t uiSize, const void *pContext);

/* One block per receive session, in table order, for at most the first 32. */
static uint32_t rtcpFillSources(const RtcpInstance *pstRtcp, RtcpHostRecord *pstSr)
{
  uint32_t uiBlocks = 0;
  for (uint32_t i = 0; i < pstRtcp->stRecv.ucCount && i < RTCP_MAX_BLOCKS; i++) {
    if (RtpFillSource(pstRtcp->stRecv.ahSessions[i], &pstSr->u.stSr.astBlocks[uiBlocks]) == 0) {
      uiBlocks++;
    }
  }
  return uiBlocks;
}

/* Queues the SR, with its report blocks when asked, and what the writer adds behind it;
 * 1 after its trace, named for the calling export. */
static uint32_t rtcpQueueSR(RtcpInstance *pstRtcp, uint32_t uiWithBlocks, RtcpTailWriter pfnTail,
                            const void *pContext, const char *pszFunc, int iLine)
{
  if (rtcpHasTransport(pstRtcp, pszFunc, iLine) == 0) {
    return 1;
  }
  RtpBuffer *pstBuf = RtpAllocBufferType(0);
  if (pstBuf == NULL) {
    RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_ERROR, "[%s][%d] RtpAllocBuffer failed", pszFunc, iLine);
    return 1;
  }
  RtcpHostRecord stSr;
  uint32_t uiBlocks = rtcpInitSRWithRTT(pstRtcp, &stSr);
  if (uiWithBlocks == 0) {
    uiBlocks = 0;
  } else if (uiBlocks == 0) {
    uiBlocks = rtcpFillSources(pstRtcp, &stSr);
  }
  uint32_t uiLen = rtcpWriteReportHead(pstRtcp, &stSr, uiBlocks, pstBuf->pucData, pstBuf->uiLen);
  if (pfnTail != NULL) {
    uiLen += pfnTail(pstRtcp, &stSr, pstBuf->pucData + uiLen, pstBuf->uiLen - uiLen, pContext);
  }
  rtcpQueue(pstRtcp, pstBuf, uiLen);
  return 0;
}

#define RTCP_QUEUE_SR(rtcp, blocks, tail, ctx) \
  rtcpQueueSR((rtcp), (blocks), (tail), (ctx), __func__, __LINE__)

void RtcpNetworkFeedback(RtpInstanceHandle rtcp)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_SILENT);
  if (pstRtcp == NULL) {
    return;
  }
  (void)RTCP_QUEUE_SR(pstRtcp, 1u, NULL, NULL);
  RtcpRelease(pstRtcp);
}

typedef struct {
  const uint8_t *pucData;
  uint32_t uiLen;
} RtcpBytes;

static uint32_t rtcpWriteApp(RtcpInstance *pstRtcp, const RtcpHostRecord *pstSr, uint8_t *pucBuf,
                             uint32_t uiSize, const void *pContext)
{
  (void)pstRtcp;
  (void)pstSr;
  const RtcpBytes *pstApp = pContext;
  /* A payload that does not fit leaves the SR alone. */
  if (pstApp->uiLen > uiSize || memcpy_s(pucBuf, uiSize, pstApp->pucData, pstApp->uiLen) != 0) {
    return 0;
  }
  return pstApp->uiLen;
}

uint32_t RtcpSendApplicationSpecPkt(RtpInstanceHandle rtcp, const uint8_t *pucData, uint32_t uiLen)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_RTCP);
  if (pstRtcp == NULL) {
    return 1;
  }
  const RtcpBytes stApp = {pucData, pucData == NULL ? 0u : uiLen};
  const uint32_t uiResult = RTCP_QUEUE_SR(pstRtcp, 0u, rtcpWriteApp, &stApp);
  RtcpRelease(pstRtcp);
  return uiResult;
}

/* A feedback packet to write after the SR: PLI or FIR (type PSFB, the item's SSRC the
 * media's), or TMMBR/TMMBN (type RTPFB, one word per item). */
typedef struct {
  uint32_t uiType;
  uint32_t uiFmt;
  const RtcpTmmbItem *pstItems;
  uint32_t uiCount;
} RtcpFbAsk;

static uint32_t rtcpWriteFb(RtcpInstance *pstRtcp, const RtcpHostRecord *pstSr, uint8_t *pucBuf,
                            uint32_t uiSize, const void *pContext)
{
  const RtcpFbAsk *pstAsk = pContext;
  RtcpHostRecord stFb;
  (void)memset_s(&stFb, sizeof(stFb), 0, sizeof(stFb));
  /* From the source the compound's report names, as receivers match feedback to it. */
  stFb.uiSsrc = pstSr->uiSsrc;
  if (pstAsk->uiType == RTCP_TYPE_PSFB && pstAsk->uiFmt == RTCP_PSFB_PLI) {
    stFb.u.stFb.uiMediaSsrc = pstAsk->pstItems[0].uiSsrc;
    return RtpHdrWriteRtcpPli(pucBuf, uiSize, &stFb);
  }
  if (pstAsk->uiType == RTCP_TYPE_PSFB) {
    stFb.u.stFb.u.stFir.uiSsrc = pstAsk->pstItems[0].uiSsrc;
    stFb.u.stFb.u.stFir.aucWord[0] = pstRtcp->ucFirSeq;
    const uint32_t uiLen = RtpHdrWriteRtcpFir(pucBuf, uiSize, &stFb);
    if (uiLen != 0) {
      pstRtcp->ucFirSeq++;
    }
    return uiLen;
  }
  for (uint32_t i = 0; i < pstAsk->uiCount && i < RTCP_MAX_TMMB_ITEMS; i++) {
    stFb.u.stFb.u.astTmmb[i].uiSsrc = pstAsk->pstItems[i].uiSsrc;
    stFb.u.stFb.u.astTmmb[i].uiValue = RTCP_TMMB_WORD(pstAsk->pstItems[i].usKbps);
  }
  return RtpHdrWriteRtcpTmmb(pucBuf, uiSize, &stFb, pstAsk->uiFmt);
}

uint32_t RtcpSendPSFB(RtpInstanceHandle rtcp, RtpInstanceHandle session, uint32_t uiType)
{
  RTCP_TRACE(RTP_DBG_FUNCTION, "%x %x %x", (unsigned)rtcp, (unsigned)session, (unsigned)uiType);
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_RTCP);
  if (pstRtcp == NULL) {
    return 1;
  }
  const RtcpTmmbItem stMedia = {RtpGetSSRC(session), 0u};
  const RtcpFbAsk stAsk = {RTCP_TYPE_PSFB, uiType, &stMedia, 1u};
  RtcpTailWriter pfnTail = NULL;
  if (uiType == RTCP_PSFB_PLI || uiType == RTCP_PSFB_FIR) {
    pfnTail = rtcpWriteFb;
  } else {
    RTCP_TRACE(RTP_DBG_ERROR, "Unsupported type %d", (int)uiType);
  }
  const uint32_t uiResult = RTCP_QUEUE_SR(pstRtcp, 0u, pfnTail, &stAsk);
  RtcpRelease(pstRtcp);
  return uiResult;
}

static uint32_t rtcpQueueTmmb(RtcpInstance *pstRtcp, const RtcpFbAsk *pstAsk, const char *pszFunc,
                              int iLine)
{
  const uint32_t uiKnown = pstAsk->uiFmt == RTCP_FMT_TMMBR || pstAsk->uiFmt == RTCP_FMT_TMMBN;
  return rtcpQueueSR(pstRtcp, 0u, uiKnown != 0 ? rtcpWriteFb : NULL, pstAsk, pszFunc, iLine);
}

uint32_t RtcpSendRtpFB(RtpInstanceHandle rtcp, RtpInstanceHandle session, uint32_t uiFmt,
                       uint32_t uiKbps)
{
  RTCP_TRACE(RTP_DBG_FUNCTION, "%x %x %x", (unsigned)rtcp, (unsigned)session, (unsigned)uiFmt);
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_RTCP);
  if (pstRtcp == NULL) {
    return 1;
  }
  /* The mantissa carries 16 bits: a larger rate is sent as the largest, not cut. */
  const RtcpTmmbItem stItem = {RtpGetSSRC(session),
                               (uint16_t)(uiKbps < 0xFFFFu ? uiKbps : 0xFFFFu)};
  const RtcpFbAsk stAsk = {RTCP_TYPE_RTPFB, uiFmt, &stItem, 1u};
  const uint32_t uiResult = rtcpQueueTmmb(pstRtcp, &stAsk, __func__, __LINE__);
  RtcpRelease(pstRtcp);
  return uiResult;
}

uint32_t RtcpSendCompFeekBack(RtpInstanceHandle rtcp, uint32_t uiFmt, const RtcpTmmbItem *pstItems,
                              uint32_t uiCount)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_RTCP);
  if (pstRtcp == NULL) {
    return 1;
  }
  const RtcpFbAsk stAsk = {RTCP_TYPE_RTPFB, uiFmt, pstItems, pstItems == NULL ? 0u : uiCount};
  const uint32_t uiResult = rtcpQueueTmmb(pstRtcp, &stAsk, __func__, __LINE__);
  RtcpRelease(pstRtcp);
  return uiResult;
}

/* One RR and its CNAME with one generic NACK of up to 32 entries from the list position
 * on. */
static uint32_t rtcpWriteNackPacket(const RtcpInstance *pstRtcp, uint8_t *pucBuf, uint32_t uiSize,
                                    uint32_t uiMedia, const RtpRecoveryEntry *pstEntries,
                                    uint32_t uiEntries)
{
  RtcpHostRecord stRec;
  (void)memset_s(&stRec, sizeof(stRec), 0, sizeof(stRec));
  stRec.uiSsrc =
      pstRtcp->stSend.ucCount != 0 ? RtpGetSSRC(pstRtcp->stSend.ahSessions[0]) : pstRtcp->uiSsrc;
  uint32_t uiRr = RtpHdrWriteRtcpRR(pucBuf, uiSize, 0u, &stRec);
  uiRr += rtcpWriteCname(pstRtcp, stRec.uiSsrc, pucBuf + uiRr, uiSize - uiRr);
  stRec.u.stFb.uiMediaSsrc = uiMedia;
  for (uint32_t i = 0; i < uiEntries; i++) {
    stRec.u.stFb.u.astNack[i].usPid = (uint16_t)pstEntries[i].uiIndex;
    stRec.u.stFb.u.astNack[i].usBlp = (uint16_t)pstEntries[i].uiMask;
  }
  return uiRr + RtpHdrWriteRtcpNack(pucBuf + uiRr, uiSize - uiRr, &stRec, uiEntries);
}

uint32_t RtcpNackReqRecovery(RtpInstanceHandle rtcp, RtpInstanceHandle session,
                             const RtpRecoveryList *pstList)
{
  if (session == 0 || pstList == NULL) {
    return 1;
  }
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_PARAM);
  if (pstRtcp == NULL) {
    return 1;
  }
  const uint32_t uiTotal =
      pstList->uiCount < RTP_RECOVERY_MAX_ENTRIES ? pstList->uiCount : RTP_RECOVERY_MAX_ENTRIES;
  uint32_t uiResult = 0;
  if (uiTotal != 0 && rtcpHasTransport(pstRtcp, __func__, __LINE__) == 0) {
    uiResult = 1;
  }
  const uint32_t uiMedia = RtpGetSSRC(session);
  for (uint32_t uiDone = 0; uiResult == 0 && uiDone < uiTotal;) {
    RtpBuffer *pstBuf = RtpAllocBufferType(0);
    if (pstBuf == NULL) {
      RTCP_TRACE(RTP_DBG_ERROR, "RtpAllocBuffer failed %u %u", uiDone, uiTotal);
      uiResult = 1;
      break;
    }
    const uint32_t uiEntries =
        uiTotal - uiDone < RTCP_MAX_FB_ENTRIES ? uiTotal - uiDone : RTCP_MAX_FB_ENTRIES;
    rtcpQueue(pstRtcp, pstBuf,
              rtcpWriteNackPacket(pstRtcp, pstBuf->pucData, pstBuf->uiLen, uiMedia,
                                  &pstList->astEntries[uiDone], uiEntries));
    uiDone += uiEntries;
  }
  RtcpRelease(pstRtcp);
  return uiResult;
}

uint32_t rtcpSendData(RtpInstanceHandle rtcp, RtpBuffer **ppstBuf)
{
  RtcpInstance *pstRtcp = ppstBuf == NULL ? NULL : RTCP_ACQUIRE(rtcp, RTCP_WRONG_SILENT);
  if (pstRtcp == NULL) {
    return 1;
  }
  RtpBuffer *pstBuf = RtpJbListFirst(&pstRtcp->stSendList);
  if (pstBuf != NULL) {
    RtpListRemove(&pstBuf->stNode);
    if (pstRtcp->pfnStreamNotify != NULL) {
      pstRtcp->pfnStreamNotify(pstRtcp->pstSlot->ullUser, rtcp, 1u, pstBuf);
    }
    *ppstBuf = pstBuf;
  }
  RtcpRelease(pstRtcp);
  return pstBuf != NULL ? 0u : 1u;
}
