/*
 * Implements channel creation and deletion, sending, snapshots, app state and CPU figures, mainly
 * by finding a channel or its encoder and passing the call on. Channel lookups go through a
 * ViEChannelManagerScoped object, which holds the channel manager's read lock while the found
 * pointer is in use. Failures are traced, and codes such as 12002 for an unknown channel go into
 * the last error. Init sets the flag that creating, deleting and counting channels, the app state
 * and the video profile depend on.
 */
#include "vie_base_impl.h"

#include "sys_info_get_wrapper.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"
#include "vie_frame_provider_base.h"
#include "vie_input_manager.h"
#include "vie_performance_monitor.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// The one channel data type that StartSend lets through without an encoder.
constexpr unsigned char kRtcpOnlyChannel = 2;

}  // namespace

ViEBaseImpl::ViEBaseImpl() : ViEBaseImpl(new ViEPerformanceMonitor(0)) {}

// Owns both objects and deletes them in the destructor. The instance id comes from a base, which
// is built before this body runs and outlives the destructor's, so both can trace with it.
ViEBaseImpl::ViEBaseImpl(ViEPerformanceMonitor *monitor)
    : _vePerformanceMonitor(monitor), _sysInfoGet(SysInfoGetWrapper::CreateSysInfoGet())
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViEBaseImpl::ViEBaseImpl() Ctor");
}

ViEBaseImpl::~ViEBaseImpl()
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViEBaseImpl::~ViEBaseImpl() Dtor");
  delete _sysInfoGet;
  delete _vePerformanceMonitor;
}

int ViEBaseImpl::Release()
{
  static const ViEReleaseTexts kTexts = {"ViEBase::Release()", "ViEBase release too many times",
                                         "ViEBase reference count: %d"};
  return ReleaseInterface(*this, kTexts);
}

// The trace id is a parameter because GetVideoProfile traces under 0, while the other callers use
// the engine's own id.
bool ViEBaseImpl::CheckInitialized(int traceId)
{
  if (IsInitialized()) {
    return true;
  }
  SetLastError(kViEBaseNotInitialized);
  LVX_TRACE(kTraceError, traceId, "ViE instance %d not initialized", _instanceId);
  return false;
}

// A second call changes nothing and returns -1; it leaves a warning record but no last error.
int ViEBaseImpl::Init()
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "Init");
  if (IsInitialized()) {
    LVX_TRACE(kTraceWarning, ViEId(_instanceId), "Init called twice");
    return -1;
  }
  SetInitialized();
  return 0;
}

// Only -1 counts as a failed creation. The caller's id is then overwritten with -1, so that no
// stale channel number is left in it.
int ViEBaseImpl::ChannelCreated(int result, int &videoChannel)
{
  if (result == -1) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "Could not create channel");
    videoChannel = -1;
    SetLastError(kViEBaseChannelCreationFailed);
    return -1;
  }
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "channel created: %d", videoChannel);
  return 0;
}

int ViEBaseImpl::CreateChannel(int &videoChannel, _LVX_V_CHANNEL_DATATYPE_INSIDE dataType)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "ViEBaseImpl::CreateChannel");
  if (!CheckInitialized(ViEId(_instanceId))) {
    return -1;
  }
  // ChannelCreated takes videoChannel by reference and so reads it after the manager's call has
  // run, whichever argument is evaluated first.
  return ChannelCreated(_channelManager->CreateChannel(videoChannel, dataType), videoChannel);
}

int ViEBaseImpl::CreateChannel(int &videoChannel, int originalChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "originalChannel:%d", originalChannel);
  if (!CheckInitialized(ViEId(_instanceId))) {
    return -1;
  }
  ViEChannelManagerScoped cs(*_channelManager);
  // Checked up front so that a bad original is reported as 12002, apart from a failed creation,
  // which is 12001.
  if (cs.Channel(originalChannel) == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "originalChannel does not exist.");
    SetLastError(kViEBaseInvalidChannelId);
    return -1;
  }
  return ChannelCreated(_channelManager->CreateChannel(videoChannel, originalChannel),
                        videoChannel);
}

