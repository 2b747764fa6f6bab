// The coding module's receive side on packets drawn from the input: header
// fields, the codec block the depacketiser would fill (unit counts, offsets
// and sizes, fragment flags) and the payload, interleaved with NACK polls,
// clock ticks and mode switches. Nothing may be read or written outside a
// payload or a list, and a NACK answer must fit what it reports.
//
// Input: a setup byte (bits 0-1 the NACK switch, bit 2 render timeline off,
// bit 3 a 10 s render delay until the first poll), a round-trip byte (x 2 ms),
// then operations, each a byte whose value modulo 4 is a packet, a poll, a
// tick or a switch, followed by its fields.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fake_clock.h"
#include "fuzz_reader.h"
#include "rtp_rtcp_defines.h"
#include "video_coding_impl.h"

using namespace lvx_engine;
using h264enc_fuzz::Reader;

namespace {

const VCMVideoProtection kNackSwitches[4] = {kProtectionNackReceiver, kProtectionNackFEC,
                                             kProtectionFEC, kProtectionDualDecoder};

struct Driver {
  VideoCodingModuleImpl module{1, 0};
  uint16_t seqNum = 100;
  uint32_t timestamp = 90000;

  void Packet(Reader &in)
  {
    LvxRTPHeader h;
    memset(&h, 0, sizeof(h));
    seqNum = static_cast<uint16_t>(seqNum + static_cast<uint32_t>(in.draw(-8, 8)));
    const uint8_t tsStep = in.byte();
    switch (tsStep % 4) {
      case 1:
        timestamp += 3000;
        break;
      case 2:
        timestamp -= 3000;
        break;
      case 3:
        timestamp = in.word();
        break;
      default:
        break;
    }
    const uint8_t flags = in.byte();
    h.header.sequenceNumber = seqNum;
    h.header.timestamp = timestamp;
    h.header.payloadType = 96;
    h.header.markerBit = flags & 1;
    h.header.setExtentBit = (flags >> 7) & 1;
    h.header.orientation = static_cast<uint8_t>(in.byte() % 5 == 4 ? 255 : tsStep % 4);
    h.frameType = (flags & 8) != 0   ? kFrameEmpty
                  : (flags & 4) != 0 ? kVideoFrameKey
                                     : kVideoFrameDelta;
    h.isRecovered = (flags >> 5) & 1;
    h.firstPktComingTime = h.isRecovered ? in.draw(0, 254) : 0;
    RTPVideoHeader &video = h.type.Video;
    video.isFirstPacket = (flags >> 1) & 1;
    const uint8_t codec = in.byte();
    video.codec = codec < 200 ? kRtpH264Video : codec % 13;
    if (video.codec == kRtpH263Video) {
      video.codecHeader.H263.continuesPrevByte = (flags >> 6) & 1;
    } else {
      RTPVideoHeaderH264 &block = video.codecHeader.H264;
      const uint8_t kind = in.byte();
      const uint8_t kinds[4] = {static_cast<uint8_t>(kind & 0x80 ? 5 : 1), 24, 28, kind};
      block.nalType = kinds[kind % 4];
      const uint8_t fu = in.byte();
      block.fuStart = fu & 1;
      block.fuEnd = (fu >> 1) & 1;
      block.fuNalHeader = in.byte();
      block.insertStartCode = (flags >> 4) & 1;
      block.nalCount = static_cast<uint8_t>(in.draw(0, 8));
      for (int i = 0; i < block.nalCount && i < 8; ++i) {
        block.nalOffsets[i] = static_cast<uint16_t>(in.scaled(1));
        block.nalSizes[i] = static_cast<uint16_t>(in.scaled(1));
      }
    }
    // An exact-size copy, so that a read past the payload is caught.
    const uint32_t length = static_cast<uint32_t>(in.scaled(1)) % 4096;
    std::vector<uint8_t> payload;
    for (uint32_t i = 0; i < length && !in.empty(); ++i) {
      payload.push_back(in.byte());
    }
    module.IncomingPacket(payload.empty() ? nullptr : payload.data(),
                          static_cast<uint32_t>(payload.size()), h);
  }

  void Poll(Reader &in)
  {
    const uint16_t capacity = static_cast<uint16_t>(in.pick(0, 254) * 2);
    std::vector<uint16_t> list(capacity);
    uint16_t size = capacity;
    const int32_t ret = module.NackList(list.empty() ? nullptr : list.data(), size);
    if ((ret == 0 && size > capacity) || (ret == -3 && size <= capacity)) {
      __builtin_trap();
    }
  }

  void Switch(Reader &in)
  {
    const uint8_t what = in.byte();
    switch (what % 5) {
      case 0:
        module.SetVideoProtection(kNackSwitches[(what >> 3) % 4], (what >> 5) & 1);
        break;
      case 1:
        module.SetReceiveChannelParameters(static_cast<uint32_t>(in.draw(0, 254)));
        break;
      case 2:
        module.SetRenderDelay((what >> 3) & 1 ? 10001 : 10);
        break;
      case 3:
        module.SetTSMode((what >> 3) & 1);
        break;
      default:
        module.InitializeReceiver();
        break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Installed once; its time runs on across inputs.
  static FakeClock *clock = new FakeClock(5000000);
  Reader in(data, size);
  Driver driver;
  const uint8_t setup = in.byte();
  driver.module.InitializeReceiver();
  driver.module.SetVideoProtection(kNackSwitches[setup % 4], 1);
  driver.module.SetReceiveChannelParameters(in.byte() * 2u);
  if (setup & 4) {
    driver.module.SetTSMode(0);
  }
  if (setup & 8) {
    driver.module.SetRenderDelay(10001);
  }
  while (!in.empty()) {
    switch (in.byte() % 4) {
      case 0:
        driver.Packet(in);
        break;
      case 1:
        driver.module.SetRenderDelay(10);
        driver.Poll(in);
        break;
      case 2:
        clock->AdvanceMs(in.pick(0, 254) * 4);
        break;
      default:
        driver.Switch(in);
        break;
    }
  }
  return 0;
}
