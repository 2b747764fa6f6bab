/*
 * Creates, finds and deletes channels by id, together with the encoders they send from. A new
 * channel gets its own encoder, none if it is RTCP only, or shares the encoder of an existing
 * channel, which is deleted with its last user. One recursive lock guards the id table and both
 * maps; deletion and counting take the manager's write lock before it. SetModuleProcessThread has
 * to come before the first creation, which dereferences that pointer. Deletion unlinks everything
 * under the locks and destroys the objects after releasing them.
 */
#include "vie_channel_manager.h"

#include <string.h>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "vie_channel.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// The maps store untyped pointers, and an unknown id finds no item. Turning that into null here
// lets both casts below return null for a missing id.
void *Item(MapItem *item)
{
  return item == nullptr ? nullptr : item->GetItem();
}

}  // namespace

ViEChannelManager::ViEChannelManager(int engineId, int numberOfCores)
    // Re-entered: SetNetateMode holds it and looks the channel up through ViEChannelPtr.
    : _ptrChannelIdCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _engineId(engineId),
      _numberOfCores(static_cast<unsigned>(numberOfCores)),
      _freeChannelIdsSize(kViEMaxNumberOfChannels),
      _moduleProcessThread(nullptr)
{
  LVX_TRACE(kTraceDebug, ViEId(engineId),
            "ViEChannelManager::ViEChannelManager(engineId: %d) - Constructor", engineId);
  for (int &free : _freeChannelIds) {
    free = 1;
  }
}

ViEChannelManager::~ViEChannelManager()
{
  LVX_TRACE(kTraceDebug, ViEId(_engineId), "ViEChannelManager Destructor, engineId: %d", _engineId);
  // DeleteChannel erases the entry it finds even when it returns -1 for a missing encoder, so the
  // map shrinks on each pass and the loop ends. The lock goes last because each deletion takes it.
  while (_channelMap.Size() != 0) {
    DeleteChannel(static_cast<int>(_channelMap.First()->GetId()));
  }
  delete _ptrChannelIdCritsect;
}

void ViEChannelManager::SetModuleProcessThread(ProcessThread &moduleProcessThread)
{
  _moduleProcessThread = &moduleProcessThread;
}

// Takes no lock and writes no trace; the caller has to hold the id lock, as the map must not
// change during the search.
ViEChannel *ViEChannelManager::FindChannel(int channelId) const
{
  return static_cast<ViEChannel *>(Item(_channelMap.Find(channelId)));
}

ViEEncoder *ViEChannelManager::FindEncoder(int channelId) const
{
  return static_cast<ViEEncoder *>(Item(_vieEncoderMap.Find(channelId)));
}

ViEChannel *ViEChannelManager::ViEChannelPtr(int channelId) const
{
  // The lock covers the lookup alone. Once it is released, the caller has to keep the channel from
  // being deleted while it uses the pointer.
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  ViEChannel *channel = FindChannel(channelId);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_engineId), "Channel doesn't exist: %d", channelId);
  }
  return channel;
}

ViEEncoder *ViEChannelManager::EncoderOrError(int channelId) const
{
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  ViEEncoder *encoder = FindEncoder(channelId);
  if (encoder == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_engineId, channelId), "No ViEEncoder for this channel");
  }
  return encoder;
}

ViEEncoder *ViEChannelManager::ViEEncoderPtr(int videoChannelId) const
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId, videoChannelId), "videoChannelId: %d", videoChannelId);
  return EncoderOrError(videoChannelId);
}

bool ViEChannelManager::ChannelUsingViEEncoder(int channelId) const
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId, channelId), "channelId: %d", channelId);
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  ViEEncoder *encoder = EncoderOrError(channelId);
  if (encoder == nullptr) {
    return false;
  }
  // Encoders are compared by address. If channels 3 and 5 share one, asking for 3 finds the entry
  // of 5 and gives true; with 5 gone it gives false.
  for (MapItem *item = _vieEncoderMap.First(); item != nullptr; item = _vieEncoderMap.Next(item)) {
    if (item->GetId() != channelId && item->GetItem() == encoder) {
      return true;
    }
  }
  LVX_TRACE(kTraceWarning, ViEId(_engineId, channelId), "no channel using VIEEncoder channelId:%d",
            channelId);
  return false;
}

void ViEChannelManager::GetViEChannels(MapWrapper &channelMap)
{
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  if (_channelMap.Size() == 0) {
    LVX_TRACE(kTraceError, ViEId(_engineId), "No channels");
    return;
  }
  for (MapItem *item = _channelMap.First(); item != nullptr; item = _channelMap.Next(item)) {
    channelMap.Insert(item->GetId(), item->GetItem());
  }
}

bool ViEChannelManager::GetFreeChannelId(int64_t &freeChannelId)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " ");
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  // The -1 stays in place if TakeFreeId fails, so the caller's variable is written in that case
  // too and the result is false.
  int id = -1;
  if (!TakeFreeId(_freeChannelIds, _freeChannelIdsSize, 0, id)) {
    LVX_TRACE(kTraceError, ViEId(_engineId), "No free channel");
  }
  freeChannelId = id;
  return id != -1;
}

