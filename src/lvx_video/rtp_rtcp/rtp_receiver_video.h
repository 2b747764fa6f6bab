// The video half of the RTP receiver: classifies a received payload by the
// codec registered for its payload type, splits H.264 into the NAL-unit
// description that travels in LvxRTPHeader, reads the orientation element and
// hands every payload on through CallbackOfReceivedPayloadData. It also keeps
// the receive-side FEC settings, the video-feedback observer through which new
// bandwidth figures reach the encoder, and the SEC cross-frame state.
#pragma once

#include <stdint.h>

#include <atomic>

#include "bitrate_stats.h"
#include "list_wrapper.h"
#include "overuse_detector.h"
#include "rtp_receiver_video_defines.h"
#include "rtp_rtcp_defines.h"
#include "rtp_utility.h"

struct STRU_SESSION_RECV_INFO;

namespace lvx_engine {

class CriticalSectionWrapper;
class JBStatusInfoUpdate;
class ModuleRtpRtcpPrivate;
class ReceiverFEC;
class RtpVideoFeedback;

// Samples of the bandwidth median filter.
enum { kBandwidthHistorySize = 35 };
// Per-packet overhead (IP and UDP) until told otherwise.
enum { kDefaultPacketOverHead = 28 };
// CVO element id while none is configured.
enum { kCVOIdUnset = 255 };

class RTPReceiverVideo {
 public:
  RTPReceiverVideo(int32_t id, int32_t mode, ModuleRtpRtcpPrivate &rtpRtcp);
  virtual ~RTPReceiverVideo();
  RTPReceiverVideo(const RTPReceiverVideo &) = delete;
  RTPReceiverVideo &operator=(const RTPReceiverVideo &) = delete;

  // Implemented by the RTP receiver.
  virtual int32_t CallbackOfReceivedPayloadData(const uint8_t *payloadData, uint16_t payloadSize,
                                                const LvxRTPHeader *rtpHeader) = 0;
  // 0 and the registered entry, non-zero for an unknown payload type.
  virtual int32_t PayloadTypeToPayload(uint8_t payloadType,
                                       ModuleRTPUtility::Payload *&payload) = 0;
  // Of the last received packet.
  virtual uint32_t TimeStamp() = 0;
  virtual uint16_t SequenceNumber() = 0;
  virtual bool RetransmitOfOldPacket(uint16_t sequenceNumber, uint32_t rttMs) = 0;
  virtual int8_t REDPayloadType() = 0;

  virtual int32_t GetChannelDecodeDelay(uint32_t &maxMs, uint32_t &minMs, uint32_t &meanMs,
                                        uint32_t &currentMs);

  int32_t Init();
  int32_t ResetStatic(int64_t start, uint32_t value, int32_t fecReset);
  void ResetOverUseDetector();
  void ChangeUniqueId(int32_t id);

  int32_t RegisterIncomingVideoCallback(RtpVideoFeedback *incomingMessagesCallback);
  // A new record the caller owns, or null for an unknown codec name.
  ModuleRTPUtility::Payload *RegisterReceiveVideoPayload(const char payloadName[32],
                                                         int8_t payloadType, uint32_t maxRate);

  int32_t SetReceiveFECMethod(FECMethod method);
  int32_t EnableDecComplementVideo(int32_t type);
  void SetTSMode(int32_t mode);
  int32_t SetCVOID(uint8_t id);
  int32_t SetVideoSessionStarting(int32_t starting);
  void SetPacketOverHead(uint16_t packetOverHead);
  int32_t GetIsIDRCome();
  int32_t SetIsIDRComedFlag(int32_t flag);

  // Forwards new bandwidth figures to the video-feedback observer.
  void UpdateBandwidthManagement(uint32_t bitrate, uint32_t refBitrate, uint8_t fractionLost,
                                 uint8_t avgResiPacketLoss, uint16_t maxContiLoss,
                                 uint16_t lostIn2Frm, uint16_t lostIn3Frm, uint8_t avgResiFrameLoss,
                                 uint16_t rtt, uint16_t tmmbrMinKbit, uint16_t tmmbrMaxKbit,
                                 int32_t fromTmmbr);
  void UpdateBandwidthManagement2(uint32_t bitrate, uint32_t refBitrate, uint8_t fractionLost,
                                  uint8_t avgResiPacketLoss, uint16_t maxContiLoss,
                                  uint16_t lostIn2Frm, uint16_t lostIn3Frm,
                                  uint8_t avgResiFrameLoss, uint16_t rtt, uint16_t tmmbrMinKbit,
                                  uint16_t tmmbrMaxKbit);
  // Median of the recent samples when it is news, else 0.
  uint16_t EstimateBandwidth(uint16_t bandwidth);

