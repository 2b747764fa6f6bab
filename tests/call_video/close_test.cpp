// The channel close and the instance's end on the real engine, threads and all:
// which parts each switch closes, when MMVCloseChannel frees, the sockets, the
// worker threads (also one that misses the close's wait) and every event of a
// whole channel life with its record and the thread it came from.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_up_fixture.h"
#include "log_events.h"
#include "mmv_api.h"
#include "mmv_event_recorder.h"
#include "mmv_instance.h"
#include "mmv_instance_list.h"
#include "mmv_state.h"
#include "open_fixture.h"
#include "task_names.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kCaptureAndEncoder = 5;

class Close : public mmv_test::EngineUp {
 protected:
  void TearDown() override
  {
    g_uiChrCollectDuration.store(0);
    mmv_test::EngineUp::TearDown();
  }

  // A picture of a virtual source with its own sockets and a keep-alive
  // period, opened and started: inspection, key-frame, capture and keep-alive
  // threads all run.
  MMV_INSTANCE *OpenPicture(mmv_test::EventRecorder *pstRecorder, bool bStart = true)
  {
    MMV_OPEN_PARAMS open = mmv_test::EngineRecord(MMV_DEVICE_PICTURE, MMV_MEDIA_TYPE_VIDEO);
    snprintf(open.acFileInName, sizeof(open.acFileInName), "%s",
             (dir_.path() + "/slide.yuv").c_str());
    open.uiKeepAliveTimer = 1;
    return Open(&open, pstRecorder, bStart);
  }
  MMV_INSTANCE *OpenAirAux(mmv_test::EventRecorder *pstRecorder, bool bStart = true)
  {
    MMV_OPEN_PARAMS open = mmv_test::EngineRecord(MMV_DEVICE_DATA, MMV_MEDIA_TYPE_AIRAUX);
    open.fnAirAuxSendFunc = [](const uint8_t *, uint32_t, MMV_AIR_AUX_FRAME_INFO *, void *) {
      return 0;
    };
    return Open(&open, pstRecorder, bStart);
  }
  MMV_INSTANCE *Open(MMV_OPEN_PARAMS *pstOpen, mmv_test::EventRecorder *pstRecorder, bool bStart)
  {
    pstOpen->fnEventCallback = mmv_test::EventRecorder::Callback;
    pstOpen->ulUserData = pstRecorder->UserData();
    MMV_HANDLE h = nullptr;
    EXPECT_EQ(0u, MMVOpenChannel(&h));
    EXPECT_EQ(0u, MMVOpenWithSwitch(h, pstOpen, kCaptureAndEncoder));
    if (bStart) {
      EXPECT_EQ(0u, MMVStartWithSwitch(h, kCaptureAndEncoder));
    }
    return static_cast<MMV_INSTANCE *>(h);
  }
};

struct SwitchCase {
  const char *name;
  uint32_t uiSwitch;
  uint64_t ulOpenAfter;
  bool bThreadsEnd;
  bool bEncoderClosed;
  bool bCaptureClosed;        // only once its own bit is closed too
  std::vector<uint32_t> ids;  // events of the close
  bool bFreed;
};

void PrintTo(const SwitchCase &c, std::ostream *os)
{
  *os << c.name;
}

