// Life cycle, payload registry, callbacks and stream state of the RTP receiver.
#include "rtp_receiver.h"

#include <string.h>

#include "critical_section_scoped.h"
#include "module_rtp_rtcp_private.h"
#include "trace.h"
#include "stats_pkt_lost_rate.h"

namespace lvx_engine {

namespace {
// Marks "none". RTP payload types have seven bits, so a received one cannot take this value.
const uint8_t kNoPayloadType = 255;
const uint32_t kVideoFrequency = 90000;
// Longest stored name without its terminator; CopyName writes up to index 32, so its target needs
// 33 octets.
const uint32_t kPayloadNameLength = 32;
const char kRedName[] = "red";
const char kUlpfecName[] = "ULPFEC";

// The test for equal lengths comes first so that a name does not match a longer one that merely
// begins with it.
bool SameName(const char *a, const char *b)
{
  return strlen(a) == strlen(b) && ModuleRTPUtility::StringCompare(a, b, strlen(a));
}

void CopyName(char *to, const char *from)
{
  strncpy(to, from, kPayloadNameLength);
  // strncpy writes no terminator when the name has 32 or more characters; such a name is cut here.
  to[kPayloadNameLength] = '\0';
}
}  // namespace

// Three locks split the state: one for the stream state and payload map, one for the feedback and
// data callbacks, one for the NACK callback. The first is not re-entrant, so code holding it must
// not call a method that takes it again, such as SSRC or NACK.
RTPReceiver::RTPReceiver(int32_t id, int32_t /*unused*/, int32_t videoMode,
                         ModuleRtpRtcpPrivate &module)
    : RTPReceiverVideo(id, videoMode, module),
      _id(id),
      _module(module),
      _criticalSectionRTPReceiver(
          CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      // Re-entered: the data sink's OnReceivedPayloadData and the feedback's OnPacketTimeout
      // run under it, and either may register or deregister a callback.
      _criticalSectionCbs(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      // Re-entered: SetNACKStatusCallback calls the channel under it, which sets the module's
      // NACK status, and the module passes it on to its receivers' SetNACKStatusCallback.
      _criticalSectionNackCb(
          CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _debugPoint(new trace_debug_point("RTPReceiver", "receivePacket", 0)),
      _cbRtpFeedback(nullptr),
      _cbRtpData(nullptr),
      _ptrCallback(nullptr),
      _packetTimeout(0),
      _payloadCopy(),
      _useSSRCFilter(0),
      _SSRCFilter(0),
      _nackMethod(0),
      _statPktLostRate(nullptr),
      _statPktLostRateNQ(nullptr),
      _netQualityMaxDelay(0),
      _netQualityEnable(0),
      _rtxMode(0),
      _specialStatistics(0)
{
  ResetState();
  LVX_TRACE(kTraceInfo, _id, "%s created", __FUNCTION__);
}

RTPReceiver::~RTPReceiver()
{
  {
    // CSRCs still held are reported with 0 as the last argument before anything is torn down.
    CriticalSectionScoped lock(_criticalSectionCbs);
    for (uint8_t i = 0; _cbRtpFeedback != nullptr && i < _numCSRCs; ++i) {
      _cbRtpFeedback->OnIncomingCSRCChanged(_id, _currentRemoteCSRC[i], 0);
    }
  }
  delete _criticalSectionRTPReceiver;
  delete _criticalSectionCbs;
  delete _criticalSectionNackCb;
  // DeletePayloads takes no lock itself, which is why it can run after the locks are gone. No
  // other thread may use the object by then.
  DeletePayloads();
  delete _statPktLostRate;
  delete _statPktLostRateNQ;
  delete _debugPoint;
  LVX_TRACE(kTraceInfo, _id, "deleted");
}

// The reset values of construction and Init; the caller holds the statistics
// lock or runs alone.
void RTPReceiver::ResetState()
{
  // Zero doubles as "no packet yet" for this field and for _localTimeLastReceivedTimestamp, and
  // the methods below test for it. The callbacks, packet timeout, SSRC filter, NACK method and RTX
  // mode are not assigned here; the constructor sets them separately.
  _lastReceiveTime = 0;
  _lastReceivedPayloadType = kNoPayloadType;
  _lastReceivedMediaPayloadType = kNoPayloadType;
  _lastReceivedVideoPayload.codecType = 0;
  _lastReceivedVideoPayload.maxRate = 0;
  _redPayloadType = kNoPayloadType;
  _ssrc = 0;
  _numCSRCs = 0;
  memset(_currentRemoteCSRC, 0, sizeof(_currentRemoteCSRC));
  _numEnergy = 0;
  memset(_currentRemoteEnergy, 0, sizeof(_currentRemoteEnergy));
  ClearStatistics();
  _localTimeLastReceivedTimestamp = 0;
  _lastReceivedTimestamp = 0;
  _lastReceivedSequenceNumber = 0;
  _fecFramesExpected = 0;
  _fecFramesComplete = 0;
  _fecPacketsExpected = 0;
  _fecPacketsLost = 0;
  _receivedPacketOH = 12;
  _firstPacketTimeMs = 0;
  _lastRateTimeMs = 0;
  _bytesAtLastRate = 0;
  _packetsAtLastRate = 0;
  _byteRate = 0;
  _byteRateMax = 0;
  _byteRateMin = 0;
  _packetRate = 0;
  _packetRateMax = 0;
  _packetRateMin = 0;
  _elapsedAtLastRateMs = 0;
  _extResidualPacketLoss = 0;
  _extLostWithinOneFrame = 0;
  _extLostWithinTwoFrames = 0;
  _extLostWithinThreeFrames = 0;
  _extResidualFrameLoss = 0;
  // Starts at the current time instead of 0, so the first loss-rate interval is measured from the
  // reset.
  _lossRateTimeMs = ModuleRTPUtility::GetTimeInMS();
  _lossRateLast = 0;
  _lossRateExtendedSeqMax = 0;
  _lossRateInorderPackets = 0;
  _lossRateRetransmittedPackets = 0;
  _lastChangedVaule = 0;
  _is3GNet = 0;
  _totalLossPkt = 0;
  _totalExpPkt = 0;
  _ucRxlostRate = 0;
  _aliveState = 0;
}

int32_t RTPReceiver::Init()
{
  {
    CriticalSectionScoped lock(_criticalSectionRTPReceiver);
    ResetState();
    DeletePayloads();
    Bitrate::Init();
  }
  // Runs after the block above has released the lock; a base method taking that lock under it
  // would block on itself.
  return RTPReceiverVideo::Init();
}

// The map items hold plain pointers, so each payload is deleted before its item is erased. Init
// calls this under the stream lock, the destructor once it runs alone.
void RTPReceiver::DeletePayloads()
{
  while (MapItem *item = _payloadTypeMap.First()) {
    delete static_cast<ModuleRTPUtility::Payload *>(item->GetItem());
    _payloadTypeMap.Erase(item);
  }
}

void RTPReceiver::DeletePayloadsNamed(const char *prefix, uint32_t length)
{
  MapItem *item = _payloadTypeMap.First();
  while (item != nullptr) {
    // Fetched before the erase, since the current item cannot be used to step on afterwards.
    MapItem *next = _payloadTypeMap.Next(item);
    ModuleRTPUtility::Payload *payload = static_cast<ModuleRTPUtility::Payload *>(item->GetItem());
    if (ModuleRTPUtility::StringCompare(payload->name, prefix, length)) {
      delete payload;
      _payloadTypeMap.Erase(item);
    }
    item = next;
  }
}

// The caller must hold _criticalSectionRTPReceiver, and the result stays valid only as long as it
// does: the map's entry may be deleted once the lock is free. Null means the type is not
// registered.
ModuleRTPUtility::Payload *RTPReceiver::FindPayload(int64_t payloadType) const
{
  MapItem *item = _payloadTypeMap.Find(payloadType);
  return item == nullptr ? nullptr : static_cast<ModuleRTPUtility::Payload *>(item->GetItem());
}

// Adds a payload type to the map or updates its rate. The same type under the same name is a
// repeat and succeeds; under another name it is refused, and has to be deregistered first. RED
// gets a bare entry here, while other names go to the video base class.
int32_t RTPReceiver::RegisterReceivePayload(const char *payloadName, int8_t payloadType,
                                            uint32_t frequency, uint8_t channels, uint32_t rate)
{
  if (payloadName == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument:payloadName == NULL");
    return -1;
  }
  LVX_TRACE(kTraceInfo, _id, "payloadName:%s payloadType:%d frequency:%u channels:%u rate:%u",
            payloadName, payloadType, frequency, channels, rate);
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (ModuleRTPUtility::Payload *known = FindPayload(payloadType)) {
    if (SameName(known->name, payloadName)) {
      known->maxBitrate = rate;
      return 0;
    }
    LVX_TRACE(kTraceError, _id, "%s invalid argument payloadType:%d already registered",
              payloadName, payloadType);
    return -1;
  }
  ModuleRTPUtility::Payload *payload = nullptr;
  // Compares three characters, so any name that starts like kRedName takes this path. The older
  // RED entries go first, which keeps one RED type at a time, matching the single _redPayloadType.
  if (ModuleRTPUtility::StringCompare(payloadName, kRedName, 3)) {
    DeletePayloadsNamed(kRedName, 3);
    _redPayloadType = static_cast<uint8_t>(payloadType);
    payload = new ModuleRTPUtility::Payload;
    // Clears the fields that RED does not use, such as maxBitrate.
    memset(payload, 0, sizeof(*payload));
    CopyName(payload->name, payloadName);
  } else {
    // Every other registration drops the FEC entries; the peer registers them again after.
    DeletePayloadsNamed(kUlpfecName, 6);
    // Called with _criticalSectionRTPReceiver held, so it must not take that lock.
    payload = RegisterReceiveVideoPayload(payloadName, payloadType, rate);
  }
  if (payload == nullptr) {
    LVX_TRACE(kTraceError, _id, "failed to register payload");
    return -1;
  }
  // From here the map entry holds the payload; DeletePayloads, DeletePayloadsNamed or
  // DeRegisterReceivePayload frees it.
  _payloadTypeMap.Insert(payloadType, payload);
  // Forgets the last received types, since the map they refer to has changed. RemotePayload and
  // RemotePayloadType fail until a type is recorded again.
  _lastReceivedPayloadType = kNoPayloadType;
  _lastReceivedMediaPayloadType = kNoPayloadType;
  return 0;
}

int32_t RTPReceiver::DeRegisterReceivePayload(int8_t payloadType)
{
  LVX_TRACE(kTraceInfo, _id, "payloadType:%d", payloadType);
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  MapItem *item = _payloadTypeMap.Find(payloadType);
  if (item == nullptr) {
    LVX_TRACE(kTraceError, _id, "failed to find payloadType:%d", payloadType);
    return -1;
  }
  // The payload goes before its item, because the item holds the only pointer used to reach it.
  delete static_cast<ModuleRTPUtility::Payload *>(item->GetItem());
  _payloadTypeMap.Erase(item);
  return 0;
}

int32_t RTPReceiver::RegisteredRecePT(int8_t payloadType) const
{
  LVX_TRACE(kTraceInfo, _id, "payloadType:%d", payloadType);
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  return FindPayload(payloadType) != nullptr ? 1 : 0;
}

int32_t RTPReceiver::ReceivePayloadType(const char *payloadName, uint32_t frequency,
                                        uint8_t channels, int8_t *payloadType, uint32_t rate) const
{
  if (payloadType == nullptr || payloadName == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  // The caller's value is read for this trace before it is written, so it has to be initialised.
  // Frequency, channels and rate serve the trace alone; the search goes by name.
  LVX_TRACE(kTraceInfo, _id, "payloadName:%s frequency:%u channels:%u payloadType:0x%x rate:%u",
            payloadName, frequency, channels, static_cast<uint8_t>(*payloadType), rate);
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  for (MapItem *item = _payloadTypeMap.First(); item != nullptr;
       item = _payloadTypeMap.Next(item)) {
    const ModuleRTPUtility::Payload *payload =
        static_cast<const ModuleRTPUtility::Payload *>(item->GetItem());
    // The first entry of that name in map order wins if several types share it.
    if (SameName(payload->name, payloadName)) {
      *payloadType = static_cast<int8_t>(item->GetId());
      return 0;
    }
  }
  LVX_TRACE(kTraceError, _id, "Failed");
  return -1;
}

// Looks up a registered type and fills whichever outputs are not null. Frequency, channels and
// rate are fixed values for video, not what was registered. The name buffer must have room for 32
// octets.
int32_t RTPReceiver::ReceivePayload(int8_t payloadType, char *payloadName, uint32_t *frequency,
                                    uint8_t *channels, uint32_t *rate) const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  const ModuleRTPUtility::Payload *payload = FindPayload(payloadType);
  LVX_TRACE(kTraceInfo, _id, "payloadType:%d payloadName:%s", payloadType,
            payload != nullptr ? payload->name : "");
  if (payload == nullptr) {
    LVX_TRACE(kTraceError, _id, "Not found item. payloadType:%d", payloadType);
    return -1;
  }
  if (frequency != nullptr) {
    *frequency = kVideoFrequency;
  }
  if (channels != nullptr) {
    *channels = 1;
  }
  if (rate != nullptr) {
    *rate = 0;
  }
  if (payloadName != nullptr) {
    memcpy(payloadName, payload->name, kPayloadNameLength);
  }
  return 0;
}

// Describes the payload type received last. It fails when none has been recorded since a reset,
// registration or timeout, and also when the type has been deregistered since it was received.
// Each output may be null.
int32_t RTPReceiver::RemotePayload(char *payloadName, int8_t *payloadType, uint32_t *frequency,
                                   uint8_t *channels) const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (_lastReceivedPayloadType == kNoPayloadType) {
    LVX_TRACE(kTraceWarning, _id, "invalid state");
    return -1;
  }
  const ModuleRTPUtility::Payload *payload = FindPayload(_lastReceivedPayloadType);
  if (payload == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed.");
    return -1;
  }
  LVX_TRACE(kTraceInfo, _id, "payloadName:%s", payload->name);
  if (payloadName != nullptr) {
    memcpy(payloadName, payload->name, kPayloadNameLength);
  }
  if (payloadType != nullptr) {
    *payloadType = static_cast<int8_t>(_lastReceivedPayloadType);
  }
  if (frequency != nullptr) {
    *frequency = kVideoFrequency;
  }
  if (channels != nullptr) {
    *channels = 1;
  }
  return 0;
}

int32_t RTPReceiver::RemotePayloadType(int8_t *payloadType) const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (_lastReceivedPayloadType == kNoPayloadType) {
    LVX_TRACE(kTraceWarning, _id, "invalid state");
    return -1;
  }
  if (FindPayload(_lastReceivedPayloadType) == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed.");
    return -1;
  }
  if (payloadType != nullptr) {
    *payloadType = static_cast<int8_t>(_lastReceivedPayloadType);
  }
  return 0;
}

// On success payload points to a member copy that the next call overwrites, so the caller must be
// done with it by then and must not delete it. On failure payload is left unchanged.
int32_t RTPReceiver::PayloadTypeToPayload(uint8_t payloadType, ModuleRTPUtility::Payload *&payload)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  ModuleRTPUtility::Payload *found = FindPayload(payloadType);
  if (found == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "Not found item. payloadType:%u", payloadType);
    return -1;
  }
  // A copy: an API thread may deregister the entry while the depacketiser reads it.
  _payloadCopy = *found;
  payload = &_payloadCopy;
  return 0;
}

