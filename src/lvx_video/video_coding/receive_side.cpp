// The coding module's receive side: packets into the receivers, the NACK list
// the engine core polls, key-frame requests towards the sender side, and the
// delays and round trip handed to timing and receiver.
#include "critical_section_scoped.h"
#include "lvx_v_dec_chr.h"
#include "vcm_trace.h"
#include "video_coding_impl.h"

namespace lvx_engine {

namespace {
constexpr int32_t kBadParameter = -4;
constexpr int32_t kNackListTooSmall = -3;
}  // namespace

// Puts both receivers, the timing and the key-frame-on-loss switch back to their start state. The
// four callbacks are dropped as well, so they have to be registered after this call and not before
// it; until a frame type callback is set again, RequestKeyFrame returns 1.
int32_t VideoCodingModuleImpl::InitializeReceiver()
{
  LVX_TRACE(kTraceDebug, TraceId(), "InitializeReceiver()");
  CriticalSectionScoped cr(_receiveLock);
  _receiver.Initialize();
  _dualReceiver.Initialize();
  _receiveTiming.Reset(-1);
  _frameTypeCallback = nullptr;
  _frameStorageSink = nullptr;
  _receiveStatisticsSink = nullptr;
  {
    // _packetRequestSink has a lock of its own, taken here inside _receiveLock. Code that needs
    // both must take them in this order, or two threads could each wait for the other.
    CriticalSectionScoped cp(_packetRequestLock);
    _packetRequestSink = nullptr;
  }
  _keyFrameOnLossMode = 0;
  return 0;
}

int32_t VideoCodingModuleImpl::RegisterReceiveStatisticsCallback(
    VCMReceiveStatisticsCallback *receiveStats)
{
  LVX_TRACE(kTraceDebug, TraceId(), "RegisterReceiveStatisticsCallback()");
  CriticalSectionScoped cr(_receiveLock);
  _receiveStatisticsSink = receiveStats;
  return 0;
}

// Null unregisters, since RequestKeyFrame tests for it. Only the pointer is stored, so the object
// must stay alive while registered. RequestKeyFrame uses it with _receiveLock held, the lock taken
// here, so a replacement waits until a running request has finished.
int32_t VideoCodingModuleImpl::RegisterFrameTypeCallback(VCMFrameTypeCallback *frameTypeCallback)
{
  LVX_TRACE(kTraceDebug, TraceId(), "RegisterFrameTypeCallback()");
  CriticalSectionScoped cr(_receiveLock);
  _frameTypeCallback = frameTypeCallback;
  return 0;
}

int32_t VideoCodingModuleImpl::RegisterFrameStorageCallback(VCMFrameStorageCallback *frameStorage)
{
  LVX_TRACE(kTraceDebug, TraceId(), "RegisterFrameStorageCallback()");
  CriticalSectionScoped cr(_receiveLock);
  _frameStorageSink = frameStorage;
  return 0;
}

int32_t VideoCodingModuleImpl::RegisterPacketRequestCallback(VCMPacketRequestCallback *callback)
{
  LVX_TRACE(kTraceDebug, TraceId(), "RegisterPacketRequestCallback()");
  CriticalSectionScoped cp(_packetRequestLock);
  _packetRequestSink = callback;
  return 0;
}

int32_t VideoCodingModuleImpl::SetARQWaitPktTime(uint32_t ms)
{
  LVX_TRACE(kTraceDebug, TraceId(), "arqMaxWaitResendPktTime: %d", ms);
  return _receiver.SetARQWaitPktTime(ms);
}

// Offers the packet to the dual receiver first, if that is not passive, and then to the primary
// one. A negative answer from the dual receiver ends the call before the primary sees the packet.
// Old packets and packets dropped by a flush come back from InsertPacket as 0, so they count as
// success here.
int32_t VideoCodingModuleImpl::IncomingPacket(const uint8_t *incomingPayload,
                                              uint32_t payloadLength, const LvxRTPHeader &rtpInfo)
{
  VCMPacket packet(incomingPayload, payloadLength, rtpInfo);
  // VCMReceiver::SetRenderTime reads these two fields to choose the arrival time of a recovered
  // packet, so they must be set before InsertPacket.
  packet.isRecovered = rtpInfo.isRecovered;
  packet._firstPktComingTime = rtpInfo.firstPktComingTime;
  // The header carries no picture size; the receivers do not keep one.
  const uint16_t width = 0;
  const uint16_t height = 0;
  if (_dualReceiver.State() != kPassive) {
    const int32_t ret = _dualReceiver.InsertPacket(packet, width, height);
    if (ret < 0) {
      LVX_TRACE(kTraceError, TraceId(), "dualReceiver.InsertPacket failed. Error: %d", ret);
      return ret;
    }
  }
  LVX_TRACE(kTraceDebug, TraceId(), "payloadLength: %d timestamp:%u seqNum:%d, orientation:%d",
            payloadLength, packet.timestamp, packet.seqNum, packet.orientation);
  const int32_t ret = _receiver.InsertPacket(packet, width, height);
  if (ret < 0) {
    LVX_TRACE(kTraceError, -1, "_receiver.InsertPacket failed!");
    return ret;
  }
  return 0;
}

int32_t VideoCodingModuleImpl::SetMinimumPlayoutDelay(uint32_t minPlayoutDelayMs)
{
  LVX_TRACE(kTraceDebug, TraceId(), "SetMininumPlayoutDelay(%u)", minPlayoutDelayMs);
  _receiveTiming.SetMinimumTotalDelay(minPlayoutDelayMs);
  return 0;
}

int32_t VideoCodingModuleImpl::SetRenderDelay(uint32_t timeMs)
{
  LVX_TRACE(kTraceDebug, TraceId(), "SetRenderDelay(%u)", timeMs);
  _receiveTiming.SetRenderDelay(timeMs);
  return 0;
}

int32_t VideoCodingModuleImpl::Delay() const
{
  LVX_TRACE(kTraceDebug, TraceId(), "Delay()");
  return static_cast<int32_t>(_receiveTiming.TargetVideoDelay());
}

int32_t VideoCodingModuleImpl::ReceivedFrameCount(VCMFrameCount &frameCount) const
{
  LVX_TRACE(kTraceDebug, TraceId(), "ReceivedFrameCount()");
  return _receiver.ReceivedFrameCount(frameCount);
}

int32_t VideoCodingModuleImpl::GetChrJBStatistics(LVX_V_DEC_CHR_JB_STATISTICS *stats) const
{
  if (stats == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "stats == NULL");
    return kBadParameter;
  }
  stats->uiJBDepthMs = static_cast<uint32_t>(_receiver.GetJBDepthMs());
  stats->uiJBDiscardBytes = _receiver.GetJBDiscardBytes();
  stats->uiJBRcvFrameCounts = _receiver.GetJBRcvFrameCounts();
  return 0;
}

