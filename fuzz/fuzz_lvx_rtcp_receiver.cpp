// The video engine's RTCP receiver on arbitrary datagrams, both passes and
// the queries after them: nothing is read outside the datagram or the
// receiver's own records, and what reaches the module stays within bounds.
#include <stdint.h>

#include <vector>

#include "module_rtp_rtcp_double.h"
#include "rtcp_receiver.h"
#include "rtcp_utility.h"
#include "rtp_utility.h"
#include "tmmbr_help.h"

using namespace lvx_engine;

namespace {

// Knows a send time for every report, so round-trip times are worked out.
class TimedModule : public lvx_test::ModuleRtpRtcpDouble {
 public:
  uint32_t SendTimeOfSendReport(uint32_t lastSR) override
  {
    return lastSR == 0 ? 0 : ModuleRTPUtility::GetTimeInMS() - (lastSR & 0xFFFF);
  }
  void OnReceivedNACK(uint16_t length, const uint16_t *list) override
  {
    if (length > RTCPHelp::kNackListCapacity || (length > 0 && list == nullptr)) {
      __builtin_trap();
    }
    volatile uint16_t last = length > 0 ? list[length - 1] : 0;
    (void)last;
  }
  void OnReceivedAPPReport(uint8_t, uint32_t, uint16_t length, const uint8_t *data) override
  {
    volatile uint8_t last = length > 0 ? data[length - 1] : 0;
    (void)last;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The local and the remote SSRC lead the input, so feedback can be about us.
  if (size < 8) {
    return 0;
  }
  const uint32_t localSsrc = ModuleRTPUtility::BufferToUWord32(data);
  const uint32_t remoteSsrc = ModuleRTPUtility::BufferToUWord32(data + 4);
  // An exact-size copy, so that any read past the datagram is caught.
  std::vector<uint8_t> datagram(data + 8, data + size);
  RTCPUtility::RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
  if (!parser.IsValid()) {
    return 0;
  }
  TimedModule module;
  RTCPReceiver receiver(1, module);
  receiver.SetRTCPStatus(kRtcpCompound);
  receiver.SetSSRC(localSsrc);
  receiver.SetRemoteSSRC(remoteSsrc);
  RTCPHelp::RTCPPacketInformation info;
  if (receiver.IncomingRTCPPacket(info, &parser) != 0) {
    __builtin_trap();
  }
  receiver.TriggerCallbacksFromRTCPPacket(info, 0);

  char cname[RTCPUtility::kRtcpCNameSize];
  receiver.CNAME(remoteSsrc, cname);
  RTCPReportBlock block;
  RTCPExtendedReportBlock extended;
  receiver.StatisticsReceived(remoteSsrc, &block, &extended);
  receiver.GetFractionLostInReport();
  const int32_t candidates = receiver.TMMBRReceived(0, 0, nullptr);
  if (candidates > 0) {
    TMMBRSet set;
    set.VerifyAndAllocateSet(static_cast<uint32_t>(candidates));
    if (receiver.TMMBRReceived(static_cast<uint32_t>(candidates), 0, &set) > candidates) {
      __builtin_trap();
    }
  }
  int owner = 0;
  TMMBRSet bounding;
  TMMBRSet *boundingPtr = &bounding;
  receiver.BoundingSet(owner, boundingPtr);
  receiver.UpdateRTCPReceiveInformationTimers();
  return 0;
}
