// Writer of the rtpplay packet dump format.
#pragma once

#include <stdint.h>

#include "lvx_engine_exports.h"

namespace lvx_engine {

// The version in the rtpplay file head (exported under the C name).
using ::RTPFILE_VERSION;

class RtpDump {
 public:
  static RtpDump *CreateRtpDump();
  static void DestroyRtpDump(RtpDump *object);

  // Opens (or reopens) the file and writes the rtpplay head; 0, or -1.
  virtual int32_t Start(const char *fileNameUTF8) = 0;
  virtual int32_t Stop() = 0;
  virtual bool IsActive() const = 0;
  // 0 (nothing written while no file is open), or -1 for a null or empty packet.
  virtual int32_t DumpPacket(const uint8_t *packet, uint16_t packetLength) = 0;

 protected:
  virtual ~RtpDump() {}
};

}  // namespace lvx_engine
