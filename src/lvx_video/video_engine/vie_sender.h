// The channel's transport: every RTP and RTCP packet the channel's module emits
// passes here on its way to the transport registered from outside. On the way
// it is counted, dumped, shown to the hooks and, with a session, protected.
#pragma once

#include <srtp2/srtp.h>
#include <stdint.h>

#include <atomic>

#include "rtp_rtcp_defines.h"
#include "trace.h"
#include "vie_encryption_defines.h"
#include "vie_packet_store.h"
#include "vie_types.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class DataHook;
class RtpDump;
class RtpVideoFeedback;
class ThreadWrapper;

class ViESender : public Transport {
 public:
  // Bounds of a packet, of the protection buffer and of an MKI.
  static const int kMaxPacketLength = 2000;
  static const int kWorkingBufferLength = 2000;
  static const unsigned kMaxMkiLength = 16;
  // Byte rate above which a target is logged, and the packet length assumed
  // before any was measured.
  static const int kMaxByterate = 264144;
  static const int kInitialPacketLength = 1500;

  ViESender(int engineId, int channelId);
  ~ViESender() override;

  int RegisterSendTransport(Transport *transport);
  int DeregisterSendTransport();

  // The channel creates and frees the sessions; the sender only uses them.
  int RegisterSrtpSession(srtp_t session);
  int RegisterSrtcpSession(srtp_t session);
  int DeregisterSrtpSession();
  int DeregisterSrtcpSession();
  int SetSendRTPauthTypeAndTagLen(AuthenticationTypes authType, unsigned tagLength);
  int SetSendRTCPauthTypeAndTagLen(AuthenticationTypes authType, unsigned tagLength);
  int SetSRTPMKI(unsigned length, const unsigned char *mki);
  int SetSRTCPMKI(unsigned length, const unsigned char *mki);
  int CleanSRTPMKI();
  int CleanSRTCPMKI();

  int StartRTPDump(const char *fileNameUTF8);
  int StopRTPDump();

  // Requests reach the channel's encoder.
  int SetKeyFrameReqCallback(RtpVideoFeedback *callback);
  int SetStopDataSendFlag(int flag);
  uint64_t GetTotalSendPktNum();
  unsigned getTimeInterval(unsigned a, unsigned b);
  int getSNInterval(uint16_t a, uint16_t b);

  // The paced store: InputPkt fills it, "SendingThread" drains it at the
  // target byte rate. Nothing in the engine feeds it yet.
  int SetBandWidthParams(unsigned byteRate, int enable);
  int SetTargetByterate(unsigned byteRate, int arsOn, int complementArs);
  int SetMaxByterate(int maxByterate);
  int SetNackStatus(int enable);
  // The packet's length, or 0 when it was refused.
  int InputPkt(unsigned char *packet, unsigned length, int keyFrame, int lastPacket, int resend);
  int StartSendThread(int clearPackets);
  int StopSendThread();
  static int SendThreadFunction(void *object);
  // One round of "SendingThread"; false ends the thread.
  bool SendProcess();
  unsigned GetBytesLeft(VieStatusType type);
  void BytesLeft(int bytes);
  void CreatCycleList(int resend);
  void DeleteCycleList(int resend);

  // Transport operations; the outside transport is called with the send lock
  // held and must not call back into the sender.
  int SendPacket(int channel, const void *data, int length, int lastPacket, int keyFrame,
                 int retransmission) override;
  int GetSocketUnsentDataLen() override;
  int GetUnsentPktCount() override;
  int SendRTCPPacket(int channel, const void *data, int length) override;
  int OnReceivedIntraFrameRequest() override;
  int SetRefIndex(int index, short *refs, short count, unsigned int flags) override;
  int SendFir() override;

  // Held, never owned; called with the send lock held.
  virtual int RegisterSendDataHook(DataHook &hook);
  virtual int DeregisterSendDataHook();
  virtual int SetSendPreRecord(DataHook *hook);

 private:
  // What one direction's protection needs.
  struct Protection {
    srtp_t session;
    srtp_err_status_t (*protect)(srtp_t, void *, int *);
    const char *name;
    int libraryTrailer;  // bytes libsrtp2 may append
    AuthenticationTypes authType;
    unsigned tagLength;
    const unsigned char *mki;
    unsigned mkiLength;
  };

  int TraceId() const;
  void UpdateStreamStatistics(uint16_t sequenceNumber, uint32_t timestamp, uint32_t nowMs);
  void CountSequenceGap(uint16_t sequenceNumber, uint32_t timestamp);
  void CountSendJitter(uint32_t timestamp, uint32_t nowMs);
  int OfferToSendHooks(uint8_t *packet, int length);
  int Protect(const Protection &protection, const uint8_t *packet, int length,
              uint8_t *buffer) const;

