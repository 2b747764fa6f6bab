// The send half of one RTP/RTCP module: RTP headers, the payload registry, the
// network send with its retransmission store, NACK resends and send counters.
#pragma once

#include <stdint.h>

#include <atomic>

#include "bitrate.h"
#include "lvx_v_rtprtcp_chr.h"
#include "map_wrapper.h"
#include "outgoing_data.h"
#include "rtp_rtcp_defines.h"
#include "rtp_sender_interface.h"
#include "rtp_utility.h"
#include "video_codec_types.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class Random;
class RTPSenderVideo;
class SSRCDatabase;
class VideoCodecInformation;

// Each of three locks guards its own part: the send lock covers header state, the payload
// registry, the NACK history and the counters; the store lock covers the retransmission ring; the
// transport lock covers the transport pointers. A resend copies its packet out under the store
// lock, sends the copy under the transport lock and then books it under the send lock. Building an
// RTX packet takes the send lock while the store lock is held, so code that holds the send lock
// must not go on to take the store lock.
class RTPSender : public Bitrate, public RTPSenderInterface {
 public:
  // Batches of resends remembered for the bitrate budget, one entry for each NACK message that led
  // to a resend.
  enum { kNackHistorySize = 60 };
  // Slots of the retransmission store at most; each holds one packet.
  enum { kMaxStorePackets = 8192 };
  // Mode 1 rewrites the SSRC and stays on the main transport; mode 2 keeps the stored SSRC and
  // goes out on the RTX transport.
  enum RtxMode { kRtxOff = 0, kRtxOwnSsrc = 1, kRtxTransport = 2 };

  RTPSender(int32_t id, int32_t unused, int32_t videoKind);
  ~RTPSender() override;
  // The registry holds raw Payload pointers that the sender deletes, so a copy would delete them
  // twice.
  RTPSender(const RTPSender &) = delete;
  RTPSender &operator=(const RTPSender &) = delete;

  int32_t Init(uint32_t remoteSSRC);

  // Header, sequence and timestamp.
  int32_t BuildRTPheader(uint8_t *dataBuffer, uint16_t bufferSize, int8_t payloadType,
                         bool markerBit, uint32_t captureTimeStamp, bool timeStampProvided,
                         bool incSequenceNumber) override;
  int32_t BuildRTPheader(uint8_t *dataBuffer, uint16_t bufferSize, int8_t payloadType,
                         bool markerBit, uint32_t captureTimeStamp, uint16_t rotation,
                         uint8_t camera, uint8_t flip, bool forceCVO, bool timeStampProvided,
                         bool incSequenceNumber) override;
  int32_t EnableCVO(int32_t enable, uint8_t id) override;
  int32_t GetCVO(int32_t *enable) override;
  uint16_t RTPHeaderLength() const override;
  uint16_t SRTPLength() const override;
  uint16_t IncrementSequenceNumber() override;
  void ResetSequenceNumber(uint16_t seq) override;
  int32_t SetSequenceNumber(uint16_t seq);
  uint16_t SequenceNumber() const override;
  int32_t SetStartTimestamp(uint32_t timestamp, bool force);
  uint32_t StartTimestamp() const;
  uint32_t Timestamp() const override;
  // Static, so the value belongs to the process and not to one stream; Timestamp() is the one tied
  // to this object.
  static uint32_t LastRTPTimestamp();
  int32_t SetSendingStatus(bool sending);
  int32_t SetSendingMediaStatus(int32_t sending);
  int32_t SendingMedia() const;

  // SSRC and CSRC.
  uint32_t SSRC() const override;
  uint32_t SSRCRtx() const override;
  int32_t SetSSRC(uint32_t ssrc);
  uint32_t GenerateNewSSRC();
  int32_t SetCSRCStatus(bool include);
  int32_t SetCSRCs(const uint32_t arrOfCSRC[kRtpCsrcSize], uint8_t arrLength);
  // The bound in the parameter is not enforced by the language; the caller must pass an array with
  // room for kRtpCsrcSize entries.
  int32_t CSRCs(uint32_t arrOfCSRC[kRtpCsrcSize]) const;

