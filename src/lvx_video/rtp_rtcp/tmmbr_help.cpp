/*
 * Reduces the rate limits of several receivers to the tuples that really bind a sender, and
 * derives a net bit rate from the limits. The candidate set is sized first and then filled through
 * its arrays; FindTMMBRBoundingSet works on a copy of it and leaves the result in the bounding
 * set, while CalcMinMaxBitRate reads the candidates themselves. The set to send is a separate
 * copy, capped on request. The rate, overhead and SSRC of one tuple share an index across three
 * arrays, and rate 0 marks a free entry.
 */
#include "tmmbr_help.h"

#include <limits.h>
#include <string.h>

#include "critical_section_scoped.h"

namespace lvx_engine {

TMMBRSet::TMMBRSet()
    : ptrTmmbrSet(nullptr),
      ptrPacketOHSet(nullptr),
      ptrSsrcSet(nullptr),
      sizeOfSet(0),
      lengthOfSet(0)
{
}

TMMBRSet::~TMMBRSet()
{
  delete[] ptrTmmbrSet;
  delete[] ptrPacketOHSet;
  delete[] ptrSsrcSet;
}

// Grows but never shrinks. Old entries are lost in either case, because the whole capacity is
// zeroed even when the arrays are kept; the caller fills the entries and sets lengthOfSet
// afterwards.
void TMMBRSet::VerifyAndAllocateSet(uint32_t minimumSize)
{
  if (minimumSize > sizeOfSet) {
    delete[] ptrTmmbrSet;
    delete[] ptrPacketOHSet;
    delete[] ptrSsrcSet;
    ptrTmmbrSet = new uint32_t[minimumSize];
    ptrPacketOHSet = new uint32_t[minimumSize];
    ptrSsrcSet = new uint32_t[minimumSize];
    sizeOfSet = minimumSize;
  }
  if (sizeOfSet > 0) {
    memset(ptrTmmbrSet, 0, sizeOfSet * sizeof(uint32_t));
    memset(ptrPacketOHSet, 0, sizeOfSet * sizeof(uint32_t));
    memset(ptrSsrcSet, 0, sizeOfSet * sizeof(uint32_t));
  }
  lengthOfSet = 0;
}

namespace {

const uint32_t kFloorKbitAudio = 6;
const uint32_t kFloorKbitVideo = 30;

void CopyEntry(const TMMBRSet &from, uint32_t i, TMMBRSet &to, uint32_t j)
{
  to.ptrTmmbrSet[j] = from.ptrTmmbrSet[i];
  to.ptrPacketOHSet[j] = from.ptrPacketOHSet[i];
  to.ptrSsrcSet[j] = from.ptrSsrcSet[i];
}

void SwapEntries(TMMBRSet &set, uint32_t i, uint32_t j)
{
  uint32_t *arrays[] = {set.ptrTmmbrSet, set.ptrPacketOHSet, set.ptrSsrcSet};
  for (uint32_t *a : arrays) {
    const uint32_t t = a[i];
    a[i] = a[j];
    a[j] = t;
  }
}

void EmptyEntry(TMMBRSet &set, uint32_t i)
{
  set.ptrTmmbrSet[i] = 0;
  set.ptrPacketOHSet[i] = 0;
  set.ptrSsrcSet[i] = 0;
}

// Packets per second at which a tuple's limit binds on its own; a zero overhead never binds.
float MaxPacketRate(uint32_t rate, uint32_t overhead)
{
  if (overhead == 0) {
    return static_cast<float>(UINT_MAX);
  }
  // Intersection carries the same factor of 1000. FindBoundingSet compares the two results with
  // each other, so both must keep the same scale.
  return static_cast<float>(rate) * 1000.0f / (static_cast<float>(overhead) * 8.0f);
}

// The packet rate where two tuples' limits meet; the overheads differ.
float Intersection(const TMMBRSet &a, uint32_t i, const TMMBRSet &b, uint32_t j)
{
  // Widened before subtracting, since a difference of unsigned values would wrap when the first is
  // the smaller.
  const float rateDiff =
      static_cast<float>(static_cast<int64_t>(a.ptrTmmbrSet[i]) - b.ptrTmmbrSet[j]);
  const float ohDiff =
      static_cast<float>(static_cast<int64_t>(a.ptrPacketOHSet[i]) - b.ptrPacketOHSet[j]);
  return rateDiff * 1000.0f / (ohDiff * 8.0f);
}

}  // namespace

TMMBRHelp::TMMBRHelp(uint32_t audio)
    // Re-entered: FindTMMBRBoundingSet holds it while FindBoundingSet calls
    // VerifyAndAllocateBoundingSet.
    : _criticalSection(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _audio(audio),
      _ptrIntersectionBoundingSet(nullptr),
      _ptrMaxPRBoundingSet(nullptr),
      _calcMinBrKbit(0)
{
}

TMMBRHelp::~TMMBRHelp()
{
  delete[] _ptrIntersectionBoundingSet;
  delete[] _ptrMaxPRBoundingSet;
  delete _criticalSection;
}

TMMBRSet *TMMBRHelp::VerifyAndAllocateCandidateSet(uint32_t minimumSize)
{
  CriticalSectionScoped lock(_criticalSection);
  _candidateSet.VerifyAndAllocateSet(minimumSize);
  return &_candidateSet;
}

TMMBRSet *TMMBRHelp::VerifyAndAllocateBoundingSet(uint32_t minimumSize)
{
  CriticalSectionScoped lock(_criticalSection);
  // The two float arrays run parallel to _boundingSet and must hold as many entries. This test has
  // to come before the set's own allocation, which raises sizeOfSet and would hide the growth.
  if (minimumSize > 0 && minimumSize > _boundingSet.sizeOfSet) {
    delete[] _ptrIntersectionBoundingSet;
    delete[] _ptrMaxPRBoundingSet;
    _ptrIntersectionBoundingSet = new float[minimumSize];
    _ptrMaxPRBoundingSet = new float[minimumSize];
  }
  _boundingSet.VerifyAndAllocateSet(minimumSize);
  return &_boundingSet;
}

TMMBRSet *TMMBRHelp::BoundingSetToSend()
{
  return &_boundingSetToSend;
}

// Entries are in bit/s and the cap in kbit/s: a cap of 500 turns 800000 into 500000, and a cap of
// 0 leaves the rates alone. A null set empties the stored one and returns -1.
int32_t TMMBRHelp::SetTMMBRBoundingSetToSend(const TMMBRSet *boundingSetToSend,
                                             uint32_t maxBitrateKbit)
{
  CriticalSectionScoped lock(_criticalSection);
  if (boundingSetToSend == nullptr) {
    _boundingSetToSend.lengthOfSet = 0;
    return -1;
  }
  _boundingSetToSend.VerifyAndAllocateSet(boundingSetToSend->lengthOfSet);
  for (uint32_t i = 0; i < boundingSetToSend->lengthOfSet; ++i) {
    CopyEntry(*boundingSetToSend, i, _boundingSetToSend, i);
    if (maxBitrateKbit != 0 && _boundingSetToSend.ptrTmmbrSet[i] > maxBitrateKbit * 1000) {
      _boundingSetToSend.ptrTmmbrSet[i] = maxBitrateKbit * 1000;
    }
  }
  _boundingSetToSend.lengthOfSet = boundingSetToSend->lengthOfSet;
  return 0;
}

// FindBoundingSet reorders and empties its input, so it gets a copy and the candidates survive for
// CalcMinMaxBitRate. Entries are found by a nonzero rate over the whole capacity, so gaps are
// allowed. With no candidate the result is 0 and the bounding set keeps its earlier content, so
// check the size before reading it.
int32_t TMMBRHelp::FindTMMBRBoundingSet(TMMBRSet *&boundingSet)
{
  CriticalSectionScoped lock(_criticalSection);
  TMMBRSet candidates;
  candidates.VerifyAndAllocateSet(_candidateSet.sizeOfSet);
  uint32_t numCandidates = 0;
  for (uint32_t i = 0; i < _candidateSet.sizeOfSet; ++i) {
    if (_candidateSet.ptrTmmbrSet[i] != 0) {
      CopyEntry(_candidateSet, i, candidates, i);
      numCandidates++;
    }
  }
  boundingSet = &_boundingSet;
  if (numCandidates == 0) {
    return 0;
  }
  const int32_t size = FindBoundingSet(numCandidates, candidates);
  if (size <= 0 || static_cast<uint32_t>(size) > _candidateSet.sizeOfSet) {
    return -1;
  }
  return size;
}

int32_t TMMBRHelp::FindBoundingSet(uint32_t numCandidates, TMMBRSet &candidates)
{
  const uint32_t capacity = candidates.sizeOfSet;
  VerifyAndAllocateBoundingSet(capacity);
  if (numCandidates == 1) {
    for (uint32_t i = 0; i < capacity; ++i) {
      if (candidates.ptrTmmbrSet[i] != 0) {
        CopyEntry(candidates, i, _boundingSet, 0);
        break;
      }
    }
    _boundingSet.lengthOfSet = 1;
    return 1;
  }

  // By overhead, equal overheads keeping their order.
  for (uint32_t i = capacity; i > 1; --i) {
    for (uint32_t j = 0; j + 1 < i; ++j) {
      if (candidates.ptrPacketOHSet[j] > candidates.ptrPacketOHSet[j + 1]) {
        SwapEntries(candidates, j, j + 1);
      }
    }
  }
  // One tuple per overhead: the lowest rate.
  for (uint32_t i = 0; i < capacity; ++i) {
    // The condition tests entry i again on each pass because the body may empty it; the lower-rate
    // entry j then takes over when the outer loop reaches it. On equal rates the earlier entry
    // stays.
    for (uint32_t j = i + 1; j < capacity && candidates.ptrTmmbrSet[i] != 0; ++j) {
      if (candidates.ptrTmmbrSet[j] == 0 ||
          candidates.ptrPacketOHSet[j] != candidates.ptrPacketOHSet[i]) {
        continue;
      }
      if (candidates.ptrTmmbrSet[j] < candidates.ptrTmmbrSet[i]) {
        EmptyEntry(candidates, i);
      } else {
        EmptyEntry(candidates, j);
      }
      numCandidates--;
    }
  }

  // The lowest rate binds first; among equal rates the largest overhead.
  uint32_t first = capacity;
  // The entries are sorted by overhead, so <= lets a later entry of equal rate win, which is the
  // one with the larger overhead.
  for (uint32_t i = 0; i < capacity; ++i) {
    if (candidates.ptrTmmbrSet[i] != 0 &&
        (first == capacity || candidates.ptrTmmbrSet[i] <= candidates.ptrTmmbrSet[first])) {
      first = i;
    }
  }
  uint32_t numBounding = 1;
  CopyEntry(candidates, first, _boundingSet, 0);
  _ptrIntersectionBoundingSet[0] = 0;
  _ptrMaxPRBoundingSet[0] =
      MaxPacketRate(_boundingSet.ptrTmmbrSet[0], _boundingSet.ptrPacketOHSet[0]);
  EmptyEntry(candidates, first);
  numCandidates--;
  // A tuple with less overhead and at least the same rate allows more than the first one at any
  // packet rate above zero, so it can never bind.
  for (uint32_t i = 0; i < capacity; ++i) {
    if (candidates.ptrTmmbrSet[i] != 0 &&
        candidates.ptrPacketOHSet[i] < _boundingSet.ptrPacketOHSet[0]) {
      EmptyEntry(candidates, i);
      numCandidates--;
    }
  }

  uint32_t cur = 0;
  bool takeNext = true;
  TMMBRSet current;
  current.VerifyAndAllocateSet(1);
  // Each bounding tuple holds from its intersection with the one before it. Take A (100000,
  // overhead 20), B (180000, 60) and C (200000, 100). B meets A at 250000, below A's maximum of
  // 625000, and is added. C meets B at 62500, before B begins to bind, so B is dropped; C then
  // meets A at 156250 and is added, leaving A and C.
  while (numCandidates > 0) {
    if (takeNext) {
      while (cur < capacity && candidates.ptrTmmbrSet[cur] == 0) {
        cur++;
      }
      if (cur == capacity) {
        break;
      }
      CopyEntry(candidates, cur, current, 0);
      EmptyEntry(candidates, cur);
    }
    const uint32_t last = numBounding - 1;
    const float intersection = Intersection(current, 0, _boundingSet, last);
    if (intersection <= _ptrIntersectionBoundingSet[last]) {
      // The last tuple never binds once this one is in; the first one always binds.
      if (numBounding > 1) {
        EmptyEntry(_boundingSet, last);
        numBounding--;
        // The same tuple is now compared with the new last entry, so numCandidates must not be
        // lowered yet.
        takeNext = false;
        continue;
      }
    } else if (intersection < _ptrMaxPRBoundingSet[last]) {
      CopyEntry(current, 0, _boundingSet, numBounding);
      _ptrIntersectionBoundingSet[numBounding] = intersection;
      _ptrMaxPRBoundingSet[numBounding] =
          MaxPacketRate(current.ptrTmmbrSet[0], current.ptrPacketOHSet[0]);
      numBounding++;
    }
    numCandidates--;
    takeNext = true;
  }
  _boundingSet.lengthOfSet = numBounding;
  return static_cast<int32_t>(numBounding);
}

uint32_t TMMBRHelp::FloorKbit() const
{
  return _audio != 0 ? kFloorKbitAudio : kFloorKbitVideo;
}

// Takes the lowest candidate rate after packet overhead: 116000 bit/s at 50 packets per second and
// overhead 40 loses 16000 and gives 100 kbit/s. The 0.5 rounds to the nearest kbit. A negative net
// becomes the floor, but one that comes to 0 makes the call return -1 with both outputs at 0. The
// length of the bounding set is only tested for zero.
int32_t TMMBRHelp::CalcMinMaxBitRate(uint32_t totalPacketRate, uint32_t lengthOfBoundingSet,
                                     uint32_t &minBitrateKbit, uint32_t &maxBitrateKbit) const
{
  CriticalSectionScoped lock(_criticalSection);
  if (lengthOfBoundingSet == 0 || _candidateSet.sizeOfSet == 0) {
    return -1;
  }
  uint32_t minimum = UINT_MAX;
  for (uint32_t i = 0; i < _candidateSet.sizeOfSet; ++i) {
    if (_candidateSet.ptrTmmbrSet[i] == 0) {
      continue;
    }
    const double overheadBits = static_cast<double>(totalPacketRate) * 8.0 *
                                static_cast<double>(_candidateSet.ptrPacketOHSet[i]);
    const double net =
        (static_cast<double>(_candidateSet.ptrTmmbrSet[i]) - overheadBits) / 1000.0 + 0.5;
    const int64_t netKbit = static_cast<int64_t>(net);
    const uint32_t rate = netKbit < 0 ? FloorKbit() : static_cast<uint32_t>(netKbit);
    if (rate < minimum) {
      minimum = rate;
    }
  }
  minBitrateKbit = minimum;
  maxBitrateKbit = minimum;
  if (minimum == 0) {
    return -1;
  }
  if (minBitrateKbit < FloorKbit()) {
    minBitrateKbit = FloorKbit();
  }
  if (maxBitrateKbit < FloorKbit()) {
    maxBitrateKbit = FloorKbit();
  }
  return 0;
}

// Several children relay their estimates from their own receive threads.
void TMMBRHelp::SetCalcMinBrKbit(uint32_t minBitrateKbit)
{
  CriticalSectionScoped lock(_criticalSection);
  _calcMinBrKbit = minBitrateKbit;
}

uint32_t TMMBRHelp::GetCalcMinBrKbit() const
{
  CriticalSectionScoped lock(_criticalSection);
  return _calcMinBrKbit;
}

}  // namespace lvx_engine