class CloseSwitch : public Close, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CloseSwitch, ClosesTheNamedPartsAndFreesOnlyWhenTheLowFiveBitsAreClear)
{
  const SwitchCase &c = GetParam();
  mmv_test::EventRecorder events;
  MMV_INSTANCE *pstMmv = OpenPicture(&events);
  ASSERT_NE(pthread_t{}, pstMmv->hNetThread);
  ASSERT_NE(pthread_t{}, pstMmv->hIFrameThread);
  ASSERT_NE(nullptr, pstMmv->hEncChannel);
  ASSERT_EQ(0xFFFFFFFFull, pstMmv->ulOpenSwitch);
  const size_t before = events.All().size();

  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, c.uiSwitch));
  EXPECT_EQ(c.ulOpenAfter, pstMmv->ulOpenSwitch);
  EXPECT_EQ(c.bThreadsEnd, pstMmv->hNetThread == pthread_t{});
  EXPECT_EQ(c.bThreadsEnd, pstMmv->hIFrameThread == pthread_t{});
  EXPECT_EQ(pthread_t{}, pstMmv->hKeepAliveThread) << "the keep-alive thread ends with any close";
  EXPECT_EQ(c.bEncoderClosed, pstMmv->hEncChannel == nullptr);
  EXPECT_EQ(c.bCaptureClosed, pstMmv->hCapture == nullptr);
  EXPECT_EQ(nullptr, pstMmv->pstMediaSocket) << "the instance's own sockets are closed";
  std::vector<uint32_t> ids;
  const std::vector<mmv_test::RecordedEvent> all = events.All();
  for (size_t i = before; i < all.size(); i++) {
    if (all[i].uiId != MMV_RUNTIME_PARAMS && all[i].uiId != MMV_CHR_REPORT) {
      ids.push_back(all[i].uiId);
      EXPECT_TRUE(pthread_equal(all[i].thread, pthread_self()));
      // The capture stop's view removal carries its u32; the close's own none.
      EXPECT_EQ(all[i].uiId == MMV_NEED_REFRESH_CAMERA_VIEW ? 4u : 0u, all[i].record.size());
    }
  }
  EXPECT_EQ(c.ids, ids);

  EXPECT_EQ(0u, MMVCloseChannel(pstMmv));
  EXPECT_EQ(c.bFreed ? 0u : 1u, mmv::CheckInstance(pstMmv));
  if (c.bFreed) {
    EXPECT_EQ(1u, MMVCloseWithSwitch(pstMmv, c.uiSwitch)) << "the handle is no instance";
  } else {
    open_test::Dispose(pstMmv);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Switches, CloseSwitch,
    ::testing::Values(
        // Bit 3 of the open switch stays; bit 0 too, so the instance stays.
        SwitchCase{"encoder", 4, 0xFFFFFFFBull, true, true, false, {MMV_LOCAL_VIDEO_CLOSED}, false},
        // The threads run on beside the encoder channel.
        SwitchCase{
            "decoder", 8, 0xFFFFFFF7ull, false, false, false, {MMV_REMOTE_VIDEO_CLOSED}, false},
        // The capture closes with its own bit: its stop removes the view.
        SwitchCase{"low_five",
                   0x1F,
                   0xFFFFFFE0ull,
                   true,
                   true,
                   true,
                   {MMV_NEED_REFRESH_CAMERA_VIEW, MMV_LOCAL_VIDEO_CLOSED, MMV_REMOTE_VIDEO_CLOSED},
                   true},
        // All 32 bits closed: the upper half of the 64-bit switch goes too.
        SwitchCase{"all",
                   0xFFFFFFFF,
                   0,
                   true,
                   true,
                   true,
                   {MMV_NEED_REFRESH_CAMERA_VIEW, MMV_LOCAL_VIDEO_CLOSED, MMV_REMOTE_VIDEO_CLOSED},
                   true}),
    [](const ::testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

TEST_F(Close, SecondCloseFindsNoSocketsToClose)
{
  mmv_test::EventRecorder events;
  MMV_INSTANCE *pstMmv = OpenPicture(&events, false);
  ASSERT_NE(nullptr, pstMmv->pstMediaSocket);
  open_test::LogLines log;
  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, 4));
  EXPECT_TRUE(log.Has("VideoCloseMediaSocket(1)"));
  EXPECT_FALSE(log.Has("sockets should not close"));
  log.Clear();
  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, 4));
  EXPECT_EQ(1u, log.With("err>VideoCloseMediaSocket, sockets should not close").size());
  EXPECT_TRUE(log.Has("VideoCloseMediaSocket(0)"));
  open_test::Dispose(pstMmv);
}

