// SEC: Reed-Solomon or STND parity over a group of H.264 RTP packets, carried
// in H.264 SEI NAL units on the media stream itself.
#pragma once

#include <stdint.h>

#include "forward_error_correction.h"
#include "list_wrapper.h"
#include "sec_galois_field.h"
#include "sec_rs_division.h"

namespace lvx_engine {

class ReceiverFEC;
struct ReceivedPacket;

constexpr int kSecMaxParityPackets = 12;
constexpr uint32_t kSecRsMaxMediaPackets = 40;
constexpr uint32_t kSecMaxEbspLength = 1500;
constexpr uint8_t kSecSeiTypeRs = 172;
constexpr uint8_t kSecSeiTypeStnd = 170;
// Receive side: one slot per 4-bit group number, the parity packets already
// seen and the slots described most recently.
constexpr int kSecGroupSlots = 16;
constexpr int kSecRepeatRingSize = 500;
constexpr int kSecRtpHeaderSize = 12;

// Where the payload of a whole RTP packet starts (after the CSRCs and any
// header extension), or -1 when the header does not fit.
int32_t SecRtpPayloadOffset(const uint8_t *packet, uint32_t length);
// Removes every 0x03 that follows two zero bytes; the unescaped length. dst
// holds at least length bytes.
uint32_t SecEbspToRbsp(uint8_t *dst, const uint8_t *src, uint32_t length);

// What the parity packets of one group said about it.
struct SecReceiveGroup {
  uint32_t timestamp = 0;
  uint16_t mediaSeqBase = 0;
  uint16_t mediaSeqEnd = 0;
  uint16_t lastParitySeq = 0;
  uint8_t codedParityNum = 0;
  uint8_t sentParityNum = 0;
  int32_t frameEnd = 0;
  int32_t active = 0;
  int32_t described = 0;  // 1 once a parity packet described it, -1 after Reset
  int32_t valid = -1;     // -1 undecided, 1 valid, 0 invalid
};

// One parity packet: 12 bytes kept for the RTP header, then the SEI NAL unit.
// sdwDataLen 0 marks a record that carries no packet; the marker bit of the
// packet to send is bit 7 of data[1].
struct SecParityRecord {
  uint8_t data[kIpPacketSize];
  int32_t sdwDataLen;
  int32_t lengthParity;
  int32_t markerParity;
};

class ForwardErrorCorrectionSEC {
 public:
  // channel 0: a sender with parity buffers; otherwise a receiver with a
  // receive buffer only. The cross-frame value and the receiver belong to the
  // receive side.
  ForwardErrorCorrectionSEC(int32_t id, int32_t channel, int32_t crossFrame, ReceiverFEC *receiver);
  virtual ~ForwardErrorCorrectionSEC();

  int32_t GenerateRSPacket(const ListWrapper &mediaPacketList, uint8_t protectionFactor,
                           ListWrapper &parityPacketList, int32_t lastGroupOfFrame,
                           int32_t secFactor);
  int32_t GenerateSTNDPacket(const ListWrapper &mediaPacketList, uint8_t protectionFactor,
                             ListWrapper &parityPacketList);
  int32_t SetUcTndMatNo(uint8_t groupPacketNum);
  uint8_t UcTndMatNo() const
  {
    return _ucTndMatNo;
  }

  static uint16_t PacketOverheadSEC();
  static int32_t SecCorrectNaluHeaderOf(uint8_t *naluHeader);
  static int32_t SecCorrectFUAHeaderOfLastPkt(uint8_t *naluHeader);

  int32_t EcEncH264RsEncoding(const uint8_t *payload, uint32_t payloadLength, uint32_t parityLength,
                              uint8_t *parity[kSecMaxParityPackets]);
  int32_t BuildRSPacket();
  int32_t BuildSTNDPacket();
  // Escapes a NAL unit; the escaped length or -1 when it exceeds maxLength.
  static int32_t EcEncH264TndRbspToEbsp(uint8_t *dst, const uint8_t *src, uint32_t length,
                                        uint32_t maxLength);
  int32_t EcEncH264TndEbspToRbsp(int32_t copyBack, uint8_t *&data, uint32_t &length);

