/*
 * Keeps the settings, timing and per-channel bandwidth state of an RTCP sender. One lock guards
 * the transport pointer and FIR count, another the bitrate counter, and a recursive one the
 * remaining changeable state; where they nest, the recursive one is taken first. Bandwidth state
 * lives in a default content until a channel is registered, after which TmmbrContentFor looks only
 * among the registered ones. Report timing rests on _nextTimeToSendRTCP, which several setters
 * move and TimeToSendRTCPReport compares with the millisecond clock.
 */
#include "rtcp_sender.h"

#include <string.h>

#include "bitrate.h"
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "module_rtp_rtcp_private.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

namespace {

const uint32_t kFirstReportDelayMs = 500;
const uint32_t kNewSsrcReportDelayMs = 100;
const int32_t kMaxCameraDelayMs = 1000;
const uint32_t kMinRtcpIntervalMs = 1000;
const size_t kMaxMixedCNames = kRtpCsrcSize;
// A next report time this close to the top of the 32-bit clock is overtaken
// by a wrapped clock.
const uint32_t kWrapNextTime = 0xFFFF0000u;
const uint32_t kWrapNow = 0xFFFFu;

// Shortens a pointer to fit a 32-bit hex field in a trace: 0x7F0012345678 prints as 0x12345678.
// The result is for logging only and cannot be turned back into a pointer.
uint32_t Low32(const void *p)
{
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

// The sender starts switched off and without a transport, so SetRTCPStatus and
// RegisterSendTransport have to follow. The VoIP metric object is allocated here once, because
// Init and SetRTCPVoIPMetrics assign through the pointer without testing it.
RTCPSender::RTCPSender(int32_t id, bool audio, ModuleRtpRtcpPrivate &module)
    : _id(id),
      _method(kRtcpOff),
      _module(module),
      _criticalSectionTransport(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _cbTransport(nullptr),
      _criticalSectionBitrate(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      // Re-entered: SetRemoteSSRC holds it while it calls RegisterTmmbrContent.
      _criticalSectionRTCPSender(
          CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _sending(false),
      _TMMBR(false),
      _nextTimeToSendRTCP(0),
      _SSRC(0),
      _SSRCRtx(0),
      _cameraDelayMS(0),
      _CSRCs(0),
      _includeCSRCs(true),
      _sndFirRequestCount(0),
      _default(audio ? 1 : 0),
      _appSend(false),
      _appSubType(0),
      _appName(0),
      _xrSendVoIPMetric(false),
      _xrVoIPMetric(new RTCPVoIPMetric()),
      _extendRR(false),
      _lastChannelId(-1),
      _usTxArqCnt(0),
      _rtxMode(0),
      _bitRate(new Bitrate()),
      _minInterval(kMinRtcpIntervalMs)
{
  memset(_CNAME, 0, sizeof(_CNAME));
  // Zeroed slots read as no report sent: SendTimeOfSendReport finds time 0 in them.
  memset(_lastSendReport, 0, sizeof(_lastSendReport));
  memset(_lastRTCPTime, 0, sizeof(_lastRTCPTime));
  memset(_CSRC, 0, sizeof(_CSRC));
  LVX_TRACE(kTraceDebug, _id, "created");
}

RTCPSender::~RTCPSender()
{
  {
    // The inner scope ends before the locks are deleted; otherwise the scoped lock would release
    // one that no longer exists.
    CriticalSectionScoped lock(_criticalSectionBitrate);
    _bitRate.reset();
  }
  delete _criticalSectionRTCPSender;
  delete _criticalSectionBitrate;
  delete _criticalSectionTransport;
  LVX_TRACE(kTraceDebug, _id, "deleted");
}

// Returns the main state to its starting values but is not a full reconstruction: registered
// channel contents, mixed CNAMEs, report blocks, the CSRC switch, RTX settings and the minimum
// interval keep what they had.
int32_t RTCPSender::Init()
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _method = kRtcpOff;
  {
    // Taken while the sender lock is held. Code that needs both must use the same order, or two
    // threads could each wait for the other's lock.
    CriticalSectionScoped transportLock(_criticalSectionTransport);
    _cbTransport = nullptr;
    _sndFirRequestCount = 0;
  }
  _SSRC = 0;
  _default.remoteSsrc = 0;
  _sending = false;
  _default.sendTMMBN = false;
  _TMMBR = false;
  _nextTimeToSendRTCP = 0;
  _cameraDelayMS = 0;
  _CSRCs = 0;
  _default.estimatedBW = 0;
  _default.packetOH = 0;
  _usTxArqCnt = 0;
  memset(_CNAME, 0, sizeof(_CNAME));
  memset(_lastSendReport, 0, sizeof(_lastSendReport));
  memset(_lastRTCPTime, 0, sizeof(_lastRTCPTime));
  _appSend = false;
  _appSubType = 0;
  _appName = 0;
  _appData.clear();
  _xrSendVoIPMetric = false;
  *_xrVoIPMetric = RTCPVoIPMetric();
  _default.remoteRateControl.Reset();
  {
    CriticalSectionScoped bitrateLock(_criticalSectionBitrate);
    _bitRate->Init();
  }
  return 0;
}

// The transport is not owned: it is never deleted here and must outlive its registration. Passing
// null detaches it, after which SendFir and SetRefIndex do nothing and return 0.
int32_t RTCPSender::RegisterSendTransport(Transport *outgoingTransport)
{
  CriticalSectionScoped lock(_criticalSectionTransport);
  _cbTransport = outgoingTransport;
  return 0;
}

RTCPMethod RTCPSender::Status() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  return _method;
}

int32_t RTCPSender::SetRTCPStatus(RTCPMethod method)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  // Any method other than off puts the first report 500 ms ahead, also when reporting was already
  // on. Switching off can leave the time alone, since TimeToSendRTCPReport tests the method first.
  if (method != kRtcpOff) {
    _nextTimeToSendRTCP = ModuleRTPUtility::GetTimeInMS() + kFirstReportDelayMs;
  }
  _method = method;
  return 0;
}

bool RTCPSender::TimeToSendRTCPReport(int /*sendKeyframeBeforeRTP*/)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  if (_method == kRtcpOff) {
    LVX_TRACE(kTraceDebug, _id, "Rtcp is off");
    return false;
  }
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  // Covers the wrap of the 32-bit clock. With the next time at 0xFFFFFF00 and now at 0x100, the
  // plain comparison below would say not due for almost a whole clock cycle; this test says due.
  if (now < kWrapNow && _nextTimeToSendRTCP > kWrapNextTime) {
    return true;
  }
  // Strictly later: at exactly the planned millisecond the report is not yet due.
  return now > _nextTimeToSendRTCP;
}

// Adds to the planned time rather than to the current one, so repeated calls accumulate: 10000
// delayed twice by 300 becomes 10600.
void RTCPSender::DelayNextRound(uint32_t delayMs)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _nextTimeToSendRTCP += delayMs;
}

