// The channel's send codec, its sending state, the transport its packets leave
// through, the stream's identity and the settings it passes on to its modules
// and sender.
#include <string.h>

#include "critical_section_scoped.h"
#include "vie_byte_rate.h"
#include "vie_channel.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// These two types carry protection data and not a video codec, so SetSendCodec refuses them.
constexpr int32_t kCodecTypeRed = 21;
constexpr int32_t kCodecTypeUlpfec = 22;
// StartSend and StopSend return these positive codes when the channel is already in the wanted
// state, which callers can tell from the -1 of a real failure.
constexpr int32_t kAlreadySending = 12004;
constexpr int32_t kNotSending = 12005;

// Every module operation is skipped, with 0, on a channel without a module.
template <typename Operation>
int32_t OnModule(RtpRtcp *module, Operation operation)
{
  // The 0 for a missing module looks the same as success, so output arguments filled in by an
  // operation stay unchanged in that case.
  return module == nullptr ? 0 : operation(*module);
}

// The three types that share H.264 packetization; for other codecs SetSendCodec leaves the
// packetization settings alone.
bool IsH264(int32_t codecType)
{
  return codecType == kVideoCodecH264 || codecType == kVideoCodecH264Hardware ||
         codecType == kVideoCodecH264Svc;
}

}  // namespace

// Modes 1 and 3 are taken as they are; every other value means mode 2.
H264Packetization ViEChannel::SendPacketizationMode(int32_t packetization)
{
  // A codec record with 0 or 7 thus ends up in mode 2.
  return static_cast<H264Packetization>(packetization == 1 || packetization == 3 ? packetization
                                                                                 : 2);
}

// Applies a codec in a fixed order: stop a running stream if a new one is asked for, set the
// rates, the packetization and the payload type, update the sender, then start again. A failure
// after the stop leaves through FailSendCodec, so the stream is not left stopped.
int32_t ViEChannel::SetSendCodec(const VideoCodec &videoCodec, int32_t newStream,
                                 int32_t enableSetBW, int32_t /*unused*/)
{
  const int32_t codecType = videoCodec.codecType;
  LVX_TRACE(kTraceInfo, TraceId(), "codecType: %d", codecType);
  if (codecType == kCodecTypeRed || codecType == kCodecTypeUlpfec) {
    LVX_TRACE(kTraceError, TraceId(), "codecType: %d is not a valid send codec.", codecType);
    return -1;
  }
  bool restartSending = false;
  if (_rtpRtcp != nullptr) {
    // Without newStream the codec is changed while packets keep flowing. A stream that was not
    // sending is not started by this method either.
    if (newStream != 0 && _rtpRtcp->Sending()) {
      if (_rtpRtcp->SetSendingStatus(false) != 0) {
        LVX_TRACE(kTraceError, TraceId(), "Could not start sending RTP");
        return -1;
      }
      restartSending = true;
    }
    // The start rate is multiplied by 1000 while the limits go in the codec's own unit and in 16
    // bits: a start of 300 becomes 300000, and a limit must not exceed 65535.
    if (_rtpRtcp->SetSendBitrate(videoCodec.startBitrate * 1000,
                                 static_cast<uint16_t>(videoCodec.minBitrate),
                                 static_cast<uint16_t>(videoCodec.maxBitrate)) != 0) {
      LVX_TRACE(kTraceError, TraceId(), "could not set send bitrates");
      return FailSendCodec(restartSending);
    }
  }
  // Reached after the module has accepted the rates, or when there is no module, so a refused rate
  // leaves the earlier fields in place. The start rate is kept multiplied by 1000, the two limits
  // are not.
  _startBitrate = videoCodec.startBitrate * 1000;
  _minBitrate = videoCodec.minBitrate;
  _maxBitrate = videoCodec.maxBitrate;
  if (_rtpRtcp != nullptr) {
    if (IsH264(codecType)) {
      _rtpRtcp->SetH264PacketizationMode(SendPacketizationMode(videoCodec.h264Packetization));
      // Zero does not switch the mode off; it leaves what an earlier codec or
      // SetH264SendModeNALU_PPS_SPS has set.
      if (videoCodec.spsPpsSendMode != 0) {
        _rtpRtcp->SetH264SendModeNALU_PPS_SPS(1);
      }
    }
    // Frees the payload type number first, so that setting a codec again with the same number is
    // not a duplicate registration. The result is ignored because the number may not have been in
    // use.
    _rtpRtcp->DeRegisterSendPayload(static_cast<int8_t>(videoCodec.plType));
    if (_rtpRtcp->RegisterSendPayload(videoCodec.plName, static_cast<int8_t>(videoCodec.plType), 0,
                                      1, 0) != 0) {
      LVX_TRACE(kTraceError, TraceId(), "could not register payload type,plName: %s plType: %d",
                videoCodec.plName, videoCodec.plType);
      return FailSendCodec(restartSending);
    }
  }
  if (enableSetBW != 0) {
    // Half of the start rate is passed on: a start of 300 gives 300000 and so 150000 here.
    _vieSender->SetBandWidthParams(_startBitrate >> 1, enableSetBW);
  }
  // Sets both flags to 0, replacing what an earlier SetTargetBitrate passed.
  _vieSender->SetTargetByterate(BitToByteRate(_startBitrate), 0, 0);
  // Comes last so that the stream resumes with the new payload type and rates.
  if (restartSending) {
    RestartSending();
  }
  return 0;
}