  // Receive side. One received packet: 1 accepted (media packets too), 0
  // ignored or malformed, -1 for an unknown STND matrix; repeated is set for a
  // parity packet seen before.
  int32_t SetCurGroupInfo(const ReceivedPacket &receivedPacket, int32_t &repeated);
  int32_t GetCurGroupInfo(uint16_t &mediaSeqBase, uint16_t &mediaSeqEnd, uint32_t &timestamp,
                          uint8_t &parityNum, int32_t &notFrameEnd) const;
  int32_t SetCurGroupValid(int8_t valid);
  // Where incoming sequence number a stands against reference b (c: the
  // previous reference, 0 for none): r 0 same group, 1 later, 2 far, -1/-2
  // behind; returns 1 when a lies behind b, else 0.
  static int32_t IncomePktlessthanGroupPkt(uint16_t a, uint16_t b, uint16_t c, int32_t &r);
  // The last parity packet's RTP header, with seqNum and marker, over the
  // first 12 bytes of packet; 1.
  int32_t SetRtpHeaderToPayload(uint8_t *packet, uint16_t seqNum, int32_t marker) const;
  void Reset();
  static int32_t LVX_V_Base_SystemU16Dif(uint16_t a, uint16_t b);
  const SecReceiveGroup &Group(int slot) const
  {
    return _groups[slot];
  }

 private:
  // Puts the SEI header and tail around the parity data of a record and escapes
  // it into the record; 0 or -1 (record cleared).
  int32_t BuildSeiPacket(SecParityRecord &record, uint8_t seiType, uint32_t dataLength,
                         const uint8_t controlWord[4], uint16_t lengthField, uint8_t count);
  void ClearRecords(int32_t count);

  int32_t _id;
  SecParityRecord *_pChkBuff;
  uint8_t *_pRcvBuff;
  const SecGaloisField &_gf;

  uint16_t _rsMediaNum;
  uint16_t _rsCodedNum;
  uint16_t uwRSChkNum;
  int16_t _rsGenerator[kSecRsMaxCheckNum];
  // The generator row of the group as the division multiplies by it.
  SecRsCoefficients _rsCoefficients;
  uint16_t _frameEnd;
  uint8_t _rsGroupNo;
  int32_t _rsLastNriCode;
  uint32_t _parityLength;
  uint8_t _lengthColumns[kSecMaxParityPackets][4];
  uint8_t _markerColumns[kSecMaxParityPackets][4];

  uint8_t _ucTndMatNo;
  uint16_t _stndCheckMask;
  int32_t _stndGroupNo;
  int32_t _stndMediaNum;

  uint8_t _seiRbsp[kIpPacketSize + 16];

  // Receive side (forward_error_correction_sec_receive.cpp).
  struct ParityFields;
  int32_t ReadParity(const ReceivedPacket &receivedPacket, ParityFields &fields);
  bool SeenBefore(uint16_t seqNum, uint32_t timestamp);
  bool RecentlyDescribed(int slot, uint32_t timestamp) const;
  void Describe(int slot, const ReceivedPacket &receivedPacket, const ParityFields &fields);

  SecReceiveGroup _groups[kSecGroupSlots];
  int32_t _curGroupNo = -1;  // -1: none
  uint32_t _curtimeStamp = 0;
  uint16_t _curGroupParitySeqEnd = 0;
  uint16_t _lastFrameMediaSeqEnd = 0;
  uint8_t _lastParityKind = 0;
  uint8_t _lastParityHeader[kSecRtpHeaderSize] = {};
  uint16_t _repeatSeqNums[kSecRepeatRingSize] = {};
  uint32_t _repeatTimestamps[kSecRepeatRingSize] = {};
  int32_t _repeatCount = 0;
  int32_t _repeatWrite = 0;
  int8_t _describedSlots[kSecGroupSlots] = {};
  int32_t _describedCount = 0;
  int32_t _describedWrite = 0;
  uint8_t _parityRbsp[kIpPacketSize] = {};
};

}  // namespace lvx_engine
