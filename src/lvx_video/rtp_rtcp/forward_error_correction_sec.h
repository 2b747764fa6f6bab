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

constexpr int kSecMaxParityPackets = 12;
constexpr uint32_t kSecRsMaxMediaPackets = 40;
constexpr uint32_t kSecMaxEbspLength = 1500;
constexpr uint8_t kSecSeiTypeRs = 172;
constexpr uint8_t kSecSeiTypeStnd = 170;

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
};

}  // namespace lvx_engine
