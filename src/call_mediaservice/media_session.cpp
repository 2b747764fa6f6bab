// Sessions and the session manager.
#define MEDIA_LOG_SOURCE "MediaSessionImpl"
#include "media_session.h"

#include <new>

#include "media_global.h"
#include "media_service.h"
#include "media_video.h"

namespace {

// Highest ID ever given. 0 stands for no session, and 0xFFFFFFFF is left out because it is the
// failure value of the service calls.
constexpr uint32_t kLastSessionId = 0xFFFFFFFEu;
constexpr uint32_t kHandleKindVideo = 2;
constexpr uint32_t kHandleKindData = 4;

// Finds the main or second CVideo through the global service. The result is null when the service
// or that CVideo doesn't exist, so every caller tests it before use.
CVideo *ServiceVideo(bool bData)
{
  CMediaService *pService = MediaServiceGlobal()->m_pMediaService;
  if (pService == nullptr) {
    return nullptr;
  }
  return bData ? pService->m_pData : pService->m_pVideo;
}

// Gives back the sockets pre-opened for a block, through the CVideo of its kind.
void ReleasePreOpen(CMediaVideoParams *pBlock, bool bData)
{
  // Does nothing without a block or a pre-opened handle, so it can be called for every block, and
  // twice for the same one.
  if (pBlock == nullptr || pBlock->m_pHandle == nullptr) {
    return;
  }
  if (CVideo *pVideo = ServiceVideo(bData)) {
    (void)pVideo->PostClose(pBlock->m_pHandle);
  }
  // Cleared even if no CVideo was there to close it, so that a later call can't close the same
  // handle again.
  pBlock->m_pHandle = nullptr;
}

}  // namespace

// Both blocks are allocated without exceptions and may be null, which is why users of
// GetVideoParams and GetDataParams test the result. The sub-tunnel flag is set only if the library
// returned 0, so the destructor gives back no more than was taken.
CMediaSession::CMediaSession()
    : m_pVideoParams(new (std::nothrow) CMediaVideoParams()),
      m_pDataParams(new (std::nothrow) CMediaVideoParams())
{
  if (CVideo *pVideo = ServiceVideo(false)) {
    m_bSubTunnelInit = pVideo->StgInitSubTunnel() == 0;
  }
}

CMediaSession::~CMediaSession()
{
  // The instances are the video call library's: the second video is closed by its
  // close, never here.
  m_pVideoHandle = nullptr;
  m_pDataHandle = nullptr;
  // Has to run before the block is reset, since the handle to close is kept inside the block. The
  // second block follows the same order below.
  ReleasePreOpen(m_pVideoParams.get(), false);
  // Every session that took the sub-tunnels gives them back, whatever its protocol:
  // the library counts the users and unbinds with the last one.
  if (m_bSubTunnelInit) {
    if (CVideo *pVideo = ServiceVideo(false)) {
      (void)pVideo->StgUninitSubTunnel();
    }
    m_bSubTunnelInit = false;
  }
  m_pVideoParams.reset();
  ReleasePreOpen(m_pDataParams.get(), true);
  m_pDataParams.reset();
  m_pfnEventCallback = nullptr;
  m_pUserData = nullptr;
}

CMediaSession::CMediaSession(const CMediaSession &stOther)
    : m_uiSsd(stOther.m_uiSsd),
      m_uiCallId(stOther.m_uiCallId),
      m_uiCallProtocol(stOther.m_uiCallProtocol),
      m_uiRtpRedirect(stOther.m_uiRtpRedirect),
      m_uiEnableData(stOther.m_uiEnableData),
      m_pVideoHandle(stOther.m_pVideoHandle),
      m_pDataHandle(stOther.m_pDataHandle),
      m_uiDataChannelState(stOther.m_uiDataChannelState),
      m_uiGuardedState(stOther.m_uiGuardedState),
      m_uiGuardedCounter(stOther.m_uiGuardedCounter),
      m_uiVideoTransOption(stOther.m_uiVideoTransOption),
      m_uiDataTransOption(stOther.m_uiDataTransOption),
      m_uiSpareValue(stOther.m_uiSpareValue),
      m_uiComponentSwitch(stOther.m_uiComponentSwitch),
      m_pfnEventCallback(stOther.m_pfnEventCallback),
      m_pUserData(stOther.m_pUserData)
{
  // The parameter blocks are copied in depth, so each session owns its own. m_bSubTunnelInit is
  // left out of the list above: the copy made no StgInitSubTunnel call, so it has no use to give
  // back.
  ReplaceBlock(&m_pVideoParams, stOther.m_pVideoParams.get());
  ReplaceBlock(&m_pDataParams, stOther.m_pDataParams.get());
  ForgetPreOpen();
}