// Asks the primary receiver unless its mode is kNoNack, then the dual one unless that is passive;
// with neither to ask, size becomes 0 and the call succeeds. On entry size is the capacity of
// nackList. On exit it is the number of entries, or the number needed when the result is -3: room
// for 10 with 25 missing gives -3 and a size of 25.
int32_t VideoCodingModuleImpl::NackList(uint16_t *nackList, uint16_t &size)
{
  LVX_TRACE(kTraceDebug, TraceId(), "NackList()");
  VCMReceiver *asked = &_receiver;
  if (_receiver.NackMode() == kNoNack) {
    if (_dualReceiver.State() == kPassive) {
      size = 0;
      return 0;
    }
    asked = &_dualReceiver;
  }
  const int32_t status = asked->NackList(nackList, size);
  if (status == kNackNeedMoreMemory) {
    LVX_TRACE(kTraceError, TraceId(), "Out of memory");
    return kNackListTooSmall;
  }
  // The receiver has already set size to 0, so the caller gets no entries. The return value is
  // then RequestKeyFrame's: 0 when the request went through, 1 without a callback, or the
  // callback's negative error.
  if (status == kNackKeyFrameRequest) {
    CriticalSectionScoped cr(_receiveLock);
    LVX_TRACE(kTraceWarning, TraceId(), "Failed to get NACK list, requesting key frame");
    return RequestKeyFrame();
  }
  return 0;
}

// Takes no lock itself: callers must hold _receiveLock, as NackList and ForceIdrRequest do, so
// that the callback cannot be replaced between the null test and the call.
int32_t VideoCodingModuleImpl::RequestKeyFrame()
{
  LVX_TRACE(kTraceDebug, TraceId(), "_frameTypeCallback:0x%x",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(_frameTypeCallback)));
  if (_frameTypeCallback == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "%s %s %s No frame type request callback registered!",
              "Dfx_1_Bs_Enc", "Dfx_1_NotSmth_Dec", "Dfx_1_Jam_RcvRkt");
    return 1;
  }
  const int32_t ret = _frameTypeCallback->FrameTypeRequest(kVideoFrameKey);
  if (ret < 0) {
    LVX_TRACE(kTraceError, TraceId(),
              "%s %s Failed to request key frame in VideoCodingModuleImpl::RequestKeyFrame!",
              "Dfx_1_Bs_Enc", "Dfx_1_NotSmth_Dec");
    return ret;
  }
  return 0;
}

int32_t VideoCodingModuleImpl::ForceIdrRequest()
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  CriticalSectionScoped cr(_receiveLock);
  // The test is for non-zero and not for negative, because a missing callback is reported as a
  // positive 1; both kinds of failure become -1.
  if (RequestKeyFrame() != 0) {
    LVX_TRACE(kTraceError, TraceId(), "ForceIdrRequest failed");
    return -1;
  }
  return 0;
}

int32_t VideoCodingModuleImpl::SetTSMode(int32_t mode)
{
  LVX_TRACE(kTraceInfo, TraceId(), "bRenderBaseTS:%d", mode);
  _receiver.SetTSMode(mode);
  return 0;
}

int32_t VideoCodingModuleImpl::GetSessionRxBrRaw(uint32_t interval, uint16_t &rate)
{
  _receiver.GetSessionRxBrRaw(interval, rate);
  LVX_TRACE(kTraceInfo, TraceId(), "usRxBrRaw:%d", rate);
  return 0;
}

int32_t VideoCodingModuleImpl::SetReceiveChannelParameters(uint32_t rtt)
{
  LVX_TRACE(kTraceDebug, TraceId(), "SetReceiveChannelParameters()");
  CriticalSectionScoped cr(_receiveLock);
  // Only the primary receiver is given the round trip; the dual one keeps what it had.
  _receiver.UpdateRtt(rtt);
  return 0;
}

}  // namespace lvx_engine