// A later open that brings the caller's record to an instance with its own
// sockets: the own record goes with the close (the leak check sees it), the
// caller's stays the caller's.
TEST_F(Close, OwnSocketsReplacedByTheCallersGoWithTheClose)
{
  mmv_test::EventRecorder events;
  MMV_INSTANCE *pstMmv = OpenPicture(&events, false);
  MMV_MEDIA_SOCKET *pstOwn = pstMmv->pstMediaSocket;
  ASSERT_NE(nullptr, pstOwn);
  ASSERT_EQ(0u, pstMmv->bSocketByCaller);
  MMV_MEDIA_SOCKET stCaller = *pstOwn;
  stCaller.iRtpSocket = 11;
  stCaller.iRtcpSocket = 12;
  MMV_OPEN_PARAMS again = mmv_test::EngineRecord(MMV_DEVICE_PICTURE, MMV_MEDIA_TYPE_VIDEO);
  snprintf(again.acFileInName, sizeof(again.acFileInName), "%s",
           (dir_.path() + "/slide.yuv").c_str());
  again.pstMediaSocket = &stCaller;
  again.fnEventCallback = mmv_test::EventRecorder::Callback;
  again.ulUserData = events.UserData();
  ASSERT_EQ(0u, MMVOpenWithSwitch(pstMmv, &again, kCaptureAndEncoder));
  EXPECT_EQ(&stCaller, pstMmv->pstMediaSocket);
  EXPECT_EQ(1u, pstMmv->bSocketByCaller);
  EXPECT_EQ(pstOwn, pstMmv->pstRetiredSocket);

  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, 0x1F));
  EXPECT_EQ(nullptr, pstMmv->pstRetiredSocket);
  EXPECT_EQ(&stCaller, pstMmv->pstMediaSocket) << "the caller's record stays";
  EXPECT_EQ(11, stCaller.iRtpSocket);
  EXPECT_EQ(12, stCaller.iRtcpSocket);
  EXPECT_EQ(0u, MMVCloseChannel(pstMmv));
  EXPECT_EQ(0u, mmv::CheckInstance(pstMmv));
}

// A local preview (both addresses the loopback): its local video closes with
// any switch, it has no sockets to close, and it is freed once bits 0 to 4 are.
TEST_F(Close, PreviewClosesItsLocalVideoWithAnySwitch)
{
  mmv_test::EventRecorder events;
  MMV_OPEN_PARAMS open = mmv_test::EngineRecord(MMV_DEVICE_DATA, MMV_MEDIA_TYPE_VIDEO);
  snprintf(open.acRemoteIp, sizeof(open.acRemoteIp), "127.0.0.1");
  MMV_INSTANCE *pstMmv = Open(&open, &events, false);
  ASSERT_EQ(1u, pstMmv->bPreview);
  ASSERT_EQ(7u, pstMmv->ulOpenSwitch);
  ASSERT_NE(nullptr, pstMmv->hCapture);
  ASSERT_NE(nullptr, pstMmv->hEncChannel);
  open_test::LogLines log;
  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, 3));
  EXPECT_EQ(4u, pstMmv->ulOpenSwitch);
  EXPECT_TRUE(log.Has("close encoder!"));
  // Each part by its own bit: the capture goes, the encoder stays wanted.
  EXPECT_EQ(nullptr, pstMmv->hCapture);
  EXPECT_NE(nullptr, pstMmv->hEncChannel);
  EXPECT_FALSE(log.Has("VideoCloseMediaSocket"));
  EXPECT_EQ(1u, events.Of(MMV_LOCAL_VIDEO_CLOSED).size());
  EXPECT_EQ(0u, MMVCloseChannel(pstMmv));
  EXPECT_EQ(1u, mmv::CheckInstance(pstMmv)) << "bit 2 is still open";
  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, 4));
  EXPECT_EQ(nullptr, pstMmv->hEncChannel);
  EXPECT_EQ(2u, events.Of(MMV_LOCAL_VIDEO_CLOSED).size());
  EXPECT_EQ(0u, MMVCloseChannel(pstMmv));
  EXPECT_EQ(0u, mmv::CheckInstance(pstMmv));
}

TEST_F(Close, AirAuxCloseNeverTouchesSockets)
{
  mmv_test::EventRecorder events;
  MMV_INSTANCE *pstMmv = OpenAirAux(&events);
  ASSERT_EQ(nullptr, pstMmv->pstMediaSocket) << "an air-aux instance opens none";
  // Even a record it was somehow given, as its own, stays as it is.
  MMV_MEDIA_SOCKET stSock;
  memset(&stSock, 0, sizeof(stSock));
  stSock.iRtpSocket = 5;
  stSock.iRtcpSocket = 6;
  pstMmv->pstMediaSocket = &stSock;
  open_test::LogLines log;
  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, kCaptureAndEncoder));
  EXPECT_EQ(&stSock, pstMmv->pstMediaSocket);
  EXPECT_EQ(5, stSock.iRtpSocket);
  EXPECT_EQ(6, stSock.iRtcpSocket);
  EXPECT_FALSE(log.Has("VideoCloseMediaSocket"));
  EXPECT_EQ(0u, pstMmv->ulOpenSwitch) << "an air-aux open switch is the working switch alone";
  pstMmv->pstMediaSocket = nullptr;
  EXPECT_EQ(0u, MMVCloseChannel(pstMmv));
  EXPECT_EQ(0u, mmv::CheckInstance(pstMmv));
}