// Replaces the contents but leaves m_bSubTunnelInit alone: it records this object's own use of the
// sub-tunnels, which its destructor still has to give back.
CMediaSession &CMediaSession::operator=(const CMediaSession &stOther)
{
  // Without this test a self-assignment would close the session's own pre-opened sockets below.
  if (this == &stOther) {
    return *this;
  }
  m_uiSsd = stOther.m_uiSsd;
  m_uiCallId = stOther.m_uiCallId;
  m_uiCallProtocol = stOther.m_uiCallProtocol;
  m_uiRtpRedirect = stOther.m_uiRtpRedirect;
  m_uiEnableData = stOther.m_uiEnableData;
  m_pVideoHandle = stOther.m_pVideoHandle;
  m_pDataHandle = stOther.m_pDataHandle;
  m_uiDataChannelState = stOther.m_uiDataChannelState;
  m_uiGuardedState = stOther.m_uiGuardedState;
  m_uiGuardedCounter = stOther.m_uiGuardedCounter;
  m_uiVideoTransOption = stOther.m_uiVideoTransOption;
  m_uiDataTransOption = stOther.m_uiDataTransOption;
  m_uiSpareValue = stOther.m_uiSpareValue;
  m_uiComponentSwitch = stOther.m_uiComponentSwitch;
  m_pfnEventCallback = stOther.m_pfnEventCallback;
  m_pUserData = stOther.m_pUserData;
  // The old blocks hold the only record of this session's pre-opened handles, so these are closed
  // before ReplaceBlock destroys the blocks.
  ReleasePreOpen(m_pVideoParams.get(), false);
  ReleasePreOpen(m_pDataParams.get(), true);
  ReplaceBlock(&m_pVideoParams, stOther.m_pVideoParams.get());
  ReplaceBlock(&m_pDataParams, stOther.m_pDataParams.get());
  ForgetPreOpen();
  return *this;
}

// Must follow ReplaceBlock, which copies the whole block and with it the source's handle.
void CMediaSession::ForgetPreOpen()
{
  // The pre-opened sockets stay the source's: only one session may close them.
  if (m_pVideoParams != nullptr) {
    m_pVideoParams->m_pHandle = nullptr;
  }
  if (m_pDataParams != nullptr) {
    m_pDataParams->m_pHandle = nullptr;
  }
}

// Gives the session its own copy of a block. With a null source or failed allocation the old block
// stays in place. On success the old block is destroyed, so pointers from GetVideoParams or
// GetDataParams taken earlier are no longer valid.
void CMediaSession::ReplaceBlock(std::unique_ptr<CMediaVideoParams> *ppBlock,
                                 const CMediaVideoParams *pSource)
{
  if (pSource == nullptr) {
    MEDIA_LOGE("pVideoParams is null");
    return;
  }
  // The copy is made before the old block goes: the source may be that block.
  std::unique_ptr<CMediaVideoParams> pFresh(new (std::nothrow) CMediaVideoParams());
  if (pFresh == nullptr) {
    MEDIA_LOGE("new CMediaVideoParams fail");
    return;
  }
  *pFresh = *pSource;
  *ppBlock = std::move(pFresh);
}

MMV_HANDLE CMediaSession::GetVideoHandle()
{
  return m_pVideoHandle;
}

// Stores the handle without closing the previous one, as the session doesn't own instances.
// Returns the session so that calls can be chained.
CMediaSession *CMediaSession::SetVideoHandle(MMV_HANDLE hHandle)
{
  m_pVideoHandle = hHandle;
  return this;
}

// The session keeps ownership. The pointer may be null and holds until the block is replaced or
// the session is deleted.
CMediaVideoParams *CMediaSession::GetVideoParams()
{
  return m_pVideoParams.get();
}

