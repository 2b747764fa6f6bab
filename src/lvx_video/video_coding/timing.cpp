// The receive side's delay settings.
#include "timing.h"

#include "critical_section_scoped.h"
#include "vcm_trace.h"

namespace lvx_engine {

// A timing with a master copies the master's extrapolator pointer and creates none, so the master
// has to be constructed first.
VCMTiming::VCMTiming(int32_t vcmId, int32_t timingId, VCMTiming *master)
    : _timingLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _vcmId(vcmId),
      _timingId(timingId),
      _isMaster(master == nullptr ? 1 : 0),
      _tsExtrapolator(master == nullptr ? new VCMTimestampExtrapolator() : master->_tsExtrapolator)
{
}

VCMTiming::~VCMTiming()
{
  // Two timings can hold the same pointer; deleting it in both would free it twice.
  if (_isMaster != 0) {
    delete _tsExtrapolator;
  }
  delete _timingLock;
}

// Takes no lock, because RenderTimeMs calls it while holding _timingLock, which is not re-entrant.
// Module 3 with timing 1 gives 3 * 65536 + 1 = 196609.
int32_t VCMTiming::TraceId() const
{
  return VCMId(_vcmId) + _timingId;
}

// Restores the delay values only; the extrapolator and the ids stay.
void VCMTiming::Reset(int64_t /*nowMs*/)
{
  CriticalSectionScoped cs(_timingLock);
  _renderLatencyMs = kDefaultRenderDelayMs;
  _minimumDelayMs = 0;
}

void VCMTiming::SetRenderDelay(uint32_t renderDelayMs)
{
  CriticalSectionScoped cs(_timingLock);
  _renderLatencyMs = renderDelayMs;
}

void VCMTiming::SetMinimumTotalDelay(uint32_t minTotalDelayMs)
{
  CriticalSectionScoped cs(_timingLock);
  _minimumDelayMs = minTotalDelayMs;
}

uint32_t VCMTiming::TargetVideoDelay() const
{
  CriticalSectionScoped cs(_timingLock);
  return _renderLatencyMs;
}

int64_t VCMTiming::GetCurTime(int64_t nowMs) const
{
  // Locked as well: the render delay may be set from another thread.
  CriticalSectionScoped cs(_timingLock);
  return nowMs + _renderLatencyMs;
}

// The returned time is nowMs itself. The extrapolated time and both delays go only into the
// master's trace, so changing a delay doesn't move this result; GetCurTime is the method that adds
// the render delay.
int64_t VCMTiming::RenderTimeMs(uint32_t frameTimestamp, int64_t nowMs, int64_t /*oldestTimeMs*/,
                                int32_t /*flag*/) const
{
  CriticalSectionScoped cs(_timingLock);
  const int64_t renderTimeMs = nowMs;
  if (_isMaster != 0) {
    const int64_t localTimeMs = _tsExtrapolator->ExtrapolateLocalTime(frameTimestamp);
    LVX_TRACE(kTraceDebug, TraceId(), "ExtrapolateLocalTime(%u)=%u ms,_currentDelayMs %d",
              frameTimestamp, static_cast<uint32_t>(localTimeMs), 0);
    LVX_TRACE(kTraceDebug, TraceId(),
              "Render frame %u at %u. Render delay %u, required delay %u, max decode time %u, "
              "min total delay %u",
              frameTimestamp, static_cast<uint32_t>(renderTimeMs), _renderLatencyMs, 0u, 0u,
              _minimumDelayMs);
  }
  return renderTimeMs;
}

}  // namespace lvx_engine
