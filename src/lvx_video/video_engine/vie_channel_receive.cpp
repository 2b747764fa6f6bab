// What flows into the channel: received packets, the modules' callbacks, the
// outside observers they are relayed to, and key-frame requests. Every
// observer is called inside the callback lock, so a registration never
// removes one while it is being called.
#include <string.h>
#include <time.h>

#include "critical_section_scoped.h"
#include "vie_channel.h"
#include "vie_channel_observers.h"
#include "vie_encoder.h"
#include "vie_receiver.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Stores a non-null observer unless one is stored; null removes the stored one.
template <class Observer>
int32_t RegisterObserver(Observer *&stored, Observer *observer, int32_t traceId)
{
  // The caller must hold the lock that guards the stored pointer, because the test and the
  // assignment have to happen as one step. A second observer is refused with -1 and the first
  // stays; to replace one, register null first. Removing when none is stored is also -1.
  if (observer != nullptr) {
    if (stored != nullptr) {
      LVX_TRACE(kTraceError, traceId, "observer alread added");
      return -1;
    }
    LVX_TRACE(kTraceInfo, traceId, "observer added");
    stored = observer;
    return 0;
  }
  if (stored == nullptr) {
    LVX_TRACE(kTraceError, traceId, "no observer added");
    return -1;
  }
  LVX_TRACE(kTraceInfo, traceId, "observer removed");
  stored = nullptr;
  return 0;
}

}  // namespace

int32_t ViEChannel::ReceivedRTPPacket(const void *rtpPacket, int32_t rtpPacketLength)
{
  return _vieReceiver->ReceivedRTPPacket(rtpPacket, rtpPacketLength);
}

int32_t ViEChannel::ReceivedRTCPPacket(const void *rtcpPacket, int32_t rtcpPacketLength)
{
  return _vieReceiver->ReceivedRTCPPacket(rtcpPacket, rtcpPacketLength);
}

// The observer is stored as a bare pointer, so its owner must keep it alive until it has been
// removed with null. Since the callbacks run under this same lock, no call to the observer is in
// progress once the removal returns.
int32_t ViEChannel::RegisterRtpObserver(ViERTPObserver *observer)
{
  CriticalSectionScoped cs(_callbackCritsect);
  return RegisterObserver(_rtpObserver, observer, TraceId());
}

int32_t ViEChannel::RegisterRtcpObserver(ViERTCPObserver *observer)
{
  CriticalSectionScoped cs(_callbackCritsect);
  return RegisterObserver(_rtcpObserver, observer, TraceId());
}

int32_t ViEChannel::RegisterNetworkObserver(ViENetworkObserver *observer)
{
  CriticalSectionScoped cs(_callbackCritsect);
  return RegisterObserver(_networkObserver, observer, TraceId());
}

// The answer holds for the moment of the call; another thread may register or remove an observer
// as soon as the lock is released.
bool ViEChannel::NetworkObserverRegistered()
{
  CriticalSectionScoped cs(_callbackCritsect);
  return _networkObserver != nullptr;
}

// Unlike the other observers, a second registration replaces the first and is only traced as a
// warning, and removing a missing one succeeds. Without an RTP module the observer is not stored
// although 0 is returned.
int32_t ViEChannel::RegisterNetQualityChg(ViENetQualityChange *netQualityChange)
{
  LVX_TRACE(kTraceInfo, TraceId(), "netQualityChange: 0x%x", ViETraceAddress(netQualityChange));
  CriticalSectionScoped cs(_callbackCritsect);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  if (netQualityChange != nullptr) {
    if (_netQualityChange != nullptr) {
      LVX_TRACE(kTraceWarning, TraceId(), "netQualityChange alread added, recover it");
    }
    _netQualityChange = netQualityChange;
    // The module's loss statistics for this observer run while one is registered; removal switches
    // them off again.
    _rtpRtcp->EnableStatsPktLossRateNQ(1);
    return 0;
  }
  if (_netQualityChange == nullptr) {
    LVX_TRACE(kTraceWarning, TraceId(), "no netQualityChange added before");
  }
  _netQualityChange = nullptr;
  _rtpRtcp->EnableStatsPktLossRateNQ(0);
  return 0;
}

