// The module's toolbox: big-endian words, clocks, the RTP header parser and the
// H.264 payload parser.
#pragma once

#include <stdint.h>

#include "rtp_rtcp_defines.h"

namespace lvx_engine {
namespace ModuleRTPUtility {

// NTP seconds of 1970-01-01.
const uint32_t NTP_JAN_1970 = 2208988800UL;
// 2^32 / 1000, truncated.
const uint32_t NTP_FRAC_PER_MS = 4294967UL;

// The array length of Payload::name, so a name with its terminating zero has room for at most 35
// characters.
enum { kRtpPayloadNameSize = 36 };

// One payload-type registry entry.
struct Payload {
  char name[kRtpPayloadNameSize];
  uint8_t codecType;  // RtpVideoCodecTypes
  uint32_t maxBitrate;
};

// Units are described by position: nalOffsets[i] and nalSizes[i] belong together, and nalCount
// must stay within kH264MaxNalNum, the length of both arrays.
struct RTPPayloadH264 {
  uint8_t nalType;
  uint8_t nalCount;
  uint16_t nalOffsets[kH264MaxNalNum];  // from data, the first unit at 0
  uint16_t nalSizes[kH264MaxNalNum];
  uint8_t fuNalHeader;
  int32_t fuStart;
  int32_t fuEnd;
  uint32_t frameStart;
  int32_t hasData;
  const uint8_t *data;
  uint16_t dataLength;
  uint8_t fuNalType;
};

enum RtpVideoFrameTypes { kIFrame = 0, kPFrame = 1, kBFrame = 2 };

struct RTPPayload {
  void SetType(RtpVideoCodecTypes videoType);

  RtpVideoCodecTypes type;
  int32_t frameType;  // RtpVideoFrameTypes
  RTPPayloadH264 H264;
};

// A 32-bit millisecond count wraps after about 49.7 days, so measure intervals by unsigned
// subtraction instead of comparing two times directly.
uint32_t GetTimeInMS();
int32_t CurrentNTP(uint32_t &secs, uint32_t &frac);
uint32_t ConvertNTPTimeToMS(uint32_t NTPsec, uint32_t NTPfrac);
uint32_t CurrentRTP(uint32_t freq);
bool StringCompare(const char *str1, const char *str2, uint32_t length);

void AssignUWord32ToBuffer(uint8_t *dataBuffer, uint32_t value);
void AssignUWord24ToBuffer(uint8_t *dataBuffer, uint32_t value);
void AssignUWord16ToBuffer(uint8_t *dataBuffer, uint16_t value);
uint32_t BufferToUWord32(const uint8_t *dataBuffer);
uint16_t BufferToUWord16(const uint8_t *dataBuffer);

// Keeps only the begin and end pointers of the packet, not a copy, so the caller's buffer has to
// stay valid until the last Parse.
class RTPHeaderParser {
 public:
  RTPHeaderParser(const uint8_t *rtpData, uint32_t rtpDataLength);

  // Fills header and numEnergy; false, with a trace record, for a bad header.
  bool Parse(LvxRTPHeader &parsedPacket, uint8_t cvoId) const;

 private:
  // Gets its own start and end so that the scan can be bounded by the extension rather than by the
  // whole packet.
  void ParseCVO(const uint8_t *ptr, const uint8_t *end, uint8_t cvoId, RTPHeader &header) const;

  const uint8_t *const _ptrRTPDataBegin;
  const uint8_t *const _ptrRTPDataEnd;
};

// Bound to one payload by its const members. Like the header parser it borrows the bytes, which
// must outlive it.
class RTPPayloadParser {
 public:
  RTPPayloadParser(RtpVideoCodecTypes payloadType, const uint8_t *payloadData,
                   uint16_t payloadDataLength, int32_t id);

  bool Parse(RTPPayload &parsedPacket) const;

 private:
  bool ParseH264(RTPPayload &parsedPacket) const;
  bool ParseH264SingleNal(RTPPayload &parsedPacket) const;
  bool ParseH264StapA(RTPPayload &parsedPacket) const;
  bool ParseH264FuA(RTPPayload &parsedPacket) const;

  const int32_t _id;
  const uint8_t *const _dataPtr;
  const uint16_t _dataLength;
  const RtpVideoCodecTypes _videoType;
};

}  // namespace ModuleRTPUtility
}  // namespace lvx_engine