int32_t RTCPSender::SetSSRC(uint32_t ssrc)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  // Tests only whether an SSRC was set before, not whether it differs, so setting the same one
  // again also moves the next report to 100 ms from now.
  if (_SSRC != 0) {
    // A changed SSRC is announced soon; the first one waits for the timer.
    _nextTimeToSendRTCP = ModuleRTPUtility::GetTimeInMS() + kNewSsrcReportDelayMs;
  }
  _SSRC = ssrc;
  return 0;
}

int32_t RTCPSender::SendRTCP(uint32_t /*rtcpPacketTypeFlags*/, int32_t /*nackSize*/,
                             const uint16_t * /*nackList*/, uint32_t /*rtt*/,
                             uint64_t /*pictureID*/, int32_t /*channelId*/)
{
  return 0;
}

// The request goes straight to the transport, whose result is returned. The transport lock is held
// during the call and is not created as recursive, so the callback must not come back into methods
// that take it, such as RegisterSendTransport or GetSndFirRequestCount.
int32_t RTCPSender::SendFir()
{
  CriticalSectionScoped lock(_criticalSectionTransport);
  if (_cbTransport == nullptr) {
    return 0;
  }
  // Counts requests handed to a transport, whatever it returns; calls made without one are not
  // counted.
  ++_sndFirRequestCount;
  return _cbTransport->SendFir();
}

