// Parameter-set timestamp alignment: on some devices the encoder stamps the
// PPS and the IDR slices later than the SPS before them, which would split one
// key picture into several frames; their timestamps are put back to the SPS's.
#include "parameter_set_boards.h"
#include "rtp_receiver_video.h"
#include "trace.h"

namespace lvx_engine {

namespace {
const uint8_t kNalIdr = 5;
const uint8_t kNalSps = 7;
const uint8_t kNalPps = 8;
const uint8_t kNalLastSingle = 23;
const uint8_t kNalFuA = 28;
// IDR packets at most this many sequence numbers after the SPS belong to it.
const uint16_t kIdrSpsDistance = 6;
}  // namespace

void RTPReceiverVideo::AlignParameterSetTimestamp(LvxRTPHeader *rtpHeader,
                                                  const ModuleRTPUtility::RTPPayload &payload)
{
  if (payload.frameType != ModuleRTPUtility::kIFrame || !ParameterSetAlignmentNeeded()) {
    return;
  }
  RTPHeader &header = rtpHeader->header;
  const uint8_t nalType = payload.H264.nalType;
  if (nalType >= 1 && nalType <= kNalLastSingle) {
    if (nalType == kNalSps) {
      LVX_TRACE(kTraceError, _id, "SPS ts %u sn %u hdts %u hdsn %u ", _spsTimestamp, _spsSeqNum,
                header.timestamp, header.sequenceNumber);
      _spsTimestamp = header.timestamp;
      _spsSeqNum = header.sequenceNumber;
    } else if (nalType == kNalPps) {
      _ppsTimestamp = header.timestamp;
      _ppsSeqNum = header.sequenceNumber;
      if (header.sequenceNumber == static_cast<uint16_t>(_spsSeqNum + 1) &&
          header.timestamp != _spsTimestamp) {
        header.timestamp = _spsTimestamp;
        LVX_TRACE(kTraceError, _id, "PPS in hdts %u hdsn %u updateTs %u ", _ppsTimestamp,
                  _ppsSeqNum, header.timestamp);
      }
    } else if (nalType == kNalIdr) {
      AlignIdrTimestamp(rtpHeader);
    }
  } else if (nalType == kNalFuA && payload.H264.fuNalType == kNalIdr) {
    AlignIdrTimestamp(rtpHeader);
  }
}

void RTPReceiverVideo::AlignIdrTimestamp(LvxRTPHeader *rtpHeader)
{
  RTPHeader &header = rtpHeader->header;
  if (header.timestamp == _spsTimestamp) {
    return;
  }
  const uint16_t afterSps = static_cast<uint16_t>(header.sequenceNumber - _spsSeqNum);
  if (afterSps > kIdrSpsDistance && header.timestamp != _lastUpdatedTimestamp) {
    return;
  }
  _lastUpdatedTimestamp = header.timestamp;
  LVX_TRACE(kTraceError, _id, "data in ts %u Sps ts %u ", header.timestamp, _spsTimestamp);
  header.timestamp = _spsTimestamp;
  LVX_TRACE(kTraceError, _id, "data out ts %u Sps ts %u ", header.timestamp, _spsTimestamp);
}

}  // namespace lvx_engine
