// Links between modules: a default module and its children, the senders a
// decode module borrows from an encode module, and the decode channels'
// receivers an encode module answers from.
//
// A module never calls another one while it holds a lock of its own: it copies
// the peers under its locks, marks them in use, lets go and then calls. So a
// child relaying to its default module and the default module fanning out to
// its children cannot wait on each other, and a peer being destroyed waits for
// the calls already under way.
#include <algorithm>

#include "critical_section_scoped.h"
#include "module_rtp_rtcp_impl.h"
#include "module_rtp_rtcp_peers.h"
#include "trace.h"

namespace lvx_engine {

void ModuleRtpRtcpImpl::BeginUse()
{
  CriticalSectionScoped lock(_useMutex);
  ++_useCount;
}

void ModuleRtpRtcpImpl::EndUse()
{
  CriticalSectionScoped lock(_useMutex);
  if (--_useCount == 0) {
    _useDone->WakeAll();
  }
}

void ModuleRtpRtcpImpl::WaitUntilUnused()
{
  CriticalSectionScoped lock(_useMutex);
  while (_useCount != 0) {
    _useDone->SleepCS(*_useMutex);
  }
}

// Add marks each child in use while both locks are held, so a child cannot be unlinked between
// being read from the list and being counted. The caller makes its calls after this returns, with
// the locks released.
void ModuleRtpRtcpImpl::TakeChildren(Peers &children)
{
  CriticalSectionScoped modules(_csModulePtrs);
  CriticalSectionScoped list(_csChildList);
  for (ListItem *item = _childModules.First(); item != nullptr; item = _childModules.Next(item)) {
    children.Add(static_cast<RtpRtcp *>(item->GetItem()));
  }
}

// Without a default module the list stays as it was, so callers test Empty() to choose between
// relaying and acting themselves.
void ModuleRtpRtcpImpl::TakeDefaultModule(Peers &defaultModule)
{
  CriticalSectionScoped modules(_csModulePtrs);
  if (_defaultModule != nullptr) {
    defaultModule.Add(_defaultModule);
  }
}

// The answer can be out of date as soon as the locks are released. Callers that go on to
// TakeChildren must therefore cope with an empty list.
bool ModuleRtpRtcpImpl::HasChildren()
{
  CriticalSectionScoped modules(_csModulePtrs);
  CriticalSectionScoped list(_csChildList);
  return !_childModules.Empty();
}

// Finding and erasing happen under the same locks, so two callers cannot get the same child; null
// means the list is empty. The child is not marked in use.
RtpRtcp *ModuleRtpRtcpImpl::PopChild()
{
  CriticalSectionScoped modules(_csModulePtrs);
  CriticalSectionScoped list(_csChildList);
  ListItem *item = _childModules.First();
  if (item == nullptr) {
    return nullptr;
  }
  // Read before Erase, because the list item must not be touched afterwards.
  RtpRtcp *child = static_cast<RtpRtcp *>(item->GetItem());
  _childModules.Erase(item);
  return child;
}

// The caller holds _csRtcpSend for as long as it uses the reference; otherwise DeregisterRtpSender
// could withdraw the borrowed sender in the middle of a call.
RTPSender &ModuleRtpRtcpImpl::RtpSenderInUse()
{
  return _registeredRtpSender != nullptr ? *_registeredRtpSender : _rtpSender;
}

RTCPSender &ModuleRtpRtcpImpl::RtcpSenderInUse()
{
  return _registeredRtcpSender != nullptr ? *_registeredRtcpSender : _rtcpSender;
}

// A borrowed RTCP sender serves several channels, so it is told which one is meant by the low 16
// bits of the id: 0x00020005 gives 5. The own sender gets 0. It reads the borrowed pointer, so the
// caller needs _csRtcpSend here too.
int32_t ModuleRtpRtcpImpl::ChannelNumber() const
{
  return _registeredRtcpSender != nullptr ? (_id & 0xFFFF) : 0;
}

// Asks the borrowed sender alone: without one the answer is kRtcpOff, even if the own RTCP sender
// is on. RTCP() is the call that also considers the own parts.
RTCPMethod ModuleRtpRtcpImpl::DecoderGetRTCPStatus()
{
  CriticalSectionScoped lock(_csRtcpSend);
  return _registeredRtcpSender != nullptr ? _registeredRtcpSender->Status() : kRtcpOff;
}

// The report went out through the sender in use, so that is the one that can match lastSR to a
// time.
uint32_t ModuleRtpRtcpImpl::SendTimeOfSendReport(uint32_t lastSR)
{
  CriticalSectionScoped lock(_csRtcpSend);
  return RtcpSenderInUse().SendTimeOfSendReport(lastSR);
}

// Default and child modules.

int32_t ModuleRtpRtcpImpl::RegisterDefaultModule(RtpRtcp *module)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterDefaultModule(module:0x%x)", TraceAddress(module));
  if (module == nullptr) {
    LVX_TRACE(kTraceError, _id, "module == NULL");
    return -1;
  }
  // Both lists outlive the locked block, which keeps the old and the new default module in use
  // until the calls below have returned.
  Peers old;
  Peers added;
  {
    CriticalSectionScoped lock(_csModulePtrs);
    if (_defaultModule != nullptr) {
      old.Add(_defaultModule);
    }
    _defaultModule = module;
    added.Add(module);
  }
  // The peers take their own list locks in these calls, so _csModulePtrs is already released.
  // Registering the same module twice removes its entry here and adds it again below, leaving one
  // entry.
  if (!old.Empty()) {
    static_cast<ModuleRtpRtcpPrivate *>(old.First())->DeRegisterChildModule(this);
  }
  static_cast<ModuleRtpRtcpPrivate *>(added.First())->RegisterChildModule(this);
  return 0;
}