// A refused codec must not leave a stream that was sending stopped.
int32_t ViEChannel::FailSendCodec(bool restartSending)
{
  if (restartSending) {
    RestartSending();
  }
  return -1;
}

// Uses the module without a null check: the callers get here only after SetSendCodec has stopped a
// stream on an existing module. A failure is traced but not returned, so SetSendCodec still
// reports 0.
void ViEChannel::RestartSending()
{
  if (_rtpRtcp->SetSendingStatus(true) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "_rtpRtcp->SetSendingStatus(true) failed!");
  }
}

// Starts the sending thread first and the RTP module after it. If the thread does not start, the
// module's sending status stays off.
int32_t ViEChannel::StartSend(unsigned char /*unused*/)
{
  CriticalSectionScoped lock(_callbackCritsect);
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  if (_rtpRtcp != nullptr) {
    // Set before the test, so media is switched on even when the call ends with kAlreadySending.
    _rtpRtcp->SetSendingMediaStatus(true);
    if (_rtpRtcp->Sending()) {
      LVX_TRACE(kTraceError, TraceId(), "Already sending");
      return kAlreadySending;
    }
  }
  if (_vieSender->StartSendThread(1) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not start sending thread");
    return -1;
  }
  return StartSending();
}

// Counterpart of StartSend: media off, then the thread, then the module. If the thread cannot be
// stopped, the module's sending status is left on.
int32_t ViEChannel::StopSend()
{
  CriticalSectionScoped lock(_callbackCritsect);
  if (_rtpRtcp != nullptr) {
    // Media goes off even if the method then returns kNotSending.
    _rtpRtcp->SetSendingMediaStatus(false);
    if (!_rtpRtcp->Sending()) {
      LVX_TRACE(kTraceWarning, TraceId(), "Not sending");
      return kNotSending;
    }
  }
  LVX_TRACE(kTraceWarning, TraceId(), "begine StopSend thread...");
  if (_vieSender->StopSendThread() != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not stop sending thread");
    return -1;
  }
  LVX_TRACE(kTraceWarning, TraceId(), "end StopSend thread...");
  return StopSending();
}

// The module's half of StartSend. On a channel without a module there is nothing to start and the
// result is 0.
int32_t ViEChannel::StartSending()
{
  return OnModule(_rtpRtcp, [this](RtpRtcp &module) {
    if (module.SetSendingStatus(true) != 0) {
      LVX_TRACE(kTraceError, TraceId(), "Could not start sending RTP");
      return -1;
    }
    return 0;
  });
}

int32_t ViEChannel::StopSending()
{
  return OnModule(_rtpRtcp, [this](RtpRtcp &module) {
    // The send counters are cleared before the status changes, so they are reset even when
    // stopping fails.
    module.ResetSendDataCountersRTP();
    if (module.SetSendingStatus(false) != 0) {
      LVX_TRACE(kTraceWarning, TraceId(), "could not stop RTP sending");
      return -1;
    }
    return 0;
  });
}

// Gives 1 or 0, and 0 also without a module, so such a channel passes the not-sending checks of
// the transport methods below.
int32_t ViEChannel::Sending()
{
  return OnModule(_rtpRtcp, [](RtpRtcp &module) { return module.Sending() ? 1 : 0; });
}