TEST_F(Close, RefusalsInOrder)
{
  MMV_HANDLE hStale = reinterpret_cast<MMV_HANDLE>(static_cast<uintptr_t>(0x1000));
  EXPECT_EQ(3u, MMVCloseWithSwitch(nullptr, 4));
  EXPECT_EQ(1u, MMVCloseWithSwitch(hStale, 4));
  EXPECT_EQ(3u, MMVCloseChannel(nullptr));
  // A value that is no instance is looked up, never read or freed.
  EXPECT_EQ(1u, MMVCloseChannel(hStale));
  // The instance's end works whether or not the library is up.
  MMV_HANDLE hMmv = nullptr;
  ASSERT_EQ(0u, MMVOpenChannel(&hMmv));
  EXPECT_EQ(0u, MMVExit());
  EXPECT_EQ(2u, MMVCloseWithSwitch(hStale, 4));
  EXPECT_EQ(2u, MMVCloseWithSwitch(hMmv, 4));
  EXPECT_EQ(3u, MMVCloseChannel(nullptr));
  EXPECT_EQ(1u, MMVCloseChannel(hStale));
  EXPECT_EQ(0u, MMVCloseChannel(hMmv)) << "never opened: nothing of it is open";
  EXPECT_EQ(0u, mmv::CheckInstance(static_cast<MMV_INSTANCE *>(hMmv)));
  std::string path = dir_.path();
  MMV_INIT_PARAMS stInit = {&path[0]};
  ASSERT_EQ(0u, MMVInit(&stInit));
}