int32_t RTCPSender::SetRefIndex(short *refIndexes, short count, uint32_t value)
{
  CriticalSectionScoped lock(_criticalSectionTransport);
  if (_cbTransport != nullptr) {
    _cbTransport->SetRefIndex(_id, refIndexes, count, value);
  }
  return 0;
}

uint64_t RTCPSender::GetSndFirRequestCount() const
{
  CriticalSectionScoped lock(_criticalSectionTransport);
  return _sndFirRequestCount;
}

int32_t RTCPSender::SetRemoteSSRC(uint32_t ssrc, int32_t channelId)
{
  LVX_TRACE(kTraceInfo, _id, "ssrc:0x%x", ssrc);
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  // The low 16 bits of the id name the sender's own channel. With an id of 0x00030002, channel 2
  // updates the default content and any other channel gets a registered one.
  if (channelId == (_id & 0xFFFF)) {
    _default.remoteSsrc = ssrc;
    _default.remoteRateControl.Reset();
  } else {
    RegisterTmmbrContent(channelId, ssrc);
  }
  return 0;
}

// Registering a channel again destroys its old content along with its estimates and rate control
// state. The first registration also changes what TmmbrContentFor returns: from then on the
// default content is no longer used there.
void RTCPSender::RegisterTmmbrContent(int32_t channelId, uint32_t ssrc)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  std::unique_ptr<TmmbrContent> content(new TmmbrContent(0));
  content->remoteSsrc = ssrc;
  content->remoteRateControl.Reset();
  _tmmbrContents[channelId] = std::move(content);
  _lastChannelId = channelId;
  LVX_TRACE(kTraceInfo, _id, "register remote ssrc(0x%x) channel id(%d), local ssrc(0x%x) size:%d",
            ssrc, channelId, _SSRC, static_cast<int>(_tmmbrContents.size()));
}

// The caller must hold the sender lock, as the map is searched without taking it. The level lets
// each caller decide how serious a missing channel is.
TmmbrContent *RTCPSender::FindTmmbrContent(int32_t channelId, TraceLevel missingLevel)
{
  auto it = _tmmbrContents.find(channelId);
  if (it == _tmmbrContents.end()) {
    Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceClassInternal, missingLevel, _id,
               "Could not found TmmbrContent");
    return nullptr;
  }
  return it->second.get();
}

// The map keeps ownership, and the lock is released on return. Registering the same channel again
// deletes the object, so the pointer must not be kept beyond that.
TmmbrContent *RTCPSender::GetTmmbrContent(int32_t channelId)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  return FindTmmbrContent(channelId, kTraceWarning);
}

// Needs the sender lock held by the caller. With no channel registered, every channel id gets the
// default content; afterwards an unknown id yields null instead of falling back to it.
TmmbrContent *RTCPSender::TmmbrContentFor(int32_t channelId)
{
  if (_tmmbrContents.empty()) {
    return &_default;
  }
  return FindTmmbrContent(channelId, kTraceError);
}

int32_t RTCPSender::GetRemoteSSRC(uint32_t &remoteSSRC, int clear)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  remoteSSRC = _default.remoteSsrc;
  // Reading and clearing happen under one lock, so an SSRC set by another thread in between cannot
  // be lost. Only the default content is concerned.
  if (clear != 0) {
    _default.remoteSsrc = 0;
  }
  return 0;
}

int32_t RTCPSender::SetTMMBN(const TMMBRSet *boundingSet, uint32_t maxBitrateKbit,
                             int32_t channelId)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  TmmbrContent *content = TmmbrContentFor(channelId);
  if (content == nullptr) {
    return -1;
  }
  // The flag is raised only if the helper accepts the set by returning 0. A refusal is reported as
  // -1 for the default content alone; for a registered channel the result is 0 and the flag stays
  // as it was.
  if (content->tmmbrHelp.SetTMMBRBoundingSetToSend(boundingSet, maxBitrateKbit) == 0) {
    content->sendTMMBN = true;
    return 0;
  }
  if (content != &_default) {
    return 0;
  }
  LVX_TRACE(kTraceError, _id, "Failed. maxBitrateKbit:%u", maxBitrateKbit);
  return -1;
}

