/* An RTCP instance's life, its callbacks, its transport and its round-trip time. */
#include "checked_string.h"
#include "rtcp_inst.h"
#include "rtp_jb.h"
#include "rtp_list.h"
#include "rtp_util_internal.h"
#include "transport.h"

/* The instance record of a held slot when the handle is an RTCP instance's, else null. */
static RtcpInstance *rtcpOf(const RtpContextSlot *pstSlot, RtpInstanceHandle rtcp)
{
  /* RtcpInstanceDeInit clears pInstance but not uiInstanceSize, so a slot whose instance has ended
     can pass both tests and still gives null. */
  return RTP_HANDLE_TYPE(rtcp) == RTP_TYPE_RTCP &&
                 pstSlot->uiInstanceSize == (uint32_t)sizeof(RtcpInstance)
             ? pstSlot->pInstance
             : NULL;
}

/* On success the slot stays held, and the caller must pair the call with RtcpRelease on every
   path. A null result leaves nothing to release. */
RtcpInstance *RtcpAcquire(RtpInstanceHandle rtcp, uint32_t uiWrong, const char *pszFunc, int iLine)
{
  RtpContextSlot *pstSlot = RtpCtxAcquire(rtcp);
  /* Indexed by the RTCP_WRONG_ values. The null at 0 is not printed, as the silent kind skips that
     trace. */
  static const char *const apszWrong[] = {NULL, "instance", "rtcp instance", "rtcp instance"};
  if (pstSlot == NULL) {
    RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_ERROR, "[%s][%d] Invaild %s", pszFunc, iLine,
                uiWrong == RTCP_WRONG_PARAM ? "param" : "context");
    return NULL;
  }
  RtcpInstance *pstRtcp = rtcpOf(pstSlot, rtcp);
  if (pstRtcp != NULL) {
    return pstRtcp;
  }
  /* The slot is valid but of another type, so it was acquired and has to be given back here. */
  RtpCtxRelease(pstSlot);
  if (uiWrong != RTCP_WRONG_SILENT) {
    RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_ERROR, "[%s][%d] Invaild %s", pszFunc, iLine,
                apszWrong[uiWrong]);
  }
  return NULL;
}

void RtcpRelease(RtcpInstance *pstRtcp)
{
  RtpCtxRelease(pstRtcp->pstSlot);
}

/* The SSRC a receiver reports from and the CNAME of every compound; 1 when the generator
 * fails. */
static uint32_t rtcpDrawIdentity(RtcpInstance *pstRtcp)
{
  /* Three words printed as eight hex digits each make 24 characters, which with the closing zero
     fill the 25 bytes of acCname. */
  uint32_t auiBits[3] = {0};
  for (uint32_t i = 0; i < 3u; i++) {
    if (RtpUtilDrawRandom(&auiBits[i]) != 0) {
      return 1;
    }
  }
  if (RtpUtilDrawRandom(&pstRtcp->uiSsrc) != 0) {
    return 1;
  }
  (void)snprintf_s(pstRtcp->acCname, sizeof(pstRtcp->acCname), sizeof(pstRtcp->acCname) - 1u,
                   "%08x%08x%08x", auiBits[0], auiBits[1], auiBits[2]);
  return 0;
}

/* Touches the slot only after everything that can fail has succeeded, so a failure leaves it as it
   was. uiDir is only traced. */
uint32_t RtcpInstanceInit(RtpContextSlot *pstSlot, uint32_t uiDir)
{
  RTCP_TRACE(RTP_DBG_FUNCTION, "dir=%d", (int)uiDir);
  RtcpInstance *pstRtcp =
      RtpUtilMemMalloc((uint32_t)sizeof(*pstRtcp), __FILE__, __func__, __LINE__);
  if (pstRtcp == NULL) {
    RTCP_TRACE(RTP_DBG_ERROR, "malloc error");
    return 1;
  }
  (void)memset_s(pstRtcp, sizeof(*pstRtcp), 0, sizeof(*pstRtcp));
  if (rtcpDrawIdentity(pstRtcp) != 0) {
    RTCP_TRACE(RTP_DBG_ERROR, "no random ssrc");
    RtpUtilMemFree(pstRtcp);
    return 1;
  }
  pstRtcp->pstSlot = pstSlot;
  RtpListInit(&pstRtcp->stSendList);
  pstRtcp->uiTtl = RTCP_TTL_DEFAULT;
  pstSlot->pInstance = pstRtcp;
  pstSlot->uiInstanceSize = (uint32_t)sizeof(*pstRtcp);
  return 0;
}

/* Attached sessions are not told: they detach themselves when they end. */
void RtcpInstanceDeInit(RtpContextSlot *pstSlot)
{
  RtcpInstance *pstRtcp = pstSlot->pInstance;
  if (pstRtcp == NULL) {
    return;
  }
  /* Detached while the record still exists, since the transport was given this handle along with
     rtcpRecvData and rtcpSendData. */
  if (pstRtcp->transport != 0) {
    TransportDettach(pstRtcp->transport, pstSlot->handle);
  }
  RtpClearBuffList(&pstRtcp->stSendList);
  RtpUtilMemFree(pstRtcp);
  /* Makes a second call return early instead of freeing the record twice. */
  pstSlot->pInstance = NULL;
}

/* One callback word of the record, under the slot check of the calling setter; the
 * notification setters trace their entry, the stream setter does not. */