void ViEChannelManager::ReturnChannelId(int channelId)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId, channelId), "channel");
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  ReturnFreeId(_freeChannelIds, _freeChannelIdsSize, 0, channelId);
}

bool ViEChannelManager::TakeChannelId(int &channelId)
{
  int64_t freeId = -1;
  if (!GetFreeChannelId(freeId)) {
    LVX_TRACE(kTraceError, ViEId(_engineId), "Max number of channels reached: %d",
              _channelMap.Size());
    return false;
  }
  channelId = static_cast<int>(freeId);
  return true;
}

int ViEChannelManager::CreateChannel(int &channelId, _LVX_V_CHANNEL_DATATYPE_INSIDE dataType)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " ");
  ViEChannel *channel = nullptr;
  int newId = -1;
  {
    CriticalSectionScoped lock(_ptrChannelIdCritsect);
    if (!TakeChannelId(newId)) {
      return -1;
    }
    // Written before Init and the module link can fail, so the caller has to go by the return
    // value and not by channelId.
    channelId = newId;
    channel = new ViEChannel(newId, _engineId, _numberOfCores, *_moduleProcessThread, 0, dataType);
  }
  // Runs outside the lock, which is possible because the channel is not in the map yet and no
  // lookup can reach it.
  if (channel->Init() != 0) {
    LVX_TRACE(kTraceError, ViEId(_engineId, newId), "could not init channel %d", newId);
    ReturnChannelId(newId);
    delete channel;
    return -1;
  }
  ViEEncoder *encoder = nullptr;
  if (dataType != kViEChannelRtcpOnly) {
    encoder = new ViEEncoder(_engineId, newId, _numberOfCores, *_moduleProcessThread);
  }
  {
    CriticalSectionScoped lock(_ptrChannelIdCritsect);
    _channelMap.Insert(newId, channel);
    if (encoder != nullptr) {
      _vieEncoderMap.Insert(newId, encoder);
      // Both entries are already in the maps, so a failure has to take them out before the objects
      // are deleted, or later lookups would return dangling pointers.
      if (channel->RegisterSendRtpRtcpModule(*encoder->SendRtpRtcpModule()) != 0) {
        _channelMap.Erase(newId);
        _vieEncoderMap.Erase(newId);
        ReturnChannelId(newId);
        delete channel;
        delete encoder;
        LVX_TRACE(kTraceError, ViEId(_engineId, newId), "Could not register rtp module %d", newId);
        return -1;
      }
      encoder->SetTargetBitrateCb(channel);
      channel->SetKeyFrameReqCallback(encoder);
    }
  }
  LVX_TRACE_CLASS(kTraceClassApi, kTraceDebug, ViEId(_engineId, newId), "go out channel id:%d",
                  newId);
  return 0;
}

int ViEChannelManager::CreateChannel(int &channelId, int originalChannel)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), "originalChannel: %d", originalChannel);
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  ViEEncoder *encoder = FindEncoder(originalChannel);
  if (encoder == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_engineId), "Original channel( %d ) doesn't exist",
              originalChannel);
    return -1;
  }
  int newId = -1;
  if (!TakeChannelId(newId)) {
    return -1;
  }
  channelId = newId;
  ViEChannel *channel = new ViEChannel(newId, _engineId, _numberOfCores, *_moduleProcessThread, 0,
                                       kViEChannelRtpRtcp);
  if (channel->Init() != 0) {
    LVX_TRACE(kTraceError, ViEId(_engineId, newId), "could not init channel: %d", newId);
    ReturnChannelId(newId);
    delete channel;
    return -1;
  }
  _vieEncoderMap.Insert(newId, encoder);
  // An encoder without a codec yet answers 0 and writes nothing.
  VideoCodec codec;
  // Zeroed because GetEncoder can return 0 without filling it; SetSendCodec then gets defined
  // values rather than whatever was on the stack.
  memset(&codec, 0, sizeof(codec));
  if (encoder->GetEncoder(codec) == 0) {
    channel->SetSendCodec(codec, 1, 0, 0);
  }
  _channelMap.Insert(newId, channel);
  if (channel->RegisterSendRtpRtcpModule(*encoder->SendRtpRtcpModule()) != 0) {
    _channelMap.Erase(newId);
    _vieEncoderMap.Erase(newId);
    ReturnChannelId(newId);
    // The encoder is not deleted here, since the original channel still uses it; it loses just the
    // map entry made for the new id.
    delete channel;
    LVX_TRACE(kTraceError, ViEId(_engineId, newId), "Could not register rtp module %d", newId);
    return -1;
  }
  return 0;
}

