/* What an RTCP instance makes of the datagrams its transport hands it: an ARQ datagram,
 * or a compound whose packets feed the attached sessions and the application. */
#include "rtcp_inst.h"
#include "rtcp_layout.h"
#include "rtp_retrans.h"

/* Takes in what the transport delivers and spreads it over sessions and callbacks. rtcpRecvData
   holds the instance for the whole datagram, passes an ARQ datagram on, and otherwise walks the
   compound one checked packet at a time through rtcpHandlePacket. The handlers decode into a local
   record, look sessions up by SSRC in the send or receive table, and update the round trip and the
   foreign SR kept in the instance. Application callbacks run while the instance is still held,
   before its release. */
enum { RTCP_TYPE_APP = 204 };

/* A report block about one of the send sessions: the peer's view of that stream, and a
 * round trip from the LSR and DLSR it returns. A block about any other source carries
 * that source's SR times, which say nothing about the path to this side. */
static void rtcpHandleBlock(RtcpInstance *pstRtcp, const RtcpReportBlock *pstBlock)
{
  const RtpInstanceHandle session = rtcpGetRtpBySsrc(pstRtcp, RTP_DIR_SEND, pstBlock->uiSsrc);
  if (session == 0) {
    return;
  }
  (void)RtpLiRecvSrcList(session, pstBlock);
  if (pstRtcp->pfnSndLostNotify != NULL) {
    /* The top byte is the loss as a fraction of 256, scaled here to thousandths: 64 gives 250, and
       the largest, 255, gives 996. */
    pstRtcp->pfnSndLostNotify(pstRtcp->pstSlot->ullUser, session,
                              ((pstBlock->uiLost >> 24) * 1000u) >> 8);
  }
  RtpUtilCalcRTT(pstBlock, &pstRtcp->uiTtl);
}

static void rtcpHandleBlocks(RtcpInstance *pstRtcp, const RtcpHostRecord *pstRec,
                             const RtcpReportBlock *pstBlocks)
{
  for (uint32_t i = 0; i < RTCP_HDR_COUNT(pstRec); i++) {
    rtcpHandleBlock(pstRtcp, &pstBlocks[i]);
  }
}

static void rtcpHandleSR(RtcpInstance *pstRtcp, const uint8_t *pucPacket)
{
  RtcpHostRecord stRec;
  RtpHdrReadSR(pucPacket, &stRec);
  const RtpInstanceHandle session = rtcpGetRtpBySsrc(pstRtcp, RTP_DIR_RECV, stRec.uiSsrc);
  if (session != 0) {
    (void)RtpLiRecvSR(session, RtcpHandle(pstRtcp), &stRec);
    /* Drops the remembered foreign SR. While its time is set, rtcpInitSRWithRTT reports on that
       source and rtcpQueueSR leaves out the blocks of the receive sessions. */
    pstRtcp->uiForeignSrTime = 0;
  } else {
    /* Kept whole because rtcpInitSRWithRTT later takes the SSRC and NTP time from it, and the
       delay from the arrival time. */
    pstRtcp->stForeignSr = stRec;
    pstRtcp->uiForeignSrTime = RtpUtilMsTime();
  }
  rtcpHandleBlocks(pstRtcp, &stRec, stRec.u.stSr.astBlocks);
}

static void rtcpHandleRR(RtcpInstance *pstRtcp, const uint8_t *pucPacket)
{
  RtcpHostRecord stRec;
  RtpHdrReadRR(pucPacket, &stRec);
  rtcpHandleBlocks(pstRtcp, &stRec, stRec.u.stRr.astBlocks);
}

/* The bit rate of an MxTBR word in kbit/s: whichever of 1000 and 1024 divides it more
 * nearly, so that both a peer's exact bit/s and this stack's kbit/s x 1024 read right. */
