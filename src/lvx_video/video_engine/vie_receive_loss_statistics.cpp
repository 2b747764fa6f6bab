// Losses are seen as gaps in the sequence numbers; a missing number is counted
// lost once it has been missing for 201 ms, unless it turned up within 80 ms.
#include "vie_receive_loss_statistics.h"

#include "clock.h"
#include "vie_receiver.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

int64_t NowNs()
{
  // RealTimeMs counts milliseconds while the interval constants are in nanoseconds, so 201 ms has
  // to compare as 201000000.
  return Clock::Get().RealTimeMs() * 1000000;
}

// Reads the big-endian number in bytes 2 and 3 of the RTP header: 0x01 0x02 gives 258. The caller
// must have checked for four bytes.
uint16_t SequenceNumberOf(const uint8_t *packet)
{
  return static_cast<uint16_t>((packet[2] << 8) | packet[3]);
}

}  // namespace

ViEReceiveLossStatistics::ViEReceiveLossStatistics(int32_t traceId)
    : _traceId(traceId),
      _started(0),
      _srtpFailures(0),
      _lastPassTimeNs(NowNs()),
      _highestSequenceNumber(0),
      _invalidPackets(0),
      _uiNetLostPktCounts(0),
      _lateLost(0),
      _receivedBytes(0),
      _uiRcvPkts(0),
      _firstSequenceNumber(0)
{
}

ViEReceiveLossStatistics::~ViEReceiveLossStatistics() = default;

// Each accepted packet adds to the byte and packet totals, duplicates included. The first one only
// sets the baseline; later ones are placed relative to the highest number so far and then drive
// the loss pass, since no timer does.
void ViEReceiveLossStatistics::ChrRcvLostStatistics(const uint8_t *packet, int length)
{
  // A full 1500-byte packet is left out of the figures; the sequence number
  // needs four bytes.
  if (packet == nullptr || length < 4 || length >= 1500) {
    return;
  }
  const uint16_t sequenceNumber = SequenceNumberOf(packet);
  const int64_t nowNs = NowNs();
  _receivedBytes += static_cast<uint64_t>(length);
  ++_uiRcvPkts;
  if (_started == 0) {
    _started = 1;
    _firstSequenceNumber = sequenceNumber;
    _highestSequenceNumber = sequenceNumber;
    _lastPassTimeNs = nowNs;
    return;
  }
  // The step is signed and survives the 16-bit wrap. With the highest at 65534, an arriving 1
  // gives step 3 and the extended number 65537. Step 0, a repeat of the highest, changes no
  // sequence state.
  const int step = ViEReceiver::getSNInterval(
      sequenceNumber, static_cast<uint16_t>(_highestSequenceNumber & 0xFFFF));
  const int64_t extended = _highestSequenceNumber + step;
  if (step <= -1) {
    OnOlderPacket(extended, nowNs);
  } else if (step >= 2) {
    OnGap(extended, nowNs);
  } else if (step == 1) {
    _highestSequenceNumber = extended;
  }
  LossPass(nowNs);
}

// A number that is not in the map was never missing, was already filled in, or has been forgotten,
// so it is ignored. A gap filled after 50 ms is erased and never counted. One filled after 120 ms
// stays, marked late, and the pass that counts it lost also adds it to _lateLost.
void ViEReceiveLossStatistics::OnOlderPacket(int64_t sequenceNumber, int64_t nowNs)
{
  LostMap::iterator found = _lostMap.find(sequenceNumber);
  if (found == _lostMap.end()) {
    return;
  }
  if (nowNs - found->second.detectionTimeNs < kReorderNs) {
    _lostMap.erase(found);
  } else {
    found->second.late = 1;
  }
}