// Clears the link under the lock before telling the old default module, so a relay starting in
// between finds no link. Calling it again without a default module does nothing and returns 0.
int32_t ModuleRtpRtcpImpl::DeRegisterDefaultModule()
{
  Peers old;
  {
    CriticalSectionScoped lock(_csModulePtrs);
    if (_defaultModule == nullptr) {
      return 0;
    }
    old.Add(_defaultModule);
    _defaultModule = nullptr;
  }
  static_cast<ModuleRtpRtcpPrivate *>(old.First())->DeRegisterChildModule(this);
  return 0;
}

bool ModuleRtpRtcpImpl::DefaultModuleRegistered()
{
  CriticalSectionScoped lock(_csModulePtrs);
  if (_defaultModule != nullptr) {
    return true;
  }
  LVX_TRACE(kTraceWarning, _id, "defaultModule is null");
  return false;
}

// PushFront puts the newest child at the head. SendingMedia therefore answers from the newest
// child, while LastChildSenderElse ends with the oldest. Duplicates are not checked: a module
// added twice would get every fan-out call twice.
int32_t ModuleRtpRtcpImpl::RegisterChildModule(RtpRtcp *module)
{
  CriticalSectionScoped modules(_csModulePtrs);
  CriticalSectionScoped list(_csChildList);
  _childModules.PushFront(module);
  return 0;
}

// Removes the first match and leaves the loop at once, because the erased item can no longer lead
// to the next one. An unknown module is no error and gives 0.
int32_t ModuleRtpRtcpImpl::DeRegisterChildModule(RtpRtcp *module)
{
  CriticalSectionScoped modules(_csModulePtrs);
  CriticalSectionScoped list(_csChildList);
  for (ListItem *item = _childModules.First(); item != nullptr; item = _childModules.Next(item)) {
    if (item->GetItem() == module) {
      _childModules.Erase(item);
      break;
    }
  }
  return 0;
}

uint32_t ModuleRtpRtcpImpl::NumberChildModules()
{
  CriticalSectionScoped modules(_csModulePtrs);
  CriticalSectionScoped list(_csChildList);
  return _childModules.GetSize();
}

// Sets one side of the link: the default module's child list is not told, so calls go up to it but
// its fan-out does not come down here. A null module clears the link.
int32_t ModuleRtpRtcpImpl::RegisterDefaultModuleOnly(RtpRtcp *module)
{
  CriticalSectionScoped lock(_csModulePtrs);
  _defaultModule = module;
  return 0;
}

int32_t ModuleRtpRtcpImpl::DeRegisterDefaultModuleOnly()
{
  CriticalSectionScoped lock(_csModulePtrs);
  _defaultModule = nullptr;
  return 0;
}

