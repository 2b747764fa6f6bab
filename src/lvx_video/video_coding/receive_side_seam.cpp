// The receive-side operations of the coding module. Received video does not
// reach this module yet, so each one refuses with -7 and a log line.
#include "video_coding_impl.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {
// Negative, so a caller that tests for < 0 sees the refusal even where the normal result is a
// count of milliseconds, as in Delay.
constexpr int32_t kUninitialized = -7;

// A free function, so it has no module to ask: the caller passes its own TraceId() and
// __FUNCTION__, and the log line then names the refused operation and not this helper.
int32_t NoReceiveSide(int32_t traceId, const char *operation)
{
  VCM_TRACE(kTraceWarning, traceId, "%s: no receive side in this module", operation);
  return kUninitialized;
}
}  // namespace

// These members have the same signatures as those in receive_side.cpp, so one program can link
// only one of the two files.
int32_t VideoCodingModuleImpl::SetReceiveChannelParameters(uint32_t)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::InitializeReceiver()
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::RegisterReceiveStatisticsCallback(VCMReceiveStatisticsCallback *)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

// The pointer is not stored, so a callback passed here is never called through this module.
int32_t VideoCodingModuleImpl::RegisterFrameTypeCallback(VCMFrameTypeCallback *)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::RegisterFrameStorageCallback(VCMFrameStorageCallback *)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::RegisterPacketRequestCallback(VCMPacketRequestCallback *)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::SetARQWaitPktTime(uint32_t)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::IncomingPacket(const uint8_t *, uint32_t, const LvxRTPHeader &)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::SetMinimumPlayoutDelay(uint32_t)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::SetRenderDelay(uint32_t)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::Delay() const
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

// The output argument is left as the caller had it, so it holds no result after the -7.
int32_t VideoCodingModuleImpl::ReceivedFrameCount(VCMFrameCount &) const
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::GetChrJBStatistics(LVX_V_DEC_CHR_JB_STATISTICS *) const
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::ForceIdrRequest()
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::SetTSMode(int32_t)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

int32_t VideoCodingModuleImpl::GetSessionRxBrRaw(uint32_t, uint16_t &)
{
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

// Unlike the other refusals this one writes its output: size arrives as the capacity of the list,
// and left unchanged it would read as that many valid entries to a caller that ignores the result.
int32_t VideoCodingModuleImpl::NackList(uint16_t *, uint16_t &size)
{
  size = 0;
  return NoReceiveSide(TraceId(), __FUNCTION__);
}

}  // namespace lvx_engine