  // Payload registry and sizes.
  int32_t RegisterPayload(const char *payloadName, int8_t payloadNumber, uint32_t frequency,
                          uint8_t channels, uint32_t rate);
  int32_t DeRegisterSendPayload(int8_t payloadType);
  // Gives -1 after a payload was newly registered or the current one removed, until
  // CheckPayloadType selects a type again.
  int8_t SendPayloadType() const;
  int32_t SetMaxPayloadLength(uint16_t maxPayloadLength, uint16_t packetOverHead);
  int32_t SetTargetMtu(uint16_t mtu) override;
  uint16_t MaxPayloadLength() const override;
  uint16_t ConfiguredMaxPayloadLength() const override;
  uint16_t PacketOverHead() const override;
  uint16_t MaxDataPayloadLength() const;
  int32_t SetTargetSendBitrate(uint32_t bits);
  uint16_t TargetSendBitrateKbit() const override;
  uint16_t ActualSendBitrateKbit() const override;

  // Sending, retransmission and transports.
  // codecInfo: null from the module.
  int32_t SendOutgoingData(const OutgoingData &frame, VideoCodecInformation *codecInfo);
  int32_t SendToNetwork(uint8_t *dataBuffer, uint16_t payloadLength, uint16_t rtpHeaderLength,
                        int32_t lastPkt, int32_t dontStore, int32_t bKeyFrame) override;
  int32_t SetStorePacketsStatus(bool enable, uint16_t numberToStore);
  bool StorePackets() const;
  int32_t SetArqMaxStorePktTime(uint16_t time);
  int32_t RegisterSendTransport(Transport *transport);
  int32_t RegisterSendTransportRtx(Transport *transport);
  int32_t DeRegisterSendTransportRtx();
  int32_t GetSocketUnsentDataLen();

  // NACK resends and retransmission streams.
  void OnReceivedNACK(uint16_t nackSequenceNumbersLength, const uint16_t *nackSequenceNumbers,
                      uint16_t avgRTT);
  // The bytes resent, 0 when skipped, -1 when not resent.
  int32_t ReSendToNetwork(uint16_t packetID, uint32_t minResendTime);
  // Takes a slot of the store, not a sequence number; a negative value starts the key-frame search
  // at the oldest held packet.
  int32_t OnReceivedIntraFrameRequest(int32_t seqNumIndex);
  int32_t SetRtxPayLoadTpye(uint16_t payloadType);
  // The value is stored unchecked; anything but kRtxOff makes resends take the RTX form.
  int32_t SetRtxMode(int32_t rtxMode);