// Borrowed senders.

int32_t ModuleRtpRtcpImpl::RegisterRtpSender(void *rtpSender)
{
  CriticalSectionScoped lock(_csRtcpSend);
  // The cast from void * checks nothing, so the pointer must come from another module's
  // GetRtpSender. The lender has to outlive the loan, since only the bare pointer is kept.
  _registeredRtpSender = static_cast<RTPSender *>(rtpSender);
  return 0;
}

// Callers use the borrowed sender under this same lock, so once this returns none of them is still
// inside it.
int32_t ModuleRtpRtcpImpl::DeregisterRtpSender()
{
  CriticalSectionScoped lock(_csRtcpSend);
  _registeredRtpSender = nullptr;
  return 0;
}

// Registered separately from the RTP sender, and with wider effect: ChannelNumber, RTCP() and
// DecoderGetRTCPStatus all depend on whether this pointer is set.
int32_t ModuleRtpRtcpImpl::RegisterRtcpSender(void *rtcpSender)
{
  CriticalSectionScoped lock(_csRtcpSend);
  _registeredRtcpSender = static_cast<RTCPSender *>(rtcpSender);
  return 0;
}

int32_t ModuleRtpRtcpImpl::DeregisterRtcpSender()
{
  CriticalSectionScoped lock(_csRtcpSend);
  _registeredRtcpSender = nullptr;
  return 0;
}

// Gives out the own sender even while another is borrowed, so a loan is not passed on. The address
// is valid for the module's lifetime and must be cast back to exactly RTPSender.
void *ModuleRtpRtcpImpl::GetRtpSender()
{
  return &_rtpSender;
}

void *ModuleRtpRtcpImpl::GetRtcpSender()
{
  return &_rtcpSender;
}

void *ModuleRtpRtcpImpl::GetRtpReceiver()
{
  return &_rtpReceiver;
}

void *ModuleRtpRtcpImpl::GetRtcpReceiver()
{
  return &_rtcpReceiver;
}

// Decode channels' receivers.

int32_t ModuleRtpRtcpImpl::RegisterRtpReceiver(int32_t channelId, void *rtpReceiver)
{
  LVX_TRACE(kTraceInfo, _id, "channelId:%d", channelId);
  CriticalSectionScoped lock(_csReceivers);
  // Erasing first makes a second registration replace the first. With a null receiver nothing is
  // inserted, so the call just removes the link.
  _rtpReceivers.Erase(channelId);
  if (rtpReceiver != nullptr) {
    RTPReceiver *receiver = static_cast<RTPReceiver *>(rtpReceiver);
    // The linked receiver is told yes or no, not the method: only kNackRtcp counts as yes. Later
    // changes reach it through SetNACKStatus.
    receiver->SetNACKStatusCallback(_nackMethod == kNackRtcp);
    _rtpReceivers.Insert(channelId, receiver);
  }
  return 0;
}

int32_t ModuleRtpRtcpImpl::DeregisterRtpReceiver(int32_t channelId)
{
  LVX_TRACE(kTraceInfo, _id, "channelId:%d", channelId);
  CriticalSectionScoped lock(_csReceivers);
  RTPReceiver *receiver = LinkedRtpReceiver(channelId);
  if (receiver == nullptr) {
    return -1;
  }
  // Switched off while the link still exists; after the Erase, SetNACKStatus can no longer reach
  // this receiver.
  receiver->SetNACKStatusCallback(0);
  _rtpReceivers.Erase(channelId);
  return 0;
}

// Brings a newly linked receiver up to the module's current SSRC and RTCP mode before it enters
// the map. From then on SetSSRC, SetSendingStatus and SetRTCPStatus keep it in step.
int32_t ModuleRtpRtcpImpl::RegisterRtcpReceiver(int32_t channelId, void *rtcpReceiver)
{
  // Read first: RTCP() takes _csRtcpSend, which is never taken inside _csReceivers.
  const uint32_t ssrc = SSRC();
  const RTCPMethod method = RTCP();
  CriticalSectionScoped lock(_csReceivers);
  _rtcpReceivers.Erase(channelId);
  if (rtcpReceiver != nullptr) {
    RTCPReceiver *receiver = static_cast<RTCPReceiver *>(rtcpReceiver);
    receiver->SetSSRC(ssrc);
    receiver->SetRTCPStatus(method);
    _rtcpReceivers.Insert(channelId, receiver);
  }
  return 0;
}