// Every export that takes a handle, given one that no open returned and one whose
// instance the close already freed: each looks the value up before reading it, so
// the sanitizers see no read of either, and the answer is the same for both (1; 0
// from the exports that read nothing). After MMVExit the init flag answers first
// (2), but for the close and the mouse state, which never test it.
TEST_F(Close, EveryHandleExportLooksAForgedOrClosedHandleUpFirst)
{
  MMV_HANDLE hClosed = nullptr;
  ASSERT_EQ(0u, MMVOpenChannel(&hClosed));
  ASSERT_EQ(0u, MMVCloseChannel(hClosed));
  const MMV_HANDLE hForged = reinterpret_cast<MMV_HANDLE>(static_cast<uintptr_t>(0x1000));
  MMV_OPEN_PARAMS stOpen = mmv_test::EngineRecord(MMV_DEVICE_DATA, MMV_MEDIA_TYPE_VIDEO);
  MMV_DEVICE stDevice{};
  MMV_CODEC stCodec{};
  MMV_CHAN_PARAMS stChan{};
  MMV_TRANS_PARAMS stTrans{};
  MMV_FEC_PARAMS stFec{};
  MMV_LINK_INFO stLink{};
  MMV_SRTP_PARAMS stSrtp{};
  MMV_SECS_PARAMS stSecs{};
  struct Row {
    const char *name;
    std::function<int64_t(MMV_HANDLE)> call;
    int64_t iAnswer;
    int64_t iAfterExit;  // the library shut down: the flag is tested first
  };
  const Row rows[] = {
      {"MMVOpenWithSwitch", [&](MMV_HANDLE h) { return MMVOpenWithSwitch(h, &stOpen, 5); }, 1, 2},
      {"MMVStartWithSwitch", [](MMV_HANDLE h) { return MMVStartWithSwitch(h, 5); }, 1, 2},
      {"MMVStopWithSwitch", [](MMV_HANDLE h) { return MMVStopWithSwitch(h, 5); }, 1, 2},
      {"MMVVideoControl", [](MMV_HANDLE h) { return MMVVideoControl(h, 1); }, 1, 2},
      {"MMVEnableCabacEncode", [](MMV_HANDLE h) { return MMVEnableCabacEncode(h, 1); }, 1, 2},
      {"MMVSetEncoderResizeMode", [](MMV_HANDLE h) { return MMVSetEncoderResizeMode(h, 1); }, 1, 2},
      {"MMVSetAirAuxMTUValue", [](MMV_HANDLE h) { return MMVSetAirAuxMTUValue(h, 1200); }, 1, 2},
      {"MMVCloseWithSwitch", [](MMV_HANDLE h) { return MMVCloseWithSwitch(h, 5); }, 1, 2},
      {"MMVEncoderSendFlowCtrlInd", [](MMV_HANDLE h) { return MMVEncoderSendFlowCtrlInd(h, 1); }, 1,
       2},
      {"MMVEncoderSendFlowCtrlReq", [](MMV_HANDLE h) { return MMVEncoderSendFlowCtrlReq(h, 1); }, 1,
       2},
      {"MMVSetLocalLoopInConf", [](MMV_HANDLE h) { return MMVSetLocalLoopInConf(h, 1); }, 0, 0},
      {"MMVModifyDevice", [&](MMV_HANDLE h) { return MMVModifyDevice(h, &stDevice); }, 1, 2},
      {"MMVModifyCodec", [&](MMV_HANDLE h) { return MMVModifyCodec(h, &stCodec, 1); }, 1, 2},
      {"MMVUpdateChanParams", [&](MMV_HANDLE h) { return MMVUpdateChanParams(h, &stChan, 1); }, 1,
       2},
      {"MMVModifyTrans", [&](MMV_HANDLE h) { return MMVModifyTrans(h, &stTrans); }, 0, 0},
      {"MMVSetFecSend", [&](MMV_HANDLE h) { return MMVSetFecSend(h, &stFec); }, 1, 2},
      {"MMVSetFecRecv", [&](MMV_HANDLE h) { return MMVSetFecRecv(h, &stFec); }, 1, 2},
      {"MMVSetARQCaps", [](MMV_HANDLE h) { return MMVSetARQCaps(h, 1); }, 1, 2},
      {"MMVSetHarqCap", [](MMV_HANDLE h) { return MMVSetHarqCap(h, 1); }, 0, 0},
      {"MMVSetModifyARSMaxBR", [](MMV_HANDLE h) { return MMVSetModifyARSMaxBR(h, 100); }, 1, 2},
      {"MMVSetTmmbrBandwidth", [](MMV_HANDLE h) { return MMVSetTmmbrBandwidth(h, 500); }, 1, 2},
      {"MMVSetLinkedInfo", [&](MMV_HANDLE h) { return MMVSetLinkedInfo(h, 1, &stLink); }, 1, 2},
      {"MMVSetNeedRemainFrame", [](MMV_HANDLE h) { return MMVSetNeedRemainFrame(h, 1, 1); }, 0, 0},
      {"MMVSetEncoderMaxCap",
       [](MMV_HANDLE h) { return MMVSetEncoderMaxCap(static_cast<const char *>(h), 1, 2, 3, 4); },
       0, 0},
      {"MMVSendKeyFrame", [](MMV_HANDLE h) { return MMVSendKeyFrame(h); }, 1, 2},
      {"MMVSetMouseHiddenState", [](MMV_HANDLE h) { return MMVSetMouseHiddenState(h, 1); }, 1, 1},
      {"MMVRecvTmmbr", [](MMV_HANDLE h) { return MMVRecvTmmbr(h, 1); }, 1, 2},
      {"MMVEnableSecsInfo", [&](MMV_HANDLE h) { return MMVEnableSecsInfo(h, 96, &stSecs, 1); }, 0,
       0},
      {"MMVEnableSrtpInfo", [&](MMV_HANDLE h) { return MMVEnableSrtpInfo(h, &stSrtp, 1); }, 1, 2},
      {"MMVDisableSrtpSend", [](MMV_HANDLE h) { return MMVDisableSrtpSend(h); }, 1, 2},
      {"MMVDisableSrtpRecv", [](MMV_HANDLE h) { return MMVDisableSrtpRecv(h); }, 1, 2},
      {"MMVSetRemoteAddr", [&](MMV_HANDLE h) { return MMVSetRemoteAddr(h, &stTrans); }, 1, 2},
      {"MMVCloseChannel", [](MMV_HANDLE h) { return MMVCloseChannel(h); }, 1, 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.iAnswer, row.call(hForged)) << "forged";
    EXPECT_EQ(row.iAnswer, row.call(hClosed)) << "closed";
  }
  EXPECT_EQ(0u, MMVExit());
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.iAfterExit, row.call(hForged)) << "forged, after MMVExit";
  }
  std::string path = dir_.path();
  MMV_INIT_PARAMS stInit = {&path[0]};
  ASSERT_EQ(0u, MMVInit(&stInit));
}