void ViEReceiveLossStatistics::OnGap(int64_t sequenceNumber, int64_t nowNs)
{
  const int64_t oldHighest = _highestSequenceNumber;
  _highestSequenceNumber = sequenceNumber;
  // Step 1001 leaves 1000 numbers missing and is still tracked; step 1002 enters none of them. The
  // highest number moves on in both cases.
  if (sequenceNumber - oldHighest - 1 > kMaxTrackedGap) {
    LVX_TRACE(kTraceWarning, _traceId, "sequence jump %lld after %u, counting restarts",
              static_cast<long long>(sequenceNumber - oldHighest),
              static_cast<unsigned>(oldHighest & 0xFFFF));
  } else {
    // With 100 as the old highest, an arriving 104 enters 101, 102 and 103. These keys lie above
    // the old highest, so no existing entry is overwritten.
    for (int64_t n = oldHighest + 1; n < sequenceNumber; ++n) {
      _DFX_LOST_PACKET &entry = _lostMap[n];
      entry.lostSequenceNumber = static_cast<uint16_t>(n & 0xFFFF);
      entry.highestAtDetection = static_cast<uint16_t>(oldHighest & 0xFFFF);
      entry.detectionTimeNs = nowNs;
      entry.counted = 0;
      entry.late = 0;
    }
  }
  ForgetUnreachable();
}

// Under the descending order upper_bound finds the first key smaller than the limit. With the
// highest at 40000 the limit is 7233: that key stays, and 7232 and below go.
void ViEReceiveLossStatistics::ForgetUnreachable()
{
  // An older packet's step reaches back 32767 numbers at most.
  _lostMap.erase(_lostMap.upper_bound(_highestSequenceNumber - kReachableBack), _lostMap.end());
}

// Runs at most once per 100 ms, so a loss is counted by the first pass that finds it at least 201
// ms old, not at that exact age.
void ViEReceiveLossStatistics::LossPass(int64_t nowNs)
{
  if (nowNs - _lastPassTimeNs < kPassIntervalNs) {
    return;
  }
  _lastPassTimeNs = nowNs;
  for (LostMap::iterator it = _lostMap.begin(); it != _lostMap.end(); ++it) {
    _DFX_LOST_PACKET &entry = it->second;
    const int64_t age = nowNs - entry.detectionTimeNs;
    if (entry.counted == 0 && age >= kCountLostNs) {
      entry.counted = 1;
      // The total goes up before _lateLost. GetChrVieRcvStatistics reads them in the opposite
      // order, which keeps its unsigned difference from going below zero.
      const uint64_t lost = ++_uiNetLostPktCounts;
      if (entry.late != 0) {
        ++_lateLost;
      }
      LVX_TRACE(kTraceWarning, _traceId,
                "lost packet list  SN:%u _uiNetLostPktCounts %llu _uiRcvPkts %llu",
                static_cast<unsigned>(entry.lostSequenceNumber),
                static_cast<unsigned long long>(lost),
                static_cast<unsigned long long>(_uiRcvPkts.load()));
    }
    if (age >= kForgetNs) {
      const size_t before = _lostMap.size();
      _lostMap.erase(it, _lostMap.end());
      LVX_TRACE(kTraceWarning, _traceId, "reduce lostMap size %d --> %d ", static_cast<int>(before),
                static_cast<int>(_lostMap.size()));
      // The erase has invalidated the iterator, so the loop cannot go on.
      return;
    }
  }
}

// The counters are read one by one without a lock, so the figures may stem from slightly different
// moments.
int32_t ViEReceiveLossStatistics::GetChrVieRcvStatistics(
    LVX_V_DEC_CHR_VIE_RCV_STATISTICS *stats) const
{
  if (stats == nullptr) {
    return 0;
  }
  // The late count first: it never runs ahead of the lost count read after it.
  const uint64_t late = _lateLost;
  const uint64_t lost = _uiNetLostPktCounts;
  stats->lostNeverArrived = lost - late;
  stats->lost = lost;
  stats->receivedBytes = _receivedBytes;
  stats->receivedPackets = _uiRcvPkts;
  stats->firstSequenceNumber = _firstSequenceNumber;
  stats->srtpFailures = _srtpFailures;
  stats->invalidPackets = _invalidPackets;
  return 0;
}

void ViEReceiveLossStatistics::CountSrtpFailure()
{
  ++_srtpFailures;
}

void ViEReceiveLossStatistics::CountInvalidPacket()
{
  ++_invalidPackets;
}

// Returns copies in map order. Entries already counted or marked late are included until they are
// forgotten.
std::vector<_DFX_LOST_PACKET> ViEReceiveLossStatistics::LostPackets() const
{
  std::vector<_DFX_LOST_PACKET> packets;
  for (const LostMap::value_type &entry : _lostMap) {
    packets.push_back(entry.second);
  }
  return packets;
}

}  // namespace lvx_engine