// Takes a copy, so the caller keeps its own block and later changes to it don't reach the session.
void CMediaSession::SetVideoParams(const CMediaVideoParams *pSource)
{
  ReplaceBlock(&m_pVideoParams, pSource);
}

MMV_HANDLE CMediaSession::GetDataHandle()
{
  return m_pDataHandle;
}

CMediaSession *CMediaSession::SetDataHandle(MMV_HANDLE hHandle)
{
  m_pDataHandle = hHandle;
  return this;
}

CMediaVideoParams *CMediaSession::GetDataParams()
{
  return m_pDataParams.get();
}

void CMediaSession::SetDataParams(const CMediaVideoParams *pSource)
{
  ReplaceBlock(&m_pDataParams, pSource);
}

// The lock covers the read alone, so the state may have changed by the time the caller looks at
// the result.
uint32_t CMediaSession::GetGuardedState()
{
  MediaScopedLock lock(&m_stateLock);
  return m_uiGuardedState;
}

void CMediaSession::SetVideoTransOption(uint32_t uiValue)
{
  // Anything but 1 is stored as 0, so 2 becomes 0 and not 1.
  m_uiVideoTransOption = uiValue == 1 ? 1 : 0;
}

uint32_t CMediaSession::GetDataTransOption()
{
  return m_uiDataTransOption;
}

void CMediaSession::SetDataTransOption(uint32_t uiValue)
{
  // Stores 0 or 1, so an option set here can bring in the 0x05 bits of GetDataStartSwitch but not
  // its 0x10 bit.
  m_uiDataTransOption = uiValue == 1 ? 1 : 0;
}

uint32_t CMediaSession::GetSpareValue()
{
  return m_uiSpareValue;
}

void CMediaSession::SetSpareValue(uint32_t uiValue)
{
  m_uiSpareValue = uiValue;
}

uint32_t CMediaSession::GetComponentSwitch()
{
  return m_uiComponentSwitch;
}

void CMediaSession::SetComponentSwitch(uint32_t uiValue)
{
  m_uiComponentSwitch = uiValue;
}

// Builds the component mask to start from the option bits. Option 0 gives 0x08, option 1 gives
// 0x08 | 0x05 = 0x0D, and option 3 gives 0x1D, each before the session's switch is applied.
uint32_t CMediaSession::GetDataStartSwitch(uint32_t uiValue)
{
  uint32_t uiSwitch = 0x08;
  if ((uiValue & 0x2) != 0) {
    uiSwitch |= 0x10;
  }
  if ((uiValue & 0x1) != 0) {
    uiSwitch |= 0x05;
  }
  // The switch can remove the base bit as well: 0x0D with a switch of 0x04 leaves 0x04.
  uiSwitch &= m_uiComponentSwitch;
  MEDIA_LOGI("start switch:%x", uiSwitch);
  return uiSwitch;
}

uint32_t CMediaSession::IsOpenData()
{
  MEDIA_TRACE();
  return 0;
}

uint32_t CMediaSession::CallCallback(uint32_t uiEvent, uint64_t ulParam)
{
  if (m_pfnEventCallback == nullptr) {
    return 0;
  }
  // The user pointer goes second, between event and parameter. The callback runs on the calling
  // thread and its result is returned; without a callback the result is 0.
  return m_pfnEventCallback(uiEvent, m_pUserData, ulParam);
}

// The map owns its sessions, including those a caller handed to CreatSession. Their destructors
// look up the CVideo through the global service, so sockets and sub-tunnels are given back only if
// it is still there.
CMediaSessionManager::~CMediaSessionManager()
{
  MediaScopedLock lock(&m_lock);
  for (auto &entry : m_mapSessions) {
    delete entry.second;
  }
  m_mapSessions.clear();
}