// The record: the period in seconds, then two floats and two 32-bit values.
int32_t ViEChannel::SetNetQualityParam(LVX_V_NET_QUALITY_CHANGE *netQualityParam)
{
  if (netQualityParam == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "no net-quality parameters");
    return -1;
  }
  // The fields are copied out by byte offset, which needs no particular alignment of the record.
  // It must hold 20 bytes: the period at 0 and the four values at 4, 8, 12 and 16.
  const unsigned char *record = reinterpret_cast<const unsigned char *>(netQualityParam);
  uint32_t periodSeconds;
  memcpy(&periodSeconds, record, sizeof periodSeconds);
  record += sizeof periodSeconds;
  // One lock covers all five fields, so a reader that takes it sees them from the same record.
  CriticalSectionScoped cs(_netQualityCritsect);
  // Seconds become milliseconds: a period of 5 is kept as 5000.
  _netQualityPeriodMs = periodSeconds * 1000;
  memcpy(&_netQualityFirst, record, sizeof _netQualityFirst);
  memcpy(&_netQualitySecond, record + 4, sizeof _netQualitySecond);
  memcpy(&_netQualityThird, record + 8, sizeof _netQualityThird);
  memcpy(&_netQualityFourth, record + 12, sizeof _netQualityFourth);
  return 0;
}

// Keeps the address of the caller's object, which must therefore live until
// DeRegisterNetERRCallBack. A later registration simply replaces the earlier one.
int32_t ViEChannel::RegisterNetERRCallBack(ViENetERR &netErr)
{
  _netErr = &netErr;
  return 0;
}

int32_t ViEChannel::DeRegisterNetERRCallBack()
{
  _netErr = nullptr;
  return 0;
}

// Same ownership rule as RegisterNetERRCallBack: the object stays the caller's and has to outlive
// its registration.
int32_t ViEChannel::RegisterNetOKCallBack(ViENetOK &netOk)
{
  _netOk = &netOk;
  return 0;
}

int32_t ViEChannel::DeRegisterNetOKCallBack()
{
  _netOk = nullptr;
  return 0;
}

int32_t ViEChannel::SetPacketTimeoutNotification(int32_t enable, uint32_t timeoutSeconds)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(enable: %d, timeoutSeconds: %u)", enable, timeoutSeconds);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  // A time-out of 0 stands for switched off, so timeoutSeconds is ignored when disabling. Enabling
  // with 10 passes 10000 ms.
  const uint32_t timeoutMs = enable != 0 ? timeoutSeconds * 1000 : 0;
  if (_rtpRtcp->SetPacketTimeout(timeoutMs, 0) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not set packet timeout notification");
    return -1;
  }
  return 0;
}

// Needs a registered network observer, and holds the callback lock to the end so that the observer
// cannot be removed between the check and the switch. The sample time is passed on in eight bits,
// so it has to lie within 0 to 255.
int32_t ViEChannel::SetPeriodicDeadOrAliveStatus(int32_t enable, uint32_t sampleTimeSeconds)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(enable: %d, sampleTimeSeconds: %u)", enable,
            sampleTimeSeconds);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  CriticalSectionScoped cs(_callbackCritsect);
  if (_networkObserver == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "no observer added");
    return -1;
  }
  bool wasEnabled = false;
  uint8_t earlierSampleTime = 0;
  // The present sample time must be read before the next call overwrites it. With an earlier time
  // of 2, a call with (0, 9) first sets (false, 9) and then (false, 2).
  _rtpRtcp->PeriodicDeadOrAliveStatus(wasEnabled, earlierSampleTime);
  if (_rtpRtcp->SetPeriodicDeadOrAliveStatus(enable != 0,
                                             static_cast<uint8_t>(sampleTimeSeconds)) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not set periodic dead-or-alive status");
    return -1;
  }
  // Switching off keeps the earlier sample time.
  if (enable == 0) {
    _rtpRtcp->SetPeriodicDeadOrAliveStatus(false, earlierSampleTime);
  }
  return 0;
}

