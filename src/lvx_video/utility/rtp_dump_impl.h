/*
 * Declares the file-backed packet dump, whose public methods share one lock, file and start time.
 */
#pragma once

#include "critical_section_wrapper.h"
#include "file_wrapper.h"
#include "rtp_dump.h"

namespace lvx_engine {

class RtpDumpImpl : public RtpDump {
 public:
  RtpDumpImpl();
  ~RtpDumpImpl() override;

  int32_t Start(const char *fileNameUTF8) override;
  int32_t Stop() override;
  bool IsActive() const override;
  int32_t DumpPacket(const uint8_t *packet, uint16_t packetLength) override;

 private:
  // Expects the caller to hold the lock and the file to be open.
  int32_t WriteFileHead();
  static bool RTCP(const uint8_t *packet, uint16_t length);

  CriticalSectionWrapper *_critSect;
  FileWrapper *_file;
  // Set by Start; record times are offsets from it.
  uint32_t _startTime;
};

// Wall-clock milliseconds, truncated to 32 bits.
uint32_t WallClockMs32();

}  // namespace lvx_engine