// Every thread the open and the start made ends with the close; the sanitizers
// see that nothing of the instance is left allocated.
TEST_F(Close, AllFourThreadsEndWithTheClose)
{
  mmv_test::EventRecorder events;
  MMV_INSTANCE *pstMmv = OpenPicture(&events);
  ASSERT_NE(pthread_t{}, pstMmv->hNetThread);
  ASSERT_NE(pthread_t{}, pstMmv->hIFrameThread);
  ASSERT_NE(pthread_t{}, pstMmv->hCaptureThread);
  ASSERT_NE(pthread_t{}, pstMmv->hKeepAliveThread);
  open_test::Dispose(pstMmv);
  // The thread names as the kernel keeps them (15 characters).
  for (const char *pszName : {"VideoInspectThr", "VideoIdrRequest", "MMVActiveCaptur"}) {
    EXPECT_TRUE(corvane_test::WaitForNoTaskNamed(pszName, milliseconds(3000))) << pszName;
  }
}

// The caller shuts the library down with channels it never closed, and unloads it
// next: their threads end before MMVExit returns, and nothing of the close
// reaches the caller any more.
TEST_F(Close, ExitEndsTheInstancesLeftOpenAndTheirThreads)
{
  mmv_test::EventRecorder events;
  MMV_INSTANCE *pstPicture = OpenPicture(&events);
  MMV_INSTANCE *pstAirAux = OpenAirAux(&events);
  ASSERT_NE(pthread_t{}, pstPicture->hCaptureThread);
  ASSERT_NE(pthread_t{}, pstAirAux->hCaptureThread);
  EXPECT_EQ(0u, MMVExit());
  for (const char *pszName : {"VideoInspectThr", "VideoIdrRequest", "MMVActiveCaptur"}) {
    EXPECT_TRUE(corvane_test::WaitForNoTaskNamed(pszName, milliseconds(3000))) << pszName;
  }
  EXPECT_EQ(0u, mmv::CheckInstance(pstPicture));
  EXPECT_EQ(0u, mmv::CheckInstance(pstAirAux));
  EXPECT_TRUE(events.Of(MMV_SEND_STOPPED).empty());
  std::string path = dir_.path();
  MMV_INIT_PARAMS stInit = {&path[0]};
  ASSERT_EQ(0u, MMVInit(&stInit));
}

// The application's event callback blocks the inspection thread in a report
// past the close's wait: the close still returns after 2000 ms, the instance is
// ended, and the thread, once let go, ends without touching it again.
struct Blocker {
  std::mutex mutex;
  std::condition_variable changed;
  bool bBlocking = true;
  bool bBlocked = false;
  std::atomic<int> iAfterRelease{0};
  bool bReleased = false;
};
// Not on a test's stack: the thread leaves the callback after the test saw it go,
// with nothing ordering its last reads before the next test's writes.
Blocker g_blocker;

int BlockingCallback(MMV_HANDLE, uint32_t uiEventId, uint64_t, void *, uint32_t)
{
  Blocker &b = g_blocker;
  std::unique_lock<std::mutex> lock(b.mutex);
  if (b.bReleased) {
    b.iAfterRelease.fetch_add(1);
  }
  if (uiEventId == MMV_RUNTIME_PARAMS && b.bBlocking) {
    b.bBlocked = true;
    b.changed.notify_all();
    b.changed.wait_for(lock, std::chrono::seconds(20), [&b] { return !b.bBlocking; });
  }
  return 0;
}

