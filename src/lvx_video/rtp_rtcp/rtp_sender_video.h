// Turns one encoded video frame into RTP packets: H.264 single NAL unit, STAP-A
// and FU-A packets, generic and MPEG-4 cuts, with XOR FEC or SEC on the way out.
#pragma once

#include <stdint.h>

#include <atomic>

#include "forward_error_correction.h"
#include "forward_error_correction_sec.h"
#include "list_wrapper.h"
#include "random.h"
#include "rtp_rtcp_defines.h"
#include "rtp_sender_interface.h"
#include "rtp_utility.h"
#include "video_codec_information.h"
#include "video_codec_types.h"

namespace lvx_engine {

class CriticalSectionWrapper;
struct H264Info;

// Packetization modes of H.264 (the values the RTP sender is given).
enum {
  kH264PacketizationSingleNal = 1,
  kH264PacketizationStapA = 2,
  kH264PacketizationNoAggregation = 3
};

// FEC code rate of one frame kind, in 1/255 units, with its time-weighted total.
struct FecCodeRate {
  uint8_t current;
  uint8_t max;
  uint8_t min;
  uint8_t spare;
  uint8_t beforeChange;
  uint64_t rateTimeTotal;  // rate x seconds
};

// One held media packet and the length of its RTP header; owns the packet.
struct SecMediaHolder {
  uint16_t rtpHeaderLength;
  ForwardErrorCorrection::Packet *packet;
};

class RTPSenderVideo {
 public:
  RTPSenderVideo(int32_t id, RTPSenderInterface *rtpSender, int32_t channel);
  virtual ~RTPSenderVideo();
  RTPSenderVideo(const RTPSenderVideo &) = delete;
  RTPSenderVideo &operator=(const RTPSenderVideo &) = delete;

  virtual RtpVideoCodecTypes VideoCodecType() const;
  virtual int32_t GetFECCodeRate(VieStatusType type, uint8_t &keyRate, uint8_t &deltaRate,
                                 uint8_t &nrdRate);
  virtual int32_t GetFECCodeMaxRateAndNum(uint8_t &rate, uint8_t &count);
  virtual void GetChannelEncodeDelay(uint32_t &maxMs, uint32_t &minMs, uint32_t &avgMs,
                                     uint32_t &lastMs);
  virtual int32_t GetGroupPktNum(int32_t pktNum, uint8_t protectionFactor, int32_t &groupSize,
                                 int32_t &maxGroupSize);
  virtual int32_t SendVideoPacket(FrameType frameType, uint8_t *dataBuffer, uint16_t bufferSize,
                                  uint16_t payloadLength, uint16_t rtpHeaderLength);

  int32_t Init();
  int32_t SetVideoCodecType(RtpVideoCodecTypes videoType);
  int32_t RegisterVideoPayload(const char *payloadName, int8_t payloadType, uint32_t maxBitRate,
                               ModuleRTPUtility::Payload *&payload);
  void SetMaxConfiguredBitrateVideo(uint32_t maxBitrate);
  uint32_t MaxConfiguredBitrateVideo() const;
  VideoCodecInformation *CodecInformationVideo();
  // mode: 1 single NAL unit, 2 STAP-A, 3 no aggregation; others are refused per frame.
  int32_t SetH264PacketizationMode(int32_t mode);
  int32_t SetH264SendModeNALU_PPS_SPS(int32_t dontSend);

  int32_t SendVideo(RtpVideoCodecTypes videoType, FrameType frameType, int8_t payloadType,
                    uint32_t captureTimeStamp, const uint8_t *payloadData, uint32_t payloadSize,
                    const RTPFragmentationHeader *fragmentation, VideoCodecInformation *codecInfo,
                    const RTPVideoTypeHeader *rtpTypeHdr, uint32_t sizeClass, uint16_t rotation,
                    uint8_t camera, uint8_t flip);
  int32_t SendRTPIntraRequest();
  int32_t SendPadData(const LvxRTPHeader &header, uint32_t bytes);
  int32_t SendMPEG4(FrameType frameType, int8_t payloadType, uint32_t captureTimeStamp,
                    const uint8_t *data, uint32_t size);

  // FEC and SEC settings and code rates.
  int32_t SetGenericFECStatus(int32_t enable, uint8_t payloadTypeRED, uint8_t payloadTypeFEC);
  int32_t SetGenericSECStatus(int32_t enable, FECMethod method, uint32_t enableMultiFrame);
  int32_t ChangeSECFactor(int32_t factor);
  int32_t GenericFECStatus(int32_t &enable, uint8_t &payloadTypeRED, uint8_t &payloadTypeFEC);
  int32_t GenericSECStatus(int32_t &enable, FECMethod &method, uint32_t &multiFrames);
  uint16_t FECPacketOverhead() const;
  int32_t SetFECCodeRate(uint8_t keyFrameCodeRate, uint8_t deltaFrameCodeRate,
                         uint8_t nrdFrameCodeRate);
  void SetCurrentMultiFrameNum(uint8_t multiFrameNum);

 private:
  // The frame being packetized: its kind, type, time and orientation.
  struct FrameContext {
    FrameType frameType;
    int8_t payloadType;
    uint32_t captureTimeStamp;
    uint16_t rotation;
    uint8_t camera;
    uint8_t flip;
    const H264Info *info;
    const uint8_t *data;  // read pointer
    uint32_t remaining;   // bytes of the frame not yet consumed
    uint16_t idx;         // next NAL unit
  };