static uint32_t rtcpSetCallback(RtpInstanceHandle rtcp, size_t uiOffset, const void *pfnFunc,
                                size_t uiSize, uint32_t uiWrong, const char *pszFunc, int iLine)
{
  /* The silent kind also serves as the mark of a notification setter. uiValue starts at zero
     because uiSize bytes may not fill it. */
  if (uiWrong == RTCP_WRONG_SILENT) {
    uintptr_t uiValue = 0;
    (void)memcpy_s(&uiValue, sizeof(uiValue), pfnFunc, uiSize);
    RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_FUNCTION, "[%s][%d] %x %x", pszFunc, iLine, (unsigned)rtcp,
                (unsigned)uiValue);
  }
  RtcpInstance *pstRtcp = RtcpAcquire(rtcp, uiWrong, pszFunc, iLine);
  if (pstRtcp == NULL) {
    return 1;
  }
  (void)memcpy_s((uint8_t *)pstRtcp + uiOffset, uiSize, pfnFunc, uiSize);
  RtcpRelease(pstRtcp);
  return 0;
}

/* Hands over the address and size of the setter's own parameter, so the pointer's bytes are copied
   into the field without a cast. Nothing checks that fn and field have the same type; the setter
   must see to that. */
#define RTCP_SET_CALLBACK(h, field, fn, wrong)                                              \
  rtcpSetCallback((h), offsetof(RtcpInstance, field), &(fn), sizeof(fn), (wrong), __func__, \
                  __LINE__)

/* The callback runs for received packets with 2 and for sent ones with 1. Null switches it off, as
   both callers test for it. */
uint32_t RtcpSetStreamNotify(RtpInstanceHandle rtcp, RtpStreamNotifyFunc pfnNotify)
{
  return RTCP_SET_CALLBACK(rtcp, pfnStreamNotify, pfnNotify, RTCP_WRONG_INSTANCE);
}

/* rtcpHandleTmmb calls this one with sessions from the send table. */
uint32_t RtcpSetTmmbrNotify(RtpInstanceHandle rtcp, RtcpTmmbNotifyFunc pfnNotify)
{
  return RTCP_SET_CALLBACK(rtcp, pfnTmmbrNotify, pfnNotify, RTCP_WRONG_SILENT);
}

/* Here the sessions come from the receive table. */
uint32_t RtcpSetTmmbnNotify(RtpInstanceHandle rtcp, RtcpTmmbNotifyFunc pfnNotify)
{
  return RTCP_SET_CALLBACK(rtcp, pfnTmmbnNotify, pfnNotify, RTCP_WRONG_SILENT);
}

/* The callback gets the fraction lost in thousandths, once for each report block about an attached
   send session. */
uint32_t RtcpSetSndLostNotify(RtpInstanceHandle rtcp, RtcpSndLostNotifyFunc pfnNotify)
{
  return RTCP_SET_CALLBACK(rtcp, pfnSndLostNotify, pfnNotify, RTCP_WRONG_SILENT);
}

/* Runs for PLI as well as FIR, without telling the two apart. */
uint32_t RtcpSetFirNotify(RtpInstanceHandle rtcp, RtcpFirNotifyFunc pfnNotify)
{
  return RTCP_SET_CALLBACK(rtcp, pfnFirNotify, pfnNotify, RTCP_WRONG_SILENT);
}

uint32_t RtcpConfigTransport(RtpInstanceHandle rtcp, RtpInstanceHandle transport)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_INSTANCE);
  if (pstRtcp == NULL) {
    return 1;
  }
  /* A transport that has ended has already forgotten its users. */
  if (pstRtcp->transport != 0) {
    TransportDettach(pstRtcp->transport, rtcp);
  }
  /* From here on the transport delivers datagrams through rtcpRecvData and fetches queued packets
     through rtcpSendData. */
  const uint32_t uiResult = TransportAttach(transport, rtcp, rtcpRecvData, rtcpSendData, NULL);
  if (uiResult == 0) {
    pstRtcp->transport = transport;
  }
  RtcpRelease(pstRtcp);
  return uiResult;
}

/* Needs a transport set by RtcpConfigTransport beforehand; without one the result is 1. */
uint32_t RtcpConfigTransportMultiplex(RtpInstanceHandle rtcp, uint32_t uiFlags, uint32_t uiId,
                                      uint32_t uiPrefixLen)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_INSTANCE);
  if (pstRtcp == NULL) {
    return 1;
  }
  const uint32_t uiResult =
      pstRtcp->transport == 0
          ? 1u
          : TransportConfigMulitplex(pstRtcp->transport, rtcp, uiFlags, uiId, uiPrefixLen);
  RtcpRelease(pstRtcp);
  return uiResult;
}

/* Uses RtpCtxAcquire directly so that a bad handle gets the default instead of RtcpAcquire's trace
   and null. The caller cannot tell a default from a measured value. */
uint32_t RtcpTtl(RtpInstanceHandle rtcp)
{
  RtpContextSlot *pstSlot = RtpCtxAcquire(rtcp);
  if (pstSlot == NULL) {
    return RTCP_TTL_DEFAULT;
  }
  const RtcpInstance *pstRtcp = rtcpOf(pstSlot, rtcp);
  const uint32_t uiTtl = pstRtcp != NULL ? pstRtcp->uiTtl : RTCP_TTL_DEFAULT;
  RtpCtxRelease(pstSlot);
  return uiTtl;
}