int8_t RTPReceiver::REDPayloadType()
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  // Without a RED registration the stored 255 comes out as -1.
  return static_cast<int8_t>(_redPayloadType);
}

RtpVideoCodecTypes RTPReceiver::VideoCodecType() const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  return static_cast<RtpVideoCodecTypes>(_lastReceivedVideoPayload.codecType);
}

uint32_t RTPReceiver::MaxConfiguredBitrate() const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  return _lastReceivedVideoPayload.maxRate;
}

int32_t RTPReceiver::RegisterIncomingRTPCallback(RtpFeedback *incomingMessagesCallback)
{
  // The destructor, PacketTimeout and CallbackOfReceivedPayloadData call out while holding this
  // lock. A change from another thread therefore waits for a running callback, and those methods
  // do not use the old object after this returns.
  CriticalSectionScoped lock(_criticalSectionCbs);
  _cbRtpFeedback = incomingMessagesCallback;
  return 0;
}

int32_t RTPReceiver::RegisterIncomingDataCallback(RtpData *incomingDataCallback)
{
  CriticalSectionScoped lock(_criticalSectionCbs);
  _cbRtpData = incomingDataCallback;
  return 0;
}

int32_t RTPReceiver::RegisterSetNackStatusCallback(RtcpVideoCallback *callback)
{
  CriticalSectionScoped lock(_criticalSectionNackCb);
  _ptrCallback = callback;
  return 0;
}

