// The channel's adapters for key-frame requests and packet-loss alarms. The
// module keeps one adapter; the caller's observer in it is read under the
// adapter's lock for every call, so it can be exchanged while the module runs.
#include "vie_channel.h"
#include "vie_channel_adapters.h"
#include "vie_channel_observers.h"
#include "vie_trace.h"

namespace lvx_engine {

IDRRequestReceiveImpl::IDRRequestReceiveImpl(int32_t channelId, int32_t engineId)
    : _pIDRRequestReceive(channelId, engineId)
{
}

IDRRequestReceiveImpl::~IDRRequestReceiveImpl() = default;

void IDRRequestReceiveImpl::IDRRequestRec()
{
  // Notify keeps the slot's lock while the observer runs, so a slow observer holds up the module's
  // calling thread and any exchange from another thread.
  _pIDRRequestReceive.Notify("_pIDRRequestReceive:0x%x",
                             [](ViEIDRRequestReceive &observer) { observer.IDRRequestReceived(); });
}

int32_t IDRRequestReceiveImpl::SetIDRRequestRec(ViEIDRRequestReceive &receiver)
{
  // The record serves as the trace format with the observer's address as its one argument, so it
  // has to contain exactly one conversion.
  _pIDRRequestReceive.Set(receiver, "IDRRequestReceive:0x%x");
  return 0;
}

RtpRtcpPktLossRateImpl::RtpRtcpPktLossRateImpl(int32_t channelId, int32_t engineId)
    : _pPktLossRate(channelId, engineId)
{
}

RtpRtcpPktLossRateImpl::~RtpRtcpPktLossRateImpl() = default;

void RtpRtcpPktLossRateImpl::RtpPktLossRate()
{
  _pPktLossRate.Notify("_pPktLossRate:0x%x",
                       [](ViERtpRtcpPktLossRate &observer) { observer.PktLossRateReached(); });
}

int32_t RtpRtcpPktLossRateImpl::SetRtpPktLossRate(ViERtpRtcpPktLossRate &pktLossRate)
{
  _pPktLossRate.Set(pktLossRate, "&rtpPktLossRate:0x%x");
  return 0;
}

int32_t ViEChannel::RegisterIDRRequestRec(ViEIDRRequestReceive &receiver)
{
  LVX_TRACE(kTraceInfo, TraceId(), "&RequestIDRReceive:0x%x", ViETraceAddress(&receiver));
  if (_idrRequestReceive == nullptr) {
    _idrRequestReceive = new IDRRequestReceiveImpl(_channelId, _engineId);
  }
  // The observer goes in before the module gets the adapter, so an event right after registration
  // finds it. On a repeat call the same adapter takes the new observer.
  _idrRequestReceive->SetIDRRequestRec(receiver);
  if (_rtpRtcp != nullptr) {
    _rtpRtcp->RegisterIDRRequestRec(*_idrRequestReceive);
  }
  return 0;
}

// The adapter and its observer stay for a later registration.
int32_t ViEChannel::DeregisterIDRRequestRec()
{
  if (_rtpRtcp != nullptr) {
    _rtpRtcp->DeregisterIDRRequestRec();
  }
  return 0;
}

int32_t ViEChannel::SetRTPPktLossRateParams(int32_t statPeriod, float pktLossRate)
{
  LVX_TRACE(kTraceInfo, TraceId(), "statPeriod:%d pktLossRate:%f", statPeriod,
            static_cast<double>(pktLossRate));
  // Without a module the two values are not kept for later, so they have to be set again once
  // there is one.
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->SetRTPPktLossRateParams(statPeriod, pktLossRate);
}

int32_t ViEChannel::RegisterRTPPktLossRate(ViERtpRtcpPktLossRate &pktLossRate)
{
  LVX_TRACE(kTraceInfo, TraceId(), "&RtpRtcpPktLossRate:0x%x", ViETraceAddress(&pktLossRate));
  if (_pktLossRate == nullptr) {
    _pktLossRate = new RtpRtcpPktLossRateImpl(_channelId, _engineId);
  }
  _pktLossRate->SetRtpPktLossRate(pktLossRate);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  // Unlike RegisterIDRRequestRec, this passes on the module's result; the adapter and its observer
  // stay in place even when that reports a failure.
  return _rtpRtcp->RegisterRTPPktLossRate(*_pktLossRate);
}

// The module drops the adapter before it is deleted.
int32_t ViEChannel::DeregisterRTPPktLossRate()
{
  LVX_TRACE(kTraceInfo, TraceId(), "DeregisterRTPPktLossRate");
  if (_rtpRtcp != nullptr) {
    _rtpRtcp->DeregisterRTPPktLossRate();
  }
  delete _pktLossRate;
  _pktLossRate = nullptr;
  return 0;
}

void ViEChannel::DeleteAdapters()
{
  // The module is not told here, so it must have dropped both adapters or be gone before this
  // runs. Clearing the pointers makes a second call harmless, as deleting null does nothing.
  delete _pktLossRate;
  _pktLossRate = nullptr;
  delete _idrRequestReceive;
  _idrRequestReceive = nullptr;
}

}  // namespace lvx_engine