  // Entry of the payload path: 0 or -1.
  int32_t ReceiveRecoveredPacketCallback(LvxRTPHeader *rtpHeader, const uint8_t *payloadData,
                                         uint16_t payloadDataLength);
  int32_t ParseVideoCodecSpecificSwitch(LvxRTPHeader *rtpHeader, const uint8_t *payloadData,
                                        uint16_t payloadDataLength, RtpVideoCodecTypes videoType);
  int32_t SetCodecType(RtpVideoCodecTypes videoType, LvxRTPHeader *rtpHeader);
  int32_t ReceiveGenericCodec(LvxRTPHeader *rtpHeader, const uint8_t *payloadData,
                              uint16_t payloadDataLength);
  int32_t ReceiveH264Codec(LvxRTPHeader *rtpHeader, const uint8_t *payloadData,
                           uint16_t payloadDataLength);
  static bool IsCVOFormat(const uint8_t *data);
  // ext points at a one-byte-header extension block of extLength bytes.
  int32_t GetCVOInfo(LvxRTPHeader *rtpHeader, const uint8_t *ext, uint16_t extLength);
  // The fixed header and CSRCs of rtpHeader into buf; returns their length.
  static int32_t BuildRTPheader(const LvxRTPHeader *rtpHeader, uint8_t ignored, uint8_t *buf,
                                uint32_t ignoredLength);
  // packet: the whole RTP packet of packetLength bytes.
  int32_t IsFecPacket(const LvxRTPHeader *rtpHeader, const uint8_t *packet, uint16_t packetLength,
                      int32_t &isFec);

  int32_t GetStatisticAfterFec(uint32_t *framesExpected, uint32_t *framesComplete,
                               uint32_t *packetsExpected, uint32_t *packetsLost);
  uint64_t GetRcvRedBytes();
  uint8_t getMaxlostnumInnerFrame(uint8_t multiframeNum);
  int32_t GetRecvSessionInfoByVideo(STRU_SESSION_RECV_INFO &sessionInfo);
  int32_t OutputFrame(int32_t a, int32_t b, uint32_t c, uint32_t d);

  // Cross-frame recovery of SEC groups (rtp_receiver_video_groups.cpp).
  int32_t OutPutReceivedPktIntoCurGroup(ReceivedPacket *receivedPacket);
  int32_t OutPutRecoverFrame(ListWrapper &recoveredPktList, uint32_t curGroupLastFrameTimestamp,
                             int32_t knownFrame, uint32_t &curFrameTimestamp, int32_t marker,
                             int32_t isNearLastFrame);
  int32_t SendFullLostFrame(ListWrapper &recoveredPktList, uint32_t timestamp, uint16_t seqNumMax);
  int32_t SendOldFrameLostPkt(ListWrapper &recoveredPktList, uint32_t timestamp);
  int32_t FindMatchedTimeStamp(uint32_t timestamp, TimeStampMatchType *tsType, int32_t *index);
  int32_t OutputGroupFrame();
  int32_t MoveSplitedFrame2NewGroup();
  int32_t MergeGroupInfo(ListItem *recGroupInfoItem, int32_t dropFirst);
  int32_t InitReceiveGroupInfo(ReceiveGroupInfo *groupInfo, ReceiveFECFrame *fecFrame);
  int32_t InsertCurGroupPktPackets(ListWrapper &outPktList, uint16_t seqNumBase,
                                   uint16_t seqNumEnd);
  int32_t DeleteOldReceivedPacket(uint16_t seqNumLimit, uint32_t timestampLimit);
  uint32_t GetOldReceivedPacketsSize();
  uint32_t GetEarliestTimeStamp();
  uint16_t GetGroupListMinSeqNum();
  void UpdateLastFrmSeqNum(uint16_t seqNum);
  static bool seqNumALessThanSeqNumB(uint16_t a, uint16_t b);
  static int32_t SystemU16Dif(uint16_t a, uint16_t b);
  static int32_t TimeStampU32Dif(int32_t a, int32_t b);
  static uint32_t FindTheMax(const uint32_t *values, uint32_t count);
  static uint32_t FindTheMin(const uint32_t *values, uint32_t count);

 private:
  // Payload path (rtp_receiver_video_payload.cpp).
  void AlignParameterSetTimestamp(LvxRTPHeader *rtpHeader,
                                  const ModuleRTPUtility::RTPPayload &payload);
  void AlignIdrTimestamp(LvxRTPHeader *rtpHeader);
  static void CopyH264Description(LvxRTPHeader *rtpHeader,
                                  const ModuleRTPUtility::RTPPayload &payload);
  void CheckMissingMarker(const LvxRTPHeader *rtpHeader, uint8_t nalType);
  // Reads and skips the extension block a recovered SEC payload still carries.
  int32_t SkipRecoveredExtension(LvxRTPHeader *rtpHeader, const uint8_t *&payloadData,
                                 uint16_t &payloadDataLength);