int32_t RTPReceiver::DeregisterSetNackStatusCallback()
{
  CriticalSectionScoped lock(_criticalSectionNackCb);
  // Waits for a SetNACKStatusCallback running on another thread, which holds the same lock while
  // it calls out.
  _ptrCallback = nullptr;
  return 0;
}

int32_t RTPReceiver::SetNACKStatusCallback(int32_t enable)
{
  CriticalSectionScoped lock(_criticalSectionNackCb);
  // A missing callback counts as success, so the NACK status can be set before a channel has
  // registered.
  if (_ptrCallback == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "_ptrCallback == NULL");
    return 0;
  }
  if (_ptrCallback->SetNackStatusCallback(enable) != 0) {
    LVX_TRACE(kTraceError, _id, "SetNackStatusCallback Failed. enable:%d", enable);
    return -1;
  }
  return 0;
}

int32_t RTPReceiver::NACK() const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  return _nackMethod;
}

int32_t RTPReceiver::SetNACKStatus(int32_t method)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  _nackMethod = method;
  return 0;
}

uint32_t RTPReceiver::SSRC() const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  return _ssrc;
}

// Returns the number of CSRCs and copies that many; array entries behind them are not touched. A
// null array asks for the count alone.
int32_t RTPReceiver::CSRCs(uint32_t arrOfCSRC[kRtpCsrcSize]) const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (arrOfCSRC != nullptr) {
    memcpy(arrOfCSRC, _currentRemoteCSRC, sizeof(uint32_t) * _numCSRCs);
  }
  return _numCSRCs;
}