int ViEChannelManager::DeleteChannel(int channelId)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId, channelId), " ");
  ViEChannel *channel = nullptr;
  ViEEncoder *encoderToDelete = nullptr;
  bool encoderFound = true;
  {
    // Write lock first, then id lock, the same order as in GetChannelNum. Taking them the other
    // way round in one place could deadlock.
    ViEManagerWriteScoped writeLock(*this);
    CriticalSectionScoped lock(_ptrChannelIdCritsect);
    channel = FindChannel(channelId);
    if (channel == nullptr) {
      LVX_TRACE(kTraceError, ViEId(_engineId, channelId), "Channel doesn't exist");
      return -1;
    }
    const _LVX_V_CHANNEL_DATATYPE_INSIDE dataType = channel->GetChannelDataType();
    _channelMap.Erase(channelId);
    channel->DeregisterSendRtpRtcpModule();
    ReturnChannelId(channelId);
    ViEEncoder *encoder = FindEncoder(channelId);
    encoderFound = encoder != nullptr || dataType == kViEChannelRtcpOnly;
    if (!encoderFound) {
      LVX_TRACE(kTraceInfo, ViEId(_engineId, channelId), "ViEEncoder not found for channel %d",
                channelId);
    } else {
      encoderToDelete = DetachEncoder(channelId, *channel, encoder);
    }
  }
  // Done after both locks are released, so stopping the encoder and running the destructors does
  // not hold up lookups or block a thread they may have to wait for.
  if (encoderToDelete != nullptr) {
    encoderToDelete->StopEncoding();
    delete encoderToDelete;
  }
  // A channel without its encoder entry has left the map all the same: no
  // one else can reach it to delete it.
  delete channel;
  if (!encoderFound) {
    return -1;
  }
  LVX_TRACE(kTraceInfo, ViEId(_engineId, channelId), "Channel %d deleted", channelId);
  return 0;
}

ViEEncoder *ViEChannelManager::DetachEncoder(int channelId, ViEChannel &channel,
                                             ViEEncoder *encoder)
{
  ViEEncoder *lastUser = nullptr;
  if (encoder != nullptr) {
    encoder->SetTargetBitrateCb(nullptr);
    // This channel's own entry still has to be in the map, because the search starts from the
    // encoder stored there. Erasing it earlier would give false and hand a shared encoder over for
    // deletion.
    if (ChannelUsingViEEncoder(channelId)) {
      LVX_TRACE(kTraceInfo, ViEId(_engineId, channelId),
                "ViEEncoder removed from map for channel %d, not deleted", channelId);
    } else {
      LVX_TRACE(kTraceInfo, ViEId(_engineId, channelId), "ViEEncoder deleted for channel %d",
                channelId);
      lastUser = encoder;
    }
  }
  channel.SetKeyFrameReqCallback(nullptr);
  _vieEncoderMap.Erase(channelId);
  return lastUser;
}

void ViEChannelManager::GetChannelNum(int *first, int *second)
{
  ViEManagerWriteScoped writeLock(*this);
  // Creation takes only the id lock, so the maps are read under it too.
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  const int withEncoder = _vieEncoderMap.Size();
  // The encoder map has one entry per channel, so a shared encoder counts once for each user. With
  // five channels, one of them RTCP only, the results are 4 and 1.
  const int others = _channelMap.Size() - withEncoder;
  *first = withEncoder;
  *second = others > 0 ? others : 0;
}

int ViEChannelManager::SetNetateMode(int channelId, int relinkSwitch, int mode)
{
  CriticalSectionScoped lock(_ptrChannelIdCritsect);
  ViEChannel *channel = ViEChannelPtr(channelId);
  // An unknown channel also gives 0, so the result does not tell whether the mode was set.
  if (channel == nullptr || !channel->isRTPRTCPNULL()) {
    return 0;
  }
  channel->SetNetateMode(mode);
  if (relinkSwitch == 0) {
    ViEEncoder *encoder = FindEncoder(channelId);
    RtpRtcp *sendModule = encoder == nullptr ? nullptr : encoder->SendRtpRtcpModule();
    if (sendModule != nullptr) {
      channel->RegisterSendRtpRtcpModule(*sendModule);
    }
  }
  return 0;
}

ViEChannelManagerScoped::ViEChannelManagerScoped(const ViEChannelManager &vieChannelManager)
    : ViEManagerScopedBase(vieChannelManager)
{
}

ViEChannelManagerScoped::ViEChannelManagerScoped(const ViEChannelManager *vieChannelManager)
    : ViEManagerScopedBase(*vieChannelManager)
{
}

ViEChannel *ViEChannelManagerScoped::Channel(int vieChannelId) const
{
  return Manager().ViEChannelPtr(vieChannelId);
}

ViEEncoder *ViEChannelManagerScoped::Encoder(int vieChannelId) const
{
  return Manager().ViEEncoderPtr(vieChannelId);
}

bool ViEChannelManagerScoped::ChannelUsingViEEncoder(int channelId) const
{
  return Manager().ChannelUsingViEEncoder(channelId);
}

const ViEChannelManager &ViEChannelManagerScoped::Manager() const
{
  // The downcast is valid because both constructors accept nothing but a ViEChannelManager to hand
  // to the base.
  return *static_cast<const ViEChannelManager *>(_vieManager);
}

}  // namespace lvx_engine