int32_t ViEChannel::SetStopDataSendFlag(int32_t stopDataSendFlag)
{
  LVX_TRACE(kTraceInfo, TraceId(), "iStopDataSendFlag: %d", stopDataSendFlag);
  return _vieSender->SetStopDataSendFlag(stopDataSendFlag);
}

// The sender calls the transport with its own lock held, and the transport may
// ask the channel about its state (the source filter takes the callback lock):
// the sender is therefore never called with the callback lock held.
int32_t ViEChannel::RegisterSendTransport(Transport *transport)
{
  // The transport may not change under a running stream; StopSend has to come first.
  if (Sending() != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Sending");
    return -1;
  }
  {
    // The inner block ends the lock before the sender is called. A second transport is refused and
    // the first one kept, so a change needs DeregisterSendTransport in between.
    CriticalSectionScoped lock(_callbackCritsect);
    if (_ptrExternalTransport != nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "transport already registered");
      return -1;
    }
    _ptrExternalTransport = transport;
  }
  _vieSender->RegisterSendTransport(transport);
  LVX_TRACE(kTraceInfo, TraceId(), "Transport registered: 0x%p", static_cast<void *>(transport));
  return 0;
}

// Fails with -1 when no transport is registered or the channel is still sending; in both cases the
// registration stays as it was.
int32_t ViEChannel::DeregisterSendTransport()
{
  {
    CriticalSectionScoped lock(_callbackCritsect);
    if (_ptrExternalTransport == nullptr) {
      LVX_TRACE(kTraceWarning, TraceId(), "no transport registered");
      return -1;
    }
    if (Sending() != 0) {
      LVX_TRACE(kTraceError, TraceId(), "Sending");
      return -1;
    }
    _ptrExternalTransport = nullptr;
  }
  // Until this call returns the sender may still use the transport, so its owner must not destroy
  // it before the whole method has returned.
  _vieSender->DeregisterSendTransport();
  return 0;
}

// Packets come from the registered transport's owner, which filters them
// itself: the channel keeps no filter.
int32_t ViEChannel::RefuseFilterWithTransport()
{
  CriticalSectionScoped lock(_callbackCritsect);
  if (_ptrExternalTransport != nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "External transport registered");
    return -1;
  }
  return 0;
}

// All arguments are ignored. A result of 0 says that no transport is registered, not that a filter
// was set.
int32_t ViEChannel::SetSourceFilter(uint16_t /*rtpPort*/, uint16_t /*rtcpPort*/,
                                    const char * /*ipAddress*/, int32_t /*unused*/)
{
  return RefuseFilterWithTransport();
}

// The output arguments are not written, whatever the result.
int32_t ViEChannel::GetSourceFilter(uint16_t & /*rtpPort*/, uint16_t & /*rtcpPort*/,
                                    char * /*ipAddress*/)
{
  return RefuseFilterWithTransport();
}

// Refused during sending, since a jump in the numbers would look like lost packets to the
// receiver. Set it before StartSend.
int32_t ViEChannel::SetStartSequenceNumber(uint16_t sequenceNumber)
{
  LVX_TRACE(kTraceInfo, TraceId(), "sequenceNumber: %d", sequenceNumber);
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) {
    return RefusedWhileSending(module) ? -1 : module.SetSequenceNumber(sequenceNumber);
  });
}

// The name identifies the source to the other side for the whole session, so like the start
// sequence number it is fixed once sending has begun.
int32_t ViEChannel::SetRTCPCName(const char *rtcpCName)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) {
    return RefusedWhileSending(module) ? -1 : module.SetCNAME(rtcpCName);
  });
}

// Shared guard of the two setters above: true means that the caller must give up with -1, and the
// reason has been traced.
bool ViEChannel::RefusedWhileSending(RtpRtcp &module)
{
  if (!module.Sending()) {
    return false;
  }
  LVX_TRACE(kTraceError, TraceId(), "already sending");
  return true;
}

