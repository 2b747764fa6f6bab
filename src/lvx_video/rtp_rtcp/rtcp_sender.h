// The send half of RTCP in one module. It times the reports, forwards key-frame
// requests and reference indexes to the transport, keeps a TMMBR content with its
// own rate control per receiving channel and holds the settings a report would
// carry. No RTCP packet is built or sent here: SendRTCP returns at once.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

#include "bwe_defines.h"
#include "remote_rate_control.h"
#include "rtcp_receiver_help.h"
#include "rtp_rtcp.h"
#include "rtp_rtcp_defines.h"
#include "tmmbr_help.h"
#include "trace.h"

namespace lvx_engine {

class Bitrate;
class CriticalSectionWrapper;
class ModuleRtpRtcpPrivate;

enum { RTCP_MAX_REPORT_BLOCKS = 31 };
enum { RTCP_NUMBER_OF_SR = 60 };

// What the sender keeps for one receiving channel that borrows it; the sender's
// own defaults have the same shape.
struct TmmbrContent {
  explicit TmmbrContent(uint32_t audio)
      : remoteSsrc(0), sendTMMBN(false), estimatedBW(0), packetOH(0), tmmbrHelp(audio)
  {
  }

  uint32_t remoteSsrc;
  bool sendTMMBN;
  uint32_t estimatedBW;
  uint32_t packetOH;
  TMMBRHelp tmmbrHelp;
  RemoteRateControl remoteRateControl;
};

class RTCPSender {
 public:
  RTCPSender(int32_t id, bool audio, ModuleRtpRtcpPrivate &module);
  virtual ~RTCPSender();
  RTCPSender(const RTCPSender &) = delete;
  RTCPSender &operator=(const RTCPSender &) = delete;

  // Lifecycle and transport.
  int32_t Init();
  int32_t RegisterSendTransport(Transport *outgoingTransport);

  // Report timer.
  RTCPMethod Status() const;
  int32_t SetRTCPStatus(RTCPMethod method);
  bool TimeToSendRTCPReport(int sendKeyframeBeforeRTP);
  void DelayNextRound(uint32_t delayMs);
  int32_t SetSSRC(uint32_t ssrc);

  // Builds nothing and sends nothing.
  int32_t SendRTCP(uint32_t rtcpPacketTypeFlags, int32_t nackSize, const uint16_t *nackList,
                   uint32_t rtt, uint64_t pictureID, int32_t channelId);

  // To the transport.
  int32_t SendFir();
  int32_t SetRefIndex(short *refIndexes, short count, uint32_t value);
  uint64_t GetSndFirRequestCount() const;

  // TMMBR contents and rate control.
  int32_t SetRemoteSSRC(uint32_t ssrc, int32_t channelId);
  // Replaces any content of the channel with a fresh one.
  void RegisterTmmbrContent(int32_t channelId, uint32_t ssrc);
  TmmbrContent *GetTmmbrContent(int32_t channelId);
  int32_t GetRemoteSSRC(uint32_t &remoteSSRC, int clear);
  int32_t SetTMMBN(const TMMBRSet *boundingSet, uint32_t maxBitrateKbit, int32_t channelId);
  int32_t RequestTMMBR(uint32_t estimatedBW, uint32_t packetOH, int32_t channelId);
  uint32_t UpdateOverUseState(const RateControlInput &rateControlInput, int &firstOverUse,
                              int32_t channelId);
  bool TMMBR() const;
  int32_t SetTMMBRStatus(int enable);