  // The store.
  static STRU_PKT_ITEM *CreateRing(int nodes);
  static void MarkRingFree(STRU_PKT_ITEM *head);
  bool GrowRing(STRU_PKT_ITEM *position, int &nodeCount);
  void FreeResendRing();
  int StorePacket(const unsigned char *packet, unsigned length, int keyFrame, int lastPacket,
                  int resend);
  // False when the send ring is full and may not grow.
  bool MakeRoom();
  void MakeResendRoom();
  // False when the packet is refused.
  bool CutBack(int keyFrame);
  void CountFrameSize(uint32_t timestamp, unsigned length);
  void CountPacketLength(unsigned length);
  // Frees the head's frame and what follows up to the next key frame.
  void DropUntilKeyFrame();
  int StoreInRing(STRU_PKT_ITEM *&writePosition, const unsigned char *packet, unsigned length,
                  int keyFrame, int lastPacket);
  RtpVideoFeedback *FeedbackCallback();
  void UpdateBytesLeft(int64_t waitingBytes, int64_t nowMs);

  // The pacing of "SendingThread".
  void StartSecond(int64_t nowMs);
  bool SleepAndGoOn(int64_t ms);
  bool PassSecondBoundary();
  bool PassSlotBoundary();
  int SendResendHead(Transport *transport);
  STRU_PKT_ITEM *ChooseSendEnd(bool &haveEnd);
  bool SendUpTo(const STRU_PKT_ITEM *end);
  bool PaceAfterPacket();
  Transport *CurrentTransport();
  void SendStoredNode(Transport *transport, STRU_PKT_ITEM *node, const char *failure);

  const int _engineId;
  const int _channelId;
  // The store is shared with "SendingThread" through the nodes' in-use flags
  // (atomic accesses) and the atomics below; the write positions, the frame
  // sizes and the length window are InputPkt's, the pacing state the thread's.
  STRU_PKT_ITEM *_sendWritePosition;
  std::atomic<STRU_PKT_ITEM *> _sendHead;
  ThreadWrapper *_sendThread;
  std::atomic<int> _tagetByterate;
  std::atomic<int> _clearByterate;
  std::atomic<int> _deltaByterate;
  std::atomic<int> _inBytes;
  std::atomic<int> _outBytes;
  int _frameSizes[3];
  int _frameSizeState;
  uint32_t _lastStoredTimestamp;
  int64_t _secondStartMs;
  int64_t _secondEndMs;
  int64_t _slotEndMs;
  int _sentThisSecond;
  int _deltaSendBytes;
  int _tmpDeltaBytes;
  int _slotsLeft;
  int _maxByterate;
  int _uiTotalMallocNum;
  int _windowPackets;
  int _windowBytes;
  std::atomic<int> _averagePacketLength;
  int64_t _lengthWindowStartMs;
  std::atomic<int> _waitForKeyFrame;
  CriticalSectionWrapper *_sendCritsect;
  srtp_t _srtpSession;
  AuthenticationTypes _rtpAuthType;
  unsigned _rtpAuthTagLength;
  AuthenticationTypes _rtcpAuthType;
  unsigned _rtcpAuthTagLength;
  unsigned _srtpMkiLength;
  unsigned char _srtpMki[kMaxMkiLength];
  unsigned _srtcpMkiLength;
  unsigned char _srtcpMki[kMaxMkiLength];
  srtp_t _srtcpSession;
  Transport *_ptrTransport;
  RtpDump *_rtpDump;
  DataHook *_sendDataHook;
  DataHook *_sendPreRecordHook;
  RtpVideoFeedback *_idrRequestCallback;
  std::atomic<int> _sendEnabled;
  CriticalSectionWrapper *_listCritsect;
  // Held across starting and stopping "SendingThread", never by the thread.
  CriticalSectionWrapper *_threadCritsect;
  int _inputAllowed;
  std::atomic<int> _inputBusy;
  int _cover;
  int _pacingSkip;
  std::atomic<int> _stopDataSendFlag;
  std::atomic<int> _nackOn;
  STRU_PKT_ITEM *_resendWritePosition;
  std::atomic<STRU_PKT_ITEM *> _resendHead;
  int _resendMallocNum;
  int _bandwidthSwitch;
  unsigned _minByterate;
  int _currentTimestampBytes;
  uint32_t _currentTimestamp;
  int64_t _statisticsStartMs;
  std::atomic<unsigned> _bytesLeftCurrent;
  std::atomic<unsigned> _bytesLeftMaximum;
  std::atomic<unsigned> _bytesLeftMinimum;
  std::atomic<unsigned> _bytesLeftAverage;
  trace_debug_point _debugPoint;
  int _seqTrackingStarted;
  uint16_t _lastSequenceNumber;
  uint32_t _lastSendTimeMs;
  uint32_t _lastRtpTimestamp;
  uint32_t _statisticsWindowStartMs;
  int _reorderedCount;
  int _lateOver100;
  int _late50To100;
  int _early50To100;
  int _earlyOver100;
  uint64_t _sentPacketCount;
  int64_t _lastRtcpLogTimeMs;
};

}  // namespace lvx_engine
