// Frame-by-frame bookkeeping of received video packets for the receive side's
// jitter buffer: frame rate, loss and reorder rates, loss histograms, FEC
// statistics and the target jitter-buffer depth. Works on a fixed ring of 300
// frame records; allocates nothing after construction. No lock: the owner
// serialises all calls.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// Milliseconds of the real-time clock; tests put a clock of their own in.
class JBClock {
 public:
  virtual ~JBClock() {}
  virtual int64_t NowMs() const = 0;
};

// One record per RTP timestamp.
struct IncompleteFrameInfo {
  uint32_t timestamp;
  int64_t firstPktComeTime;
  uint16_t minSeq;
  uint16_t maxSeq;
  int recvPktNum;
  int dataPktNum;
  int fecPktNum;
  int inorderPktNum;  // packets that came while a newer frame already existed
  int inorderDist;    // largest distance to the newest frame at one of its packets
  int used;
  int tsWrapMark;  // first record after an RTP timestamp wrap
  int seqWrap;     // its sequence numbers wrapped past 65535
  int compensatePending;
  int adjustType;  // 0 none, 1 raise, 2 lower
  int depth;
  int marker;
  int fecCounted;
  uint16_t lostNum;  // 0..6
  IncompleteFrameInfo *prev;
  IncompleteFrameInfo *next;
};

class JBStatusInfoUpdate {
 public:
  static constexpr int kItemCount = 300;
  static constexpr int kLossLevels = 7;

  // depthUnit non-zero: depths in milliseconds; 0: in frames. A null clock
  // reads CLOCK_REALTIME.
  JBStatusInfoUpdate(int maxDepth, int minDepth, int initDepth, int depthUnit,
                     const JBClock *clock = nullptr);
  ~JBStatusInfoUpdate();

  void ResetStatus();
  // Records one packet (kind 1: FEC, other: data). 0, or -1 (no free record,
  // or the state was reset after more than 5 s without an update).
  int InsertPkt(uint32_t timestamp, uint16_t seqNum, int64_t now, int marker, int &depth, int kind);
  // Active (once a second) or passive (a frame decoded incomplete) depth update.
  int UpdateJBDepth(int &depth, int active, uint32_t timestamp);

  int FindCorrectLocation(uint32_t timestamp, IncompleteFrameInfo *&item);
  int UpdateFrameInfo(uint32_t timestamp, uint16_t seqNum, IncompleteFrameInfo *item, int64_t now,
                      int marker, int &depth, int kind);
  void ClearOldestFrames(int &depth, int64_t now);
  int UpdateFecInfo(int64_t now);
  int UpdateFrameRate(int64_t now);
  void GetLossAndInorder();
  void GetOldLossAndInorder(int &lostPkt, int &inorderPkt);
  void GetMaxInorder(int64_t window);
  int getLostpacketSatistics(uint16_t *recent, int recentLength, uint16_t *report, int reportLength,
                             uint16_t *history, int historyLength, uint8_t framesPerGroup);
  int getResultContinuelostNum(const uint16_t *recent, const uint16_t *report,
                               const uint16_t *history);
  uint8_t getMaxlostnumInnerFrame(uint8_t framesPerGroup);
  void getNormalLostNumStatics(const uint16_t *histogram, int &level, int &times);
  void getHighLostNumStatics(const uint16_t *histogram, int &level, int &times);
  static uint16_t getPacketNum(uint16_t maxSeq, uint16_t minSeq);
  int GetFecInfo(uint8_t &maxFecRate, uint8_t &maxFecNum, uint16_t lostNum[6]);
  int GetRecFrameRate() const
  {
    return _frameRate;
  }
  IncompleteFrameInfo *FindOneItem(IncompleteFrameInfo *item);
  static void ResetItem(IncompleteFrameInfo *item);

  // Read access for the receive side and tests.
  int JBDepthNow() const
  {
    return _jbDepthNow;
  }
  int MaxInorderFrame() const
  {
    return _maxInorderFrame;
  }
  uint8_t PktLossRate() const
  {
    return _pktLossRate;
  }
  uint8_t PktInorderRate() const
  {
    return _pktInorderRate;
  }
  uint8_t LatestPktInorderRate() const
  {
    return _latestpktInorderRate;
  }

 private:
  int64_t Now() const;
  IncompleteFrameInfo *Newest() const
  {
    return _writeItem->prev;
  }
  void ResetStatusAt(int64_t now);
  void EstimateFrameRate(int64_t now);
  IncompleteFrameInfo *TakeWriteItemAfter(IncompleteFrameInfo *item);
  int SearchBack(IncompleteFrameInfo *from, uint32_t timestamp, IncompleteFrameInfo *&item);
  void UpdateSequenceRange(IncompleteFrameInfo *item, uint16_t seqNum);
  static bool Complete(const IncompleteFrameInfo *item);
  void LossAndInorderAt(int64_t now);
  void OldLossAndInorderAt(int64_t now, int &lostPkt, int &inorderPkt);
  void MaxInorderAt(int64_t window, int64_t now);
  int LostPacketStatisticsAt(int64_t now, uint16_t *recent, uint16_t *report, uint16_t *history,
                             uint8_t framesPerGroup);

  // Depth adaptation (jb_depth_adaptation.cpp).
  int MaxInorderTime() const;
  int ToDepthUnit(int ms) const;
  int Clamp(int depth) const;
  int ActiveDepth(int c) const;
  int PassiveDepth(int c, int64_t now, int &adjustType);
  void CompletionCompensation(IncompleteFrameInfo *item, int candidate, int &depth, int64_t now);
  void LateCompensation(int &depth, int64_t now);

  const JBClock *_clock;
  IncompleteFrameInfo *_items[kItemCount];
  IncompleteFrameInfo *_readItem;
  IncompleteFrameInfo *_writeItem;
  IncompleteFrameInfo *_compensateItem;
  IncompleteFrameInfo *_cleanItem;
  int _maxInorderFrame;
  uint8_t _pktLossRate;
  uint8_t _pktInorderRate;
  uint8_t _latestpktInorderRate;
  int _frameRate;
  int64_t _lastUpdateTime;
  int _tsWrap;
  IncompleteFrameInfo *_tsWrapItem;
  int _maxJBDepth;
  int _minJBDepth;
  int _depthUnitMs;
  int _jbDepthNow;
  int _initJBDepth;
  uint16_t _usRxLostNum[6];
  uint8_t _ucRxMaxFecRate;
  uint8_t _ucRxMaxFecNum;
};

}  // namespace lvx_engine
