/* Where an RTP session keeps its jitter buffers. */
#include "rtp_session_inst.h"
#include "rtp_session_jb.h"

/* Both outputs are written in every case: the instance is read as a session only if the handle
   type and the recorded size both match, else both become null. */
void RtpSessionJitterBuffers(const RtpContextSlot *pstSlot, RtpJitterBuffer **ppstRetransmit,
                             RtpJitterBuffer **ppstRecvCache)
{
  const RtpInstance *pstRtp = RTP_HANDLE_TYPE(pstSlot->handle) == RTP_TYPE_RTP &&
                                      pstSlot->uiInstanceSize == (uint32_t)sizeof(RtpInstance)
                                  ? pstSlot->pInstance
                                  : NULL;
  *ppstRetransmit = pstRtp == NULL ? NULL : pstRtp->Retransmit;
  *ppstRecvCache = pstRtp == NULL ? NULL : pstRtp->RecvCache;
}