// The caller's array must have room for kRtpCsrcSize entries, because all of them are written
// whatever the count. An empty list is a success and leaves zeros.
int32_t ViEChannel::GetRemoteCSRC(uint32_t CSRCs[kRtpCsrcSize])
{
  if (CSRCs == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "CSRCs == NULL");
    return -1;
  }
  // Zeroed so that entries the module does not fill, or all of them without a module, reach the
  // caller as 0.
  uint32_t csrcs[kRtpCsrcSize] = {};
  const int32_t count =
      OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.RemoteCSRCs(csrcs); });
  memcpy(CSRCs, csrcs, sizeof(csrcs));
  if (count <= 0) {
    LVX_TRACE(kTraceInfo, TraceId(), "CSRC list is empty");
    return 0;
  }
  // Bounded by the array as well as by the count, in case the module reports more sources than
  // fit.
  for (int32_t index = 0; index < count && index < kRtpCsrcSize; ++index) {
    LVX_TRACE(kTraceInfo, TraceId(), "\tCSRC[%d] = %lu", index,
              static_cast<unsigned long>(csrcs[index]));
  }
  return 0;
}

// Sends an RTCP APP packet. The conditions are tested in order and the first that fails becomes
// the traced reason; the last one is the sending itself. Without a module the result is 0 although
// nothing is sent.
int32_t ViEChannel::SendApplicationDefinedRTCPPacket(uint8_t subType, uint32_t name,
                                                     const uint8_t *data,
                                                     uint16_t dataLengthInBytes)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) {
    const char *refusal = nullptr;
    if (!module.Sending()) {
      refusal = "not sending";
    } else if (data == nullptr) {
      refusal = "no input argument";
    } else if (dataLengthInBytes % 4 != 0) {
      refusal = "input length error";
    } else if (module.RTCP() == kRtcpOff) {
      refusal = "RTCP not enabled";
    } else if (module.SetRTCPApplicationSpecificData(subType, name, data, dataLengthInBytes) != 0) {
      refusal = "Could not send RTCP application data";
    }
    if (refusal != nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "%s", refusal);
      return -1;
    }
    return 0;
  });
}

// The mode is kept in the channel before the module is asked, so GetRTCPMode returns it even if
// there is no module or the module refuses. ProcessNACKRequest asks the module instead, so set
// this before enabling NACK.
int32_t ViEChannel::SetRTCPMode(RTCPMethod rtcpMode)
{
  LVX_TRACE(kTraceInfo, TraceId(), "rtcpMode: %d", rtcpMode);
  _rtcpMode = rtcpMode;
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.SetRTCPStatus(rtcpMode); });
}

int32_t ViEChannel::GetRTCPMode(RTCPMethod &rtcpMode)
{
  rtcpMode = _rtcpMode;
  return 0;
}

// Passes the mode on as given, without the mapping of SendPacketizationMode. A later SetSendCodec
// with an H.264 type replaces it.
int32_t ViEChannel::SetH264PacketizationMode(H264Packetization mode)
{
  LVX_TRACE(kTraceDebug, TraceId(), "(H264Packetization: %d)", mode);
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.SetH264PacketizationMode(mode); });
}

// Same module switch that SetSendCodec turns on for a codec with spsPpsSendMode; here it can also
// be turned off.
int32_t ViEChannel::SetH264SendModeNALU_PPS_SPS(int32_t dontSend)
{
  LVX_TRACE(kTraceDebug, TraceId(), "dontSend: %d", dontSend);
  return OnModule(_rtpRtcp,
                  [&](RtpRtcp &module) { return module.SetH264SendModeNALU_PPS_SPS(dontSend); });
}

int32_t ViEChannel::SetKeyFrameRequestMethod(KeyFrameRequestMethod method)
{
  LVX_TRACE(kTraceInfo, TraceId(), "method: %d", method);
  return OnModule(_rtpRtcp,
                  [&](RtpRtcp &module) { return module.SetKeyFrameRequestMethod(method); });
}

int32_t ViEChannel::EnablePLI(int32_t enable)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.EnablePLI(enable); });
}

int32_t ViEChannel::EnableTMMBR(int32_t enable)
{
  LVX_TRACE(kTraceInfo, TraceId(), "enable: %d", enable);
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.SetTMMBRStatus(enable != 0); });
}

int32_t ViEChannel::EnableCVO(int32_t enable, uint8_t id)
{
  LVX_TRACE(kTraceInfo, TraceId(), "enableCVO: %d, id:%d", enable, id);
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.EnableCVO(enable, id); });
}

// Without a module the target is not written and the result is still 0, so the caller should
// initialise it.
int32_t ViEChannel::GetCVO(int32_t *enable)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.GetCVO(enable); });
}

int32_t ViEChannel::SetRecvCVOID(uint8_t id)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.SetRecvCVOID(id); });
}

