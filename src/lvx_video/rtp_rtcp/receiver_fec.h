// Receive-side SEC bookkeeping of one stream: recognises the parity packets in
// the H.264 RTP stream, keeps them out of the media path and reads them as
// group descriptions, so the depacketiser can tell when a frame or a group of
// frames is complete and where the next group starts. Parity is never used to
// rebuild media.
#pragma once

#include <stdint.h>

#include "forward_error_correction_sec.h"
#include "list_wrapper.h"
#include "rtp_receiver_video_defines.h"
#include "rtp_rtcp_defines.h"

namespace lvx_engine {

class RTPReceiverVideo;

// A new record holding a copy of an RTP packet of length bytes, or null (and a
// trace record) when it does not fit a packet buffer or memory runs out.
ReceivedPacket *NewReceivedPacket(uint16_t seqNum, const uint8_t *packet, uint32_t length);
ReceivedPacket *CopyReceivedPacket(const ReceivedPacket &receivedPacket);
// Frees the packet buffer, then the record; null is ignored.
void FreeReceivedPacket(ReceivedPacket *receivedPacket);
// The RTP timestamp stored in a packet buffer.
uint32_t ReceivedPacketTimestamp(const ReceivedPacket &receivedPacket);

// Media sequence numbers remembered for the current group.
enum { kReceiverFECMaxSeqNums = 2048 };

class ReceiverFEC {
 public:
  // channel: passed to the SEC codec (0 gives it send buffers it never uses);
  // crossFrame is 0 in every use; receiver gets every received media packet.
  ReceiverFEC(int32_t id, int32_t channel, int32_t crossFrame, RTPReceiverVideo *receiver);
  virtual ~ReceiverFEC();
  ReceiverFEC(const ReceiverFEC &) = delete;
  ReceiverFEC &operator=(const ReceiverFEC &) = delete;

  void SetPayloadTypeFEC(uint8_t payloadType);
  void SetFECSECStatus(int32_t enable, FECMethod method);
  // packet: the whole RTP packet, rtpHeader its parsed header; 1 for a parity
  // packet, 0 otherwise (also when the payload is too short to tell).
  int32_t IsFecpacketSEC(const LvxRTPHeader &rtpHeader, const uint8_t *packet,
                         uint16_t payloadLength);
  // 0, -2 for a repeated parity packet, -1 for a packet that does not fit a
  // record; isFec tells whether it was taken as parity.
  int32_t AddReceivedSECFECPacket(const LvxRTPHeader &rtpHeader, const uint8_t *packet,
                                  uint16_t payloadLength, int32_t &isFec);
  // Feeds ReceivedPacket records (packet buffers: 16-bit length, RTP packet)
  // back in as received; the last one gets marker. Returns 1.
  int32_t InsetRecoveredPktList(ListWrapper &recoveredPktList, int32_t marker,
                                int32_t rebuildHeader);
  void AddReceivedFECInfo(const LvxRTPHeader &rtpHeader, const uint8_t *packet,
                          uint16_t payloadLength, int32_t &isFec);
  void SetLastFECSeqNum(uint16_t seqNum);
  uint16_t GetLastFrameSeqNum() const;
  uint16_t GetMinSeqNum() const;
  uint16_t GetLastFECSeqNum() const;
  void CheckFrameComplete(int32_t &complete);
  int32_t CheckSeqNumContinuity(uint16_t first, uint16_t last) const;
  uint16_t GetNextGroupSeq() const;
  void Reset();
  void GetFECStatistcs(uint32_t *recovered, uint32_t *lost) const;
  LvxRTPHeader *GetRtpHeaderInfo();
  int32_t GetGroupLastFrameRecMarker() const;

  // The codec that keeps the group table.
  ForwardErrorCorrectionSEC &SEC()
  {
    return _fecSEC;
  }

 private:
  // 1 when every number from first to last (taken cyclically) was received.
  bool SeqNumsReceived(uint16_t first, uint16_t last) const;
  void AppendSeqNum(uint16_t seqNum);
  void DeleteReceivedPackets();

  ForwardErrorCorrectionSEC _fecSEC;
  RTPReceiverVideo *_receiver;
  ListWrapper _receivedPacketList;  // of ReceivedPacket, owned
  uint16_t _lastFECSeqNum;
  int32_t _frameComplete;
  uint16_t _markerSeqNum;
  int32_t _groupInfoResult;
  uint16_t _lastFrameSeqNum;
  bool _lastFrameSeqNumSet;
  int32_t _firstPacket;
  uint16_t _seqNumList[kReceiverFECMaxSeqNums];
  uint32_t _seqNumCount;
  int32_t _groupLastFrameRecMarker;
  int32_t _fecSECEnable;
  FECMethod _fecMethod;
  uint16_t _maxSeqNum;
  uint16_t _minSeqNum;
  uint32_t _firstTimestamp;
  LvxRTPHeader _rtpHeaderInfo;
  uint16_t _fecRecoveredNum;
  uint16_t _fecLostNum;
  uint8_t _payloadTypeFEC;
  int32_t _id;
};

}  // namespace lvx_engine