// With the filter off it returns -1 and leaves allowedSSRC unchanged, as any SSRC value including
// 0 could be a real filter.
int32_t RTPReceiver::SSRCFilter(uint32_t &allowedSSRC) const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (_useSSRCFilter == 0) {
    LVX_TRACE(kTraceWarning, _id, "invalid state");
    return -1;
  }
  allowedSSRC = _SSRCFilter;
  return 0;
}

int32_t RTPReceiver::SetSSRCFilter(bool enable, uint32_t allowedSSRC)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  _useSSRCFilter = enable ? 1 : 0;
  // Turning the filter off also clears the stored SSRC, so a later enable depends on the value
  // passed with it.
  _SSRCFilter = enable ? allowedSSRC : 0;
  return 0;
}

uint16_t RTPReceiver::SequenceNumber()
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  return _lastReceivedSequenceNumber;
}

uint32_t RTPReceiver::TimeStamp()
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  return _lastReceivedTimestamp;
}

// Projects the sender's timestamp to the present by adding the 90 kHz ticks that have passed
// locally since the last one arrived. With a last timestamp of 1000, a local mark of 50000 and a
// local clock of 50900, the result is 1900, or 10 ms later. Unsigned arithmetic keeps the
// difference right across a wrap.
int32_t RTPReceiver::EstimatedRemoteTimeStamp(uint32_t &timestamp) const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (_localTimeLastReceivedTimestamp == 0) {
    LVX_TRACE(kTraceWarning, _id, "invalid state");
    return -1;
  }
  const uint32_t sinceLast =
      ModuleRTPUtility::CurrentRTP(kVideoFrequency) - _localTimeLastReceivedTimestamp;
  timestamp = _lastReceivedTimestamp + sinceLast;
  return 0;
}