// Reports a silent stream to the network observer. The flag it sets lets OnReceivedPacket report
// the recovery once, so the two methods work as a pair.
void ViEChannel::OnPacketTimeout(int id)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(id: %d)", id);
  CriticalSectionScoped cs(_callbackCritsect);
  // Without both an observer and a transport the time-out is dropped and the flag stays as it was.
  if (_networkObserver != nullptr && _ptrExternalTransport != nullptr) {
    // The second argument tells the observer the direction: 0 here for packets missing, 1 in
    // OnReceivedPacket for packets arriving again.
    _networkObserver->PacketTimeout(_channelId, 0);
    _rtpPacketTimeout = 1;
  }
}

// Only RTP ends a time-out.
void ViEChannel::OnReceivedPacket(int id, RtpRtcpPacketType packetType)
{
  LVX_TRACE(kTraceInfo, TraceId(), "id: %d packetType: %d", id, packetType);
  // Tested before the lock is taken, so RTCP packets do not contend for it.
  if (packetType != kPacketRtp) {
    return;
  }
  CriticalSectionScoped cs(_callbackCritsect);
  // This is the usual case for a running stream: just the first RTP packet after a reported
  // time-out goes further.
  if (_rtpPacketTimeout == 0) {
    return;
  }
  if (_networkObserver != nullptr) {
    _networkObserver->PacketTimeout(_channelId, 1);
  }
  // Cleared even when the observer has been removed meanwhile, so one registered later is not told
  // of the end of a time-out it did not see begin.
  _rtpPacketTimeout = 0;
}

// The low 16 bits of a module id carry the channel id and the upper bits are ignored here:
// 0x00030007 belongs to channel 7.
bool ViEChannel::IsOwnModuleId(int id) const
{
  return (id & 0xFFFF) == _channelId;
}

// Relays a new remote SSRC under the channel's own id, not the module id it came with. Ids of
// other channels are dropped before the lock is taken.
void ViEChannel::OnIncomingSSRCChanged(int id, unsigned int ssrc)
{
  LVX_TRACE(kTraceInfo, TraceId(), "id:%d SSRC:%u", id, ssrc);
  if (!IsOwnModuleId(id)) {
    LVX_TRACE(kTraceInfo, TraceId(), "incorrect id: %d", id);
    return;
  }
  CriticalSectionScoped cs(_callbackCritsect);
  if (_rtpObserver != nullptr) {
    _rtpObserver->IncomingSSRCChanged(_channelId, ssrc);
  }
}

void ViEChannel::OnIncomingCSRCChanged(int id, unsigned int csrc, int added)
{
  LVX_TRACE(kTraceInfo, TraceId(), " %u added: %d", csrc, added);
  if (!IsOwnModuleId(id)) {
    LVX_TRACE(kTraceInfo, TraceId(), "incorrect id: %d", id);
    return;
  }
  LVX_TRACE(kTraceInfo, TraceId(), " %u", csrc);
  CriticalSectionScoped cs(_callbackCritsect);
  if (_rtpObserver != nullptr) {
    _rtpObserver->IncomingCSRCChanged(_channelId, csrc, added);
  }
}

// Relays application-defined RTCP data. The observer takes data before length, the reverse of this
// method's order. The data pointer is passed straight through, without a copy made here.
void ViEChannel::OnApplicationDataReceived(const int32_t id, const uint8_t subType,
                                           const uint32_t name, const uint16_t length,
                                           const uint8_t *data)
{
  LVX_TRACE(kTraceInfo, TraceId(), "id: %d subType: %d name: %d length: %d", id, subType, name,
            length);
  if (!IsOwnModuleId(id)) {
    LVX_TRACE(kTraceError, TraceId(), "incorrect %d", id);
    return;
  }
  CriticalSectionScoped cs(_callbackCritsect);
  if (_rtcpObserver != nullptr) {
    _rtcpObserver->OnApplicationDataReceived(_channelId, subType, name, data, length);
  }
}