  int32_t SendH264(FrameContext &frame, uint32_t sizeClass);
  void SetH264TargetLength(FrameType frameType, uint32_t payloadSize, uint32_t sizeClass);
  int32_t SendH264_SingleMode(FrameContext &frame);
  int32_t SendH264_STAP_A(FrameContext &frame, bool &switchToFUA);
  int32_t SendH264_FU_A(FrameContext &frame);
  int32_t SendFragment(const FrameContext &frame, uint8_t indicator, uint8_t fuHeader,
                       const uint8_t *data, uint32_t length, bool end);
  // Where to cut MPEG-4 data of more than maxLength of its available bytes; 0 when nowhere.
  static uint32_t FindMPEG4NALU(const uint8_t *data, uint32_t maxLength, uint32_t available);
  int32_t SendGeneric(int8_t payloadType, uint32_t captureTimeStamp, const uint8_t *payloadData,
                      uint32_t payloadSize);
  int32_t BuildH264Header(uint8_t *buffer, const FrameContext &frame, bool marker, bool keyFrame);
  // Drops the NAL unit at idx when it is not sent (SEI, or SPS/PPS while off).
  bool SkipUnsentNalu(FrameContext &frame);
  void ConsumeNalu(FrameContext &frame);
  bool IsKeyFrame(FrameType frameType) const;
  void RecordPacketizeTime(int64_t startMs);
  int32_t AggregationLimit() const;
  int32_t SingleNaluLimit() const;

  // XOR FEC path.
  int32_t SendVideoPacketWithXorFec(FrameType frameType, const uint8_t *dataBuffer,
                                    uint16_t payloadLength, uint16_t rtpHeaderLength);
  // SEC path and its groups.
  int32_t SendVideoPacketWithSec(FrameType frameType, const uint8_t *dataBuffer,
                                 uint16_t payloadLength, uint16_t rtpHeaderLength);
  void SecGroupStep(FrameType frameType);
  int32_t SendHeldFramePackets(FrameType frameType);
  int32_t SendMediaPktsOfCurrentFrm(int32_t keyFrame, int32_t endMark);
  int32_t SendMediaAndSecPacketsIngroup(int32_t keyFrame, int32_t restamp);
  int32_t ReleaseAllFrameInGroup(int32_t lastGroupOfFrame);
  int32_t GenerateSecParity(ListWrapper &parity, int32_t lastGroupOfFrame, uint32_t groupSize,
                            int32_t maxGroupSize);
  int32_t SendSecParity(ListWrapper &parity, const uint8_t *header, uint16_t headerLength,
                        int32_t keyFrame, bool frameEnds);
  void UpdateLastPacketInfo(const SecMediaHolder &marker);
  void RaiseMaxFecNum(uint32_t count);
  void DeleteHolders(ListWrapper &list);
  uint32_t PreservedPacketCount() const;
  void ChooseProtectionFactor(FrameType frameType);

  VideoCodecInformation *_videoCodecInformation;
  int32_t _id;
  RTPSenderInterface *_rtpSender;
  CriticalSectionWrapper *_sendVideoCritsect;
  std::atomic<int32_t> _videoType;
  std::atomic<uint32_t> _maxBitrate;

  ForwardErrorCorrection _fec;
  std::atomic<int32_t> _fecEnabled;
  std::atomic<int32_t> _resetPreservedList;
  ForwardErrorCorrectionSEC *_fecSEC;
  std::atomic<int32_t> _secEnabled;
  std::atomic<int32_t> _secFactor;
  std::atomic<int32_t> _fecSECMode;
  std::atomic<uint8_t> _fecCurrentMultilFrame;
  uint8_t _frmNumInGroup;
  uint16_t _lastPktHeaderLen;
  uint8_t _lastPktHeader[kIpPacketSize];
  std::atomic<uint8_t> _payloadTypeRED;
  std::atomic<uint8_t> _payloadTypeFEC;

  FecCodeRate _fecRateKey;
  FecCodeRate _fecRateDelta;
  FecCodeRate _fecRateNRD;
  uint64_t _rateLastChangeMs;
  uint64_t _rateChangeIntervalMs;
  uint8_t _fecProtectionFactor;
  uint32_t _numImportantPackets;
  ListWrapper _mediaPacketList;
  ListWrapper _preservedFrmList;
  ListWrapper _currentFrmList;

  std::atomic<int32_t> _h264Mode;
  std::atomic<int32_t> _sendPpsSpsInStream;
  uint8_t *_packetMask;
  std::atomic<uint8_t> _ucTxMaxFecRate;
  std::atomic<uint8_t> _ucTxMaxFecNum;
  Random _random;
  int64_t _rateStatStartMs;

  uint64_t _packetizedFrames;
  uint64_t _packetizeTimeTotalMs;
  std::atomic<uint32_t> _packetizeTimeMaxMs;
  std::atomic<uint32_t> _packetizeTimeMinMs;
  std::atomic<uint32_t> _packetizeTimeAvgMs;
  std::atomic<uint32_t> _packetizeTimeLastMs;
  uint64_t _frameLogCounter;
  uint64_t _frameLogMask;
  int64_t _lastAvgTimeMs;
};

}  // namespace lvx_engine
