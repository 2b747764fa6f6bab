/* The stack's own 84-byte ARQ datagrams: round-trip probes with their echoes, and
 * recovery requests, sent at once past the send queue. */
#include "checked_string.h"
#include "rtcp_inst.h"
#include "rtp_bytes.h"
#include "rtp_retrans.h"
#include "rtp_util_internal.h"
#include "transport.h"

static void rtcpArqInit(RtcpArqPacket *pstPacket, uint8_t ucKind)
{
  uint8_t *pucPacket = pstPacket->aucData;
  (void)memset_s(pucPacket, RTCP_ARQ_SIZE, 0, RTCP_ARQ_SIZE);
  pucPacket[0] = ucKind;
  (void)memcpy_s(pucPacket + 1, 3u, "ARQ", 3u);
  RtpPutBe16(pucPacket + 4, (uint16_t)RTCP_ARQ_SIZE);
}

static void rtcpArqSend(const RtcpInstance *pstRtcp, const RtcpArqPacket *pstPacket)
{
  if (TransportSendRaw(pstRtcp->transport, pstPacket->aucData, RTCP_ARQ_SIZE) != 0) {
    RTCP_TRACE(RTP_DBG_ERROR, "Send to transport error");
  }
}

uint32_t RtcpArqReqRecovery(RtpInstanceHandle rtcp, const RtpRecoveryList *pstList)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_RTCP);
  if (pstRtcp == NULL) {
    return 1;
  }
  const uint32_t uiCount =
      pstList == NULL ? 0u
                      : (pstList->uiCount < RTP_RECOVERY_MAX_ENTRIES ? pstList->uiCount
                                                                     : RTP_RECOVERY_MAX_ENTRIES);
  RtcpArqPacket stPacket;
  for (uint32_t i = 0; i < uiCount; i++) {
    const RtpRecoveryEntry *pstEntry = &pstList->astEntries[i];
    rtcpArqInit(&stPacket, RTCP_ARQ_REQUEST);
    RtpPutBe32(stPacket.aucData + RTCP_ARQ_SEQ_OFFSET, pstEntry->uiIndex & 0xFFFFu);
    /* Bit 0 stands for the number itself, the list's bit k for the number + 1 + k. */
    RtpPutBe32(stPacket.aucData + RTCP_ARQ_MASK_OFFSET, pstEntry->uiMask * 2u + 1u);
    rtcpArqSend(pstRtcp, &stPacket);
  }
  RtcpRelease(pstRtcp);
  return 0;
}

uint32_t RtcpArqReqTTL(RtpInstanceHandle rtcp)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_RTCP);
  if (pstRtcp == NULL) {
    return 1;
  }
  RtcpArqPacket stPacket;
  rtcpArqInit(&stPacket, RTCP_ARQ_PROBE);
  RtpPutBe32(stPacket.aucData + RTCP_ARQ_TIME_OFFSET, RtpUtilMsTime());
  rtcpArqSend(pstRtcp, &stPacket);
  RtcpRelease(pstRtcp);
  return 0;
}

/* The echo carries our send time back; anyone can forge one, and a time from the future
 * would give a round trip of nearly 2^32 ms, which the resend windows are built on. */
static void rtcpArqEcho(RtcpInstance *pstRtcp, uint32_t uiSent)
{
  const uint32_t uiTtl = RtpUtilU32Dif(RtpUtilMsTime(), uiSent);
  if (uiTtl < RTP_RTT_MIN_MS || uiTtl > RTP_RTT_MAX_MS) {
    pstRtcp->uiTtlRefused++;
    RTCP_TRACE(RTP_DBG_ERROR, "ARQ echo refused ttl=%u ms", uiTtl);
    return;
  }
  pstRtcp->uiTtl = uiTtl;
  RTCP_TRACE(RTP_DBG_INFO, "ARQ ttl=%u ms", pstRtcp->uiTtl);
}

void rtcpHandleArq(RtcpInstance *pstRtcp, const uint8_t *pucData, uint32_t uiLen)
{
  if (uiLen != RTCP_ARQ_SIZE) {
    RTCP_TRACE(RTP_DBG_ERROR, "Wrong ARQ format");
    return;
  }
  const uint32_t uiEcho = RtpGetBe32(pucData + RTCP_ARQ_ECHO_OFFSET);
  if (pucData[0] == RTCP_ARQ_REQUEST) {
    (void)RtpLiRecvArqRequest(pstRtcp->stSend.ahSessions[0], RtcpHandle(pstRtcp),
                              RtpGetBe16(pucData + RTCP_ARQ_SEQ_OFFSET + 2u),
                              RtpGetBe32(pucData + RTCP_ARQ_MASK_OFFSET));
  } else if (pucData[0] == RTCP_ARQ_PROBE && uiEcho == 1u) {
    rtcpArqEcho(pstRtcp, RtpGetBe32(pucData + RTCP_ARQ_TIME_OFFSET));
  } else if (pucData[0] == RTCP_ARQ_PROBE && uiEcho == 0) {
    RtcpArqPacket stEcho;
    (void)memcpy_s(stEcho.aucData, sizeof(stEcho.aucData), pucData, RTCP_ARQ_SIZE);
    RtpPutBe32(stEcho.aucData + RTCP_ARQ_ECHO_OFFSET, 1u);
    (void)TransportSendRaw(pstRtcp->transport, stEcho.aucData, RTCP_ARQ_SIZE);
  }
}