int ViEBaseImpl::DeleteChannel(int videoChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "videoChannel: %d", videoChannel);
  if (!CheckInitialized(ViEId(_instanceId))) {
    return -1;
  }
  {
    ViEChannelManagerScoped cs(*_channelManager);
    if (cs.Channel(videoChannel) == nullptr) {
      LVX_TRACE(kTraceError, ViEId(_instanceId), "channel %d doesn't exist", videoChannel);
      SetLastError(kViEBaseInvalidChannelId);
      return -1;
    }
    // May be null: a channel can exist without an encoder, and the deletion then skips the pause
    // and the provider.
    ViEEncoder *encoder = cs.Encoder(videoChannel);
    if (encoder != nullptr) {
      encoder->Pause();
    }
    // A shared encoder stays registered for the channels still using it.
    if (encoder != nullptr && !cs.ChannelUsingViEEncoder(videoChannel)) {
      // Taken inside the channel manager's lock, the same order as in
      // ViECaptureImpl::ConnectCaptureDevice.
      ViEInputManagerScoped is(*_inputManager);
      ViEFrameProviderBase *provider = is.FrameProvider(encoder);
      if (provider != nullptr) {
        // The encoder leaves its frame source before the channel goes, so the source stops
        // delivering to it.
        provider->DeregisterFrameCallback(encoder);
      }
    }
  }
  // Both read locks are released: the manager takes its write lock here.
  if (_channelManager->DeleteChannel(videoChannel) == -1) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "Could not delete channel %d", videoChannel);
    SetLastError(kViEBaseUnknownError);
    return -1;
  }
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "channel deleted: %d", videoChannel);
  return 0;
}

// Pauses the encoder around the channel's start and restarts it whether or not the start
// succeeded, so a failed start does not leave it paused. A missing encoder is accepted only for a
// channel of data type 2.
int ViEBaseImpl::StartSend(int videoChannel, unsigned char dataType)
{
  // For engine 1 and channel 5 the id is 65536 + 5 = 65541; without a channel it would be 65536 +
  // 65535 = 131071.
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "channel: %d", videoChannel);
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = ExistingChannel(cs, videoChannel);
  if (channel == nullptr) {
    return -1;
  }
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder != nullptr) {
    encoder->MarkChannelType(dataType);
    encoder->Pause();
  } else if (channel->GetChannelDataType() != kRtcpOnlyChannel) {
    LVX_TRACE(kTraceError, traceId, "Could not find encoder for channel %d", videoChannel);
    return -1;
  }
  const int32_t error = channel->StartSend(dataType);
  if (encoder != nullptr) {
    if (error == 0) {
      // A receiver can start decoding only at a key frame, so one is requested before the encoder
      // runs again.
      encoder->SendKeyFrame();
    }
    encoder->Restart();
  }
  if (error == 0) {
    return 0;
  }
  LVX_TRACE(kTraceError, traceId, "Could not start sending on channel %d", videoChannel);
  // Only 12004 is passed on as it is; any other channel error is reported as 12007.
  SetLastError(error == kViEBaseAlreadySending ? kViEBaseAlreadySending : kViEBaseUnknownError);
  return -1;
}

int ViEBaseImpl::StopSend(int videoChannel)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "channel: %d", videoChannel);
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = ExistingChannel(cs, videoChannel);
  if (channel == nullptr) {
    return -1;
  }
  const int32_t error = channel->StopSend();
  if (error == 0) {
    return 0;
  }
  LVX_TRACE(kTraceError, traceId, "Could not stop sending on channel %d", videoChannel);
  // Stopping a channel that is not sending still returns -1, but last error 12005 lets the caller
  // tell it from a real failure, which is 12007.
  if (error == kViEBaseNotSending) {
    LVX_TRACE(kTraceWarning, traceId, "Not sending on channel %d", videoChannel);
    SetLastError(kViEBaseNotSending);
  } else {
    LVX_TRACE(kTraceError, traceId, "Could not stop sending on channel %d. error:%d", videoChannel,
              error);
    SetLastError(kViEBaseUnknownError);
  }
  return -1;
}

// Returns 0 even for an unknown channel; the caller sees that case only as last error 12002.
int ViEBaseImpl::SetStopDataSendFlag(int videoChannel, int stopDataSendFlag)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "videoChannel: %d SetStopDataSendFlag:%d ", videoChannel,
            stopDataSendFlag);
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, traceId, "Channel %d does not exist!\n", videoChannel);
    SetLastError(kViEBaseInvalidChannelId);
    return 0;
  }
  channel->SetStopDataSendFlag(stopDataSendFlag);
  return 0;
}

int ViEBaseImpl::RegisterObserver(ViEBaseObserver &)
{
  return 0;
}

int ViEBaseImpl::DeregisterObserver()
{
  return 0;
}

// The code may stem from another interface, since they all record into the one shared data.
int ViEBaseImpl::LastError()
{
  return LastErrorInternal();
}