  // Statistics.
  void ProcessBitrate();
  // Has to be called regularly, since the packet rates are refreshed only here. The result is the
  // packet count, not a rate.
  uint32_t ProcessPackets();
  // The type is one of the kVieStatus values; others give 0.
  uint32_t Packets(int32_t type) const;
  uint32_t SendPacketsNum() const;
  uint32_t Bytes() const;
  void ResetDataCounters();
  int32_t GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *stats);
  int32_t GetSenderSessionInfo(uint32_t senderTimeInterval, uint16_t &usTxBrTotal,
                               uint8_t &ucTxMaxFecRate, uint8_t &ucTxMaxFecNum,
                               uint16_t &usAckARQCnt) override;
  int32_t SetSenderSessionStarting(int32_t isStarting) override;
  int32_t SetFECChoiceCause(uint8_t loss, uint8_t contiNum) override;
  int32_t GetFECChoiceCause(uint8_t &loss, uint8_t &contiNum) const;
  int32_t SetTargetMediaNum(uint8_t mediaNum, uint8_t mediaNumNRD, uint8_t mediaNumKeyFrm) override;
  int32_t SetTargetMultiFrameNum(uint8_t multiFrameNum) override;
  uint8_t GetTargetMediaNum() const override;
  uint8_t GetTargetMediaNumNRD() const override;
  uint8_t GetTargetMediaNumKeyFrm() const override;
  uint8_t GetTargetMultiframeNum() const override;

  // Handed to the packetiser unchanged.
  int32_t SetGenericFECStatus(int32_t enable, uint8_t payloadTypeRED, uint8_t payloadTypeFEC);
  int32_t GenericFECStatus(int32_t &enable, uint8_t &payloadTypeRED, uint8_t &payloadTypeFEC);
  int32_t SetGenericSECStatus(int32_t enable, FECMethod method, uint32_t enableMultiFrame);
  int32_t GenericSECStatus(int32_t &enable, FECMethod &method, uint32_t &multiFrames);
  int32_t ChangeSECFactor(int32_t factor);
  int32_t SetFECCodeRate(uint8_t keyFrameCodeRate, uint8_t deltaFrameCodeRate,
                         uint8_t nrdFrameCodeRate);
  int32_t GetFECCodeRate(VieStatusType type, uint8_t &keyRate, uint8_t &deltaRate,
                         uint8_t &nrdRate) override;
  int32_t SetH264PacketizationMode(H264Packetization mode);
  int32_t SetH264SendModeNALU_PPS_SPS(int32_t dontSend);
  int32_t SendRTPIntraRequest();
  VideoCodecInformation *CodecInformationVideo();
  RtpVideoCodecTypes VideoCodecType() const;
  uint32_t MaxConfiguredBitrateVideo() const;

 private:
  int32_t WriteFixedHeader(uint8_t *dataBuffer, int8_t payloadType, bool markerBit,
                           uint32_t captureTimeStamp, bool timeStampProvided);
  // Sets videoType only on success. Selecting a new type also reconfigures the packetiser.
  int32_t CheckPayloadType(int8_t payloadType, RtpVideoCodecTypes &videoType);
  void DeletePayloads();
  void FreeStore();
  void FreeSlots();
  bool CreateSlots(uint16_t slotLength);
  int32_t StorePacket(const uint8_t *dataBuffer, uint16_t length, int32_t bKeyFrame,
                      uint16_t slotLength);
  bool IsHeld(int32_t index) const;
  // A slot index, or a negative value when the packet is not held; newest is the slot written
  // last.
  int32_t FindStoredPacket(uint16_t packetID, int32_t newest) const;
  void CountSent(uint32_t bytes, uint32_t headerBytes);
  bool NackBudgetAllows(uint32_t now) const;
  void RecordNackBatch(uint32_t now, uint32_t bytes);
  // The out buffer needs two bytes more than length, for the original sequence number.
  int32_t BuildRtxPacket(const uint8_t *stored, uint16_t length, uint8_t *out, int32_t rtxMode);
  int32_t SendResend(const uint8_t *data, uint16_t length, int32_t rtxMode);
  void CountResend(uint32_t bytes);
  void TrimStoreToKeyFrame(int32_t seqNumIndex);
  uint16_t RandomSequenceNumber();

  const int32_t _id;
  CriticalSectionWrapper *_sendCritsect;
  // Held across the call into the transport, so the pointer cannot be exchanged under this lock
  // while a packet is being handed over.
  CriticalSectionWrapper *_transportCritsect;
  CriticalSectionWrapper *_prevSentPacketsCritsect;
  CriticalSectionWrapper *_frameCritsect;
  SSRCDatabase &_ssrcDB;
  Random *_random;
  // The forwarding methods use it without a null check, so it must exist as long as they can be
  // called.
  RTPSenderVideo *_video;

  Transport *_transport;
  Transport *_transportRtx;
  int32_t _sendingMedia;
  uint16_t _maxPayloadLength;
  uint16_t _configuredMaxPayloadLength;
  // In kbit/s. Zero switches the NACK budget off and does not forbid resends.
  uint16_t _targetSendBitrateKbit;
  uint16_t _packetOverHead;
  // The type the packetiser is currently set up for, or -1 to force a lookup in the registry.
  int8_t _payloadType;
  // Maps a payload number to a Payload that the registry owns; erasing an item without deleting
  // its Payload leaks it.
  MapWrapper _payloadTypeMap;

  uint16_t _sequenceNumber;
  int32_t _sequenceNumberForced;
  int32_t _ssrcForced;
  int32_t _startTimeStampForced;
  uint32_t _startSequenceNumber;
  uint32_t _ssrc;
  // Written into resent packets in RTX mode 1 only.
  uint32_t _ssrcRtx;
  uint32_t _remoteSSRC;
  uint32_t _startTimeStamp;
  uint32_t _timeStamp;
  // Written by every sender of the process.
  static std::atomic<uint32_t> _lastRTPtimeStamp;
  int32_t _includeCSRCs;
  uint32_t _CSRCs[kRtpCsrcSize];
  uint8_t _CSRCsCount;

  int32_t _cvoEnabled;
  uint8_t _cvoId;
  uint16_t _lastRotation;
  uint8_t _lastCamera;
  uint8_t _lastFlip;

  // 0xFFFF keeps the payload type of the stored packet; otherwise the low seven bits are used.
  uint16_t _rtxPayloadType;
  // Counts separately from _sequenceNumber, because RTX packets form a sequence of their own; it
  // wraps from 65535 to 0.
  uint16_t _rtxSequenceNumber;
  int32_t _rtxMode;

  // Retransmission store: a ring of N slots, each _storeSlotLength bytes.
  int32_t _storeSentPackets;
  // N, the modulus of all ring arithmetic.
  int32_t _storeSentPacketsNumber;
  uint16_t _storeSlotLength;
  // This array and the five after it are parallel: one index describes one stored packet in all of
  // them.
  uint8_t **_ptrPrevSentPackets;
  uint16_t *_prevSentPacketsSeqNum;
  uint16_t *_prevSentPacketsLength;
  uint32_t *_prevSentPacketsResendTime;
  // Milliseconds; the age of a packet is measured against the store time of the newest one, not
  // against the clock.
  uint32_t *_prevSentPacketsStoreTime;
  // Nonzero for a packet of a key frame, the only place where a trimmed store may begin.
  int32_t *_prevSentPacketsKeyFrame;
  // The slot after the newest packet. With 0 and a store that is not empty, the newest packet is
  // in slot N - 1.
  int32_t _prevSentPacketsIndex;
  // Packets held, counted from the begin index with wrap. With N = 8, begin 6 and 4 held, the
  // slots are 6, 7, 0 and 1.
  int32_t _realStoreSentPacketsNumber;
  int32_t _prevSentPacketsStoreBeginIndex;
  // Milliseconds; 0 means no age limit.
  uint16_t _arqMaxStorePktTime;

  // Newest first; a time of 0 marks an unused entry and ends the scan.
  uint32_t _nackByteCountTimes[kNackHistorySize];
  uint32_t _nackByteCount[kNackHistorySize];
  // NACK batches that led to at least one resend, not packets; it stops at 65535 instead of
  // wrapping.
  uint16_t _arqCount;
  // Set once the current batch has been counted in _arqCount, cleared when the next batch starts.
  int32_t _arqCounted;

  // Includes resends and is cleared by ResetDataCounters, unlike _packetsSent64.
  uint32_t _packetsSent;
  uint32_t _payloadBytesSent;
  uint64_t _packetsSent64;
  // This and _frameBytesSent are left alone by resends.
  uint64_t _framesSent;
  uint64_t _frameBytesSent;

  int64_t _firstPacketTimeMs;
  int64_t _lastPacketRateUpdateMs;
  int32_t _firstPacketSent;
  int32_t _packetRateUpdated;
  // The value of _packetsSent at the last rate update; the two must be reset together.
  uint32_t _packetsAtLastUpdate;
  uint32_t _packetRateCurrent;
  uint32_t _packetRateMax;
  uint32_t _packetRateMin;
  uint32_t _packetRateAvg;

  uint8_t _fecChoiceLoss;
  uint8_t _fecChoiceContiNum;
  uint8_t _targetMediaNum;
  uint8_t _targetMediaNumNRD;
  uint8_t _targetMediaNumKeyFrm;
  uint8_t _targetMultiFrameNum;
  int32_t _senderSessionStarting;
  uint64_t _logCounter;
};

}  // namespace lvx_engine
