// Bandwidth figures on their way to the encoder: the forwarding to the video
// feedback observer, the median filter and the compact bit-rate code.
#include <algorithm>

#include "critical_section_scoped.h"
#include "rtp_receiver_video.h"
#include "rtp_rtcp.h"
#include "trace.h"
#include "sender_bitrate_estimator.h"

namespace lvx_engine {

void RTPReceiverVideo::UpdateBandwidthManagement(uint32_t bitrate, uint32_t refBitrate,
                                                 uint8_t fractionLost, uint8_t avgResiPacketLoss,
                                                 uint16_t maxContiLoss, uint16_t lostIn2Frm,
                                                 uint16_t lostIn3Frm, uint8_t avgResiFrameLoss,
                                                 uint16_t rtt, uint16_t tmmbrMinKbit,
                                                 uint16_t tmmbrMaxKbit, int32_t fromTmmbr)
{
  // The lock is held through the observer call, so code that takes the same lock cannot swap
  // _cbVideoFeedback meanwhile. In turn, the observer must not wait for a thread that needs this
  // lock.
  CriticalSectionScoped lock(_criticalSectionFeedback);
  // Traced ahead of the test below, so a log entry does not show that the observer was told.
  LVX_TRACE(kTraceInfo, _id, "#BWE# change bandwidth to %d lossrate %d(/255) rtt %d contiloss %d",
            bitrate, fractionLost, rtt, maxContiLoss);
  // Once the sender's own estimator has a net state, it alone sets the rate.
  if (_cbVideoFeedback != nullptr && !SenderBitrateEstimator::isUsed()) {
    _cbVideoFeedback->OnNetworkChanged(_id, bitrate, refBitrate, fractionLost, avgResiPacketLoss,
                                       maxContiLoss, lostIn2Frm, lostIn3Frm, avgResiFrameLoss, rtt,
                                       tmmbrMinKbit, tmmbrMaxKbit, fromTmmbr);
  }
}

// Reports to the observer without asking SenderBitrateEstimator::isUsed(), and passes 0 as the
// last argument, where UpdateBandwidthManagement passes fromTmmbr.
void RTPReceiverVideo::UpdateBandwidthManagement2(uint32_t bitrate, uint32_t refBitrate,
                                                  uint8_t fractionLost, uint8_t avgResiPacketLoss,
                                                  uint16_t maxContiLoss, uint16_t lostIn2Frm,
                                                  uint16_t lostIn3Frm, uint8_t avgResiFrameLoss,
                                                  uint16_t rtt, uint16_t tmmbrMinKbit,
                                                  uint16_t tmmbrMaxKbit)
{
  CriticalSectionScoped lock(_criticalSectionFeedback);
  LVX_TRACE(kTraceInfo, _id, "#BWE# change bandwidth to %d lossrate %d(/255) rtt %d contiloss %d",
            bitrate, fractionLost, rtt, maxContiLoss);
  if (_cbVideoFeedback != nullptr) {
    _cbVideoFeedback->OnNetworkChanged(_id, bitrate, refBitrate, fractionLost, avgResiPacketLoss,
                                       maxContiLoss, lostIn2Frm, lostIn3Frm, avgResiFrameLoss, rtt,
                                       tmmbrMinKbit, tmmbrMaxKbit, 0);
  }
}

uint16_t RTPReceiverVideo::EstimateBandwidth(uint16_t bandwidth)
{
  // Drops the oldest sample and keeps the rest in order of age. The sort below works on a copy
  // because sorting the history itself would destroy that order.
  std::copy(_bandwidthHistory + 1, _bandwidthHistory + kBandwidthHistorySize, _bandwidthHistory);
  _bandwidthHistory[kBandwidthHistorySize - 1] = bandwidth;
  uint16_t sorted[kBandwidthHistorySize];
  std::copy(_bandwidthHistory, _bandwidthHistory + kBandwidthHistorySize, sorted);
  std::sort(sorted, sorted + kBandwidthHistorySize);
  // Zero samples are left out of the median. With N slots and the samples 300, 400, 500 and 900,
  // nonZero is 4 and index N - 1 - 2 picks 400, the lower of the two middle ones. With nothing but
  // zeros the index is the last slot, which holds 0.
  const int32_t nonZero = static_cast<int32_t>(
      kBandwidthHistorySize - std::count(sorted, sorted + kBandwidthHistorySize, 0));
  // The zeros sort first; the non-zero samples fill the top of the copy.
  const uint16_t median = sorted[kBandwidthHistorySize - 1 - nonZero / 2];
  if (median != 0 && bandwidth != _lastReportedBandwidth) {
    _lastReportedBandwidth = median;
    return median;
  }
  return 0;
}

// The top two bits are a power of ten and the low 14 bits the mantissa, in units of 100 bit/s:
// 0x4005 has exponent 1 and mantissa 5, so 5 * 1000 = 5000. The largest code, 0xFFFF, gives 16383
// * 100000 = 1638300000, which still fits 32 bits.
uint32_t BitRateBPS(uint16_t code)
{
  const uint32_t exponent = code >> 14;
  const uint32_t mantissa = code & 0x3FFF;
  uint32_t scale = 100;
  for (uint32_t i = 0; i < exponent; i++) {
    scale *= 10;
  }
  return mantissa * scale;
}

}  // namespace lvx_engine
