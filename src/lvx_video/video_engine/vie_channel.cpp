// The channel's construction, its modules and their links, the render thread
// object and the receive-pull step.
#include "vie_channel.h"

#include <stdlib.h>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "event_wrapper.h"
#include "process_thread.h"
#include "thread_wrapper.h"
#include "tick_time.h"
#include "vie_network_callback.h"
#include "vie_receiver.h"
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Starting size only; GrowRecvBuffer replaces the buffer when a larger packet turns up.
constexpr uint32_t kRecvBufferSize = 2048;
// An exclusive limit: 65535 bytes is the largest length the buffer grows to, and 65536 is refused.
constexpr uint32_t kMaxPulledPacketSize = 65536;
constexpr unsigned long kRenderWaitMs = 1000;
constexpr int kFinishReceiveCalls = 11;
constexpr int kFinishReceiveSleepMs = 10;

}  // namespace

// Creates the locks, the render thread object and the coding module. The RTP module, receiver and
// sender come from Init, so methods that use _vieReceiver must not be called before it.
ViEChannel::ViEChannel(int32_t channelId, int32_t engineId, uint32_t numberOfCores,
                       ProcessThread &moduleProcessThread, int32_t channelType,
                       _LVX_V_CHANNEL_DATATYPE_INSIDE dataType)
    : ViEFrameProviderBase(channelId, engineId),
      _dataType(dataType),
      _channelId(channelId),
      _engineId(engineId),
      _numberOfCores(numberOfCores),
      // Re-entered: the packet-time-out, SSRC, CSRC and application-data notices call the
      // observers under it, and an observer may register again.
      _callbackCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _netQualityCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _moduleProcessThread(moduleProcessThread),
      _receiveType(static_cast<VideoReceiveType>(0)),
      _channelType(channelType),
      _netQualityPeriodMs(5000),
      _netQualityFirst(10.0f),
      _netQualitySecond(1.0f),
      _netQualityThird(500),
      _netQualityFourth(100),
      // Re-entered: RequestKeyFrame holds it while an internal-source encoder makes the frame,
      // whose send road may bring a looped-back key-frame request to this channel.
      _encoderCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _renderCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _renderThread(ThreadWrapper::CreateThread(DeliverFrameToRenderThread, this, kNormalPriority,
                                                "DeliverToRender")),
      _renderEvent(EventWrapper::Create())
{
  // TraceId reads _engineId and _channelId, so both must be initialised by the time this runs.
  _vcm = VideoCodingModule::Create(TraceId(), _channelType);
  LVX_TRACE(kTraceDebug, TraceId(),
            "ViEChannel::ViEChannel(channelId: %d, engineId: %d) - Constructor", channelId,
            engineId);
}

// Tears down from the users to the things used: the render thread, then the callbacks and
// process-thread entries, then the receiver and sender, and last the modules those were built on.
ViEChannel::~ViEChannel()
{
  LVX_TRACE(kTraceDebug, TraceId(), "ViEChannel Destructor, channelId: %d, engineId: %d",
            _channelId, _engineId);
  // Goes first because the thread's function waits on _renderEvent and enters _renderCritsect,
  // both deleted next.
  delete _renderThread;
  delete _renderEvent;
  delete _renderCritsect;
  if (_rtpRtcp != nullptr) {
    // The module holds pointers to this channel and to _vieSender. They are cleared, and the
    // module taken off the process thread, before the sender is deleted.
    _rtpRtcp->RegisterIncomingRTPCallback(nullptr);
    _rtpRtcp->RegisterSendTransport(nullptr);
    _moduleProcessThread.DeRegisterModule(_rtpRtcp);
  }
  _moduleProcessThread.DeRegisterModule(_vcm);
  if (_channelType == 1 && _vieReceiver != nullptr) {
    WaitForReceiverToFinish();
  }
  // The receiver was built on _rtpRtcp and _vcm, so it must go before they are destroyed.
  delete _vieReceiver;
  delete _vieSender;
  FreeSrtpContexts();
  delete _callbackCritsect;
  delete _netQualityCritsect;
  DeleteAdapters();
  RtpRtcp::DestroyRtpRtcp(_rtpRtcp);
  VideoCodingModule::Destroy(_vcm);
  free(_recvBuffer);
  delete _encoderCritsect;
}

