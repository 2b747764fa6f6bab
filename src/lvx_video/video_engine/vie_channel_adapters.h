// One adapter per channel and event between the RTP/RTCP module and the
// caller's observer: the module keeps the adapter while the observer in it can
// be exchanged at any time.
#pragma once

#include <stdint.h>

#include "critical_section_scoped.h"
#include "rtp_rtcp.h"
#include "vie_trace.h"

namespace lvx_engine {

class ViEIDRRequestReceive;
class ViERtpRtcpPktLossRate;

// The adapters' common part: the observer, read and exchanged under the lock,
// so none is called once an exchange has returned.
template <class Observer>
class ViEAdapterSlot {
 public:
  ViEAdapterSlot(int32_t channelId, int32_t engineId)
      // Re-entered: Notify calls the observer under it, and the observer may exchange itself
      // through Set.
      : _critsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
        _channelId(channelId),
        _engineId(engineId)
  {
  }
  ~ViEAdapterSlot()
  {
    _observer = nullptr;
    delete _critsect;
  }
  ViEAdapterSlot(const ViEAdapterSlot &) = delete;
  ViEAdapterSlot &operator=(const ViEAdapterSlot &) = delete;

  void Set(Observer &observer, const char *record)
  {
    LVX_TRACE(kTraceInfo, ViEId(_engineId, _channelId), record, ViETraceAddress(&observer));
    CriticalSectionScoped cs(_critsect);
    _observer = &observer;
  }
  // The record names the observer, so it is written under the lock too.
  template <class Call>
  void Notify(const char *record, Call call)
  {
    CriticalSectionScoped cs(_critsect);
    LVX_TRACE(kTraceInfo, ViEId(_engineId, _channelId), record, ViETraceAddress(_observer));
    if (_observer != nullptr) {
      call(*_observer);
    }
  }

 private:
  CriticalSectionWrapper *_critsect;
  Observer *_observer = nullptr;
  int32_t _channelId;
  int32_t _engineId;
};

class IDRRequestReceiveImpl : public IDRReqReceive {
 public:
  IDRRequestReceiveImpl(int32_t channelId, int32_t engineId);
  void IDRRequestRec() override;
  ~IDRRequestReceiveImpl() override;
  virtual int32_t SetIDRRequestRec(ViEIDRRequestReceive &receiver);

 private:
  ViEAdapterSlot<ViEIDRRequestReceive> _pIDRRequestReceive;
};

class RtpRtcpPktLossRateImpl : public RtpRtcpPktLossRate {
 public:
  RtpRtcpPktLossRateImpl(int32_t channelId, int32_t engineId);
  void RtpPktLossRate() override;
  ~RtpRtcpPktLossRateImpl() override;
  virtual int32_t SetRtpPktLossRate(ViERtpRtcpPktLossRate &pktLossRate);

 private:
  ViEAdapterSlot<ViERtpRtcpPktLossRate> _pPktLossRate;
};

}  // namespace lvx_engine
