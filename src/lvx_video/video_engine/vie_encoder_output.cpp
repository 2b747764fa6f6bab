// The encoder's encoded output: every frame the coding module encodes passes
// the output hook and the key-frame snapshot on its way to the send module.
#include <string.h>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "data_hook.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {
// Bytes the coding module may write configuration parameters into.
constexpr int32_t kConfigParametersSize = 128;
}  // namespace

// While paused it returns 0, so the caller sees a success although nothing is sent. The state lock
// is released before the hook, the snapshot and the send module run.
int32_t ViEEncoder::SendData(const OutgoingData &frame, int32_t * /*needDropFrame*/)
{
  {
    CriticalSectionScoped cs(_dataCritsect);
    if (_paused != 0) {
      LVX_TRACE(kTraceWarning, TraceId(), "Paused, don't send this packet");
      return 0;
    }
    if (frame.frameType == kVideoFrameKey && _dropDeltaAfterKeyRequests != 0) {
      LVX_TRACE(kTraceDebug, TraceId(), "Sending key frame, drop next frame");
      // DropOnDelivery uses this up on the next frame it lets past its pause test.
      _dropNextFrame = 1;
    }
  }
  // The caller's frame is const, so the size the hook returns goes into a copy. The payload bytes
  // are not copied: what a hook writes into them is what is sent.
  OutgoingData out = frame;
  out.payloadSize = OfferToOutputHook(frame.payloadData, frame.payloadSize, frame.bufferSize);
  if (_channelSnapshot != 0) {
    WriteOutputSnapshot(frame.frameType, frame.payloadData, out.payloadSize);
  }
  return _rtpRtcp->SendOutgoingData(out);
}

// Returns the length to send, which is the given one if no hook is set. The hook runs under
// _outputHookCritsect, the lock that registering and deregistering pass to StoreHook.
uint32_t ViEEncoder::OfferToOutputHook(const uint8_t *data, uint32_t length, uint32_t bufferSize)
{
  CriticalSectionScoped cs(_outputHookCritsect);
  if (_encOutputHook == nullptr) {
    return length;
  }
  VideoCodec current;
  // The result of GetEncoder is not looked at; the hook then sees zeros for whatever it did not
  // fill in.
  memset(&current, 0, sizeof(current));
  GetEncoder(current);
  HookParams params;
  params.rawVideoType = 99;
  params.codecType = current.codecType;
  params.width = current.width;
  params.height = current.height;
  params.data = const_cast<uint8_t *>(data);
  // With no buffer size given, the data's length is the limit, so the hook can shorten but not
  // extend: of 1200 bytes it may keep 900, while a reply of 1300 is ignored and 1200 are sent.
  params.bufferSize = bufferSize != 0 ? bufferSize : length;
  params.length = length;
  if (LogDue()) {
    LVX_TRACE(kTraceDebug, TraceId(), "rawType:%d, pBuf:%p, uiDataLen:%d", 99,
              static_cast<const void *>(data), length);
  }
  _encOutputHook->OutputHookData(&params);
  // Only a length the encoded buffer holds is taken.
  return params.length <= params.bufferSize ? params.length : length;
}

void ViEEncoder::WriteOutputSnapshot(FrameType frameType, const uint8_t *data, uint32_t length)
{
  // Ready comes first, so the file is opened at the first frame of any type, not just at a key
  // frame.
  if (!_encOutPic.Ready(TraceId()) || frameType != kVideoFrameKey) {
    return;
  }
  // Every second key frame, starting with the first.
  if (_encOutPicToggle != 0) {
    _encOutPicToggle = 0;
    return;
  }
  // The toggle moves only after a successful write; otherwise the next key frame gets another try.
  if (_encOutPic.Write(data, length, TraceId())) {
    _encOutPicToggle = 1;
  }
}

int32_t ViEEncoder::TranmistRawImage(const RawImage &image)
{
  return _rtpRtcp->TranmistRawImage(image);
}

int32_t ViEEncoder::RecordNeedIDR()
{
  return _rtpRtcp->IsRecordNeedIDR();
}

int32_t ViEEncoder::RegisterEncOutputDataHook(DataHook &hook)
{
  return StoreHook(_outputHookCritsect, _encOutputHook, &hook);
}

int32_t ViEEncoder::DeregisterEncOutputDataHook()
{
  return StoreHook(_outputHookCritsect, _encOutputHook, nullptr);
}

int32_t ViEEncoder::SetEncOutPreRecord(DataHook *hook)
{
  return StoreHook(_outputHookCritsect, _encOutPreRecordHook, hook);
}

// The caller's buffer must have room for kConfigParametersSize bytes, as that is the size the
// coding module is told. On failure the size is set to 0 and -1 returned.
int32_t ViEEncoder::GetCodecConfigParameters(uint8_t *configParameters,
                                             uint8_t &configParametersSize)
{
  const int32_t result = _vcm->CodecConfigParameters(configParameters, kConfigParametersSize);
  if (result < 0) {
    configParametersSize = 0;
    LVX_TRACE(kTraceError, TraceId(), "Could not get config parameters");
    return -1;
  }
  // A length of at most 128 fits into the 8 bits.
  configParametersSize = static_cast<uint8_t>(result);
  return 0;
}

int32_t ViEEncoder::GetVideoCodecSps(uint8_t *buffer, uint32_t size, uint32_t *length)
{
  return _vcm->GetVideoCodecSps(buffer, size, length);
}

}  // namespace lvx_engine
