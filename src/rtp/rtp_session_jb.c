/* The session record owns the caches; RTP slots carry no session record yet (their type
 * has no init function), so no slot holds a cache. */
#include "rtp_session_jb.h"

void RtpSessionJitterBuffers(const RtpContextSlot *pstSlot, RtpJitterBuffer **ppstRetransmit,
                             RtpJitterBuffer **ppstRecvCache)
{
  (void)pstSlot;
  *ppstRetransmit = NULL;
  *ppstRecvCache = NULL;
}
