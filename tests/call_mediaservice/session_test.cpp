// Sessions: IDs from 1 to 0xFFFFFFFE and round again without reusing a live ID, lookups
// by ID, position and handle, the blocks a session owns, and what a session takes from
// and gives back to the video call library.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "fake_video.h"
#include "media_bind.h"
#include "media_global.h"
#include "media_service.h"
#include "media_session.h"

namespace {

// Turns a plain number into an opaque handle. The tests only compare such handles by value and
// never read through one.
MMV_HANDLE Handle(uintptr_t uiValue)
{
  return reinterpret_cast<MMV_HANDLE>(uiValue);
}

TEST(SessionManager, IdsRunToTheLastIdThenFromOneSkippingLiveIds)
{
  // A new manager starts empty and gives IDs upwards from 1; 0 is left to mean "no session".
  CMediaSessionManager manager;
  EXPECT_EQ(manager.IsEmpty(), 1u);
  EXPECT_EQ(manager.CreatSession(), 1u);
  EXPECT_EQ(manager.CreatSession(), 2u);
  EXPECT_EQ(manager.IsEmpty(), 0u);

  // m_uiLastId holds the ID given last, so 0xFFFFFFFD puts the next one at 0xFFFFFFFE, the highest
  // ID allowed, without four billion creations.
  manager.m_uiLastId = 0xFFFFFFFDu;
  EXPECT_EQ(manager.CreatSession(), 0xFFFFFFFEu);
  // Never 0xFFFFFFFF nor 0; 1 and 2 still live, so the round goes on at 3.
  EXPECT_EQ(manager.CreatSession(), 3u);
  // ID 1 has to be free before the counter goes back to the top. The search then starts at 1,
  // finds it at once and leaves m_uiLastId at 1.
  manager.DeleteSession(1);
  manager.m_uiLastId = 0xFFFFFFFEu;
  EXPECT_EQ(manager.CreatSession(), 1u);
  EXPECT_EQ(manager.m_uiLastId, 1u);

  // Every live ID names its own session, which knows its ID.
  std::set<CMediaSession *> seen;
  // The live set at this point: 1 made a second time, 2, 3 from the wrap, and 0xFFFFFFFE. The set
  // insert fails if two IDs lead to one session.
  for (uint32_t uiSsd : {1u, 2u, 3u, 0xFFFFFFFEu}) {
    CMediaSession *pSession = manager.GetSessionById(uiSsd);
    ASSERT_NE(pSession, nullptr) << uiSsd;
    EXPECT_EQ(pSession->m_uiSsd, uiSsd);
    EXPECT_EQ(manager.GetSessionIdBySession(pSession), uiSsd);
    EXPECT_TRUE(seen.insert(pSession).second);
  }
}

TEST(SessionManager, CallerSessionIsRegisteredAndBadIdsAreLoggedOnce)
{
  mstest::LogCapture log;
  CMediaSessionManager manager;
  // A null out pointer gives 0 and uses up no ID: the next creation below still gets 1.
  EXPECT_EQ(manager.CreatSession(nullptr), 0u);

  // Registering hands the session over to the manager. The test has no delete for it and ends it
  // through DeleteSession(1).
  auto *pOwn = new CMediaSession();
  CMediaSession *pGiven = pOwn;
  EXPECT_EQ(manager.CreatSession(&pGiven), 1u);
  EXPECT_EQ(pGiven, pOwn);
  EXPECT_EQ(manager.GetSessionById(1), pOwn);
  // A null pointer behind a valid out parameter asks the manager to make the session itself and
  // return it through that pointer.
  CMediaSession *pMade = nullptr;
  EXPECT_EQ(manager.CreatSession(&pMade), 2u);
  ASSERT_NE(pMade, nullptr);
  EXPECT_EQ(pMade->m_uiSsd, 2u);

  EXPECT_EQ(manager.GetSessionById(0), nullptr);
  EXPECT_EQ(manager.GetSessionById(7), nullptr);
  // Log counts run from the construction of log, so an extra call higher up that logs the same
  // text changes the number expected here.
  EXPECT_EQ(log.Count("session is null!"), 1u);
  manager.DeleteSession(0);
  EXPECT_EQ(log.Count("ssd is invalid!"), 2u);
  manager.DeleteSession(2);
  // The first delete of 2 succeeds silently; only this repeated one may log, which the count of 1
  // confirms.
  manager.DeleteSession(2);
  EXPECT_EQ(log.Count("ssd[2] is not in map do not need delete!"), 1u);
  EXPECT_EQ(manager.GetSessionById(2), nullptr);
  manager.DeleteSession(1);
  EXPECT_EQ(manager.IsEmpty(), 1u);
}

TEST(SessionManager, LookupsByPositionAndHandle)
{
  CMediaSessionManager manager;
  EXPECT_EQ(manager.GetSessionByIndex(0), nullptr);
  EXPECT_EQ(manager.GetSessionByIndex(1), nullptr);
  for (int i = 0; i < 3; i++) {
    manager.CreatSession();
  }
  // With 2 gone the live IDs are 1 and 3, so position 2 is ID 3 and position 3 is past the end.
  // Positions start at 1, which makes 0 name nothing.
  manager.DeleteSession(2);
  // Positions count the live sessions in ascending ID order.
  EXPECT_EQ(manager.GetSessionByIndex(1), manager.GetSessionById(1));
  EXPECT_EQ(manager.GetSessionByIndex(2), manager.GetSessionById(3));
  EXPECT_EQ(manager.GetSessionByIndex(3), nullptr);
  EXPECT_EQ(manager.GetSessionByIndex(0), nullptr);

  // The value 0x30 is the video handle of session 3 and also the data handle of session 1. A
  // search through the wrong kind of handle would therefore return the wrong ID rather than 0.
  manager.GetSessionById(3)->SetVideoHandle(Handle(0x30))->SetDataHandle(Handle(0x31));
  manager.GetSessionById(1)->SetDataHandle(Handle(0x30));
  EXPECT_EQ(manager.GetSessionIdByVideoHandle(Handle(0x30)), 3u);
  EXPECT_EQ(manager.GetSessionIdByDataHandle(Handle(0x30)), 1u);
  EXPECT_EQ(manager.GetSessionIdByDataHandle(Handle(0x31)), 3u);
  EXPECT_EQ(manager.GetSessionIdByVideoHandle(Handle(0x31)), 0u);
  // The last argument picks the kind of handle. Kind 3 matches nothing, although two sessions hold
  // 0x30.
  EXPECT_EQ(manager.GetSessionIdByHandle(Handle(0x30), 3), 0u);
  // Session 1 holds no video handle: a null handle still names no session.
  EXPECT_EQ(manager.GetSessionIdByVideoHandle(nullptr), 0u);
  EXPECT_EQ(manager.GetSessionIdBySession(nullptr), 0u);
}

TEST(Session, DefaultsOptionsAndStartSwitch)
{
  CMediaSession session;
  EXPECT_EQ(session.GetSpareValue(), 0xFFFFFFFFu);
  EXPECT_EQ(session.GetComponentSwitch(), 0xFFFFFFFFu);
  EXPECT_EQ(session.GetGuardedState(), 0u);
  EXPECT_EQ(session.IsOpenData(), 0u);
  EXPECT_EQ(session.GetVideoHandle(), nullptr);
  EXPECT_EQ(session.GetDataHandle(), nullptr);
  ASSERT_NE(session.GetVideoParams(), nullptr);
  ASSERT_NE(session.GetDataParams(), nullptr);
  EXPECT_NE(session.GetVideoParams(), session.GetDataParams());
  // Both blocks are fresh ones: their open records match byte for byte.
  CMediaVideoParams fresh;
  MMV_OPEN_PARAMS stFresh, stBlock;
  // Both records are zeroed before the copy because memcmp also sees bytes that Copy leaves alone,
  // padding included. The same 0x1E switch is used for both.
  memset(&stFresh, 0, sizeof(stFresh));
  fresh.Copy(&stFresh, 0x1E);
  for (CMediaVideoParams *pBlock : {session.GetVideoParams(), session.GetDataParams()}) {
    memset(&stBlock, 0, sizeof(stBlock));
    pBlock->Copy(&stBlock, 0x1E);
    EXPECT_EQ(memcmp(&stFresh, &stBlock, sizeof(stBlock)), 0);
  }
  EXPECT_EQ(session.GetDataParams()->m_stTrans.m_uiMtu, 1500u);

  // Each pair is the value set and the value read back. Only 1 is kept as 1; 2 and 0xFFFFFFFF
  // become 0, so any nonzero value is not enough.
  for (auto c : {std::pair<uint32_t, uint32_t>{2, 0}, {1, 1}, {0, 0}, {0xFFFFFFFF, 0}}) {
    session.SetDataTransOption(c.first);
    EXPECT_EQ(session.GetDataTransOption(), c.second) << c.first;
    session.SetVideoTransOption(c.first);
    EXPECT_EQ(session.m_uiVideoTransOption, c.second) << c.first;
  }

  // With every component allowed, the result is 0x08, plus 0x05 for bit 0 of the value and 0x10
  // for bit 1: value 3 gives 0x08 + 0x05 + 0x10 = 0x1D. The component switch then masks it: 0x1D &
  // 0x10 = 0x10, and a switch of 0 leaves nothing.
  const struct {
    uint32_t uiComponent, uiValue, uiSwitch;
  } cases[] = {
      {0xFFFFFFFF, 1, 0x0D}, {0xFFFFFFFF, 0, 0x08}, {0xFFFFFFFF, 3, 0x1D},
      {0xFFFFFFFF, 2, 0x18}, {0x10, 3, 0x10},       {0, 3, 0},
  };
  mstest::LogCapture log;
  for (const auto &c : cases) {
    session.SetComponentSwitch(c.uiComponent);
    EXPECT_EQ(session.GetDataStartSwitch(c.uiValue), c.uiSwitch)
        << c.uiComponent << " " << c.uiValue;
  }
  // Three rows use value 3 but only one ends at 0x1D, so the logged switch is the one after the
  // mask.
  EXPECT_EQ(log.Count("start switch:1d"), 1u);
}

struct CallbackSeen {
  uint32_t uiEvent = 0;
  void *pUserData = nullptr;
  uint64_t ulParam = 0;
};

// Stores its arguments in the object the user data points to. The unusual answer 77 shows that
// CallCallback passes the callback's result on.
uint32_t RecordCallback(uint32_t uiEvent, void *pUserData, uint64_t ulParam)
{
  auto *pSeen = static_cast<CallbackSeen *>(pUserData);
  *pSeen = {uiEvent, pUserData, ulParam};
  return 77;
}

TEST(Session, CallbackAndBlockReplacement)
{
  CMediaSession session;
  // With no callback set the answer is 0 and nothing is called.
  EXPECT_EQ(session.CallCallback(5, 6), 0u);
  CallbackSeen seen;
  session.m_pfnEventCallback = RecordCallback;
  session.m_pUserData = &seen;
  // All eight bytes of the parameter differ, so a cut to 32 bits or swapped halves would show.
  EXPECT_EQ(session.CallCallback(5, 0x1122334455667788ull), 77u);
  EXPECT_EQ(seen.uiEvent, 5u);
  EXPECT_EQ(seen.pUserData, &seen);
  EXPECT_EQ(seen.ulParam, 0x1122334455667788ull);

  // The session keeps a copy of its own, also when handed its own block.
  CMediaVideoParams source;
  source.m_stTrans.m_uiMtu = 1200;
  source.m_stDevice.m_strFileName = "screen.yuv";
  session.SetDataParams(&source);
  // Changed after the hand-over: the session has to stay at 1200, which proves it does not share
  // the caller's block.
  source.m_stTrans.m_uiMtu = 900;
  EXPECT_NE(session.GetDataParams(), &source);
  EXPECT_EQ(session.GetDataParams()->m_stTrans.m_uiMtu, 1200u);
  // Here the source is the very block being replaced, so it must be copied before it is freed;
  // otherwise the file name would be read from dead memory.
  session.SetDataParams(session.GetDataParams());
  EXPECT_EQ(session.GetDataParams()->m_stDevice.m_strFileName, "screen.yuv");
  session.SetVideoParams(&source);
  // Null keeps the block already held, so the MTU of 900 from the call before is still there.
  session.SetVideoParams(nullptr);
  ASSERT_NE(session.GetVideoParams(), nullptr);
  EXPECT_EQ(session.GetVideoParams()->m_stTrans.m_uiMtu, 900u);
}

// The stand-in video call library bound for the life of the object.
class BoundVideo {
 public:
  // m_fake is built before this body runs, so the load finds it. In the destructor the order turns
  // round: the unload runs first and m_fake goes after it.
  BoundVideo() : m_fake(FAKE_VIDEO_full)
  {
    EXPECT_EQ(MediaLoadVideo(), 0u);
  }
  ~BoundVideo()
  {
    EXPECT_EQ(MediaUnloadVideo(), 0u);
  }
  // Returns copies of the recorded calls with this name, in the order they were made.
  std::vector<mstest::MmvCall> Calls(const std::string &name)
  {
    std::vector<mstest::MmvCall> calls;
    for (const mstest::MmvCall &call : m_fake.Calls()) {
      if (call.name == name) {
        calls.push_back(call);
      }
    }
    return calls;
  }
  mstest::FakeVideo m_fake;
};

TEST(Session, SubTunnelsTakenAreGivenBackWhateverTheProtocol)
{
  BoundVideo video;
  // The last row makes the library refuse the sub-tunnel: what was never taken must not be given
  // back.
  const struct {
    uint32_t uiProtocol, uiInitResult;
    size_t uiUninits;
  } cases[] = {{0, 0, 1}, {3, 0, 1}, {0, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.uiProtocol);
    video.m_fake.SetResult("MMVStgInitSubTunnel", c.uiInitResult);
    // The record of calls grows over all rows, so each row looks at the difference only.
    const size_t uiBefore = video.Calls("MMVStgUninitSubTunnel").size();
    {
      // The inner scope ends the session before the count is read, so its destructor belongs to
      // this row.
      CMediaSession session;
      session.m_uiCallProtocol = c.uiProtocol;
    }
    EXPECT_EQ(video.Calls("MMVStgUninitSubTunnel").size() - uiBefore, c.uiUninits);
  }
  video.m_fake.SetResult("MMVStgInitSubTunnel", 0);
  EXPECT_EQ(video.Calls("MMVStgInitSubTunnel").size(), 3u);
}

TEST(Session, PreOpenedSocketsAreClosedOnceByTheirOwner)
{
  BoundVideo video;
  auto *pVideoSock = reinterpret_cast<MMV_MEDIA_SOCKET *>(uintptr_t{0x1000});
  auto *pDataSock = reinterpret_cast<MMV_MEDIA_SOCKET *>(uintptr_t{0x2000});
  {
    CMediaSession session;
    session.SetVideoHandle(Handle(0x10))->SetDataHandle(Handle(0x20));
    session.GetVideoParams()->m_pHandle = pVideoSock;
    session.GetDataParams()->m_pHandle = pDataSock;
    {
      // Copies must not carry the socket pointers. If they did, the destructors of copy and
      // assigned would close sockets that session still owns.
      CMediaSession copy(session);
      EXPECT_EQ(copy.GetDataParams()->m_pHandle, nullptr);
      CMediaSession assigned;
      assigned = session;
    }
    EXPECT_TRUE(video.Calls("MMVPostClose").empty());
    EXPECT_EQ(session.GetVideoParams()->m_pHandle, pVideoSock);
  }
  const std::vector<mstest::MmvCall> closes = video.Calls("MMVPostClose");
  // One close for each socket, the video one first, made by the session that was given them.
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0].args[0], reinterpret_cast<uintptr_t>(pVideoSock));
  EXPECT_EQ(closes[1].args[0], reinterpret_cast<uintptr_t>(pDataSock));
  // The instances are not the session's to close.
  EXPECT_TRUE(video.Calls("MMVCloseChannel").empty());
  EXPECT_TRUE(video.Calls("MMVCloseWithSwitch").empty());
}