  // Cross-frame helpers (rtp_receiver_video_groups.cpp).
  // Rule B: seqNumMin is not after the highest sequence number handed on.
  bool SeqNumTooOld(uint16_t seqNumMin) const;
  // Half way between the last output stamp and the first FEC frame's.
  uint32_t MidpointTimestamp() const;
  int32_t OutputMidpointFrame(ListWrapper &recoveredPktList, uint16_t seqNumMax,
                              TimeStampMatchType tsType);
  // Hands on and frees the FEC frames before index, so the frame at index is first.
  void DropFECFramesBefore(uint32_t index);
  // OutPutRecoverFrame for a frame of known timestamp, and for the last frame
  // of a group whose timestamp matched a FEC frame.
  int32_t OutputKnownFrame(ListWrapper &recoveredPktList, uint32_t curFrameTimestamp,
                           uint16_t seqNumMin, uint16_t seqNumMax, int32_t marker);
  void OutputGroupLastFrame(ListWrapper &recoveredPktList, int32_t index, uint16_t seqNumMin,
                            uint16_t seqNumMax, int32_t marker);
  // Group compaction steps of MergeGroupInfo: the group item left (null when
  // it was removed), and frames of the groups after item moved into it.
  bool RemoveGroup(ListItem *item);
  ListItem *DropFirstFrameOfGroup(ListItem *item);
  void PullFramesForward(ListItem *item);
  // The list to the first FEC frame's ReceiverFEC; 0, or -1 when it has none.
  int32_t InsetIntoFirstFrame(ListWrapper &recoveredPktList, int32_t index, int32_t marker,
                              int32_t rebuildHeader);
  // Re-injects every entry under timestamp: 0, or -1 at the first failure.
  int32_t ReinjectPackets(ListWrapper &recoveredPktList, uint32_t timestamp);

  // Frees the FEC frames, the kept packets and the groups.
  void FreeFECFrames(int32_t traceLevel);
  void FreeOldReceivedPackets();
  void FreeGroupList();

  ListWrapper _oldReceivedPackets;
  std::atomic<int32_t> _fecSECEnable;
  int32_t _complementVideoType;
  int32_t _secFecMethod;  // 31 or 32
  int32_t _fecXorEnable;
  int32_t _tsMode;
  int32_t _id;

  CriticalSectionWrapper *_criticalSectionFeedback;
  RtpVideoFeedback *_cbVideoFeedback;

  ModuleRtpRtcpPrivate &_rtpRtcp;

  CriticalSectionWrapper *_criticalSectionReceiverVideo;

  uint16_t _bandwidthHistory[kBandwidthHistorySize];  // oldest first
  uint16_t _lastReportedBandwidth;

  int32_t _recoveredFrame;
  ReceiveFECFrame *_receiveFEC[kMaxReceiveFECFrames];
  uint32_t _recFECFrmNum;
  uint32_t _recFECMaxFrmNum;
  ReceiverFEC *_defaultReceiveFEC;
  uint32_t _lastOutputTimeStamp;

  uint16_t _lastFrameMaxSeqNum;
  uint8_t _payloadTypeFEC;

  int32_t _resetFlag;

  uint32_t _framesExpectedAfterFec;
  uint32_t _framesCompleteAfterFec;
  uint32_t _packetsExpectedAfterFec;
  uint32_t _packetsLostAfterFec;

  OverUseDetector _overUseDetector;
  BitRateStats _videoBitRate;
  uint32_t _lastBitRateChange;
  uint32_t _lastBitRateStatsUpdate;

  uint16_t _packetOverHead;

  uint32_t _curGroupLastFrameTimestamp;
  int32_t _marker;
  int32_t _timestampOffset;
  ListWrapper _groupList;  // of ReceiveGroupInfo
  ReceiveGroupInfo *_lastGroupInfo;
  uint16_t _nextGroupSeqNum;

  JBStatusInfoUpdate *_jbUpdate;

  std::atomic<int32_t> _isIDRCome;

  int32_t _isSessionStarting;
  uint16_t usRxJBMaxDepthMs;
  uint16_t usRxMaxPktIntervalMs;
  uint16_t usFecNotRecoverNum;

  CriticalSectionWrapper *_criticalSectionFecSettings;

  std::atomic<uint8_t> _cvoId;

  uint32_t _spsTimestamp;
  uint16_t _spsSeqNum;
  uint32_t _ppsTimestamp;
  uint16_t _ppsSeqNum;
  uint32_t _lastUpdatedTimestamp;

  uint16_t _lastPktSeqNum;
  uint32_t _lastPktTimestamp;
  int32_t _isLastPktSei;
  int32_t _isLastPktMark;

  uint64_t _rcvRedBytes;

  uint32_t _maxDecodeDelay;
  uint32_t _minDecodeDelay;
  uint32_t _meanDecodeDelay;
  uint32_t _currentDecodeDelay;
};

// A compact bit-rate code (2-bit exponent, 14-bit mantissa) in bit/s.
uint32_t BitRateBPS(uint16_t code);

}  // namespace lvx_engine
