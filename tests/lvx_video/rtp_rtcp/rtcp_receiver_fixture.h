// An RTCP receiver on a recording module, with builders of the reports it
// reads and observers that keep what they were told.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "module_rtp_rtcp_double.h"
#include "rtcp_packets.h"
#include "rtcp_receiver.h"
#include "rtp_utility.h"

namespace lvx_test {

using namespace lvx_engine;

const uint32_t kLocalSsrc = 0x11110001;
const uint32_t kRemoteSsrc = 0x22220002;
const int32_t kReceiverId = 7;

// A standard report block (24 octets).
inline Bytes Block(uint32_t ssrc, uint8_t fraction = 0, uint32_t cumulative = 0,
                   uint32_t highest = 0, uint32_t jitter = 0, uint32_t lsr = 0, uint32_t dlsr = 0)
{
  const Bytes lost = W32(cumulative);
  return Cat({W32(ssrc),
              {fraction},
              Bytes(lost.begin() + 1, lost.end()),
              W32(highest),
              W32(jitter),
              W32(lsr),
              W32(dlsr)});
}

// The engine's extended block (8 octets): loss within a frame in the top 6
// bits of octets 5-6, the bit rate in 10 kbit/s in the low 10.
inline Bytes ExtendedBlock(uint32_t ssrc, uint8_t residual, uint16_t lostInFrame, uint16_t bitrate,
                           uint8_t residualFrame)
{
  return Cat({W32(ssrc),
              {residual},
              W16(static_cast<uint16_t>(lostInFrame << 10 | bitrate)),
              {residualFrame}});
}

inline Bytes Rr(uint32_t sender, std::initializer_list<Bytes> blocks = {})
{
  return Packet(static_cast<uint8_t>(blocks.size()), 201, Cat({W32(sender), Cat(blocks)}));
}

inline Bytes Sr(uint32_t sender, uint32_t ntpSecs, uint32_t ntpFrac,
                std::initializer_list<Bytes> blocks = {}, uint32_t rtp = 90000,
                uint32_t packets = 10, uint32_t octets = 10000)
{
  return Packet(static_cast<uint8_t>(blocks.size()), 200,
                Cat({W32(sender), W32(ntpSecs), W32(ntpFrac), W32(rtp), W32(packets), W32(octets),
                     Cat(blocks)}));
}

// A module whose RTCP sender knows the send time of every report.
class ReportingModule : public ModuleRtpRtcpDouble {
 public:
  uint32_t SendTimeOfSendReport(uint32_t lastSR) override
  {
    ModuleRtpRtcpDouble::SendTimeOfSendReport(lastSR);
    return sendTimeMs.load();
  }
  std::atomic<uint32_t> sendTimeMs{0};
};

class IdrRecorder : public IDRReqReceive {
 public:
  void IDRRequestRec() override
  {
    requests++;
  }
  std::atomic<int> requests{0};
};

// Every observer call as "Name(arg,arg...)".
class FeedbackRecorder : public RtcpFeedback, public RtpVideoFeedback {
 public:
  void OnApplicationDataReceived(const int32_t id, const uint8_t subType, const uint32_t name,
                                 const uint16_t length, const uint8_t *data) override
  {
    Add("App", {id, subType, static_cast<int64_t>(name), length});
    appData.assign(data, data + length);
  }
  void OnXRVoIPMetricReceived(const int32_t id, const RTCPVoIPMetric *, const char *b) override
  {
    Add("Xr", {id});
    xrBlock.assign(b, b + 28);
  }
  void OnRTCPPacketTimeout(const int32_t id) override
  {
    Add("Timeout", {id});
  }
  void OnSLIReceived(const int32_t id, const uint8_t pictureId) override
  {
    Add("Sli", {id, pictureId});
  }
  void OnRPSIReceived(const int32_t id, const uint64_t pictureId) override
  {
    Add("Rpsi", {id, static_cast<int64_t>(pictureId)});
  }
  void OnSendReportReceived(const int32_t id, const uint32_t ssrc) override
  {
    Add("Sr", {id, ssrc});
  }
  void OnReceiveReportReceived(const int32_t id, const uint32_t ssrc) override
  {
    Add("Rr", {id, ssrc});
  }
  void OnReceivedIntraFrameRequest(int32_t id, uint8_t message) override
  {
    Add("Intra", {id, message});
  }
  void OnNetworkChanged(int32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t,
                        uint8_t, uint16_t, uint16_t, uint16_t, int32_t) override
  {
  }
  void OnReceivedDropFrameRequest(int32_t) override {}

  std::vector<std::string> Calls()
  {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }

  std::vector<uint8_t> appData;
  std::vector<char> xrBlock;

 private:
  void Add(const char *name, std::initializer_list<int64_t> args)
  {
    std::string call = std::string(name) + "(";
    for (int64_t a : args) {
      call += (call.back() == '(' ? "" : ",") + std::to_string(a);
    }
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(call + ")");
  }

  std::mutex mutex;
  std::vector<std::string> calls;
};

// Both passes over one datagram, as the module's packet entry runs them.
inline int32_t Deliver(RTCPReceiver &receiver, RTCPHelp::RTCPPacketInformation &info,
                       const Bytes &datagram, int changed = 0)
{
  RTCPUtility::RTCPParserV2 parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
  if (!parser.IsValid()) {
    return -1;
  }
  info.ResetRTCPPacketInformation();
  const int32_t result = receiver.IncomingRTCPPacket(info, &parser);
  if (result == 0) {
    receiver.TriggerCallbacksFromRTCPPacket(info, changed);
  }
  return result;
}

// The module's calls of one operation, each as its argument list.
inline std::vector<std::vector<int64_t>> ArgsOf(const ModuleRtpRtcpDouble &module,
                                                const std::string &name)
{
  std::vector<std::vector<int64_t>> args;
  for (const ModuleCall &call : module.CallsOf(name)) {
    args.push_back(call.args);
  }
  return args;
}

// Local time as the receiver reads it for round-trip times.
inline uint32_t NtpNowMs()
{
  uint32_t secs = 0;
  uint32_t frac = 0;
  ModuleRTPUtility::CurrentNTP(secs, frac);
  return ModuleRTPUtility::ConvertNTPTimeToMS(secs, frac);
}

}  // namespace lvx_test