TEST(ServiceSessions, HandlesBySessionIdAndAMissingManager)
{
  mstest::LogCapture log;
  // The global service is shared with other tests. Position 1 can only be the new session if the
  // table was empty, so this test deletes its session before it ends.
  CMediaService *pService = MediaServiceGlobal()->m_pMediaService;
  ASSERT_NE(pService, nullptr);
  CMediaSession *pSession = nullptr;
  const uint32_t uiSsd = pService->CreatSession(&pSession);
  ASSERT_NE(uiSsd, 0u);
  EXPECT_EQ(pService->GetSessionById(uiSsd), pSession);
  EXPECT_EQ(pService->GetSessionByIndex(1), pSession);

  // 0x99 is a marker: both refused queries must leave the out parameter untouched.
  MMV_HANDLE hOut = Handle(0x99);
  EXPECT_EQ(pService->GetVideoHandleBySessionID(uiSsd, &hOut), 0xFFFFFFFFu);
  EXPECT_EQ(pService->GetDataHandleBySessionID(uiSsd + 1, &hOut), 0xFFFFFFFFu);
  EXPECT_EQ(hOut, Handle(0x99));
  EXPECT_EQ(log.Count("handleVideo is null!"), 1u);
  EXPECT_EQ(log.Count("pSession is null!"), 1u);
  pSession->SetVideoHandle(Handle(0x40))->SetDataHandle(Handle(0x41));
  EXPECT_EQ(pService->GetVideoHandleBySessionID(uiSsd, &hOut), 0u);
  EXPECT_EQ(hOut, Handle(0x40));
  EXPECT_EQ(pService->GetDataHandleBySessionID(uiSsd, &hOut), 0u);
  EXPECT_EQ(hOut, Handle(0x41));
  EXPECT_EQ(log.Count("Data Handle is 0x41"), 1u);
  pService->m_pSessionManager->DeleteSession(uiSsd);

  // The manager is set aside and put back, not deleted, because the global service lives on after
  // this test. Each of the three calls without it logs once.
  CMediaSessionManager *pManager = pService->m_pSessionManager;
  pService->m_pSessionManager = nullptr;
  EXPECT_EQ(pService->CreatSession(&pSession), 0u);
  EXPECT_EQ(pService->GetSessionById(1), nullptr);
  EXPECT_EQ(pService->GetSessionByIndex(1), nullptr);
  pService->m_pSessionManager = pManager;
  EXPECT_EQ(log.Count("The m_pSessionManager is not founded"), 3u);
  EXPECT_EQ(pManager->IsEmpty(), 1u);
}

