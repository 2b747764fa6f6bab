/* The description of an RTCP instance: round trip, queue, tables and transport. */
#include "rtcp_inst.h"

/* Writes a readable state report of an RTCP instance into the caller's buffer. RtcpInsPrint emits
   the round trip and queue figures, has rtcpPrintTable add the send and then the receive table,
   and ends with the transport. Every piece is given the same buffer start and full size, and the
   returned lengths are summed. */
static uint32_t rtcpPrintTable(const char *pszHead, const RtcpSessionTable *pstTable, char *pszBuf,
                               uint32_t uiSize)
{
  uint32_t uiLen =
      RtpUtilStringCat(pszBuf, uiSize, "%s=%u\r\n", pszHead, (unsigned)pstTable->ucCount);
  for (uint32_t i = 0; i < pstTable->ucCount; i++) {
    uiLen +=
        RtpUtilStringCat(pszBuf, uiSize, "[%u]=%lx ", i, (unsigned long)pstTable->ahSessions[i]);
  }
  return uiLen;
}

/* Reads the slot without acquiring it. A null slot or instance returns 1, with nothing written. */
uint32_t RtcpInsPrint(RtpContextSlot *pstSlot, char *pszBuf, uint32_t uiSize)
{
  if (pstSlot == NULL) {
    RTCP_TRACE(RTP_DBG_ERROR, "Invaild context");
    return 1;
  }
  const RtcpInstance *pstRtcp = pstSlot->pInstance;
  if (pstRtcp == NULL) {
    RTCP_TRACE(RTP_DBG_ERROR, "Invaild instance");
    return 1;
  }
  uint32_t uiLen =
      RtpUtilStringCat(pszBuf, uiSize, "RTT=%u Cache=%u EncryptError=%u", pstRtcp->uiTtl,
                       pstRtcp->stSendList.uiCount, pstRtcp->uiEncryptError);
  uiLen += rtcpPrintTable("\r\nsendtbl", &pstRtcp->stSend, pszBuf, uiSize);
  uiLen += rtcpPrintTable("\r\n\r\nrecvtbl", &pstRtcp->stRecv, pszBuf, uiSize);
  return uiLen + RtpUtilStringCat(pszBuf, uiSize, "\r\n\r\ntransport=0x%lx\r\n",
                                  (unsigned long)pstRtcp->transport);
}
