/*
 * Hands raw frames to the registered sinks and merges the sinks' wishes into one answer for the
 * producer. The sinks live in _frameCallbacks, keyed by their address, with the observer id as the
 * item. Registering and deregistering hold both locks, so a reader needs just one: delivery and
 * counting take _providerCritSect, the format, frame-rate and reminder calls take
 * _callbackCritSect. Once the list has changed and the locks are released, FrameCallbackChanged
 * lets the derived provider react.
 */
#include "vie_frame_provider_base.h"

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "video_frame.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// The address serves as the key, so registering a sink twice hits the same entry. It must be the
// address of the ViEFrameCallback base, because Sink casts the number straight back to that type.
int64_t Key(const ViEFrameCallback *callback)
{
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(callback));
}

ViEFrameCallback *Sink(MapItem *item)
{
  return reinterpret_cast<ViEFrameCallback *>(static_cast<intptr_t>(item->GetId()));
}

}  // namespace

ViEFrameProviderBase::ViEFrameProviderBase(int id, int engineId)
    : _id(id),
      _engineId(engineId),
      // Re-entered: DeliverFrame calls the sinks under it, and a sink may deregister itself.
      _providerCritSect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      // Re-entered: GetBestFormat, GetEncodeFrameRate and IncomingFrameRemind call the sinks
      // under it, and a sink may deregister itself.
      _callbackCritSect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _extraFrame(nullptr)
{
}

ViEFrameProviderBase::~ViEFrameProviderBase()
{
  if (_frameCallbacks.Size() > 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "FramCallbacks still exist when Provider deleted %d",
              _frameCallbacks.Size());
  }
  // Neither lock is taken, so no other thread may still be using the provider. The derived part is
  // already destroyed, and FrameCallbackChanged is pure here, so a sink must not answer
  // ProviderDestroyed by deregistering.
  for (MapItem *item = _frameCallbacks.First(); item != nullptr;
       item = _frameCallbacks.Next(item)) {
    Sink(item)->ProviderDestroyed(_id);
  }
  while (_frameCallbacks.Size() > 0) {
    _frameCallbacks.Erase(_frameCallbacks.First());
  }
  delete _providerCritSect;
  delete _callbackCritSect;
  delete _extraFrame;
}

int ViEFrameProviderBase::Id() const
{
  return _id;
}

int ViEFrameProviderBase::TraceId() const
{
  return ViEId(_engineId, _id);
}

int ViEFrameProviderBase::RegisterFrameCallback(int observerId, ViEFrameCallback *callbackObject)
{
  if (callbackObject == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), " No argument");
    return -1;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "(0x%p)", static_cast<void *>(callbackObject));
  // The provider lock comes before the callback lock, in the same order as in
  // DeregisterFrameCallback. Holding both keeps deliveries and queries out while the map changes.
  _providerCritSect->Enter();
  _callbackCritSect->Enter();
  const bool known = _frameCallbacks.Find(Key(callbackObject)) != nullptr;
  if (!known) {
    _frameCallbacks.Insert(Key(callbackObject),
                           reinterpret_cast<void *>(static_cast<intptr_t>(observerId)));
  }
  _callbackCritSect->Leave();
  _providerCritSect->Leave();
  if (known) {
    LVX_TRACE(kTraceWarning, TraceId(), "0x%p already registered",
              static_cast<void *>(callbackObject));
    return -1;
  }
  // Reached only for a newly added sink, which starts with a delay of 0. This call and the next
  // run after the locks taken above are released.
  callbackObject->DelayChanged(_id, 0);
  FrameCallbackChanged();
  return 0;
}

int ViEFrameProviderBase::DeregisterFrameCallback(const ViEFrameCallback *callbackObject)
{
  if (callbackObject == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), " No argument");
    return -1;
  }
  const void *address = callbackObject;
  LVX_TRACE(kTraceInfo, TraceId(), "(0x%p)", address);
  _providerCritSect->Enter();
  _callbackCritSect->Enter();
  MapItem *item = _frameCallbacks.Find(Key(callbackObject));
  if (item != nullptr) {
    _frameCallbacks.Erase(item);
  }
  _callbackCritSect->Leave();
  _providerCritSect->Leave();
  // Erase has already taken the entry out, so item may only be compared with null here, not
  // dereferenced.
  if (item == nullptr) {
    LVX_TRACE(kTraceWarning, TraceId(), "0x%p not found", address);
    return -1;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "0x%p deregistered", address);
  FrameCallbackChanged();
  return 0;
}

bool ViEFrameProviderBase::IsFrameCallbackRegistered(const ViEFrameCallback *callbackObject)
{
  if (callbackObject == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "No argument");
    return false;
  }
  const void *address = callbackObject;
  LVX_TRACE(kTraceInfo, TraceId(), "(0x%p)", address);
  _callbackCritSect->Enter();
  const bool known = _frameCallbacks.Find(Key(callbackObject)) != nullptr;
  _callbackCritSect->Leave();
  if (!known) {
    LVX_TRACE(kTraceInfo, TraceId(), " 0x%p not registered", address);
    return false;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "0x%p is registered", address);
  return true;
}