// Polls until Finishreceive returns something other than 0, with at most 11 calls and 10 sleeps of
// 10 ms between them, about 100 ms of sleeping. After that the destructor goes on regardless.
void ViEChannel::WaitForReceiverToFinish()
{
  for (int call = 1; _vieReceiver->Finishreceive() == 0 && call < kFinishReceiveCalls; ++call) {
    TickTime::SleepMS(kFinishReceiveSleepMs);
  }
}

int32_t ViEChannel::TraceId() const
{
  return ViEId(_engineId, _channelId);
}

// Builds the RTP module, receiver and sender, links them and then sets up the coding module. If no
// RTP module could be created the channel carries on without one, and SetNetateMode can add it
// later. After a result of -1 the objects made so far stay in place for the destructor.
int32_t ViEChannel::Init()
{
  _rtpRtcp = RtpRtcp::CreateRtpRtcp(TraceId(), 0, _channelType);
  _vieReceiver = new ViEReceiver(_engineId, _channelId, _rtpRtcp, *_vcm);
  _vieSender = new ViESender(_engineId, _channelId);
  // Must follow the creation of the receiver and sender, since WireModule passes both to the RTP
  // module.
  if (_rtpRtcp != nullptr && WireModule() != 0) {
    return -1;
  }
  _vcm->InitializeReceiver();
  _vcm->RegisterFrameTypeCallback(this);
  _vcm->RegisterReceiveStatisticsCallback(this);
  _vcm->SetRenderDelay(10);
  // Registered last, so the process thread does not run the coding module before its callbacks and
  // render delay are set.
  if (_moduleProcessThread.RegisterModule(_vcm) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "VCM::RegisterModule(vcm) failure");
    return -1;
  }
  return 0;
}

// Sender side first, then the process thread, then RTCP off and the channel's
// feedback entries.
int32_t ViEChannel::WireModule()
{
  _rtpRtcp->InitSender();
  _rtpRtcp->SetSendingMediaStatus(false);
  _rtpRtcp->InitReceiver();
  _rtpRtcp->RegisterIncomingDataCallback(_vieReceiver);
  _rtpRtcp->RegisterSendTransport(_vieSender);
  // A failure here leaves the module partly wired: the RTCP mode and the callbacks to this channel
  // below are not set.
  if (_moduleProcessThread.RegisterModule(_rtpRtcp) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "RTP::RegisterModule failure");
    return -1;
  }
  _rtpRtcp->SetKeyFrameRequestMethod(kKeyFrameReqNone);
  _rtpRtcp->SetRTCPStatus(kRtcpOff);
  _rtpRtcp->RegisterIncomingRTPCallback(this);
  _rtpRtcp->RegisterSetNackStatusCallback(this);
  _rtpRtcp->RegisterIncomingRTCPCallback(this);
  return 0;
}

// Without an RTP module this returns 0 and registers nothing, as do the three methods that follow;
// isRTPRTCPNULL tells the two cases apart.
int32_t ViEChannel::RegisterSendRtpRtcpModule(RtpRtcp &sendRtpRtcpModule)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->RegisterDefaultModule(&sendRtpRtcpModule);
}

int32_t ViEChannel::DeregisterSendRtpRtcpModule()
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->DeRegisterDefaultModule();
}

int32_t ViEChannel::RegisterSendRtpRtcpModuleOnly(RtpRtcp &sendRtpRtcpModule)
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->RegisterDefaultModuleOnly(&sendRtpRtcpModule);
}

int32_t ViEChannel::DeregisterSendRtpRtcpModuleOnly()
{
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  return _rtpRtcp->DeRegisterDefaultModuleOnly();
}

// Adds the RTP module to a channel that has none. Any mode other than 0, or an existing module,
// makes it a no-op that returns 0. Init must have run, because the receiver and sender are used
// here.
int32_t ViEChannel::SetNetateMode(int32_t mode)
{
  if (mode != 0 || _rtpRtcp != nullptr) {
    return 0;
  }
  _rtpRtcp = RtpRtcp::CreateRtpRtcp(TraceId(), 0, _channelType);
  if (_rtpRtcp == nullptr) {
    return 0;
  }
  if (WireModule() != 0) {
    return 0;
  }
  // The receiver was built with a null RTP module, so it has to be told about the new one.
  return _vieReceiver->RegisterRTPRTCP(_rtpRtcp);
}

int32_t ViEChannel::isRTPRTCPNULL()
{
  return _rtpRtcp == nullptr ? 1 : 0;
}