// Returns -1 without an RTP module, where many other methods of the channel return 0, so the
// caller learns that no key frame was requested.
int32_t ViEChannel::FrameTypeRequest(FrameType frameType)
{
  LVX_TRACE(kTraceDebug, TraceId(), "(frameType: %d)", frameType);
  {
    CriticalSectionScoped cs(_callbackCritsect);
  }
  if (_rtpRtcp == nullptr) {
    return -1;
  }
  return _rtpRtcp->RequestKeyFrame(frameType);
}

int32_t ViEChannel::SliceLossIndicationRequest(uint64_t pictureId)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  // Only the low eight bits of the picture id go on to the module: 300 is passed as 44.
  return _rtpRtcp->SendRTCPSliceLossIndication(static_cast<uint8_t>(pictureId));
}

// The values are not kept.
int32_t ViEChannel::ReceiveStatistics(uint32_t /*bitRate*/, uint32_t /*frameRate*/)
{
  CriticalSectionScoped cs(_callbackCritsect);
  return 0;
}

int32_t ViEChannel::StoreReceivedFrame(const EncodedVideoData & /*frame*/)
{
  return 0;
}

// A request the transport reported as sent is not repeated through the coding
// module.
int32_t ViEChannel::ForceIdrRequest()
{
  // A missing module and a result below 1 both fall through to the coding module.
  if (_rtpRtcp != nullptr && _rtpRtcp->SendFir() >= 1) {
    return 0;
  }
  return _vcm->ForceIdrRequest();
}

int32_t ViEChannel::EnableKeyFrameRequestCallback(int32_t enable)
{
  LVX_TRACE(kTraceInfo, TraceId(), "enable: %d", enable);
  CriticalSectionScoped cs(_callbackCritsect);
  _keyFrameRequestCallback = enable;
  return 0;
}

int32_t ViEChannel::WaitForKeyFrame(int32_t wait)
{
  LVX_TRACE(kTraceInfo, TraceId(), "wait: %d", wait);
  _waitForKeyFrame = wait;
  return 0;
}

// Null detaches the encoder. The requests below call the encoder inside the same lock, so once
// this returns none of them is still using the earlier one; detach before deleting an encoder.
int32_t ViEChannel::RegisterSendEncoder(ViEEncoder *encoder)
{
  CriticalSectionScoped cs(_encoderCritsect);
  _sendEncoder = encoder;
  return 0;
}

// Asks the encoder that feeds this channel for a key frame; -1 means that none is registered or
// passes on the encoder's own result.
int32_t ViEChannel::RequestKeyFrame()
{
  CriticalSectionScoped cs(_encoderCritsect);
  return _sendEncoder != nullptr ? _sendEncoder->SendKeyFrame() : -1;
}

// Entry for callers that keep the channel as a plain pointer. It must have been made from a
// ViEChannel pointer: one made from a pointer to a base class may hold another address, and the
// cast back would not correct it.
int32_t ViEChannel::CbRequestKeyFrame(void *obj)
{
  return obj != nullptr ? static_cast<ViEChannel *>(obj)->RequestKeyFrame() : -1;
}

// Passes the reference index on unchecked. A 0 says that an encoder was there to receive it, not
// that it acted on the request.
int32_t ViEChannel::RequestRefFrame(int16_t refIndex)
{
  CriticalSectionScoped cs(_encoderCritsect);
  if (_sendEncoder == nullptr) {
    return -1;
  }
  _sendEncoder->OnReceivedRefFrameRequest(refIndex);
  return 0;
}

int32_t ViEChannel::CbRequestRefFrame(void *obj, int16_t refIndex)
{
  return obj != nullptr ? static_cast<ViEChannel *>(obj)->RequestRefFrame(refIndex) : -1;
}

// Wall-clock milliseconds since the epoch: 10 s and 250999999 ns give 10250, the rest being cut
// off. The clock can be set back, so a difference between two values may be negative.
int64_t ViEChannel::CbGetNowTime()
{
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The cast comes before the multiplication so that the product is computed in 64 bits even where
  // time_t has 32.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace lvx_engine
