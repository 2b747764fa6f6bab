// The RTCP reader: walks one received datagram packet by packet and item by
// item, handing each piece out as a typed record. It reads the caller's buffer
// in place, takes no lock and keeps nothing between datagrams.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace lvx_engine {
namespace RTCPUtility {

// The engine's own report block, carried after the standard ones in SR and RR.
const uint32_t RTCP_EXTENDED_BLOCK_ITEM_SIZE = 8;

const size_t kRtcpCNameSize = 256;
const size_t kRtcpRpsiDataSize = 30;
const size_t kRtcpAppDataSize = 128;

struct RTCPCommonHeader {
  uint8_t V;
  bool P;
  uint8_t IC;
  uint8_t PT;
  uint16_t LengthInOctets;
};

// Reads the header at ptr; false for fewer than 4 octets, a version other
// than 2 or a length that comes out as 0 octets.
bool RTCPParseCommonHeader(const uint8_t *ptr, const uint8_t *end, RTCPCommonHeader &header);

enum RTCPPacketKind {
  kRtcpNotValidCode = 0,
  kRtcpRrCode,
  kRtcpSrCode,
  kRtcpReportBlockItemCode,
  kRtcpExtendedReportBlockItemCode,
  kRtcpSdesCode,
  kRtcpSdesChunkCode,
  kRtcpByeCode,
  kRtcpRtpfbNackCode,
  kRtcpRtpfbNackItemCode,
  kRtcpPsfbPliCode,
  kRtcpPsfbRpsiCode,
  kRtcpPsfbSliCode,
  kRtcpPsfbSliItemCode,
  kRtcpRtpfbTmmbrCode,
  kRtcpRtpfbTmmbrItemCode,
  kRtcpRtpfbTmmbnCode,
  kRtcpRtpfbTmmbnItemCode,
  kRtcpPsfbFirCode,
  kRtcpPsfbFirItemCode,
  kRtcpRtpfbSrReqCode,
  kRtcpXrVoipMetricCode,
  kRtcpAppCode,
  kRtcpAppItemCode,
  kRtcpH261FirCode,
};

struct RTCPPacketRR {
  uint32_t SenderSSRC;
  uint8_t NumberOfReportBlocks;
};

struct RTCPPacketSR {
  uint32_t SenderSSRC;
  uint8_t NumberOfReportBlocks;
  uint32_t NTPMostSignificant;
  uint32_t NTPLeastSignificant;
  uint32_t RTPTimestamp;
  uint32_t SenderPacketCount;
  uint32_t SenderOctetCount;
};

struct RTCPPacketReportBlockItem {
  uint32_t SSRC;
  uint8_t FractionLost;
  uint32_t CumulativeNumOfPacketsLost;
  uint32_t ExtendedHighestSequenceNumber;
  uint32_t Jitter;
  uint32_t LastSR;
  uint32_t DelayLastSR;
};

struct RTCPPacketExtendedReportBlockItem {
  uint32_t SSRC;
  uint8_t ResidualPacketLoss;  // fraction of 255
  uint16_t PacketsLostWithinOneFrame;
  uint16_t ReceivedBitrate;   // units of 10 kbit/s
  uint8_t ResidualFrameLoss;  // fraction of 255
};

struct RTCPPacketSDESCName {
  uint32_t SenderSSRC;
  char CName[kRtcpCNameSize];
  uint8_t CNameLength;
};

struct RTCPPacketBYE {
  uint32_t SenderSSRC;
};

struct RTCPPacketFeedback {
  uint32_t SenderSSRC;
  uint32_t MediaSSRC;
};

struct RTCPPacketRTPFBNACKItem {
  uint16_t PacketID;
  uint16_t BitMask;
};

struct RTCPPacketPSFBRPSI {
  uint32_t SenderSSRC;
  uint32_t MediaSSRC;
  uint8_t PayloadType;
  uint16_t NumberOfValidBits;
  uint8_t NativeBitString[kRtcpRpsiDataSize];
};

struct RTCPPacketPSFBSLIItem {
  uint16_t FirstMB;
  uint16_t NumberOfMB;
  uint8_t PictureId;
};

// TMMBR items carry bit/s, TMMBN items kbit/s.
struct RTCPPacketRTPFBTMMBRItem {
  uint32_t SSRC;
  uint32_t MaxTotalMediaBitRate;
  uint32_t MeasuredOverhead;
};

struct RTCPPacketPSFBFIRItem {
  uint32_t SSRC;
  uint8_t CommandSequenceNumber;
};

struct RTCPPacketXRVOIPMetricItem {
  uint32_t SSRC;
  uint8_t lossRate;
  uint8_t discardRate;
  uint8_t burstDensity;
  uint8_t gapDensity;
  uint16_t burstDuration;
  uint16_t gapDuration;
  uint16_t roundTripDelay;
  uint16_t endSystemDelay;
  uint8_t signalLevel;
  uint8_t noiseLevel;
  uint8_t RERL;
  uint8_t Gmin;
  uint8_t Rfactor;
  uint8_t extRfactor;
  uint8_t MOSLQ;
  uint8_t MOSCQ;
  uint8_t RXconfig;
  uint16_t JBnominal;
  uint16_t JBmax;
  uint16_t JBabsMax;
};

struct RTCPPacketAPP {
  uint8_t SubType;
  uint32_t Name;
};

struct RTCPPacketAPPData {
  uint8_t Data[kRtcpAppDataSize];
  uint16_t Size;
};

struct RTCPPacketH261FIR {
  uint32_t SSRC;
};

union RTCPPacket {
  RTCPPacketRR RR;
  RTCPPacketSR SR;
  RTCPPacketReportBlockItem ReportBlockItem;
  RTCPPacketExtendedReportBlockItem ExtendedReportBlockItem;
  RTCPPacketSDESCName CName;
  RTCPPacketBYE BYE;
  RTCPPacketFeedback NACK;
  RTCPPacketRTPFBNACKItem NACKItem;
  RTCPPacketFeedback PLI;
  RTCPPacketPSFBRPSI RPSI;
  RTCPPacketFeedback SLI;
  RTCPPacketPSFBSLIItem SLIItem;
  RTCPPacketFeedback TMMBR;
  RTCPPacketRTPFBTMMBRItem TMMBRItem;
  RTCPPacketFeedback TMMBN;
  RTCPPacketRTPFBTMMBRItem TMMBNItem;
  RTCPPacketFeedback FIR;
  RTCPPacketPSFBFIRItem FIRItem;
  RTCPPacketXRVOIPMetricItem XRVOIPMetricItem;
  RTCPPacketAPP APP;
  RTCPPacketAPPData APPData;
  RTCPPacketH261FIR H261FIR;
};

class RTCPParserV2 {
 public:
  // Validates at once; allowNonCompound lets the datagram start with a packet
  // other than SR or RR.
  RTCPParserV2(const uint8_t *rtcpData, uint32_t rtcpDataLength, int32_t allowNonCompound);