int32_t RTPReceiver::SetRtxMode(int32_t rtxMode)
{
  LVX_TRACE(kTraceInfo, _id, "rtxMode:%d", rtxMode);
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  _rtxMode = rtxMode;
  return 0;
}

int32_t RTPReceiver::SetNetworkType(uint32_t type)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  // Type 1 alone sets the flag; every other type clears it.
  _is3GNet = type == 1 ? 1 : 0;
  LVX_TRACE(kTraceInfo, _id, "set net type %u is3g net %d", type, _is3GNet);
  return 0;
}

int32_t RTPReceiver::GetIsIDRCome()
{
  return RTPReceiverVideo::GetIsIDRCome();
}

int32_t RTPReceiver::SetIsIDRComedFlag(int32_t flag)
{
  return RTPReceiverVideo::SetIsIDRComedFlag(flag);
}

// Checks the header pointer and traces the packet; no receiver state changes here. The sequence
// range is copied under the lock so that the trace itself runs without it.
int32_t RTPReceiver::IncomingRTPPacket(const LvxRTPHeader *rtpHeader,
                                       const uint8_t * /*incomingRtpPacket*/,
                                       uint16_t incomingRtpPacketLength)
{
  if (rtpHeader == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  uint16_t seqFirst = 0;
  uint16_t seqMax = 0;
  {
    CriticalSectionScoped lock(_criticalSectionRTPReceiver);
    seqFirst = _receivedSeqFirst;
    seqMax = _receivedSeqMax;
  }
  LVX_TRACE(kTraceInfo, _id,
            "Incoming RTP Packet:sequenceNumber:%d _receivedSeqFirst:%d _receivedSeqMax:%d "
            "timestamp:0x%x payloadType:%d incomingRtpPacketLength:%u, "
            "rtpHeader->header.orientation:%d, rtpHeader->header.ext:%d)",
            rtpHeader->header.sequenceNumber, seqFirst, seqMax, rtpHeader->header.timestamp,
            rtpHeader->header.payloadType, incomingRtpPacketLength, rtpHeader->header.orientation,
            rtpHeader->header.setExtentBit);
  return 0;
}

// Hands a payload to the registered data sink and returns the sink's result, or -1 if the header
// or the sink is missing. The sink runs under _criticalSectionCbs, so a slow one holds up callback
// registration on other threads.
int32_t RTPReceiver::CallbackOfReceivedPayloadData(const uint8_t *payloadData, uint16_t payloadSize,
                                                   const LvxRTPHeader *rtpHeader)
{
  if (rtpHeader == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id,
            "payloadSize:%d, rtpHeader.header.orientation:%d, rtpHeader.header.setExtentBit:%d",
            payloadSize, rtpHeader->header.orientation, rtpHeader->header.setExtentBit);
  CriticalSectionScoped lock(_criticalSectionCbs);
  if (_cbRtpData == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed.");
    return -1;
  }
  return _cbRtpData->OnReceivedPayloadData(payloadData, payloadSize, rtpHeader);
}

// Tells whether a packet moves the stream forward from the highest sequence number seen. Numbers
// have 16 bits, so both ends of the range need their own test. An equal number gives false, which
// sends duplicates on to the timing test in RetransmitOfOldPacket.
bool RTPReceiver::InOrderPacket(uint16_t highest, uint16_t sequenceNumber)
{
  if (sequenceNumber > highest) {
    // A late packet from before a wrap is not.
    return !(highest < 255 && sequenceNumber > 65280);
  }
  // With highest 65300, number 10 is new although it is smaller.
  if (highest > 65280 && sequenceNumber < 255) {
    return true;  // the wrap
  }
  // A step back of more than 256 is taken as a restarted sequence, not a late packet: with highest
  // 1000, 743 is in order and 744 is not. The subtraction is done in int, so for a highest of 256
  // or less it gives no positive bound and the result is false.
  return sequenceNumber < highest - 256;
}

// Decides whether a packet that is not in order was sent again or merely overtaken on the way. It
// compares how long after the last packet it came with what the RTP timestamps and a share of the
// smallest round-trip time allow. The stream values are copied under the lock and judged after it
// is released.
bool RTPReceiver::RetransmitOfOldPacket(uint16_t sequenceNumber, uint32_t rtpTimeStamp)
{
  uint32_t ssrc = 0;
  uint32_t lastReceiveTime = 0;
  uint32_t lastTimestamp = 0;
  {
    CriticalSectionScoped lock(_criticalSectionRTPReceiver);
    if (InOrderPacket(_receivedSeqMax, sequenceNumber)) {
      return false;
    }
    ssrc = _ssrc;
    lastReceiveTime = _lastReceiveTime;
    lastTimestamp = _lastReceivedTimestamp;
  }
  // The module's RTT reaches into the RTCP receiver: not under our lock.
  uint16_t minRTT = 0;
  const int32_t ret = _module.RTT(ssrc, nullptr, nullptr, &minRTT, nullptr);
  // A failure is only traced; the decision rests on minRTT, which then normally still holds its
  // initial 0.
  if (ret < 0) {
    LVX_TRACE(kTraceWarning, _id, "iRet %d", ret);
  }
  // Without a round-trip time there is nothing to compare with, so every packet that is not in
  // order counts as a retransmission.
  if (minRTT == 0) {
    return true;
  }
  const int32_t timeDiffMs =
      static_cast<int32_t>(ModuleRTPUtility::GetTimeInMS() - lastReceiveTime);
  // At 90 kHz, 90 ticks are one millisecond. The cast to signed makes an older timestamp negative:
  // 900 ticks back is -10 ms.
  const int32_t rtpTimeStampDiffMs = static_cast<int32_t>(rtpTimeStamp - lastTimestamp) / 90;
  const int32_t maxDelayMs = minRTT / 3 + 1;
  // With minRTT 60 the allowance is 21 ms. A packet stamped 10 ms before the last one counts as
  // sent again if it arrives more than 11 ms after it.
  return timeDiffMs > rtpTimeStampDiffMs + maxDelayMs;
}

int32_t RTPReceiver::SetPacketTimeout(uint32_t timeoutMS)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  // A value of 0 turns the timeout check off.
  _packetTimeout = timeoutMS;
  return 0;
}