// Works only while TMMBR is enabled through SetTMMBRStatus. It merely stores the two values, under
// one lock so that they are seen as a pair.
int32_t RTCPSender::RequestTMMBR(uint32_t estimatedBW, uint32_t packetOH, int32_t channelId)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  if (!_TMMBR) {
    LVX_TRACE(kTraceError, _id, "Failed. estimatedBW:%u packetOH:%u", estimatedBW, packetOH);
    return -1;
  }
  TmmbrContent *content = TmmbrContentFor(channelId);
  if (content == nullptr) {
    return -1;
  }
  content->estimatedBW = estimatedBW;
  content->packetOH = packetOH;
  return 0;
}

uint32_t RTCPSender::UpdateOverUseState(const RateControlInput &rateControlInput, int &firstOverUse,
                                        int32_t channelId)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  // Set before the lookup, so the caller reads a defined value even when the channel is missing.
  firstOverUse = 0;
  TmmbrContent *content = TmmbrContentFor(channelId);
  if (content == nullptr) {
    // Becomes 0xFFFFFFFF in the unsigned result; callers must test for it before treating the
    // value as a region.
    return static_cast<uint32_t>(-1);
  }
  bool first = false;
  const RateControlRegion region = content->remoteRateControl.Update(rateControlInput, first);
  firstOverUse = first ? 1 : 0;
  return static_cast<uint32_t>(region);
}

bool RTCPSender::TMMBR() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  return _TMMBR;
}

int32_t RTCPSender::SetTMMBRStatus(int enable)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _TMMBR = enable != 0;
  return 0;
}

// Unlike SetSSRC, this leaves the time of the next report untouched.
int32_t RTCPSender::SetLocalSSRC(uint32_t ssrc)
{
  LVX_TRACE(kTraceInfo, _id, "set local ssrc 0x%x", ssrc);
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _SSRC = ssrc;
  return 0;
}

int32_t RTCPSender::SetSSRCRtx(uint32_t ssrc)
{
  LVX_TRACE(kTraceInfo, 0, "_ssrc:%x", ssrc);
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _SSRCRtx = ssrc;
  return 0;
}

int32_t RTCPSender::SetRtxMode(int32_t mode)
{
  LVX_TRACE(kTraceInfo, 0, "SetRtxMode:%d, ", mode);
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _rtxMode = mode;
  return 0;
}

int32_t RTCPSender::SetSendingStatus(int sending)
{
  LVX_TRACE(kTraceInfo, _id, "sending:%d", sending);
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _sending = sending != 0;
  return 0;
}

bool RTCPSender::Sending() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  return _sending;
}