int ViEBaseImpl::GetChannelNum(int *withEncoder, int *withoutEncoder)
{
  if (!CheckInitialized(ViEId(_instanceId))) {
    return -1;
  }
  _channelManager->GetChannelNum(withEncoder, withoutEncoder);
  return 0;
}

int ViEBaseImpl::GetCpuConsume(int &cpuLoad)
{
  LVX_TRACE(kTraceDebug, -1, "%s", "");
  // The monitor's call needs an output argument; only its return value is used here.
  int unused = 0;
  cpuLoad = _vePerformanceMonitor->GetAverageSystemCPU(unused);
  return 0;
}

int ViEBaseImpl::CpuUsageMultiCore(unsigned int &numCores, unsigned int *&coreLoads)
{
  return _vePerformanceMonitor->CpuUsageMultiCore(numCores, coreLoads);
}

int ViEBaseImpl::SetAppState(unsigned char state)
{
  if (!CheckInitialized(ViEId(_instanceId))) {
    return -1;
  }
  _sysInfoGet->SetAppState(state);
  return 0;
}

int ViEBaseImpl::GetAppState(unsigned char *state)
{
  if (!CheckInitialized(ViEId(_instanceId))) {
    return -1;
  }
  _sysInfoGet->GetAppState(state);
  return 0;
}

// A nonzero side addresses the channel's encoder, zero the channel itself, which the record calls
// the decoder. A missing target gives last error 12002 on either side.
int ViEBaseImpl::SetChannelSnapshot(int videoChannel, int snapshot, int side)
{
  if (side != 0) {
    ViEEncoder *encoder = _channelManager->ViEEncoderPtr(videoChannel);
    if (encoder == nullptr) {
      LVX_TRACE(kTraceError, ViEId(_instanceId), "channel  encoder(%d) doesn't exist",
                videoChannel);
      SetLastError(kViEBaseInvalidChannelId);
      return -1;
    }
    encoder->SetChannelSnapshot(snapshot);
    return 0;
  }
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "channel decoder(%d) doesn't exist", videoChannel);
    SetLastError(kViEBaseInvalidChannelId);
    return -1;
  }
  channel->SetChannelSnapshot(snapshot);
  return 0;
}

int ViEBaseImpl::GetVideoProfile(int videoChannel, short *profile)
{
  LVX_TRACE(kTraceDebug, 0, "decChannel:%d", videoChannel);
  if (!CheckInitialized(0)) {
    return -1;
  }
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, 0, "channel %d doesn't exist", videoChannel);
    SetLastError(kViEBaseInvalidChannelId);
    return -1;
  }
  // The channel's own result goes back unchanged; a failure in it sets no last error here.
  return channel->GetVideoProfile(profile);
}

// Takes the caller's scope rather than opening its own, because the returned pointer is to be used
// only while that scope holds the lock.
ViEChannel *ViEBaseImpl::ExistingChannel(const ViEChannelManagerScoped &cs, int videoChannel)
{
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), "Channel %d does not exist",
              videoChannel);
    SetLastError(kViEBaseInvalidChannelId);
  }
  return channel;
}

// A channel that exists but has no encoder leaves only a record; the last error keeps its earlier
// value.
ViEEncoder *ViEBaseImpl::FlagEncoder(const ViEChannelManagerScoped &cs, int videoChannel)
{
  if (ExistingChannel(cs, videoChannel) == nullptr) {
    return nullptr;
  }
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel),
              "Could not find encoder for channel %d", videoChannel);
  }
  return encoder;
}

// Returns 0 even when no encoder was found, so the return value does not show whether the flag was
// applied.
int ViEBaseImpl::SetSkipFrameFlag(int videoChannel, signed char skip)
{
  ViEChannelManagerScoped cs(*_channelManager);
  ViEEncoder *encoder = FlagEncoder(cs, videoChannel);
  if (encoder != nullptr) {
    encoder->SetSkipFrameFlag(skip);
  }
  return 0;
}

int ViEBaseImpl::SetEnable16BitCrop(int videoChannel, signed char enable)
{
  ViEChannelManagerScoped cs(*_channelManager);
  ViEEncoder *encoder = FlagEncoder(cs, videoChannel);
  if (encoder != nullptr) {
    encoder->SetEnable16BitCrop(enable);
  }
  return 0;
}

int ViEBaseImpl::SetNetateMode(int videoChannel, int relinkSwitch, int mode)
{
  return _channelManager->SetNetateMode(videoChannel, relinkSwitch, mode);
}

}  // namespace lvx_engine