  // Settings kept for reports.
  int32_t SetLocalSSRC(uint32_t ssrc);
  int32_t SetSSRCRtx(uint32_t ssrc);
  int32_t SetRtxMode(int32_t mode);
  int32_t SetSendingStatus(int sending);
  bool Sending() const;
  int32_t SetCameraDelay(int32_t delayMs);
  int32_t SetCNAME(const char *cName);
  int32_t CNAME(char cName[RTCPUtility::kRtcpCNameSize]);
  int32_t AddMixedCNAME(uint32_t ssrc, const char *cName);
  int32_t RemoveMixedCNAME(uint32_t ssrc);
  int32_t AddReportBlock(uint32_t ssrc, const RTCPReportBlock *reportBlock);
  int32_t AddExtendedReportBlock(uint32_t ssrc, const RTCPExtendedReportBlock *extendedBlock);
  int32_t RemoveReportBlock(uint32_t ssrc);
  int32_t RemoveExtendedReportBlock(uint32_t ssrc);
  int32_t SetCSRCStatus(int include);
  int32_t SetCSRCs(const uint32_t arrOfCSRC[kRtpCsrcSize], uint8_t arrLength);
  int32_t SetApplicationSpecificData(uint8_t subType, uint32_t name, const uint8_t *data,
                                     uint16_t length);
  int32_t SetRTCPVoIPMetrics(const RTCPVoIPMetric *VoIPMetric);
  void ExtendRtcpReport(int extend);
  int32_t SetRtcpMinInterval(uint32_t intervalMs);

  // Queries.
  uint32_t LastSendReport(uint32_t &lastRTCPTime);
  uint32_t SendTimeOfSendReport(uint32_t sendReport);
  int32_t GetTxArqCnt(uint16_t &txArqCnt);
  int32_t ProcessBitrate();
  uint32_t BitrateNow();
  uint32_t GetRtcpBw();

 private:
  // The defaults while no channel is registered, else the channel's content;
  // null for an unknown channel.
  TmmbrContent *TmmbrContentFor(int32_t channelId);
  TmmbrContent *FindTmmbrContent(int32_t channelId, TraceLevel missingLevel);
  bool CNameFits(const char *cName) const;
  template <typename Block>
  int32_t AddBlock(std::map<uint32_t, Block> &blocks, uint32_t ssrc, const Block *block,
                   const char *kind, const char *mapName);
  template <typename Entries>
  int32_t RemoveEntry(Entries &entries, uint32_t ssrc, const char *failure);

  int32_t _id;
  RTCPMethod _method;
  ModuleRtpRtcpPrivate &_module;

  CriticalSectionWrapper *_criticalSectionTransport;
  Transport *_cbTransport;

  CriticalSectionWrapper *_criticalSectionBitrate;
  CriticalSectionWrapper *_criticalSectionRTCPSender;

  bool _sending;
  bool _TMMBR;
  uint32_t _nextTimeToSendRTCP;

  uint32_t _SSRC;
  uint32_t _SSRCRtx;
  char _CNAME[RTCPUtility::kRtcpCNameSize + 1];

  std::map<uint32_t, RTCPReportBlock> _reportBlocks;
  std::map<uint32_t, RTCPExtendedReportBlock> _extendedReportBlocks;
  std::map<uint32_t, RTCPUtility::RTCPCnameInformation> _csrcCNAMEs;

  int32_t _cameraDelayMS;

  // Never filled: no sender report leaves this module.
  uint32_t _lastSendReport[RTCP_NUMBER_OF_SR];
  uint32_t _lastRTCPTime[RTCP_NUMBER_OF_SR];

  uint8_t _CSRCs;
  uint32_t _CSRC[kRtpCsrcSize];
  bool _includeCSRCs;

  uint64_t _sndFirRequestCount;

  // Remote SSRC, send-TMMBN flag, TMMBR request, help and rate control of the
  // sender's own channel.
  TmmbrContent _default;

  bool _appSend;
  uint8_t _appSubType;
  uint32_t _appName;
  std::vector<uint8_t> _appData;

  bool _xrSendVoIPMetric;
  std::unique_ptr<RTCPVoIPMetric> _xrVoIPMetric;

  std::map<int32_t, std::unique_ptr<TmmbrContent>> _tmmbrContents;

  bool _extendRR;
  int32_t _lastChannelId;
  uint16_t _usTxArqCnt;
  int32_t _rtxMode;
  std::unique_ptr<Bitrate> _bitRate;
  uint32_t _minInterval;
};

}  // namespace lvx_engine