static uint32_t rtcpTmmbKbps(uint32_t uiWord)
{
  const uint32_t uiMantissa = (uiWord >> 9) & 0x1FFFFu;
  /* The remainder keeps the shift below 32, as the exponent field has six bits and could reach 63. */
  const uint32_t uiBitrate = uiMantissa << ((uiWord >> 26) % 32u);
  /* 500 kbit/s sent as 500 x 1024 = 512000 leaves no remainder either way, and the tie goes to
     1024, giving 500. An exact 1000000 leaves 576 against 0, so it is divided by 1000 and gives
     1000. */
  return uiBitrate % 1024u > uiBitrate % 1000u ? uiBitrate / 1000u : uiBitrate / 1024u;
}

static void rtcpHandleTmmb(RtcpInstance *pstRtcp, const uint8_t *pucPacket, uint32_t uiFmt)
{
  RtcpHostRecord stRec;
  const uint32_t uiCount = RtpHdrReadTmmb(pucPacket, &stRec);
  RtpInstanceHandle ahSessions[RTCP_MAX_FB_ENTRIES] = {0};
  uint32_t auiKbps[RTCP_MAX_FB_ENTRIES] = {0};
  /* A TMMBR asks the sender of a stream to limit it, so its SSRCs are looked up among the send
     sessions; a TMMBN answers a receiver's request, so its SSRCs belong to receive sessions. */
  const uint32_t uiDir = uiFmt == RTCP_FMT_TMMBR ? RTP_DIR_SEND : RTP_DIR_RECV;
  for (uint32_t i = 0; i < uiCount; i++) {
    const RtcpTmmbEntry *pstEntry = &stRec.u.stFb.u.astTmmb[i];
    /* An unknown SSRC gives 0 and keeps its place, so the callback must expect zero handles among
       the uiCount entries. */
    ahSessions[i] = rtcpGetRtpBySsrc(pstRtcp, uiDir, pstEntry->uiSsrc);
    auiKbps[i] = rtcpTmmbKbps(pstEntry->uiValue);
    RTCP_TRACE(RTP_DBG_INFO, "Recv tmmb%d %u/%u Instance=%lx %ukbps", (int)uiFmt, i + 1u, uiCount,
               (unsigned long)ahSessions[i], auiKbps[i]);
  }
  RtcpTmmbNotifyFunc pfnNotify =
      uiFmt == RTCP_FMT_TMMBR ? pstRtcp->pfnTmmbrNotify : pstRtcp->pfnTmmbnNotify;
  if (pfnNotify != NULL) {
    pfnNotify(pstRtcp->pstSlot->ullUser, ahSessions, auiKbps, uiCount);
  }
}

static void rtcpHandleRtpFb(RtcpInstance *pstRtcp, const uint8_t *pucPacket)
{
  const uint32_t uiFmt = pucPacket[0] & 0x1Fu;
  if (uiFmt == RTCP_FMT_NACK) {
    RtcpHostRecord stRec;
    const uint32_t uiCount = RtpHdrReadNack(pucPacket, &stRec);
    RtpInstanceHandle session = rtcpGetRtpBySsrc(pstRtcp, RTP_DIR_SEND, stRec.u.stFb.uiMediaSsrc);
    if (session == 0) {
      session = pstRtcp->stSend.ahSessions[0];
    }
    (void)RtpLiRecvRtpFb(session, RtcpHandle(pstRtcp), RTCP_FMT_NACK, uiCount,
                         stRec.u.stFb.u.astNack);
  } else if (uiFmt == RTCP_FMT_TMMBR || uiFmt == RTCP_FMT_TMMBN) {
    rtcpHandleTmmb(pstRtcp, pucPacket, uiFmt);
  } else {
    RTCP_TRACE(RTP_DBG_ERROR, "Unkown RTP-FB %d", (int)uiFmt);
  }
}