// Threads create, find and delete at once: no ID is given twice while it lives.
TEST(SessionManager, ThreadsShareTheTable)
{
  CMediaSessionManager manager;
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, and the elements are read after the joins, so no lock
  // is needed.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&manager, &failures, t] {
      for (int i = 0; i < kRounds; i++) {
        CMediaSession *pSession = nullptr;
        const uint32_t uiSsd = manager.CreatSession(&pSession);
        // Only the creating thread deletes its session, so pSession stays valid through these
        // checks.
        if (uiSsd == 0 || manager.GetSessionById(uiSsd) != pSession ||
            manager.GetSessionIdBySession(pSession) != uiSsd) {
          failures[t]++;
        }
        (void)manager.GetSessionByIndex(1);
        // The session just looked up by position may belong to another thread and vanish at any
        // moment, which is why its pointer is dropped unused.
        manager.DeleteSession(uiSsd);
      }
    });
  }
  for (std::thread &thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; t++) {
    EXPECT_EQ(failures[t], 0) << t;
  }
  EXPECT_EQ(manager.IsEmpty(), 1u);
  // IDs are not reused until the counter wraps, so 4 threads with 200 rounds each leave it at 800.
  EXPECT_EQ(manager.m_uiLastId, static_cast<uint32_t>(kThreads * kRounds));
}

}  // namespace
