// The video depacketiser over arbitrary packets whose header parses: every
// codec kind, FEC method and orientation id; what it hands on must lie inside
// the payload it was given.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "receiver_video_double.h"

using namespace lvx_engine;

namespace {

struct Depacketizer {
  Depacketizer() : video(module)
  {
    video.Init();
    video.Register("H264", 96);
    video.Register("I420", 97);
    video.Register("ULPFEC", 98);
    // Kinds no name registers, so their refusals run too.
    for (uint8_t kind : {1, 2, 5, 6, 11}) {
      ModuleRTPUtility::Payload payload = {};
      payload.codecType = kind;
      video.payloads[static_cast<uint8_t>(100 + kind)] = payload;
    }
  }
  lvx_test::ModuleRtpRtcpDouble module;
  lvx_test::RecordingReceiverVideo video;
};

void CheckDelivered(const lvx_test::DeliveredPayload &d, size_t payloadLength)
{
  if (d.bytes.size() > payloadLength) {
    __builtin_trap();
  }
  const RTPVideoHeaderH264 &h264 = d.header.type.Video.codecHeader.H264;
  if (d.header.type.Video.codec != 3 || h264.nalType != 24) {
    return;
  }
  for (uint8_t i = 0; i < h264.nalCount; ++i) {
    if (static_cast<size_t>(h264.nalOffsets[i]) + h264.nalSizes[i] > d.bytes.size()) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static Depacketizer depacketizer;
  if (size < 2) {
    return 0;
  }
  // The first byte picks the FEC method and the orientation element id.
  static const FECMethod kMethods[] = {static_cast<FECMethod>(0), kFecXor, kFecSecStnd, kFecSecRs};
  lvx_test::RecordingReceiverVideo &video = depacketizer.video;
  video.SetReceiveFECMethod(kMethods[data[0] & 0x03]);
  video.SetCVOID((data[0] >> 2) == 0x3F ? kCVOIdUnset : static_cast<uint8_t>(data[0] >> 4));
  video.delivered.clear();
  const std::vector<uint8_t> packet(data + 1, data + size);
  video.Feed(packet);
  for (const lvx_test::DeliveredPayload &d : video.delivered) {
    CheckDelivered(d, packet.size());
  }
  return 0;
}