// Resets the receiver to SSRC 0 and RTCP off before dropping it, so it does not go on with this
// module's settings. An unknown channel gives -1 and changes nothing.
int32_t ModuleRtpRtcpImpl::DeregisterRtcpReceiver(int32_t channelId)
{
  CriticalSectionScoped lock(_csReceivers);
  RTCPReceiver *receiver = LinkedRtcpReceiver(channelId);
  if (receiver == nullptr) {
    return -1;
  }
  receiver->SetSSRC(0);
  receiver->SetRTCPStatus(kRtcpOff);
  _rtcpReceivers.Erase(channelId);
  return 0;
}

// Under _csReceivers; traces a miss.
RTPReceiver *ModuleRtpRtcpImpl::LinkedRtpReceiver(int32_t channelId)
{
  MapItem *item = _rtpReceivers.Find(channelId);
  if (item == nullptr) {
    LVX_TRACE(kTraceError, _id, "Could not found the receiver.channelId:%d", channelId);
    return nullptr;
  }
  return static_cast<RTPReceiver *>(item->GetItem());
}

// The RTCP counterpart of LinkedRtpReceiver, with the same need for _csReceivers: the pointer is
// good only while the caller keeps that lock.
RTCPReceiver *ModuleRtpRtcpImpl::LinkedRtcpReceiver(int32_t channelId)
{
  MapItem *item = _rtcpReceivers.Find(channelId);
  if (item == nullptr) {
    LVX_TRACE(kTraceError, _id, "Could not found the receiver.channelId:%d", channelId);
    return nullptr;
  }
  return static_cast<RTCPReceiver *>(item->GetItem());
}

// Under _csReceivers: the linked RTCP receivers, or the own one without links.
void ModuleRtpRtcpImpl::SsrcToReceivers(uint32_t ssrc)
{
  // Once a channel is linked, the own receiver no longer gets the new value.
  if (_rtcpReceivers.Size() == 0) {
    _rtcpReceiver.SetSSRC(ssrc);
    return;
  }
  for (MapItem *item = _rtcpReceivers.First(); item != nullptr; item = _rtcpReceivers.Next(item)) {
    static_cast<RTCPReceiver *>(item->GetItem())->SetSSRC(ssrc);
  }
}