// Registers a session and returns its ID, or 0 on failure. If *ppSession is null a session is made
// here; otherwise the caller's is taken over. On success the map owns it. On failure *ppSession is
// unchanged and a session handed in still belongs to the caller.
uint32_t CMediaSessionManager::CreatSession(CMediaSession **ppSession)
{
  if (ppSession == nullptr) {
    MEDIA_LOGE("ppSession is null!");
    return 0;
  }
  CMediaSession *pSession = *ppSession;
  const bool bMadeHere = pSession == nullptr;
  if (bMadeHere) {
    pSession = new (std::nothrow) CMediaSession();
    if (pSession == nullptr) {
      MEDIA_LOGE("new CMediaSession fail");
      return 0;
    }
  }

  // Taken after the constructor above, which calls into the video library, so other threads aren't
  // held up by that call.
  MediaScopedLock lock(&m_lock);
  // After the wrap an ID still held by a live session is skipped, so that no two
  // sessions share an ID.
  uint32_t uiSsd = m_uiLastId;
  bool bFound = false;
  // The number of tries equals the number of possible IDs, so each is tested at most once and a
  // full map ends the loop. After 5 comes 6; after 0xFFFFFFFE comes 1, which keeps 0 unused.
  for (uint32_t uiTry = 0; uiTry < kLastSessionId && !bFound; uiTry++) {
    uiSsd = uiSsd >= kLastSessionId ? 1 : uiSsd + 1;
    bFound = m_mapSessions.find(uiSsd) == m_mapSessions.end();
  }
  if (bFound) {
    // A failed insertion is turned into the same path as no free ID, so that a session made here
    // is deleted there and not leaked.
    try {
      m_mapSessions.emplace(uiSsd, pSession);
    } catch (const std::bad_alloc &) {
      bFound = false;
    }
  }
  if (!bFound) {
    MEDIA_LOGE("no session id can be given, sessions:%llu",
               static_cast<unsigned long long>(m_mapSessions.size()));
    if (bMadeHere) {
      delete pSession;
    }
    return 0;
  }
  // Moved on only after success, so a failed attempt uses up no ID. An ID freed by DeleteSession
  // isn't given again until the count has wrapped.
  m_uiLastId = uiSsd;
  *ppSession = pSession;
  pSession->m_uiSsd = uiSsd;
  return uiSsd;
}

uint32_t CMediaSessionManager::CreatSession()
{
  CMediaSession *pSession = nullptr;
  // The pointer isn't passed on; the caller gets it from the ID through GetSessionById, as
  // CMediaService::CreateSession does.
  return CreatSession(&pSession);
}

void CMediaSessionManager::DeleteSession(uint32_t uiSsd)
{
  MediaScopedLock lock(&m_lock);
  if (uiSsd == 0) {
    MEDIA_LOGE("ssd is invalid!");
    return;
  }
  auto it = m_mapSessions.find(uiSsd);
  if (it == m_mapSessions.end()) {
    MEDIA_LOGE("ssd[%u] is not in map do not need delete!", uiSsd);
    return;
  }
  // The session's destructor runs with m_lock held and before its entry is erased, so other
  // threads can't find the half-destroyed session through the manager.
  delete it->second;
  m_mapSessions.erase(it);
}

// The lock covers the lookup, not the use of the result. The session still belongs to the manager,
// and the pointer holds until DeleteSession is called for that ID.
CMediaSession *CMediaSessionManager::GetSessionById(uint32_t uiSsd)
{
  if (uiSsd == 0) {
    MEDIA_LOGE("ssd is invalid!");
    return nullptr;
  }
  MediaScopedLock lock(&m_lock);
  auto it = m_mapSessions.find(uiSsd);
  if (it == m_mapSessions.end() || it->second == nullptr) {
    MEDIA_LOGE("session is null!");
    return nullptr;
  }
  return it->second;
}

// Counts from 1, so index 0 finds nothing. Null entries aren't counted, and an index can mean
// another session once one has been added or deleted.
CMediaSession *CMediaSessionManager::GetSessionByIndex(uint32_t uiIndex)
{
  MediaScopedLock lock(&m_lock);
  uint32_t uiCount = 0;
  for (auto &entry : m_mapSessions) {
    if (entry.second != nullptr && ++uiCount == uiIndex) {
      return entry.second;
    }
  }
  return nullptr;
}

uint32_t CMediaSessionManager::GetSessionIdByVideoHandle(MMV_HANDLE hHandle)
{
  return GetSessionIdByHandle(hHandle, kHandleKindVideo);
}

uint32_t CMediaSessionManager::GetSessionIdByDataHandle(MMV_HANDLE hHandle)
{
  return GetSessionIdByHandle(hHandle, kHandleKindData);
}