int ViEFrameProviderBase::NumberOfRegistersFrameCallbacks()
{
  // Shares the lock with DeliverFrame, so a count asked for by another thread waits for a running
  // delivery to end.
  _providerCritSect->Enter();
  const int count = _frameCallbacks.Size();
  _providerCritSect->Leave();
  return count;
}

void ViEFrameProviderBase::DeliverFrame(VideoFrame &videoFrame, int numCSRCs,
                                        const unsigned int *CSRC)
{
  int imotion = -1;
  _providerCritSect->Enter();
  // A single sink needs no copy, so whatever it changes in the frame is visible to the caller
  // afterwards. With no sink at all, the frame is dropped.
  if (_frameCallbacks.Size() == 1) {
    Sink(_frameCallbacks.First())->DeliverFrame(_id, videoFrame, numCSRCs, CSRC, &imotion);
  } else if (_frameCallbacks.Size() > 1) {
    // Created at the first delivery to several sinks and kept for later ones. All sinks get this
    // same object in turn, so a sink that needs the picture after returning has to copy it: the
    // next CopyFrame overwrites it.
    if (_extraFrame == nullptr) {
      _extraFrame = new VideoFrame();
    }
    for (MapItem *item = _frameCallbacks.First(); item != nullptr;
         item = _frameCallbacks.Next(item)) {
      // Each sink may change its frame, so every one starts from the caller's;
      // a sink whose copy failed skips this frame rather than get a stale one.
      if (_extraFrame->CopyFrame(videoFrame) != 0) {
        LVX_TRACE_CLASS(kTraceClassModule, kTraceError, TraceId(), "CopyFrame err");
        continue;
      }
      Sink(item)->DeliverFrame(_id, *_extraFrame, numCSRCs, CSRC, &imotion);
    }
  }
  _providerCritSect->Leave();
}

int ViEFrameProviderBase::GetBestFormat(int &bestWidth, int &bestHeight, int &bestFrameRate)
{
  int width = 0;
  int height = 0;
  int frameRate = 0;
  int result = 0;
  _callbackCritSect->Enter();
  for (MapItem *item = _frameCallbacks.First(); item != nullptr;
       item = _frameCallbacks.Next(item)) {
    ViEFrameCallback *sink = Sink(item);
    if (sink == nullptr) {
      // A null sink ends the search, and the three outputs keep the caller's values.
      result = -1;
      break;
    }
    int preferredWidth = 0;
    int preferredHeight = 0;
    int preferredFrameRate = 0;
    // Each value is maximized on its own, so the result can be a format no sink asked for:
    // 1280x720 at 15 and 640x960 at 30 give 1280x960 at 30. Sinks without a preference are left
    // out; if none has one, the answer is 0x0 at 0 with result 0.
    if (sink->GetPreferedFrameSettings(preferredWidth, preferredHeight, preferredFrameRate) == 0) {
      width = preferredWidth > width ? preferredWidth : width;
      height = preferredHeight > height ? preferredHeight : height;
      frameRate = preferredFrameRate > frameRate ? preferredFrameRate : frameRate;
    }
  }
  _callbackCritSect->Leave();
  if (result == 0) {
    bestWidth = width;
    bestHeight = height;
    bestFrameRate = frameRate;
  }
  return result;
}

void ViEFrameProviderBase::GetEncodeFrameRate(int &frameRate)
{
  frameRate = 0;
  _callbackCritSect->Enter();
  for (MapItem *item = _frameCallbacks.First(); item != nullptr;
       item = _frameCallbacks.Next(item)) {
    // Starts at 0 for each sink, so one that writes nothing does not inherit the rate of the sink
    // before it. Rates of 15 and 30 give 30; without sinks the result is 0.
    int sinkFrameRate = 0;
    Sink(item)->GetEncRealSetFrameRate(sinkFrameRate);
    frameRate = sinkFrameRate > frameRate ? sinkFrameRate : frameRate;
  }
  _callbackCritSect->Leave();
}

int ViEFrameProviderBase::IncomingFrameRemind(int &skip, VFrameInfo &info)
{
  // Comes from the capture module's thread while registrations change the map.
  CriticalSectionScoped lock(_callbackCritSect);
  for (MapItem *item = _frameCallbacks.First(); item != nullptr;
       item = _frameCallbacks.Next(item)) {
    // The same skip goes from sink to sink and is not reset here, so the caller has to initialize
    // it, and a later sink can overwrite what an earlier one set.
    Sink(item)->IncomingFrameRemind(skip, info);
  }
  return 0;
}

}  // namespace lvx_engine