TEST_F(Close, InspectionThreadThatMissesTheWaitOutlivesNothing)
{
  Blocker &blocker = g_blocker;
  MMV_OPEN_PARAMS open = mmv_test::EngineRecord(MMV_DEVICE_DATA, MMV_MEDIA_TYPE_AIRAUX);
  open.fnAirAuxSendFunc = [](const uint8_t *, uint32_t, MMV_AIR_AUX_FRAME_INFO *, void *) {
    return 0;
  };
  open.fnEventCallback = BlockingCallback;
  open.ulUserData = 1;
  MMV_HANDLE h = nullptr;
  ASSERT_EQ(0u, MMVOpenChannel(&h));
  ASSERT_EQ(0u, MMVOpenWithSwitch(h, &open, kCaptureAndEncoder));
  {
    // An air-aux instance reports from its first round on.
    std::unique_lock<std::mutex> lock(blocker.mutex);
    ASSERT_TRUE(blocker.changed.wait_for(lock, std::chrono::seconds(5),
                                         [&blocker] { return blocker.bBlocked; }));
  }
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(0u, MMVCloseWithSwitch(h, kCaptureAndEncoder));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  EXPECT_GE(took.count(), 2000);
  EXPECT_LT(took.count(), 5000);
  EXPECT_EQ(pthread_t{}, static_cast<MMV_INSTANCE *>(h)->hNetThread);
  EXPECT_EQ(nullptr, static_cast<MMV_INSTANCE *>(h)->hNetThreadSem);
  EXPECT_EQ(0u, MMVCloseChannel(h));
  EXPECT_EQ(0u, mmv::CheckInstance(static_cast<MMV_INSTANCE *>(h)));
  EXPECT_EQ(1, corvane_test::TasksNamed("VideoInspectThr")) << "still in the callback";
  {
    std::lock_guard<std::mutex> lock(blocker.mutex);
    blocker.bBlocking = false;
    blocker.bReleased = true;
    blocker.changed.notify_all();
  }
  EXPECT_TRUE(corvane_test::WaitForNoTaskNamed("VideoInspectThr", milliseconds(3000)));
  EXPECT_EQ(0, blocker.iAfterRelease.load()) << "no event after the instance ended";
}

// The events of a whole channel life: open, start, stop, close, with the
// inspection thread's reports (CHR period 1), each checked against the table of
// what the library raises.
struct EventRow {
  uint32_t uiLen;
  bool bInspection;  // raised on the inspection thread, else on the caller's
};
const std::map<uint32_t, EventRow> kRaised = {
    {MMV_LOCAL_VIDEO_OPENED, {0, false}},
    {MMV_LOCAL_VIDEO_CLOSED, {0, false}},
    {MMV_SEND_STARTED, {0, false}},
    {MMV_SEND_STOPPED, {0, false}},
    {MMV_REMOTE_VIDEO_OPENED, {0, false}},
    {MMV_REMOTE_VIDEO_CLOSED, {0, false}},
    {MMV_RECV_STARTED, {0, false}},
    {MMV_RECV_STOPPED, {0, false}},
    {MMV_ERROR_START_SEND_ERROR, {0, false}},
    {MMV_CODEC_INFO, {36, false}},
    {MMV_NEED_REFRESH_CAMERA_VIEW, {4, false}},
    {MMV_NEED_REFRESH_CAMERA_VIEW_PREVIEW, {4, false}},
    {MMV_RUNTIME_PARAMS, {208, true}},
    {MMV_CHR_REPORT, {440, true}},
};
// Defined by the interface and handled by the media service, never raised here,
// with those raised only on paths this system never takes.
const std::set<uint32_t> kNeverRaised = {MMV_EVENT_8,
                                         MMV_EVENT_9,
                                         MMV_NEED_I_FRAME,
                                         MMV_ERROR_START_RECV_ERROR,
                                         MMV_NET_QUALITY,
                                         MMV_NET_INFO,
                                         MMV_IDR_REQUEST_RECEIVED,
                                         MMV_IDR_REQUEST_RESET,
                                         MMV_EVENT_19,
                                         MMV_EVENT_20,
                                         MMV_RECV_FLOWCTRL_REQ,
                                         MMV_RECV_FLOWCTRL_IND,
                                         MMV_RECV_REINVITE_REQ,
                                         MMV_SEND_FLOWCTRL_REQ,
                                         MMV_IDR_NORES_COUNT,
                                         MMV_SENDER_TMMBR,
                                         MMV_RECV_SVC_TMMBR,
                                         MMV_LOCAL_TMMBR,
                                         MMV_EVENT_35,
                                         MMV_EVENT_36,
                                         MMV_EVENT_37,
                                         MMV_EVENT_38,
                                         MMV_EVENT_39};