  bool IsValid() const;
  RTCPPacketKind Begin();
  RTCPPacketKind Iterate();
  RTCPPacketKind PacketType() const;
  const RTCPPacket &Packet() const;
  // Octets from the read position to the end of the whole datagram.
  int32_t LengthLeft() const;

 private:
  enum ParseState {
    State_TopLevel,
    State_ReportBlockItem,
    State_ExtendedReportBlockItem,
    State_SDESChunk,
    State_BYEItem,
    State_RTPFB_NACKItem,
    State_RTPFB_TMMBRItem,
    State_RTPFB_TMMBNItem,
    State_PSFB_SLIItem,
    State_PSFB_RPSIItem,
    State_PSFB_FIRItem,
    State_AppItem,
  };

  void Validate();
  size_t BlockLeft() const;
  void EndCurrentBlock();
  void EndBlockAndIterate();

  void IterateTopLevel();
  void IterateReportBlockItem();
  void IterateExtendedReportBlockItem();
  void IterateSDESChunk();
  void IterateBYEItem();
  void IterateNACKItem();
  void IterateTMMBRItem();
  void IterateTMMBNItem();
  void IterateSLIItem();
  void IterateRPSIItem();
  void IterateFIRItem();
  void IterateAPPItem();

  // Each returns false when the packet is to be skipped.
  bool ParseH261FIR(const RTCPCommonHeader &header);
  bool ParseSR(const RTCPCommonHeader &header);
  bool ParseRR(const RTCPCommonHeader &header);
  bool ParseSDES(const RTCPCommonHeader &header);
  bool ParseBYE(const RTCPCommonHeader &header);
  bool ParseAPP(const RTCPCommonHeader &header);
  bool ParseFBCommon(const RTCPCommonHeader &header);
  bool ParseXR(const RTCPCommonHeader &header);

  void ParseReportBlockItem();
  void ParseExtendedReportBlockItem();
  bool ParseSDESItem();
  bool ParseCName(uint8_t length);
  void ParseTMMBItem(RTCPPacketRTPFBTMMBRItem &item);
  void ParseXRVOIPMetricItem();

  const uint8_t *const _ptrRTCPDataBegin;
  const uint8_t *const _ptrRTCPDataEnd;
  const bool _RTCPAllowNonCompound;
  bool _validPacket;
  const uint8_t *_ptrRTCPData;
  const uint8_t *_ptrRTCPBlockEnd;
  ParseState _state;
  uint8_t _numberOfBlocks;
  uint8_t _numberOfBlocksHalf;
  RTCPPacketKind _packetType;
  RTCPPacket _packet;
};

}  // namespace RTCPUtility
}  // namespace lvx_engine
