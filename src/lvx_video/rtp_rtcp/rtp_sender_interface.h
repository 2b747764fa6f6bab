// What the packetiser asks of the RTP sender: headers, sizes and the network send.
#pragma once

#include <stdint.h>

#include "rtp_rtcp_defines.h"

namespace lvx_engine {

// Lets the packetiser work against an abstract sender, while the RTP sender owns and configures
// that packetiser. Calls therefore run in both directions between the two, which matters to anyone
// who adds a lock on either side.
class RTPSenderInterface {
 public:
  RTPSenderInterface() {}
  // Virtual so that an implementation can be destroyed through a pointer to this interface.
  virtual ~RTPSenderInterface() {}

  virtual uint32_t SSRC() const = 0;
  // The SSRC that resent packets carry in RTX mode 1.
  virtual uint32_t SSRCRtx() const = 0;
  virtual uint32_t Timestamp() const = 0;

  // The header length, or -1.
  virtual int32_t BuildRTPheader(uint8_t *dataBuffer, uint16_t bufferSize, int8_t payloadType,
                                 bool markerBit, uint32_t captureTimeStamp, bool timeStampProvided,
                                 bool incSequenceNumber) = 0;
  // The same, with the CVO element on a marker packet when the orientation
  // changed or forceCVO is set.
  virtual int32_t BuildRTPheader(uint8_t *dataBuffer, uint16_t bufferSize, int8_t payloadType,
                                 bool markerBit, uint32_t captureTimeStamp, uint16_t rotation,
                                 uint8_t camera, uint8_t flip, bool forceCVO,
                                 bool timeStampProvided, bool incSequenceNumber) = 0;
  virtual int32_t EnableCVO(int32_t enable, uint8_t id) = 0;
  virtual int32_t GetCVO(int32_t *enable) = 0;

  virtual uint16_t RTPHeaderLength() const = 0;
  virtual uint16_t SRTPLength() const = 0;
  virtual uint16_t IncrementSequenceNumber() = 0;
  virtual void ResetSequenceNumber(uint16_t seq) = 0;
  virtual uint16_t SequenceNumber() const = 0;
  virtual uint16_t MaxPayloadLength() const = 0;
  virtual uint16_t ConfiguredMaxPayloadLength() const = 0;
  virtual uint16_t PacketOverHead() const = 0;
  // In kbit/s, in 16 bits, so at most 65535.
  virtual uint16_t TargetSendBitrateKbit() const = 0;
  virtual uint16_t ActualSendBitrateKbit() const = 0;

  // 0, or -1 when the transport failed.
  virtual int32_t SendToNetwork(uint8_t *dataBuffer, uint16_t payloadLength,
                                uint16_t rtpHeaderLength, int32_t lastPkt, int32_t dontStore,
                                int32_t bKeyFrame) = 0;

  // The three values are stored together, but each is read back by its own getter. A reader that
  // calls the getters in turn can see values from two different settings.
  virtual int32_t SetTargetMediaNum(uint8_t mediaNum, uint8_t mediaNumNRD,
                                    uint8_t mediaNumKeyFrm) = 0;
  virtual int32_t SetTargetMultiFrameNum(uint8_t multiFrameNum) = 0;
  virtual int32_t SetTargetMtu(uint16_t mtu) = 0;
  virtual uint8_t GetTargetMediaNum() const = 0;
  virtual uint8_t GetTargetMediaNumNRD() const = 0;
  virtual uint8_t GetTargetMediaNumKeyFrm() const = 0;
  virtual uint8_t GetTargetMultiframeNum() const = 0;
  // Stored as a pair under one lock, so loss and contiNum read back together belong to the same
  // choice.
  virtual int32_t SetFECChoiceCause(uint8_t loss, uint8_t contiNum) = 0;
  // The RTP sender answers this by asking its packetiser and returns 0 in every case, so the
  // result says nothing about the rates.
  virtual int32_t GetFECCodeRate(VieStatusType type, uint8_t &keyRate, uint8_t &deltaRate,
                                 uint8_t &nrdRate) = 0;
  virtual int32_t SetSenderSessionStarting(int32_t isStarting) = 0;
  // An interval of 0 returns -1 and leaves the output arguments untouched, so callers must check
  // the result before using them.
  virtual int32_t GetSenderSessionInfo(uint32_t senderTimeInterval, uint16_t &usTxBrTotal,
                                       uint8_t &ucTxMaxFecRate, uint8_t &ucTxMaxFecNum,
                                       uint16_t &usAckARQCnt) = 0;
};

}  // namespace lvx_engine