struct LifeCase {
  const char *name;
  bool bAirAux;
  uint32_t uiCloseSwitch;
  std::vector<uint32_t> operationIds;
};

void PrintTo(const LifeCase &c, std::ostream *os)
{
  *os << c.name;
}

class ChannelLife : public Close, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(ChannelLife, RaisesEachEventWithItsRecordOnItsThread)
{
  const LifeCase &c = GetParam();
  g_uiChrCollectDuration.store(1);
  mmv_test::EventRecorder events;
  MMV_INSTANCE *pstMmv = c.bAirAux ? OpenAirAux(&events) : OpenPicture(&events);
  const pthread_t hInspection = pstMmv->hNetThread;
  ASSERT_NE(pthread_t{}, hInspection);
  EXPECT_EQ(2u, events.WaitFor(MMV_RUNTIME_PARAMS, 2, milliseconds(5000)).size());
  EXPECT_EQ(1u, events.WaitFor(MMV_CHR_REPORT, 1, milliseconds(5000)).size());
  EXPECT_EQ(0u, MMVStopWithSwitch(pstMmv, kCaptureAndEncoder));
  EXPECT_EQ(0u, MMVCloseWithSwitch(pstMmv, c.uiCloseSwitch));
  EXPECT_EQ(0u, MMVCloseChannel(pstMmv));
  EXPECT_EQ(0u, mmv::CheckInstance(pstMmv));

  std::vector<uint32_t> ids;
  std::vector<uint32_t> views;
  for (const mmv_test::RecordedEvent &e : events.All()) {
    EXPECT_EQ(0u, kNeverRaised.count(e.uiId)) << "event " << e.uiId;
    const auto row = kRaised.find(e.uiId);
    ASSERT_NE(row, kRaised.end()) << "event " << e.uiId;
    EXPECT_EQ(row->second.uiLen, e.record.size()) << "event " << e.uiId;
    const pthread_t hFrom = row->second.bInspection ? hInspection : pthread_self();
    EXPECT_TRUE(pthread_equal(hFrom, e.thread)) << "event " << e.uiId;
    if (!row->second.bInspection) {
      ids.push_back(e.uiId);
    }
    if (e.uiId == MMV_NEED_REFRESH_CAMERA_VIEW) {
      uint32_t uiAdd = 0;
      memcpy(&uiAdd, e.record.data(), sizeof(uiAdd));
      views.push_back(uiAdd);
    }
  }
  EXPECT_EQ(c.operationIds, ids);
  EXPECT_EQ((std::vector<uint32_t>{1, 0}), views)
      << "the view added at the start, removed at the stop";
}

INSTANTIATE_TEST_SUITE_P(
    Instances, ChannelLife,
    ::testing::Values(
        LifeCase{
            "air_aux",
            true,
            kCaptureAndEncoder,
            {MMV_LOCAL_VIDEO_OPENED, MMV_CODEC_INFO, MMV_NEED_REFRESH_CAMERA_VIEW, MMV_SEND_STARTED,
             MMV_NEED_REFRESH_CAMERA_VIEW, MMV_SEND_STOPPED, MMV_LOCAL_VIDEO_CLOSED}},
        LifeCase{"picture",
                 false,
                 0x1F,
                 {MMV_LOCAL_VIDEO_OPENED, MMV_CODEC_INFO, MMV_NEED_REFRESH_CAMERA_VIEW,
                  MMV_SEND_STARTED, MMV_NEED_REFRESH_CAMERA_VIEW, MMV_SEND_STOPPED,
                  MMV_LOCAL_VIDEO_CLOSED, MMV_REMOTE_VIDEO_CLOSED}}),
    [](const ::testing::TestParamInfo<LifeCase> &info) { return std::string(info.param.name); });

}  // namespace
