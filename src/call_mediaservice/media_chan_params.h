// The rules that carry a channel record into a second-video block and compare codecs.
#ifndef MEDIA_CHAN_PARAMS_H
#define MEDIA_CHAN_PARAMS_H

#include <stdint.h>

#include "media_api.h"
#include "media_video_params.h"

// The encoder's encrypted data rate from the record: set only for a sending record with
// SECS or SRTP on and an encrypt bandwidth between 0 and the bandwidth.
void SetVideoEncryptBandwidth(const MEDIA_CHANNEL_PARAMS *pstParams, CMediaVideoCodec *pCodec);
// The security switches, the RTCP feedback switches and the remote address. m_bSrtp
// (and the statistics that report it) says that the application asked for SRTP; the
// video call library refuses SRTP keys and its refusal is only logged, so it does not
// say that the channel's packets are encrypted.
void CopyVideoTransParams(const MEDIA_CHANNEL_PARAMS *pstParams, CMediaVideoParams *pParams);
// 1 at the first difference (each logged), else 0.
uint32_t IsVideoCodecKeyParamsChange(const CMediaVideoCodec *pOld, const CMediaVideoCodec *pNew);
uint32_t IsVideoCodecFrameChange(const CMediaVideoCodec *pOld, const CMediaVideoCodec *pNew);
// Whether an operation takes a media type: the second video's, with bDataStreamToo also
// the data stream's (5).
bool MediaTakesType(uint32_t uiMediaType, bool bDataStreamToo);
// The refusal of another media type, logged in the operation's own name.
#define MEDIA_LOG_TYPE_REFUSED(type) \
  MEDIA_LOGE("enMediaType not support, enMediaType : %d", static_cast<int>(type))
// The name of a protocol type for the log, empty above 3.
const char *MediaProtocolName(uint32_t uiProtocolType);

#endif