int32_t RTCPSender::SetCameraDelay(int32_t delayMs)
{
  LVX_TRACE(kTraceInfo, _id, "delayMS:%d", delayMs);
  // Both ends are allowed: -1000 and 1000 pass, 1001 is refused and the old delay stays.
  if (delayMs < -kMaxCameraDelayMs || delayMs > kMaxCameraDelayMs) {
    LVX_TRACE(kTraceError, _id, "invalid argument, delay can't be larger than 1 sec");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _cameraDelayMS = delayMs;
  return 0;
}

// A length equal to the array size is already too long, since one place must remain for the
// terminating null. It needs no lock, as it reads no guarded state.
bool RTCPSender::CNameFits(const char *cName) const
{
  const size_t length = strlen(cName);
  if (length >= RTCPUtility::kRtcpCNameSize) {
    LVX_TRACE(kTraceError, _id, "invalid argument, too long cName, length:%d > RTCP_CNAME_SIZE:%d",
              static_cast<int>(length), static_cast<int>(RTCPUtility::kRtcpCNameSize));
    return false;
  }
  return true;
}

int32_t RTCPSender::SetCNAME(const char *cName)
{
  if (cName == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  if (!CNameFits(cName)) {
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  // Clearing the array first removes the tail of a longer earlier name and provides the
  // terminator, which the copy leaves out: "abcdef" followed by "xy" must read as "xy".
  memset(_CNAME, 0, sizeof(_CNAME));
  memcpy(_CNAME, cName, strlen(cName));
  return 0;
}

// The array parameter is really a pointer, so its size is not checked: the caller must supply
// kRtcpCNameSize bytes, all of which are written however short the name is.
int32_t RTCPSender::CNAME(char cName[RTCPUtility::kRtcpCNameSize])
{
  if (cName == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  memcpy(cName, _CNAME, RTCPUtility::kRtcpCNameSize);
  return 0;
}

int32_t RTCPSender::AddMixedCNAME(uint32_t ssrc, const char *cName)
{
  if (cName == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  LVX_TRACE(kTraceInfo, _id, "SSRC:%u cName:%s", ssrc, cName);
  if (!CNameFits(cName)) {
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  // The limit is tested before the key is looked up, so in a full map even a new name for an SSRC
  // already held is refused.
  if (_csrcCNAMEs.size() >= kMaxMixedCNames) {
    LVX_TRACE(kTraceError, _id, "Error.");
    return -1;
  }
  RTCPUtility::RTCPCnameInformation info;
  // Zeroing supplies the terminator, because only the characters themselves are copied and counted
  // in length.
  memset(&info, 0, sizeof(info));
  info.length = static_cast<uint8_t>(strlen(cName));
  memcpy(info.name, cName, info.length);
  _csrcCNAMEs[ssrc] = info;
  return 0;
}

// failure starts the record of an SSRC that is not held.
template <typename Entries>
int32_t RTCPSender::RemoveEntry(Entries &entries, uint32_t ssrc, const char *failure)
{
  LVX_TRACE(kTraceInfo, _id, "SSRC:%u", ssrc);
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  // The erase reports how many entries it removed, so finding and removing need one lookup under
  // one lock.
  if (entries.erase(ssrc) == 0) {
    LVX_TRACE(kTraceError, _id, "%s SSRC:%u", failure, ssrc);
    return -1;
  }
  return 0;
}

int32_t RTCPSender::RemoveMixedCNAME(uint32_t ssrc)
{
  return RemoveEntry(_csrcCNAMEs, ssrc, "Error.");
}

// kind and mapName name the block and its map in the records.
template <typename Block>
int32_t RTCPSender::AddBlock(std::map<uint32_t, Block> &blocks, uint32_t ssrc, const Block *block,
                             const char *kind, const char *mapName)
{
  LVX_TRACE(kTraceInfo, _id, "SSRC:%u %s:0x%x", ssrc, kind, Low32(block));
  if (block == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  // As with mixed CNAMEs, a full map refuses replacements too; an entry has to be removed first.
  if (blocks.size() >= RTCP_MAX_REPORT_BLOCKS) {
    LVX_TRACE(kTraceError, _id, "invalid argument, %s.Size():%d >= RTCP_MAX_REPORT_BLOCKS:%d",
              mapName, static_cast<int>(blocks.size()), RTCP_MAX_REPORT_BLOCKS);
    return -1;
  }
  // The block is copied, so the caller's object need not outlive the call. Below the limit, a
  // block for an SSRC already held replaces the old one.
  blocks[ssrc] = *block;
  return 0;
}

int32_t RTCPSender::AddReportBlock(uint32_t ssrc, const RTCPReportBlock *reportBlock)
{
  return AddBlock(_reportBlocks, ssrc, reportBlock, "reportBlock", "_reportBlocks");
}

// Extended blocks have a map of their own, so they are limited and removed independently of the
// standard ones.
int32_t RTCPSender::AddExtendedReportBlock(uint32_t ssrc,
                                           const RTCPExtendedReportBlock *extendedBlock)
{
  return AddBlock(_extendedReportBlocks, ssrc, extendedBlock, "extendedReportBlock",
                  "_extendedReportBlocks");
}

int32_t RTCPSender::RemoveReportBlock(uint32_t ssrc)
{
  return RemoveEntry(_reportBlocks, ssrc, "Failed.");
}

int32_t RTCPSender::RemoveExtendedReportBlock(uint32_t ssrc)
{
  return RemoveEntry(_extendedReportBlocks, ssrc, "Failed.");
}

int32_t RTCPSender::SetCSRCStatus(int include)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _includeCSRCs = include != 0;
  return 0;
}

int32_t RTCPSender::SetCSRCs(const uint32_t arrOfCSRC[kRtpCsrcSize], uint8_t arrLength)
{
  if (arrLength > kRtpCsrcSize) {
    LVX_TRACE(kTraceError, _id, "invalid argument, arrLength:%d > kRtpCsrcSize:%d", arrLength,
              kRtpCsrcSize);
    return -1;
  }
  // Null is acceptable with a length of 0, which is how the list is emptied.
  if (arrOfCSRC == nullptr && arrLength > 0) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  if (arrLength > 0) {
    memcpy(_CSRC, arrOfCSRC, arrLength * sizeof(uint32_t));
  }
  // Only the first _CSRCs places are valid; a shorter list leaves older values behind it in the
  // array.
  _CSRCs = arrLength;
  return 0;
}

int32_t RTCPSender::SetApplicationSpecificData(uint8_t subType, uint32_t name, const uint8_t *data,
                                               uint16_t length)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _appData.clear();
  _appSend = true;
  _appSubType = subType;
  _appName = name;
  if (length == 0) {
    return -1;
  }
  if (data == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  // Takes a copy, so the caller may release its buffer after the call.
  _appData.assign(data, data + length);
  return 0;
}

int32_t RTCPSender::SetRTCPVoIPMetrics(const RTCPVoIPMetric *VoIPMetric)
{
  if (VoIPMetric == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  *_xrVoIPMetric = *VoIPMetric;
  // Raised under the same lock as the copy, so whoever sees the flag also sees the new metrics.
  _xrSendVoIPMetric = true;
  return 0;
}

void RTCPSender::ExtendRtcpReport(int extend)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _extendRR = extend != 0;
}

int32_t RTCPSender::SetRtcpMinInterval(uint32_t intervalMs)
{
  // Too small a value is raised instead of refused: 200 becomes 1000, while 5000 is kept.
  if (intervalMs < kMinRtcpIntervalMs) {
    LVX_TRACE(kTraceInfo, 0, "use 1000ms as the min interval");
    intervalMs = kMinRtcpIntervalMs;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  _minInterval = intervalMs;
  return 0;
}

// Slot 0 of both arrays is read under one lock, so that the report and its time belong together.
uint32_t RTCPSender::LastSendReport(uint32_t &lastRTCPTime)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  lastRTCPTime = _lastRTCPTime[0];
  return _lastSendReport[0];
}

// Searches the two parallel arrays for the report and returns the time at the same index. A result
// of 0 means no send time is known, and UpdateRoundTripTime in the receiver skips its measurement
// on a zero send time.
uint32_t RTCPSender::SendTimeOfSendReport(uint32_t sendReport)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  for (int i = 0; i < RTCP_NUMBER_OF_SR; ++i) {
    if (_lastSendReport[i] == sendReport) {
      return _lastRTCPTime[i];
    }
  }
  return 0;
}

int32_t RTCPSender::GetTxArqCnt(uint16_t &txArqCnt)
{
  CriticalSectionScoped lock(_criticalSectionRTCPSender);
  LVX_TRACE(kTraceInfo, _id, "_usTxArqCnt: %d", _usTxArqCnt);
  txArqCnt = _usTxArqCnt;
  return 0;
}

// Takes only the bitrate lock, so this and BitrateNow do not wait for threads that hold the sender
// lock alone.
int32_t RTCPSender::ProcessBitrate()
{
  CriticalSectionScoped lock(_criticalSectionBitrate);
  _bitRate->Process();
  return 0;
}

uint32_t RTCPSender::BitrateNow()
{
  CriticalSectionScoped lock(_criticalSectionBitrate);
  return _bitRate->BitrateNow();
}

// Forwarded to the module without taking any of this class's locks.
uint32_t RTCPSender::GetRtcpBw()
{
  return _module.GetRtcpBw();
}

}  // namespace lvx_engine
