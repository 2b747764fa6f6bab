// The send-side payload registry of the RTP sender and the settings it hands
// to its packetiser.
#include <string.h>

#include "critical_section_scoped.h"
#include "rtp_sender.h"
#include "rtp_sender_video.h"
#include "trace.h"

namespace lvx_engine {

using ModuleRTPUtility::Payload;

namespace {
const int8_t kNoPayloadType = -1;  // 255 as a byte: look the next type up
}  // namespace

// Registering the same number and name again succeeds without changing anything, even if the rate
// differs. The same number under another name is refused until the old entry is deregistered.
int32_t RTPSender::RegisterPayload(const char *payloadName, int8_t payloadNumber,
                                   uint32_t /*frequency*/, uint8_t /*channels*/, uint32_t rate)
{
  if (payloadName == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_sendCritsect);
  MapItem *item = _payloadTypeMap.Find(payloadNumber);
  if (item != nullptr) {
    const Payload *payload = static_cast<const Payload *>(item->GetItem());
    const size_t nameLength = strlen(payloadName);
    // The comparison covers only nameLength characters, so without the length check a longer
    // registered name could match on its beginning.
    if (strlen(payload->name) == nameLength &&
        ModuleRTPUtility::StringCompare(payload->name, payloadName,
                                        static_cast<uint32_t>(nameLength))) {
      return 0;
    }
    LVX_TRACE(kTraceError, _id, "Failed.");
    return -1;
  }
  Payload *payload = nullptr;
  // The packetiser creates the Payload and hands it over through the reference; a success code
  // without an object still counts as a failure.
  if (_video->RegisterVideoPayload(payloadName, payloadNumber, rate, payload) != 0 ||
      payload == nullptr) {
    return -1;
  }
  // From here on the registry owns the Payload; DeRegisterSendPayload and DeletePayloads are the
  // places that delete it.
  _payloadTypeMap.Insert(payloadNumber, payload);
  LVX_TRACE(kTraceInfo, _id,
            "Insert payload: payloadNumber[%d], payload->name[%s], videoCodecType[%d]",
            payloadNumber, payload->name, payload->codecType);
  // Forces the next frame through the lookup in CheckPayloadType, which sets the packetiser up
  // again even if the type is the same as before.
  _payloadType = kNoPayloadType;
  return 0;
}

int32_t RTPSender::DeRegisterSendPayload(int8_t payloadType)
{
  CriticalSectionScoped lock(_sendCritsect);
  MapItem *item = _payloadTypeMap.Find(payloadType);
  if (item == nullptr) {
    LVX_TRACE(kTraceError, _id, "Not need to DeRegisterSendPayload, payloadType:%d is not find.",
              payloadType);
    return -1;
  }
  // The map item carries only a bare pointer, so the Payload is deleted separately, and it must be
  // fetched before the item is erased.
  delete static_cast<Payload *>(item->GetItem());
  _payloadTypeMap.Erase(item);
  // A frame of this type must look it up again, and fail.
  if (payloadType == _payloadType) {
    _payloadType = kNoPayloadType;
  }
  return 0;
}

int8_t RTPSender::SendPayloadType() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _payloadType;
}

// Under the send lock.
int32_t RTPSender::CheckPayloadType(int8_t payloadType, RtpVideoCodecTypes &videoType)
{
  // Fast path for consecutive frames of one type. The second test is needed because -1 means that
  // no type is selected; a caller passing -1 must not match that state and has to go through the
  // registry.
  if (payloadType == _payloadType && payloadType != kNoPayloadType) {
    videoType = _video->VideoCodecType();
    return 0;
  }
  MapItem *item = _payloadTypeMap.Find(payloadType);
  if (item == nullptr) {
    LVX_TRACE(kTraceError, _id, "payloadType:%d not registered", payloadType);
    // Leaves videoType, the current type and the packetiser as they were.
    return -1;
  }
  const Payload *payload = static_cast<const Payload *>(item->GetItem());
  _payloadType = payloadType;
  videoType = static_cast<RtpVideoCodecTypes>(payload->codecType);
  // The packetiser has to follow each change of type, because the fast path reads the codec type
  // back from it. Moving from type 96 to 97 comes through here once; later frames of type 97 do
  // not.
  _video->SetVideoCodecType(videoType);
  _video->SetMaxConfiguredBitrateVideo(payload->maxBitrate);
  return 0;
}

// Under the send lock.
void RTPSender::DeletePayloads()
{
  // Takes the first item until the map is empty; erasing in the loop is what makes it end, and
  // avoids stepping on from an erased item.
  while (MapItem *item = _payloadTypeMap.First()) {
    delete static_cast<Payload *>(item->GetItem());
    _payloadTypeMap.Erase(item);
  }
}

// This and the forwarding methods below take no lock of the sender, so they do not exclude a frame
// that is being sent. Any protection for these settings has to come from the packetiser.
int32_t RTPSender::SetGenericFECStatus(int32_t enable, uint8_t payloadTypeRED,
                                       uint8_t payloadTypeFEC)
{
  return _video->SetGenericFECStatus(enable, payloadTypeRED, payloadTypeFEC);
}

int32_t RTPSender::GenericFECStatus(int32_t &enable, uint8_t &payloadTypeRED,
                                    uint8_t &payloadTypeFEC)
{
  return _video->GenericFECStatus(enable, payloadTypeRED, payloadTypeFEC);
}

int32_t RTPSender::SetGenericSECStatus(int32_t enable, FECMethod method, uint32_t enableMultiFrame)
{
  return _video->SetGenericSECStatus(enable, method, enableMultiFrame);
}

// The arguments are references for the packetiser to fill; its result code is passed on unchanged.
int32_t RTPSender::GenericSECStatus(int32_t &enable, FECMethod &method, uint32_t &multiFrames)
{
  return _video->GenericSECStatus(enable, method, multiFrames);
}

int32_t RTPSender::ChangeSECFactor(int32_t factor)
{
  return _video->ChangeSECFactor(factor);
}

int32_t RTPSender::SetFECCodeRate(uint8_t keyFrameCodeRate, uint8_t deltaFrameCodeRate,
                                  uint8_t nrdFrameCodeRate)
{
  return _video->SetFECCodeRate(keyFrameCodeRate, deltaFrameCodeRate, nrdFrameCodeRate);
}

int32_t RTPSender::GetFECCodeRate(VieStatusType type, uint8_t &keyRate, uint8_t &deltaRate,
                                  uint8_t &nrdRate)
{
  // The rates come back through the references, and the method reports 0 whatever they are.
  _video->GetFECCodeRate(type, keyRate, deltaRate, nrdRate);
  return 0;
}

int32_t RTPSender::SetH264PacketizationMode(H264Packetization mode)
{
  return _video->SetH264PacketizationMode(mode);
}

int32_t RTPSender::SetH264SendModeNALU_PPS_SPS(int32_t dontSend)
{
  return _video->SetH264SendModeNALU_PPS_SPS(dontSend);
}

int32_t RTPSender::SendRTPIntraRequest()
{
  return _video->SendRTPIntraRequest();
}

VideoCodecInformation *RTPSender::CodecInformationVideo()
{
  // Hands out the packetiser's own pointer, so the caller must not keep it beyond the life of this
  // sender.
  return _video->CodecInformationVideo();
}

RtpVideoCodecTypes RTPSender::VideoCodecType() const
{
  return _video->VideoCodecType();
}

uint32_t RTPSender::MaxConfiguredBitrateVideo() const
{
  // The limit that CheckPayloadType passes on from the registered payload when it selects a type.
  return _video->MaxConfiguredBitrateVideo();
}

}  // namespace lvx_engine