uint32_t CMediaSessionManager::GetSessionIdByHandle(MMV_HANDLE hHandle, uint32_t uiKind)
{
  // A null handle names no instance, not the sessions that hold none.
  if (hHandle == nullptr || (uiKind != kHandleKindVideo && uiKind != kHandleKindData)) {
    return 0;
  }
  MediaScopedLock lock(&m_lock);
  for (auto &entry : m_mapSessions) {
    CMediaSession *pSession = entry.second;
    if (pSession == nullptr) {
      continue;
    }
    MMV_HANDLE hOwn =
        uiKind == kHandleKindVideo ? pSession->GetVideoHandle() : pSession->GetDataHandle();
    // The first match wins. Copying a session copies its handles, so two sessions can hold the
    // same one.
    if (hOwn == hHandle) {
      return entry.first;
    }
  }
  return 0;
}

// Compares addresses without reading the session, and returns the map's key rather than the ID
// stored in the object.
uint32_t CMediaSessionManager::GetSessionIdBySession(const CMediaSession *pSession)
{
  MediaScopedLock lock(&m_lock);
  for (auto &entry : m_mapSessions) {
    if (entry.second == pSession) {
      return entry.first;
    }
  }
  return 0;
}

uint32_t CMediaSessionManager::IsEmpty()
{
  MediaScopedLock lock(&m_lock);
  return m_mapSessions.empty() ? 1 : 0;
}

// The result is an ID, so a missing manager gives 0 here and not 0xFFFFFFFF.
uint32_t CMediaService::CreatSession(CMediaSession **ppSession)
{
  if (m_pSessionManager == nullptr) {
    MEDIA_LOGE("The m_pSessionManager is not founded\n");
    return 0;
  }
  return m_pSessionManager->CreatSession(ppSession);
}

// Common entry of the session operations. A null result covers a missing manager, ID 0 and an
// unknown ID; each is logged on the way, so callers add just their own message.
CMediaSession *CMediaService::GetSessionById(uint32_t uiSsd)
{
  if (m_pSessionManager == nullptr) {
    MEDIA_LOGE("The m_pSessionManager is not founded\n");
    return nullptr;
  }
  return m_pSessionManager->GetSessionById(uiSsd);
}

CMediaSession *CMediaService::GetSessionByIndex(uint32_t uiIndex)
{
  if (m_pSessionManager == nullptr) {
    MEDIA_LOGE("The m_pSessionManager is not founded\n");
    return nullptr;
  }
  return m_pSessionManager->GetSessionByIndex(uiIndex);
}

uint32_t CMediaService::GetVideoHandleBySessionID(uint32_t uiSsd, MMV_HANDLE *phHandle)
{
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("pSession is null!");
    return 0xFFFFFFFFu;
  }
  MMV_HANDLE hHandle = pSession->GetVideoHandle();
  if (hHandle == nullptr) {
    MEDIA_LOGE("handleVideo is null!");
    return 0xFFFFFFFFu;
  }
  // Checked after the session and its handle, so the first thing missing decides the log line. The
  // caller's variable is written on success alone.
  if (phHandle == nullptr) {
    MEDIA_LOGE("phHandle is null!");
    return 0xFFFFFFFFu;
  }
  *phHandle = hHandle;
  MEDIA_LOGI("Video Handle is %p", hHandle);
  return 0;
}

// Same checks and results as GetVideoHandleBySessionID, for the second video's instance. The
// handle is lent: closing it is not the session's task, and it is not tracked once given out.
uint32_t CMediaService::GetDataHandleBySessionID(uint32_t uiSsd, MMV_HANDLE *phHandle)
{
  CMediaSession *pSession = GetSessionById(uiSsd);
  if (pSession == nullptr) {
    MEDIA_LOGE("pSession is null!");
    return 0xFFFFFFFFu;
  }
  MMV_HANDLE hHandle = pSession->GetDataHandle();
  if (hHandle == nullptr) {
    MEDIA_LOGE("handleData is null!");
    return 0xFFFFFFFFu;
  }
  if (phHandle == nullptr) {
    MEDIA_LOGE("phHandle is null!");
    return 0xFFFFFFFFu;
  }
  *phHandle = hHandle;
  MEDIA_LOGI("Data Handle is %p", hHandle);
  return 0;
}
