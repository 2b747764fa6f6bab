// The packet records the RTP/RTCP module hands to the coding module: the RTP
// header, the payload's codec header and the FEC scheme.
#pragma once

#include <stdint.h>

namespace lvx_engine {

enum RtpVideoCodecTypes {
  kRtpNoVideo = 0,  // generic ("I420")
  kRtpH263Video = 1,
  kRtpH2631998Video = 2,
  kRtpH264Video = 3,
  kRtpMpeg4Video = 5,
  kRtpH265Video = 6,
  kRtpFecVideo = 10
};

// Forward error correction of the send side: XOR FEC, or SEC with the standard
// matrices or Reed-Solomon. 32 bits wide: the values come from settings.
enum FECMethod : int32_t { kFecXor = 1, kFecSecStnd = 31, kFecSecRs = 32 };

enum { kRtpCsrcSize = 15 };
enum { kH264MaxNalNum = 128 };
enum { IP_PACKET_SIZE = 2000 };

// The fixed header, the CSRCs and the CVO element of one packet.
struct RTPHeader {
  int32_t markerBit;
  uint8_t payloadType;
  uint16_t sequenceNumber;
  uint16_t osn;  // original sequence number of a restored retransmission
  uint32_t timestamp;
  uint32_t ssrc;
  uint8_t numCSRCs;
  uint32_t arrOfCSRCs[kRtpCsrcSize];
  uint8_t paddingLength;
  uint16_t headerLength;
  int32_t setExtentBit;
  uint8_t extensionLength;
  uint8_t cvoCamera;
  uint8_t cvoFlip;
  uint8_t orientation;  // 0..3 quarter turns, 255 without a CVO element
};

struct RTPAudioHeader {
  uint8_t numEnergy;
  uint8_t arrOfEnergy[kRtpCsrcSize];
};

// Offsets count from the first aggregated unit's NAL header, the first at 0.
struct RTPVideoHeaderH264 {
  uint8_t nalType;  // 24 STAP-A, 28 FU-A, else one unit
  uint8_t nalCount;
  uint16_t nalOffsets[kH264MaxNalNum];
  uint16_t nalSizes[kH264MaxNalNum];
  uint8_t fuNalHeader;
  int32_t fuStart;
  int32_t fuEnd;
  int32_t insertStartCode;  // non-zero: a 00 00 00 01 start code goes in front
};

struct RTPVideoHeaderH263 {
  int32_t reserved;
  int32_t continuesPrevByte;  // the first byte continues the previous packet's last byte
};

struct RTPVideoTypeHeader {
  union {
    RTPVideoHeaderH264 H264;
    RTPVideoHeaderH263 H263;
  };
};

struct RTPVideoHeader {
  uint32_t reserved;
  int32_t isFirstPacket;
  int32_t codec;  // RtpVideoCodecTypes
  RTPVideoTypeHeader codecHeader;
};

// One packet's description, from the module to the engine core and the coding module.
struct LvxRTPHeader {
  RTPHeader header;
  int32_t frameType;  // FrameType
  union {
    RTPAudioHeader Audio;
    RTPVideoHeader Video;
  } type;
  int32_t isRecovered;
  int64_t firstPktComingTime;  // ms, 0 when none
  int32_t hasOsn;              // the 2-byte original sequence number is counted in headerLength
  int32_t reserved;
};

}  // namespace lvx_engine
