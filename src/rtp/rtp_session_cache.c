/* A session's cache mode: a retransmission cache for a send session, a receive cache for
 * a receive session. */
#include "rtp_session_inst.h"

/* The old cache goes before the new one is tried, so any change of mode loses the cached packets,
   and a failed creation leaves the session with no cache and RTP_CACHE_NONE. */
static uint32_t rtpCacheSend(RtpInstance *pstRtp, uint32_t uiMode)
{
  RtpFreeJitterBuffer(&pstRtp->Retransmit);
  pstRtp->CacheMode = RTP_CACHE_NONE;
  if (uiMode == RTP_CACHE_NONE) {
    return 1;
  }
  const uint32_t uiErr =
      RtpCreateJitterBuffer((uint64_t)(uintptr_t)pstRtp, &pstRtp->RetransList,
                            &pstRtp->RecoveryList, &RtpJbRetransRow, 0, &pstRtp->Retransmit);
  if (uiErr != 0) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Enable Retransmit failed %d", (int)uiErr);
    return uiErr;
  }
  RtpSetJbInterval(pstRtp->Retransmit, RTP_RETRANS_CACHE_MS);
  /* Set once the cache exists: after a failure the mode still reads RTP_CACHE_NONE, so
     RtpConfigCache does not take a repeated request for one already served. */
  pstRtp->CacheMode = uiMode;
  return 0;
}

/* ARQ and NACK build the same kind of cache; RTP_CACHE_NETWORK differs in the row function alone.
   The stored mode still matters between the first two: rtpFractionLost subtracts recovered packets
   for ARQ and not for NACK. As on the send side, the old cache is freed first. */
static uint32_t rtpCacheRecv(RtpInstance *pstRtp, uint32_t uiMode)
{
  RtpFreeJitterBuffer(&pstRtp->RecvCache);
  pstRtp->CacheMode = RTP_CACHE_NONE;
  const uint64_t ullUser = (uint64_t)(uintptr_t)pstRtp;
  uint32_t uiResult = 1;
  if (uiMode == RTP_CACHE_ARQ || uiMode == RTP_CACHE_NACK) {
    uiResult = RtpCreateJitterBuffer(ullUser, &pstRtp->DataList, &pstRtp->RecoveryList,
                                     &RtpJbRecoveryRow, RTP_RECV_KEEP_BACK, &pstRtp->RecvCache);
    if (uiResult != 0) {
      RTP_SESS_TRACE(RTP_DBG_ERROR, "Enable %d failed %d", (int)uiMode, (int)uiResult);
      return uiResult;
    }
  } else if (uiMode == RTP_CACHE_NETWORK) {
    uiResult = RtpCreateJitterBuffer(ullUser, &pstRtp->DataList, &pstRtp->RecoveryList,
                                     &RtpJbNetworkRow, RTP_RECV_KEEP_BACK, &pstRtp->RecvCache);
    if (uiResult != 0) {
      RTP_SESS_TRACE(RTP_DBG_ERROR, "Enable cache failed");
      return uiResult;
    }
  }
  pstRtp->CacheMode = uiMode;
  return uiResult;
}

uint32_t RtpConfigCache(RtpInstanceHandle session, uint32_t uiMode)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %u", (unsigned)session, uiMode);
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE_INSTANCE(session);
  if (pstRtp == NULL) {
    return 1;
  }
  uint32_t uiResult = 0;
  /* Asking for the current mode succeeds without touching the cache, so its packets and its
     interval survive. Otherwise the direction decides which cache is built, all under the
     session's mutex. */
  if (uiMode == pstRtp->CacheMode) {
    uiResult = 0;
  } else if (RtpSessDir(pstRtp) == RTP_DIR_SEND) {
    uiResult = rtpCacheSend(pstRtp, uiMode);
  } else if (RtpSessDir(pstRtp) == RTP_DIR_RECV) {
    uiResult = rtpCacheRecv(pstRtp, uiMode);
  } else {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Dir error");
    uiResult = 1;
  }
  RtpSessRelease(pstRtp);
  return uiResult;
}