// Reports a silence longer than the set timeout, once per silence: clearing _lastReceiveTime makes
// later calls return early until a new receive time is recorded. It has to be called repeatedly,
// as nothing here starts a timer.
void RTPReceiver::PacketTimeout()
{
  {
    CriticalSectionScoped lock(_criticalSectionRTPReceiver);
    if (_packetTimeout == 0 || _lastReceiveTime == 0) {
      return;
    }
    // Unsigned subtraction keeps the age right when the millisecond clock wraps.
    if (ModuleRTPUtility::GetTimeInMS() - _lastReceiveTime <= _packetTimeout) {
      return;
    }
    _lastReceivedPayloadType = kNoPayloadType;
    _lastReceivedMediaPayloadType = kNoPayloadType;
    _lastReceiveTime = 0;
  }
  // The stream lock is released before the callback runs. It is not re-entrant, so a callback that
  // asks for, say, the SSRC would otherwise block on its own thread.
  CriticalSectionScoped lock(_criticalSectionCbs);
  if (_cbRtpFeedback != nullptr) {
    _cbRtpFeedback->OnPacketTimeout(_id);
  }
}

// Moves _aliveState from 0 to 1 when no packet came within the last second, and from 1 or 10 to 2
// when one did; other combinations leave it alone. The feedback callback is not called, but
// without one registered the state is not updated. The time passed in must come from the same
// clock as _lastReceiveTime.
void RTPReceiver::ProcessDeadOrAlive(bool /*rtcpAlive*/, uint32_t now)
{
  {
    CriticalSectionScoped lock(_criticalSectionCbs);
    if (_cbRtpFeedback == nullptr) {
      LVX_TRACE(kTraceWarning, _id, "_cbRtpFeedback == NULL");
      return;
    }
  }
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  // The zero test keeps "no packet yet" from looking recent while the clock itself is still below
  // 1000.
  if (_lastReceiveTime != 0 && now - _lastReceiveTime < 1000) {
    if (_aliveState == 1 || _aliveState == 10) {
      _aliveState = 2;
    }
  } else if (_aliveState == 0) {
    _aliveState = 1;
  }
}

}  // namespace lvx_engine