RtpRtcp *ViEChannel::GetDecRtprtcpModule()
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  return _rtpRtcp;
}

ViESender *ViEChannel::GetTransport()
{
  return _vieSender;
}

ViEReceiver *ViEChannel::GetReceiver()
{
  return _vieReceiver;
}

VideoCodingModule *ViEChannel::GetVCM()
{
  return _vcm;
}

int32_t ViEChannel::GetChannelType()
{
  return _channelType;
}

int32_t ViEChannel::RegisterVCM(VideoCodingModule *vcm)
{
  return _vieReceiver->RegisterVCM(vcm);
}

int32_t ViEChannel::RegisterOriChannel(ViEChannel *channel)
{
  return _vieReceiver->RegisterOriChannel(channel);
}

int32_t ViEChannel::RegisterReceiverRtx()
{
  return 0;
}

int32_t ViEChannel::SetReceiveType(VideoReceiveType type, ViENetworkCallback * /*callback*/)
{
  _receiveType = type;
  return 0;
}

// Static entry point for the render thread; obj is the channel that the constructor passed to
// CreateThread.
int ViEChannel::DeliverFrameToRenderThread(void *obj)
{
  return static_cast<ViEChannel *>(obj)->DeliverFrameToRender();
}

// One round of the render thread: it waits up to 1 s for a signal and then delivers _renderFrame.
// It returns 1 after a timeout as well, so an idle second is not reported as a failure.
int ViEChannel::DeliverFrameToRender()
{
  if (_renderEvent->Wait(kRenderWaitMs) != kEventSignaled) {
    return 1;
  }
  // Entering and leaving at once waits for a thread that is inside the section to finish. The
  // frame callbacks then run without this lock held.
  _renderCritsect->Enter();
  _renderCritsect->Leave();
  ViEFrameProviderBase::DeliverFrame(_renderFrame, 0, nullptr);
  return 1;
}

int ViEChannel::FrameCallbackChanged()
{
  return -1;
}

int ViEChannel::ChannelRecvThreadFunction(void *obj)
{
  return static_cast<ViEChannel *>(obj)->ChannelRecvProcess();
}

// Pulls one packet and passes it to the receiver. It returns 1 on every path, so an empty pull, a
// failed allocation or a dropped packet cannot be told from success.
int ViEChannel::ChannelRecvProcess()
{
  if (_pullReceive == 0 || _pullSource == nullptr) {
    return 1;
  }
  // Allocated on the first pull, so a channel that does not pull packets has no such buffer.
  if (_recvBuffer == nullptr) {
    _recvBuffer = static_cast<uint8_t *>(malloc(kRecvBufferSize));
    if (_recvBuffer == nullptr) {
      return 1;
    }
    _recvBufferSize = kRecvBufferSize;
  }
  // Works both ways: it goes in as the room available and comes back as the packet's length, which
  // may be larger than the room.
  uint32_t length = _recvBufferSize;
  int32_t isRtcp = 0;
  if (_pullSource->GetRecvPacket(_channelId, _recvBuffer, length, isRtcp) != 0) {
    return 1;
  }
  // With the first buffer of 2048 bytes, a packet of 3000 ends here: it is not passed on, the
  // buffer grows to 3000, and the next pull offers that much.
  if (length > _recvBufferSize) {
    GrowRecvBuffer(length);
    return 1;
  }
  if (isRtcp != 0) {
    _vieReceiver->ReceivedRTCPPacket(_recvBuffer, static_cast<int32_t>(length));
  } else {
    _vieReceiver->ReceivedRTPPacket(_recvBuffer, static_cast<int32_t>(length));
  }
  return 1;
}

// The packet that did not fit is dropped; the next pull gets the larger buffer.
void ViEChannel::GrowRecvBuffer(uint32_t length)
{
  if (length >= kMaxPulledPacketSize) {
    LVX_TRACE(kTraceError, TraceId(), "GetRecvPacket: input:%u output:%u maxPktSize:%u!",
              _recvBufferSize, length, kMaxPulledPacketSize);
    return;
  }
  // The new buffer is obtained before the old one is freed, so a failed allocation leaves the old
  // buffer and its size valid. Nothing is copied over, because the old contents are not needed.
  uint8_t *larger = static_cast<uint8_t *>(malloc(length));
  if (larger == nullptr) {
    return;
  }
  free(_recvBuffer);
  _recvBuffer = larger;
  _recvBufferSize = length;
}

}  // namespace lvx_engine