// Has no sending check of its own, unlike SetStartSequenceNumber; whether a change is accepted is
// up to the module.
int32_t ViEChannel::SetSSRC(uint32_t SSRC)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(SSRC: %u)", SSRC);
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.SetSSRC(SSRC); });
}

int32_t ViEChannel::SetLocalSSRC(uint32_t SSRC)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(SSRC: %u)", SSRC);
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.SetLocalSSRC(SSRC); });
}

// Without a module SSRC keeps the caller's value and the result is still 0. GetRemoteSSRC behaves
// the same way.
int32_t ViEChannel::GetLocalSSRC(uint32_t &SSRC)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) {
    SSRC = module.SSRC();
    return 0;
  });
}

int32_t ViEChannel::GetRemoteSSRC(uint32_t &SSRC)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) {
    SSRC = module.RemoteSSRC();
    return 0;
  });
}

// No size goes along with the buffer, so the caller has to provide room for the longest name the
// module can write.
int32_t ViEChannel::GetRTCPCName(char *rtcpCName)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.CNAME(rtcpCName); });
}

// Names are looked up by source, so the module is first asked for the SSRC it currently receives
// from.
int32_t ViEChannel::GetRemoteRTCPCName(char *rtcpCName)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) {
    return module.RemoteCNAME(module.RemoteSSRC(), rtcpCName);
  });
}

int32_t ViEChannel::RemotePayloadType(uint8_t *payloadType)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.RemotePayloadType(payloadType); });
}

// Drops the module's result, so the caller gets 0 even when the type was refused.
int32_t ViEChannel::SetNetworkType(uint32_t type)
{
  OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.SetNetworkType(type); });
  return 0;
}

int32_t ViEChannel::SetNetworkTypeLocal(uint32_t type)
{
  OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.SetNetworkTypeLocal(type); });
  return 0;
}

int32_t ViEChannel::SetRtcpBwParams(uint32_t sendersBw, uint32_t receiversBw)
{
  return OnModule(_rtpRtcp,
                  [&](RtpRtcp &module) { return module.SetRtcpBwParams(sendersBw, receiversBw); });
}

int32_t ViEChannel::SetRtcpMinInterval(uint32_t minIntervalMs)
{
  return OnModule(_rtpRtcp,
                  [&](RtpRtcp &module) { return module.SetRtcpMinInterval(minIntervalMs); });
}

// Any non-zero result of the module becomes -1.
int32_t ViEChannel::SetMTU(uint16_t mtu)
{
  return OnModule(_rtpRtcp,
                  [&](RtpRtcp &module) { return module.SetMaxTransferUnit(mtu) != 0 ? -1 : 0; });
}

uint16_t ViEChannel::MaxDataPayloadLength()
{
  // OnModule works in int32_t, so the length is widened for the way through it and narrowed again
  // here. A channel without a module reports 0, which callers must not take as a usable payload
  // size.
  return static_cast<uint16_t>(
      OnModule(_rtpRtcp, [](RtpRtcp &module) { return int32_t{module.MaxDataPayloadLength()}; }));
}

// Both modules have to agree on the time base, so the coding module is switched inside the
// operation: without an RTP module neither changes.
int32_t ViEChannel::SetTSMode(int32_t renderBaseTs)
{
  LVX_TRACE(kTraceInfo, TraceId(), "bRenderBaseTS:%d", renderBaseTs);
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) {
    module.SetTSMode(renderBaseTs);
    _vcm->SetTSMode(renderBaseTs);
    return 0;
  });
}

// As in SetTSMode the two modules change together or not at all; the coding module is told first.
int32_t ViEChannel::SetSessionStarting(int32_t isStarting)
{
  LVX_TRACE(kTraceInfo, TraceId(), "isStarting %d", isStarting);
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) {
    _vcm->SetSessionStarting(isStarting);
    module.SetSessionStarting(isStarting);
    return 0;
  });
}

// The pointer is opaque to the channel, which hands it to the module as it is. The same holds for
// the RTCP sender and for the receivers, which are addressed by index as well.
int32_t ViEChannel::RegisterRtpSender(void *rtpSender)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.RegisterRtpSender(rtpSender); });
}

int32_t ViEChannel::DeregisterRtpSender()
{
  return OnModule(_rtpRtcp, [](RtpRtcp &module) { return module.DeregisterRtpSender(); });
}

int32_t ViEChannel::RegisterRtcpSender(void *rtcpSender)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.RegisterRtcpSender(rtcpSender); });
}