static void rtcpHandlePsFb(RtcpInstance *pstRtcp, const uint8_t *pucPacket)
{
  /* PLI names its target in the header's media SSRC, FIR in its own entry, hence the different
     fields used for the lookup. */
  const uint32_t uiFmt = pucPacket[0] & 0x1Fu;
  RtcpHostRecord stRec;
  RtpInstanceHandle session = 0;
  if (uiFmt == RTCP_FMT_PLI) {
    RtpHdrReadPli(pucPacket, &stRec);
    session = rtcpGetRtpBySsrc(pstRtcp, RTP_DIR_SEND, stRec.u.stFb.uiMediaSsrc);
  } else if (uiFmt == RTCP_FMT_FIR) {
    RtpHdrReadFir(pucPacket, &stRec);
    session = rtcpGetRtpBySsrc(pstRtcp, RTP_DIR_SEND, stRec.u.stFb.u.stFir.uiSsrc);
    /* An unmatched FIR is passed on only when there is a single send session, so the choice is not
       ambiguous. */
    if (session == 0 && pstRtcp->stSend.ucCount == 1u) {
      session = pstRtcp->stSend.ahSessions[0];
    }
  } else {
    RTCP_TRACE(RTP_DBG_ERROR, "Unkown PS-FB %d", (int)uiFmt);
  }
  /* An unknown format arrives here with session still 0 and so causes no callback. */
  if (session != 0 && pstRtcp->pfnFirNotify != NULL) {
    pstRtcp->pfnFirNotify(pstRtcp->pstSlot->ullUser, session);
  }
}

static void rtcpHandlePacket(RtcpInstance *pstRtcp, const uint8_t *pucPacket)
{
  switch (pucPacket[1]) {
    case RTCP_TYPE_SR:
      rtcpHandleSR(pstRtcp, pucPacket);
      break;
    case RTCP_TYPE_RR:
      rtcpHandleRR(pstRtcp, pucPacket);
      break;
    case RTCP_TYPE_RTPFB:
      rtcpHandleRtpFb(pstRtcp, pucPacket);
      break;
    case RTCP_TYPE_PSFB:
      rtcpHandlePsFb(pstRtcp, pucPacket);
      break;
    /* Known types that need no action; listed so that they do not reach the warning below. */
    case RTCP_TYPE_SDES:
    case RTCP_TYPE_APP:
      break;
    default:
      RTCP_TRACE(RTP_DBG_WARNING, "Unkown %d", (int)pucPacket[1]);
      break;
  }
}

uint32_t rtcpRecvData(RtpInstanceHandle rtcp, RtpBuffer *pstBuf)
{
  RtcpInstance *pstRtcp = pstBuf == NULL ? NULL : RTCP_ACQUIRE(rtcp, RTCP_WRONG_SILENT);
  if (pstRtcp == NULL) {
    return 1;
  }
  /* Tested before the compound walk, which would read the 'A' in byte 1 as a packet type. */
  if (pstBuf->uiLen >= 4u && pstBuf->pucData[1] == 'A' && pstBuf->pucData[2] == 'R' &&
      pstBuf->pucData[3] == 'Q') {
    rtcpHandleArq(pstRtcp, pstBuf->pucData, pstBuf->uiLen);
    RtcpRelease(pstRtcp);
    return 0;
  }
  const uint8_t *pucPacket = NULL;
  /* Ends at the first packet that fails the check, or at the end of the data. Packets before it
     have been handled by then, and the result is 0 in either case. */
  for (uint32_t uiSize = RtpHdrCheckRtcphdr(pstBuf->pucData, pstBuf->uiLen, &pucPacket);
       uiSize != 0; uiSize = RtpHdrCheckRtcphdr(pstBuf->pucData, pstBuf->uiLen, &pucPacket)) {
    rtcpHandlePacket(pstRtcp, pucPacket);
    if (pstRtcp->pfnStreamNotify != NULL) {
      /* Called before the seek, so the buffer still begins at the packet just handled, with the
         rest of the compound behind it. */
      pstRtcp->pfnStreamNotify(pstRtcp->pstSlot->ullUser, rtcp, 2u, pstBuf);
    }
    (void)RtpBufferSeek(pstBuf, (int32_t)uiSize);
  }
  RtcpRelease(pstRtcp);
  return 0;
}