int32_t ModuleRtpRtcpImpl::SetSSRC(uint32_t ssrc)
{
  LVX_TRACE(kTraceDebug, _id, "SetSSRC(%d)", ssrc);
  // The RTP sender decides first: if it refuses the SSRC, the receivers and the RTCP sender keep
  // the old one and the parts still agree.
  if (_rtpSender.SetSSRC(ssrc) != 0) {
    return -1;
  }
  CriticalSectionScoped lock(_csReceivers);
  SsrcToReceivers(ssrc);
  _rtcpSender.SetSSRC(ssrc);
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetSendingStatus(bool sending)
{
  if (sending) {
    LVX_TRACE(kTraceDebug, _id, "SetSendingStatus(sending)");
  }
  // Repeating the current status must not reset anything below, so it ends here with 0.
  if (_rtcpSender.Sending() == sending) {
    return 0;
  }
  const int32_t result = _rtcpSender.SetSendingStatus(sending);
  _collisionHandled = 0;
  _rtpSender.SetSendingStatus(sending);
  // Read back after the switch, so that RTCP and the receivers follow the SSRC the RTP sender
  // holds now, not the one it had before.
  const uint32_t ssrc = _rtpSender.SSRC();
  _rtcpSender.SetSSRC(ssrc);
  CriticalSectionScoped lock(_csReceivers);
  SsrcToReceivers(ssrc);
  return result;
}

// Without linked channels the own receiver gets the mode and its result is returned. With them,
// the channels' receivers change only after the RTCP sender has accepted the mode.
int32_t ModuleRtpRtcpImpl::SetRTCPStatus(RTCPMethod method)
{
  LVX_TRACE(kTraceDebug, _id, "SetRTCPStatus(%d)", method);
  CriticalSectionScoped lock(_csReceivers);
  const int32_t senderResult = _rtcpSender.SetRTCPStatus(method);
  if (_rtcpReceivers.Size() == 0) {
    return _rtcpReceiver.SetRTCPStatus(method);
  }
  if (senderResult == 0) {
    for (MapItem *item = _rtcpReceivers.First(); item != nullptr;
         item = _rtcpReceivers.Next(item)) {
      static_cast<RTCPReceiver *>(item->GetItem())->SetRTCPStatus(method);
    }
  }
  return 0;
}

// Picks the part that knows the mode: the own sender when decode channels are linked, the borrowed
// sender when there is one, otherwise the own receiver, provided the own sender is on. Each lock
// is taken in its own block, so the two are never nested.
RTCPMethod ModuleRtpRtcpImpl::RTCP()
{
  LVX_TRACE(kTraceDebug, _id, "RTCP()");
  {
    CriticalSectionScoped lock(_csReceivers);
    if (_rtcpReceivers.Size() > 0) {
      return _rtcpSender.Status();
    }
  }
  {
    CriticalSectionScoped lock(_csRtcpSend);
    if (_registeredRtcpSender != nullptr) {
      return _registeredRtcpSender->Status();
    }
  }
  if (_rtcpSender.Status() != kRtcpOff) {
    return _rtcpReceiver.Status();
  }
  LVX_TRACE(kTraceInfo, _id, "Rtcp is Off");
  return kRtcpOff;
}

// Without children the own part answers; with them every child gets the
// call and the answer is 0.
template <typename Own, typename Child>
int32_t ModuleRtpRtcpImpl::ToEachChildElse(Own own, Child child)
{
  // Children may go between this check and TakeChildren; then nobody gets the call and the answer
  // is still 0.
  if (!HasChildren()) {
    return own();
  }
  Peers children;
  TakeChildren(children);
  for (RtpRtcp *each : children.List()) {
    child(*each);
  }
  return 0;
}

// The call on the own RTP sender, or on every child's with the last child's
// answer (-1 when the children went in the meantime).
template <typename Call>
int32_t ModuleRtpRtcpImpl::LastChildSenderElse(Call call)
{
  if (!HasChildren()) {
    return call(_rtpSender);
  }
  Peers children;
  TakeChildren(children);
  int32_t result = -1;
  for (RtpRtcp *child : children.List()) {
    // Calls the child's own RTP sender directly, so children of that child are not reached. With
    // answers 0, -1, 0 the result is 0: an earlier failure does not show.
    result = call(*static_cast<RTPSender *>(child->GetRtpSender()));
  }
  return result;
}

// Children first, else the own RTP sender.

int32_t ModuleRtpRtcpImpl::SendOutgoingData(const OutgoingData &frame)
{
  return LastChildSenderElse(
      [&](RTPSender &sender) { return sender.SendOutgoingData(frame, nullptr); });
}

int32_t ModuleRtpRtcpImpl::EnableCVO(int32_t enable, uint8_t id)
{
  return LastChildSenderElse([&](RTPSender &sender) { return sender.EnableCVO(enable, id); });
}

// With children, each gets the whole call and sets both of its own senders; their results are
// dropped. Without them, the RTCP sender is set first and the RTP sender's result is returned.
int32_t ModuleRtpRtcpImpl::SetCSRCs(const uint32_t arrOfCSRC[kRtpCsrcSize], uint8_t arrLength)
{
  if (HasChildren()) {
    Peers children;
    TakeChildren(children);
    for (RtpRtcp *child : children.List()) {
      child->SetCSRCs(arrOfCSRC, arrLength);
    }
    return 0;
  }
  // The trace loop stops at kRtpCsrcSize and skips a null array, so it never reads past the
  // declared size.
  for (uint8_t i = 0; arrOfCSRC != nullptr && i < arrLength && i < kRtpCsrcSize; ++i) {
    LVX_TRACE(kTraceDebug, _id, "\tidx:%d CSRC:%u", i, arrOfCSRC[i]);
  }
  _rtcpSender.SetCSRCs(arrOfCSRC, arrLength);
  return _rtpSender.SetCSRCs(arrOfCSRC, arrLength);
}

// One child speaks for all: the head of the list, which is the newest. If the children went after
// the check, the answer is false.
bool ModuleRtpRtcpImpl::SendingMedia()
{
  if (!HasChildren()) {
    return _rtpSender.SendingMedia() != 0;
  }
  Peers children;
  TakeChildren(children);
  RtpRtcp *first = children.First();
  return first != nullptr && static_cast<RTPSender *>(first->GetRtpSender())->SendingMedia() != 0;
}

// The own sender is not asked, so a module without children gets -1. With several children the
// last one's length is returned, not a sum.
int32_t ModuleRtpRtcpImpl::GetSocketUnsentDataLen()
{
  Peers children;
  TakeChildren(children);
  int32_t result = -1;
  for (RtpRtcp *child : children.List()) {
    result = static_cast<RTPSender *>(child->GetRtpSender())->GetSocketUnsentDataLen();
  }
  return result;
}

// The smallest limit wins, so one payload size fits every path. Children at 1200 and 1100 and an
// own limit of 1300 give 1100, as long as kMaxDataPayloadLength is not lower.
uint16_t ModuleRtpRtcpImpl::MaxDataPayloadLength()
{
  uint16_t length = kMaxDataPayloadLength;
  Peers children;
  TakeChildren(children);
  for (RtpRtcp *child : children.List()) {
    length = std::min(length, child->MaxDataPayloadLength());
  }
  length = std::min(length, _rtpSender.MaxDataPayloadLength());
  LVX_TRACE(kTraceDebug, _id, "DataPayloadLength %d", length);
  return length;
}

// Enabled means that a child or the own sender has it on; the search stops at the first such
// child. The own sender is asked in any case, because the return value comes from it.
int32_t ModuleRtpRtcpImpl::GenericFECStatus(bool &enable, uint8_t &payloadTypeRED,
                                            uint8_t &payloadTypeFEC)
{
  bool childEnabled = false;
  Peers children;
  TakeChildren(children);
  for (RtpRtcp *child : children.List()) {
    bool childEnable = false;
    if (child->GenericFECStatus(childEnable, payloadTypeRED, payloadTypeFEC) == 0 && childEnable) {
      childEnabled = true;
      break;
    }
  }
  int32_t ownEnable = 0;
  const int32_t result = _rtpSender.GenericFECStatus(ownEnable, payloadTypeRED, payloadTypeFEC);
  enable = childEnabled || ownEnable != 0;
  return result;
}

// Combines the answers as GenericFECStatus does: a child that fails counts as not enabled, and the
// result is that of the own sender.
int32_t ModuleRtpRtcpImpl::GenericSECStatus(bool &enable, FECMethod &method, uint32_t &multiFrames)
{
  bool childEnabled = false;
  Peers children;
  TakeChildren(children);
  for (RtpRtcp *child : children.List()) {
    bool childEnable = false;
    if (child->GenericSECStatus(childEnable, method, multiFrames) == 0 && childEnable) {
      childEnabled = true;
      break;
    }
  }
  int32_t ownEnable = 0;
  const int32_t result = _rtpSender.GenericSECStatus(ownEnable, method, multiFrames);
  enable = childEnabled || ownEnable != 0;
  return result;
}

int32_t ModuleRtpRtcpImpl::SetFECCodeRate(uint8_t keyFrameCodeRate, uint8_t deltaFrameCodeRate,
                                          uint8_t nrdFrameCodeRate)
{
  LVX_TRACE(kTraceDebug, _id, "SetFECCodeRate(%u, %u, %u)", keyFrameCodeRate, deltaFrameCodeRate,
            nrdFrameCodeRate);
  // Children are reached through the public operation, so a child with children of its own passes
  // the rates further down. Their results are dropped.
  return ToEachChildElse(
      [&] {
        return _rtpSender.SetFECCodeRate(keyFrameCodeRate, deltaFrameCodeRate, nrdFrameCodeRate);
      },
      [&](RtpRtcp &child) {
        child.SetFECCodeRate(keyFrameCodeRate, deltaFrameCodeRate, nrdFrameCodeRate);
      });
}

int32_t ModuleRtpRtcpImpl::SetTargetMediaNum(uint8_t mediaNum, uint8_t mediaNumNRD,
                                             uint8_t mediaNumKeyFrm)
{
  LVX_TRACE(kTraceDebug, _id, "SetTargetMediaNum media %d mediaNRD %d keyFrm %d", mediaNum,
            mediaNumNRD, mediaNumKeyFrm);
  return ToEachChildElse(
      [&] { return _rtpSender.SetTargetMediaNum(mediaNum, mediaNumNRD, mediaNumKeyFrm); },
      [&](RtpRtcp &child) { child.SetTargetMediaNum(mediaNum, mediaNumNRD, mediaNumKeyFrm); });
}

int32_t ModuleRtpRtcpImpl::SetTargetMultiFrameNum(uint8_t multiFrameNum)
{
  LVX_TRACE(kTraceDebug, _id, "SetTargetMultiFrameNum to %d", multiFrameNum);
  return ToEachChildElse([&] { return _rtpSender.SetTargetMultiFrameNum(multiFrameNum); },
                         [&](RtpRtcp &child) { child.SetTargetMultiFrameNum(multiFrameNum); });
}

int32_t ModuleRtpRtcpImpl::SetTargetMtu(uint16_t mtu)
{
  LVX_TRACE(kTraceDebug, _id, "SetTargetMtu %d", mtu);
  return ToEachChildElse([&] { return _rtpSender.SetTargetMtu(mtu); },
                         [&](RtpRtcp &child) { child.SetTargetMtu(mtu); });
}

int32_t ModuleRtpRtcpImpl::SetFECChoiceCause(uint8_t loss, uint8_t lossNumber)
{
  LVX_TRACE(kTraceDebug, _id, "SetFECChoiceCause loss %d lossnumber %d", loss, lossNumber);
  return ToEachChildElse([&] { return _rtpSender.SetFECChoiceCause(loss, lossNumber); },
                         [&](RtpRtcp &child) { child.SetFECChoiceCause(loss, lossNumber); });
}

int32_t ModuleRtpRtcpImpl::SetH264PacketizationMode(H264Packetization mode)
{
  LVX_TRACE(kTraceDebug, _id, "SetH264PacketizationMode(%u)", mode);
  return ToEachChildElse([&] { return _rtpSender.SetH264PacketizationMode(mode); },
                         [&](RtpRtcp &child) { child.SetH264PacketizationMode(mode); });
}

int32_t ModuleRtpRtcpImpl::SetH264SendModeNALU_PPS_SPS(int32_t dontSend)
{
  LVX_TRACE(kTraceDebug, _id, "SetH264SendModeNALU_PPS_SPS(%u)", dontSend);
  return ToEachChildElse([&] { return _rtpSender.SetH264SendModeNALU_PPS_SPS(dontSend); },
                         [&](RtpRtcp &child) { child.SetH264SendModeNALU_PPS_SPS(dontSend); });
}

int32_t ModuleRtpRtcpImpl::SetCameraDelay(int32_t delayMS)
{
  // The delay belongs to the RTCP sender, unlike the neighbouring settings, which go to the RTP
  // sender.
  return ToEachChildElse([&] { return _rtcpSender.SetCameraDelay(delayMS); },
                         [&](RtpRtcp &child) { child.SetCameraDelay(delayMS); });
}

// The first child whose method is not kNackOff decides, starting with the newest. The own setting
// counts only when there are no children or all of them are off.
NACKMethod ModuleRtpRtcpImpl::NACK()
{
  Peers children;
  TakeChildren(children);
  for (RtpRtcp *child : children.List()) {
    const NACKMethod method = child->NACK();
    if (method != kNackOff) {
      return method;
    }
  }
  return static_cast<NACKMethod>(_nackMethod);
}

uint32_t ModuleRtpRtcpImpl::BitrateSent()
{
  Peers children;
  {
    // HasChildren takes the module locks inside _csRtcpSend, and this order must be kept. The
    // block ends before the children are called, so no lock of this module is held then.
    CriticalSectionScoped lock(_csRtcpSend);
    if (!HasChildren()) {
      return RtpSenderInUse().BitrateLast(kVieStatusCurrent);
    }
  }
  TakeChildren(children);
  uint32_t largest = 0;
  for (RtpRtcp *child : children.List()) {
    // The largest rate is kept, not the sum: children at 300 and 800 give 800.
    largest = std::max(largest, child->BitrateSent());
  }
  return largest;
}

}  // namespace lvx_engine
