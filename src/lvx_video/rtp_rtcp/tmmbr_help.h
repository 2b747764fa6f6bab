// TMMBR tuples (maximum total bit rate, per-packet overhead, SSRC) and the
// bounding set a sender obeys when several receivers limit it.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class CriticalSectionWrapper;

class TMMBRSet {
 public:
  TMMBRSet();
  ~TMMBRSet();
  TMMBRSet(const TMMBRSet &) = delete;
  TMMBRSet &operator=(const TMMBRSet &) = delete;

  void VerifyAndAllocateSet(uint32_t minimumSize);

  uint32_t *ptrTmmbrSet;  // bit/s, 0 marks an empty entry
  uint32_t *ptrPacketOHSet;
  uint32_t *ptrSsrcSet;
  uint32_t sizeOfSet;
  uint32_t lengthOfSet;
};

class TMMBRHelp {
 public:
  explicit TMMBRHelp(uint32_t audio);
  virtual ~TMMBRHelp();
  TMMBRHelp(const TMMBRHelp &) = delete;
  TMMBRHelp &operator=(const TMMBRHelp &) = delete;

  TMMBRSet *VerifyAndAllocateCandidateSet(uint32_t minimumSize);
  TMMBRSet *VerifyAndAllocateBoundingSet(uint32_t minimumSize);
  // The size of the bounding set (0 without a candidate), or -1.
  int32_t FindTMMBRBoundingSet(TMMBRSet *&boundingSet);
  int32_t SetTMMBRBoundingSetToSend(const TMMBRSet *boundingSetToSend, uint32_t maxBitrateKbit);
  TMMBRSet *BoundingSetToSend();
  int32_t CalcMinMaxBitRate(uint32_t totalPacketRate, uint32_t lengthOfBoundingSet,
                            uint32_t &minBitrateKbit, uint32_t &maxBitrateKbit) const;
  void SetCalcMinBrKbit(uint32_t minBitrateKbit);
  uint32_t GetCalcMinBrKbit() const;

 private:
  int32_t FindBoundingSet(uint32_t numCandidates, TMMBRSet &candidateSet);
  uint32_t FloorKbit() const;

  CriticalSectionWrapper *_criticalSection;
  TMMBRSet _candidateSet;
  TMMBRSet _boundingSet;
  TMMBRSet _boundingSetToSend;
  uint32_t _audio;
  float *_ptrIntersectionBoundingSet;
  float *_ptrMaxPRBoundingSet;
  uint32_t _calcMinBrKbit;
};

}  // namespace lvx_engine