int32_t ViEChannel::DeregisterRtcpSender()
{
  return OnModule(_rtpRtcp, [](RtpRtcp &module) { return module.DeregisterRtcpSender(); });
}

int32_t ViEChannel::RegisterRtpReceiver(int32_t index, void *rtpReceiver)
{
  return OnModule(_rtpRtcp,
                  [&](RtpRtcp &module) { return module.RegisterRtpReceiver(index, rtpReceiver); });
}

int32_t ViEChannel::DeregisterRtpReceiver(int32_t index)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.DeregisterRtpReceiver(index); });
}

int32_t ViEChannel::RegisterRtcpReceiver(int32_t index, void *rtcpReceiver)
{
  return OnModule(
      _rtpRtcp, [&](RtpRtcp &module) { return module.RegisterRtcpReceiver(index, rtcpReceiver); });
}

int32_t ViEChannel::DeregisterRtcpReceiver(int32_t index)
{
  return OnModule(_rtpRtcp, [&](RtpRtcp &module) { return module.DeregisterRtcpReceiver(index); });
}

// Returns a pointer, which OnModule cannot carry, hence the separate test. Null means there is no
// module or the module itself returned null.
void *ViEChannel::GetRtpSender()
{
  return _rtpRtcp == nullptr ? nullptr : _rtpRtcp->GetRtpSender();
}

void *ViEChannel::GetRtcpSender()
{
  return _rtpRtcp == nullptr ? nullptr : _rtpRtcp->GetRtcpSender();
}

void *ViEChannel::GetRtpReceiver()
{
  return _rtpRtcp == nullptr ? nullptr : _rtpRtcp->GetRtpReceiver();
}

void *ViEChannel::GetRtcpReceiver()
{
  return _rtpRtcp == nullptr ? nullptr : _rtpRtcp->GetRtcpReceiver();
}

// Keeps a copy in the channel and then informs the coding module; the copy stays even if the
// module reports an error.
int32_t ViEChannel::SetChannelSnapshot(int32_t snapshot)
{
  _channelSnapshot = snapshot;
  return _vcm->SetChannelSnapshot(snapshot);
}

int32_t ViEChannel::SetNeterrLevel(uint32_t level)
{
  return _vcm->SetNeterrLevel(level);
}

int32_t ViEChannel::SetDisplayOrientation(int32_t orientation)
{
  return _vcm->SetDisplayOrientation(orientation);
}

int32_t ViEChannel::SetDisplayMode(VideoRenderDisplayMode mode)
{
  return _vcm->SetDisplayMode(mode);
}

int32_t ViEChannel::SetDevOrientation(uint8_t orientation)
{
  return _vcm->SetDevOrientation(orientation);
}

int32_t ViEChannel::SetDisplayMirror(int32_t horizontal, int32_t vertical)
{
  return _vcm->SetDisplayMirror(horizontal, vertical);
}

int32_t ViEChannel::SetDisplayScaleRate(float first, float second, float third)
{
  return _vcm->SetDisplayScaleRate(first, second, third);
}

int32_t ViEChannel::GetVideoProfile(int16_t *profile)
{
  return _vcm->GetVideoProfile(profile);
}

// Takes bits per second and converts them, as the sender counts in bytes. SetSendCodec uses the
// same sender call with its start rate, so the later of the two calls decides the target.
void ViEChannel::SetTargetBitrate(uint32_t bitrate, int32_t arsOn, int32_t complementVideoArs)
{
  _vieSender->SetTargetByterate(BitToByteRate(bitrate), arsOn, complementVideoArs);
}

// Has its own conversion because the limit is signed, unlike the target rate.
void ViEChannel::SetMaxBitrate(int32_t maxBitrate)
{
  _vieSender->SetMaxByterate(MaxBitToByteRate(maxBitrate));
}

// The callback goes to the sender and the channel keeps no pointer of its own, so replacing it
// means calling this again.
void ViEChannel::SetKeyFrameReqCallback(RtpVideoFeedback *callback)
{
  _vieSender->SetKeyFrameReqCallback(callback);
}

int32_t ViEChannel::SetARSBitrateRange(uint32_t /*startBitrate*/, uint32_t /*maxBitrate*/,
                                       uint32_t /*minBitrate*/)
{
  return 0;
}

int32_t ViEChannel::EnableARSCtrlBandWidth(int32_t /*enable*/)
{
  return 0;
}

}  // namespace lvx_engine
