// Receive-side settings of the video depacketiser: FEC method, complement
// video, timestamp mode, orientation element id, overhead and the feedback
// observer.
#include "critical_section_scoped.h"
#include "receiver_fec.h"
#include "rtp_receiver_video.h"
#include "trace.h"

namespace lvx_engine {

// Swapping the pointer under the feedback lock keeps the change from overlapping other code that
// holds the same lock.
int32_t RTPReceiverVideo::RegisterIncomingVideoCallback(RtpVideoFeedback *incomingMessagesCallback)
{
  CriticalSectionScoped lock(_criticalSectionFeedback);
  _cbVideoFeedback = incomingMessagesCallback;
  return 0;
}

// Splits the method into two flags that are not set together: kFecXor sets _fecXorEnable, the two
// SEC methods set _fecSECEnable, and another value clears both. The SEC state is then pushed into
// the FEC receivers that already exist.
int32_t RTPReceiverVideo::SetReceiveFECMethod(FECMethod method)
{
  LVX_TRACE(kTraceInfo, _id, "set net fecTpye %d", method);
  CriticalSectionScoped settingsLock(_criticalSectionFecSettings);
  const bool sec = method == kFecSecStnd || method == kFecSecRs;
  _fecXorEnable = method == kFecXor ? 1 : 0;
  _fecSECEnable = sec ? 1 : 0;
  // The last SEC variant is kept when SEC goes off, so the receivers below get status 0 with that
  // earlier variant, not with a non-SEC value.
  if (sec) {
    _secFecMethod = method;
  }
  const FECMethod secMethod = static_cast<FECMethod>(_secFecMethod);
  {
    CriticalSectionScoped lock(_criticalSectionReceiverVideo);
    // The walk ends at the first null slot, so it relies on filled entries being packed from index
    // 0. A filled entry may still have no receiveFEC, hence the inner check.
    for (uint32_t i = 0; i < kMaxReceiveFECFrames && _receiveFEC[i] != nullptr; i++) {
      if (_receiveFEC[i]->receiveFEC != nullptr) {
        _receiveFEC[i]->receiveFEC->SetFECSECStatus(_fecSECEnable.load(), secMethod);
      }
    }
  }
  if (_defaultReceiveFEC != nullptr) {
    _defaultReceiveFEC->SetFECSECStatus(_fecSECEnable.load(), secMethod);
  }
  return 0;
}

int32_t RTPReceiverVideo::EnableDecComplementVideo(int32_t type)
{
  LVX_TRACE(kTraceInfo, _id, "setenableComplementVideoType %d", type);
  _complementVideoType = type;
  return 0;
}

void RTPReceiverVideo::SetTSMode(int32_t mode)
{
  LVX_TRACE(kTraceInfo, _id, "bRenderBaseTS:%d", mode);
  _tsMode = mode;
}

int32_t RTPReceiverVideo::SetCVOID(uint8_t id)
{
  LVX_TRACE(kTraceInfo, _id, "SetCVOID:%d", id);
  _cvoId = id;
  return 0;
}

int32_t RTPReceiverVideo::SetVideoSessionStarting(int32_t starting)
{
  LVX_TRACE(kTraceInfo, _id, "session isStarting:%d", starting);
  _isSessionStarting = starting;
  return 0;
}

void RTPReceiverVideo::SetPacketOverHead(uint16_t packetOverHead)
{
  _packetOverHead = packetOverHead;
}

// The verdict goes out through isFec; the return value only tells whether there was a byte to
// examine after the RTP header.
int32_t RTPReceiverVideo::IsFecPacket(const LvxRTPHeader *rtpHeader, const uint8_t *packet,
                                      uint16_t packetLength, int32_t &isFec)
{
  isFec = 0;
  const uint16_t headerLength = rtpHeader->header.headerLength;
  if (packetLength <= headerLength) {
    LVX_TRACE(kTraceError, _id, "packetLength:%u <= headerLength:%u", packetLength, headerLength);
    return -1;
  }
  // The low seven bits are the payload type: 0xE1 gives 0x61, or 97, which counts as FEC in the
  // non-SEC branch if _payloadTypeFEC is 97.
  const uint8_t payloadDataPT = packet[headerLength] & 0x7F;
  LVX_TRACE(kTraceDebug, _id, "_fecSECEnable:%d,_payloadTypeFEC:%d,payloadDataPT:%d",
            _fecSECEnable.load(), _payloadTypeFEC, payloadDataPT);
  // With SEC on, the default FEC receiver decides and the payload type is only traced. Without
  // that receiver isFec stays 0.
  if (_fecSECEnable) {
    if (_defaultReceiveFEC != nullptr) {
      isFec = _defaultReceiveFEC->IsFecpacketSEC(
          *rtpHeader, packet, static_cast<uint16_t>(packetLength - headerLength));
    }
  } else {
    isFec = payloadDataPT == _payloadTypeFEC ? 1 : 0;
  }
  return 0;
}

}  // namespace lvx_engine
