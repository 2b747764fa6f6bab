// The coding module's periodic jobs on the engine's process thread: sent
// statistics with the no-output watchdog, and the encode status with the
// CPU-driven rate.
#include "clock.h"
#include "critical_section_scoped.h"
#include "engine_switches.h"
#include "vcm_trace.h"
#include "video_coding_impl.h"

namespace lvx_engine {

namespace {
constexpr int32_t kSendChannel = 2;
// Empty statistics periods after which the watchdog speaks.
constexpr uint32_t kNoDataPeriods = 4;
// Media optimisation's statistics tick.
constexpr int64_t kStatisticsTick = -2;
}  // namespace

// The slow timer sets the pace only while the receiver runs without NACK and the dual receiver is
// passive. The two send timers are not consulted here; Process checks them on whichever tick
// comes.
int32_t VideoCodingModuleImpl::TimeUntilNextProcess()
{
  const bool slow = _receiver.NackMode() == kNoNack && _dualReceiver.State() == kPassive;
  return slow ? _slowTimer.TimeUntilProcess() : _cadenceTimer.TimeUntilProcess();
}

// Each due timer is restarted before its job runs, so the time the job takes doesn't lengthen the
// period. The cadence and slow timers carry no job and are restarted only to pace
// TimeUntilNextProcess.
int32_t VideoCodingModuleImpl::Process()
{
  if (_channelType == kSendChannel && _sendStatisticsTimer.TimeUntilProcess() == 0) {
    _sendStatisticsTimer.Processed();
    SendStatisticsJob();
  }
  if (_channelType == kSendChannel && _encodeStatusTimer.TimeUntilProcess() == 0) {
    _encodeStatusTimer.Processed();
    UpdateEncodeStatus();
    ConfigEncoderOnlyByCpuLoading();
  }
  if (_cadenceTimer.TimeUntilProcess() == 0) {
    _cadenceTimer.Processed();
  }
  if (_slowTimer.TimeUntilProcess() == 0) {
    _slowTimer.Processed();
  }
  return 0;
}

void VideoCodingModuleImpl::SendStatisticsJob()
{
  CriticalSectionScoped cs(_sendLock);
  uint16_t codecWidth = 0;
  uint16_t codecHeight = 0;
  _mediaOptimization.GetCodeSize(codecWidth, codecHeight);
  uint32_t periodMs = 0;
  // Adding 0.5 before the cast rounds to the nearest integer, so 14.6 is reported as 15.
  const uint32_t bitRate =
      static_cast<uint32_t>(_mediaOptimization.SentBitRate(periodMs, kVieStatusCurrent) + 0.5f);
  const uint32_t frameRate =
      static_cast<uint32_t>(_mediaOptimization.SentFrameRate(kVieStatusCurrent, 0) + 0.5f);
  VCMFrameCount counts = {};
  _mediaOptimization.SentFrameCount(counts);
  LVX_TRACE(kTraceInfo, TraceId(),
            "Enc_Status:codec type=%d codec width=%d codec height=%d width=%d height=%d "
            "EncbitRate=%d EncframeRate=%d EncodeKeyFrames=%d EncodedNonKeyFrames=%d",
            _sendCodecType, codecWidth, codecHeight, _inputWidth, _inputHeight, bitRate, frameRate,
            counts.numKeyFrames, counts.numDeltaFrames);
  if (EnableNetAte() == 0 && SceneMode() != 3) {
    const bool noInput = _inputWidth == 0 && _inputHeight == 0;
    if (noInput || (bitRate == 0 && frameRate == 0)) {
      // Four empty periods in a row pass silently, the fifth is traced and the count starts again.
      // A period with output also clears it, so only consecutive empty periods add up.
      if (++_noDataCount > kNoDataPeriods) {
        LVX_TRACE(kTraceError, _id, "ENC_ERROR:No encoder data in 5s");
        _noDataCount = 0;
      }
    } else {
      if (frameRate < _arsMinFrameRate) {
        LVX_TRACE(kTraceError, _id, "ENC_ERROR:Actual framerate %d < ars minFrameRate %d.",
                  frameRate, _arsMinFrameRate.load());
      }
      _noDataCount = 0;
    }
  }
  // Called with _sendLock held. RegisterSendStatisticsCallback takes the same lock, so a sink
  // can't be swapped from another thread during the call.
  if (_sendStatisticsSink != nullptr) {
    _sendStatisticsSink->SendStatistics(bitRate, frameRate);
  }
}

// Without an encoder there is nothing to measure, so media optimisation gets no tick. The lock is
// released on return, before Process goes on to the CPU-driven configuration.
void VideoCodingModuleImpl::UpdateEncodeStatus()
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr) {
    return;
  }
  const int64_t now = Clock::Get().RealTimeMs();
  _mediaOptimization.UpdateBitRateEstimate(kStatisticsTick, now);
  _mediaOptimization.ProcessIncomingFrameRate(now, 1);
}

}  // namespace lvx_engine
