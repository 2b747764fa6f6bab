// The worker threads of an instance: the capture period and black picture,
// the keep-alive schedule, and the inspection, key-frame, capture and
// keep-alive threads run for real and stopped the way the close stops them.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>

#include "mmv_bitmap_source.h"
#include "mmv_event_recorder.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "bare_instance.h"
#include "mmv_thread_close.h"
#include "mmv_threads.h"
#include "xpal_sem.h"

namespace {

using namespace mmv;
using std::chrono::milliseconds;

TEST(CapturePeriod, ThousandOverTheEncoderRate)
{
  struct Case {
    uint32_t uiType;
    uint32_t uiRate;
    uint32_t uiMs;
  } cases[] = {{1, 0, 33},  {2, 30, 33},  {4, 25, 40},  {5, 15, 66}, {6, 0, 33},  {6, 30, 33},
               {6, 60, 16}, {5, 1000, 1}, {4, 2000, 1}, {0, 15, 33}, {9, 15, 33}, {3, 30, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(MmvCapturePeriodMs(c.uiType, c.uiRate), c.uiMs) << c.uiType << "@" << c.uiRate;
  }
}

TEST(BlackPicture, SidesRoundedUpToSixteenAndClamped)
{
  struct Case {
    uint32_t uiW, uiH, uiOutW, uiOutH;
  } cases[] = {{100, 50, 112, 96},     {0, 0, 96, 96},           {1280, 720, 1280, 720},
               {1281, 721, 1296, 736}, {4000, 3000, 1920, 1200}, {0xFFFFFFFF, 7, 1920, 96}};
  for (const Case &c : cases) {
    uint32_t w = 0;
    uint32_t h = 0;
    MmvBlackPictureSize(c.uiW, c.uiH, &w, &h);
    EXPECT_EQ(w, c.uiOutW) << c.uiW;
    EXPECT_EQ(h, c.uiOutH) << c.uiH;
  }
  uint32_t w = 0;
  uint32_t h = 0;
  MmvBlackPictureSize(100, 50, &w, &h);
  EXPECT_EQ(w * h * 3 / 2, 16128u);
}

TEST(KeepAliveSchedule, ThirtyOnePacketsInThirtySecondsThenOnePerPeriod)
{
  struct Case {
    uint32_t uiPeriodSeconds;
    std::vector<uint64_t> later;  // ticks after the first 30 s that send
  } cases[] = {{5, {700, 800, 900}}, {1, {620, 640, 660}}, {0, {}}};
  for (const Case &c : cases) {
    MmvKeepAliveClock clock;
    MmvKeepAliveStart(&clock, c.uiPeriodSeconds);
    std::vector<uint64_t> sent;
    for (uint64_t tick = 0; tick < 960; tick++) {
      if (MmvKeepAliveTick(&clock)) {
        sent.push_back(tick);
      }
    }
    std::vector<uint64_t> first;
    for (uint64_t t = 0; t <= 600; t += 20) {
      first.push_back(t);
    }
    ASSERT_GE(sent.size(), first.size());
    EXPECT_EQ(std::vector<uint64_t>(sent.begin(), sent.begin() + 31), first);
    std::vector<uint64_t> rest(sent.begin() + 31, sent.end());
    rest.resize(std::min(rest.size(), c.later.size()));
    EXPECT_EQ(rest, c.later) << "period " << c.uiPeriodSeconds;
  }
}

// An instance whose threads start and end as the open and the close make them.
class InstanceThreads : public ::testing::Test {
 protected:
  void SetUp() override
  {
    mmv_ = mmv_test::NewBareInstance();
    ASSERT_NE(mmv_, nullptr);
    mmv_->fnEventCallback = mmv_test::EventRecorder::Callback;
    mmv_->ulUserData = events_.UserData();
  }
  void TearDown() override
  {
    g_uiChrCollectDuration.store(0);
  }
  pthread_t Start(void *(*body)(void *))
  {
    pthread_t t;
    EXPECT_EQ(pthread_create(&t, nullptr, body, mmv_.get()), 0);
    return t;
  }
  void StartInspection()
  {
    ASSERT_TRUE(StartPostingThread(mmv_.get(), &mmv_->hNetThread, &mmv_->hNetThreadSem,
                                   VideoInspectThread));
  }
  void StartKeyFrameThread()
  {
    ASSERT_TRUE(StartPostingThread(mmv_.get(), &mmv_->hIFrameThread, &mmv_->hIFrameThreadSem,
                                   VideoIdrRequest));
  }
  // The close's end of both: each posts its semaphore well within the wait.
  void StopAndWait()
  {
    const auto start = std::chrono::steady_clock::now();
    DeleteThread(mmv_.get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2000));
    EXPECT_EQ(mmv_->hNetThread, pthread_t{});
    EXPECT_EQ(mmv_->hIFrameThread, pthread_t{});
  }

  mmv_test::EventRecorder events_;
  mmv_test::BareInstance mmv_;
};

TEST_F(InstanceThreads, InspectionReportsAnAirAuxInstanceFromItsFirstRound)
{
  mmv_->enCaptureType = 6;
  mmv_->enMediaType = 4;
  StartInspection();
  // The first round runs at once, the next about a second later.
  auto first = events_.WaitFor(MMV_RUNTIME_PARAMS, 1, milliseconds(3000));
  ASSERT_EQ(first.size(), 1u);
  auto two = events_.WaitFor(MMV_RUNTIME_PARAMS, 2, milliseconds(5000));
  StopAndWait();
  ASSERT_GE(two.size(), 2u);
  for (const auto &e : two) {
    // Without a started encoder the record is all zeros, raised on the thread itself.
    ASSERT_EQ(e.record.size(), 208u);
    EXPECT_EQ(std::count(e.record.begin(), e.record.end(), 0), 208);
    EXPECT_FALSE(pthread_equal(e.thread, pthread_self()));
  }
  EXPECT_TRUE(events_.Of(MMV_CHR_REPORT).empty());
}

TEST_F(InstanceThreads, InspectionReportsChrEveryRoundWithPeriodOne)
{
  // A data instance whose encoder never started: CHR reports, no run-time report.
  mmv_->enCaptureType = 5;
  mmv_->enMediaType = 1;
  mmv_->uiRmtMirror = 3;
  mmv_->uiRmtRotate = 0x15A;
  g_uiChrCollectDuration.store(1);
  StartInspection();
  auto chr = events_.WaitFor(MMV_CHR_REPORT, 2, milliseconds(6000));
  StopAndWait();
  ASSERT_GE(chr.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    const std::vector<uint8_t> &r = chr[i].record;
    ASSERT_EQ(r.size(), 440u);
    EXPECT_EQ(r[0], 1);  // main video
    EXPECT_EQ(r[170], 0x5A);
    EXPECT_EQ(r[171], 0);
    EXPECT_EQ(r[172], 2);
    EXPECT_EQ(r[173], 1);
    EXPECT_EQ(r[360], 0xFF);
    EXPECT_EQ(r[361], 0xFF);
    EXPECT_EQ(r[432], 0xFF);
    EXPECT_EQ(r[434], 0xFF);
    EXPECT_EQ(r[435], 0xFF);
    EXPECT_EQ(r[436], 0xFF);
    // The period rates: all ones in the thread's first report, 0 afterwards.
    for (size_t b = 416; b < 432; b++) {
      EXPECT_EQ(r[b], i == 0 ? 0xFF : 0x00) << "report " << i << " byte " << b;
    }
  }
  EXPECT_TRUE(events_.Of(MMV_RUNTIME_PARAMS).empty());
}

TEST_F(InstanceThreads, InspectionWithoutCallbackEndsAtOnce)
{
  mmv_->fnEventCallback = nullptr;
  StartInspection();
  // It posts without being told to stop; the post goes back for the close.
  ASSERT_EQ(XPAL_SemWaitTimeOut(mmv_->hNetThreadSem, 2000), 0);
  ASSERT_EQ(XPAL_SemPost(mmv_->hNetThreadSem), 0);
  StopAndWait();
}

TEST_F(InstanceThreads, KeyFrameThreadRaisesTenOnARequest)
{
  StartKeyFrameThread();
  MmvFlagSet(&mmv_->bNeedIFrame, 1);
  auto ten = events_.WaitFor(MMV_NEED_I_FRAME, 1, milliseconds(2000));
  ASSERT_EQ(ten.size(), 1u);
  // The thread clears the request right after the event it raised returns.
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
  while (MmvFlagGet(&mmv_->bNeedIFrame) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(MmvFlagGet(&mmv_->bNeedIFrame), 0u);
  // After the first event the flag is looked at only every 250 polls (5 s).
  MmvFlagSet(&mmv_->bNeedIFrame, 1);
  EXPECT_EQ(events_.WaitFor(MMV_NEED_I_FRAME, 2, milliseconds(1000)).size(), 1u);
  StopAndWait();
}

TEST_F(InstanceThreads, CaptureThreadEndsWithinAPeriodAndKeepsTheFedSize)
{
  struct Case {
    uint32_t uiType, uiW, uiH, uiRate, uiOutW, uiOutH;
  } cases[] = {{1, 100, 50, 30, 112, 96}, {4, 1280, 720, 15, 1280, 720}, {2, 64, 48, 0, 64, 48}};
  for (const Case &c : cases) {
    mmv_->enCaptureType = c.uiType;
    mmv_->uiCaptureWidth = c.uiW;
    mmv_->uiCaptureHeight = c.uiH;
    mmv_->uiEncFrameRate = c.uiRate;
    MmvFlagSet(&mmv_->bCaptureThreadExit, 0);
    pthread_t t = Start(MMVActiveCapture);
    MmvFlagSet(&mmv_->bCaptureThreadExit, 1);
    EXPECT_EQ(pthread_join(t, nullptr), 0);
    EXPECT_EQ(mmv_->uiCaptureWidth, c.uiOutW) << c.uiType;
    EXPECT_EQ(mmv_->uiCaptureHeight, c.uiOutH) << c.uiType;
  }
}

// Datagrams dropped by the layer once `count` arrived or the bound passed.
uint64_t WaitForSent(uint64_t count, milliseconds bound)
{
  auto end = std::chrono::steady_clock::now() + bound;
  uint64_t n = 0;
  while ((n = MediaSockGetSent(nullptr, 0, nullptr)) < count &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  return n;
}

TEST_F(InstanceThreads, CaptureThreadSendsEmptyPacketsWhenNothingIsPendingButNotForAirAux)
{
  MMV_MEDIA_SOCKET sock;
  memset(&sock, 0, sizeof(sock));
  sock.iRtpSocket = 7;
  sock.iRtcpSocket = 8;
  mmv_->pstMediaSocket = &sock;
  mmv_->uiEncFrameRate = 30;
  MDSetBitmap(nullptr, 0, 16, 16);  // a size, no picture
  for (uint32_t uiType : {MMV_CAPTURE_TYPE_DATA, MMV_CAPTURE_TYPE_EMPTY}) {
    mmv_->enCaptureType = uiType;
    MmvFlagSet(&mmv_->bCaptureThreadExit, 0);
    MediaSockResetSent();
    pthread_t t = Start(MMVActiveCapture);
    uint64_t n = WaitForSent(4, milliseconds(3000));
    MmvFlagSet(&mmv_->bCaptureThreadExit, 1);
    EXPECT_EQ(pthread_join(t, nullptr), 0);
    ASSERT_GE(n, 4u) << uiType;
    MediaSockSentDatagram sent[kMediaSockSentKept];
    size_t copied = 0;
    MediaSockGetSent(sent, kMediaSockSentKept, &copied);
    ASSERT_GE(copied, 2u);
    // RTP then RTCP, each the 12-byte empty packet.
    const uint8_t empty[12] = {0x80, 0x78};
    for (size_t i = 0; i < copied; i++) {
      EXPECT_EQ(sent[i].uiLen, 12u);
      EXPECT_EQ(memcmp(sent[i].aucHead, empty, 12), 0);
    }
  }
  // Air-aux: nothing goes out while it waits for pictures.
  mmv_->enCaptureType = MMV_CAPTURE_TYPE_AIRAUX;
  MmvFlagSet(&mmv_->bCaptureThreadExit, 0);
  MediaSockResetSent();
  pthread_t t = Start(MMVActiveCapture);
  std::this_thread::sleep_for(milliseconds(150));
  MmvFlagSet(&mmv_->bCaptureThreadExit, 1);
  EXPECT_EQ(pthread_join(t, nullptr), 0);
  EXPECT_EQ(MediaSockGetSent(nullptr, 0, nullptr), 0u);
}

TEST_F(InstanceThreads, EachStoredPictureIsTakenOnce)
{
  mmv_->enCaptureType = MMV_CAPTURE_TYPE_AIRAUX;
  mmv_->uiEncFrameRate = 30;
  std::vector<uint8_t> picture(32 * 16 * 3, 0x40);
  pthread_t t = Start(MMVActiveCapture);
  for (int i = 0; i < 3; i++) {
    MDSetBitmap(picture.data(), picture.size(), 32, 16);
    auto end = std::chrono::steady_clock::now() + milliseconds(3000);
    uint64_t pending = 1;
    while (pending != 0 && std::chrono::steady_clock::now() < end) {
      ASSERT_TRUE(MDLock());
      pending = g_ulMdDataLen;
      MDUnlock();
      std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_EQ(pending, 0u) << "picture " << i;
  }
  MmvFlagSet(&mmv_->bCaptureThreadExit, 1);
  EXPECT_EQ(pthread_join(t, nullptr), 0);
  // The size of the last picture the thread looked at.
  EXPECT_EQ(mmv_->uiCaptureWidth, 32u);
  EXPECT_EQ(mmv_->uiCaptureHeight, 16u);
}

TEST_F(InstanceThreads, CaptureThreadRefusesTheCamera)
{
  mmv_->enCaptureType = 3;
  pthread_t t = Start(MMVActiveCapture);
  EXPECT_EQ(pthread_join(t, nullptr), 0);
}

TEST_F(InstanceThreads, KeepAliveThreadEndsOnItsStopFlag)
{
  MMV_MEDIA_SOCKET sock;
  memset(&sock, 0, sizeof(sock));
  mmv_->pstMediaSocket = &sock;
  mmv_->uiKeepAliveTimer = 1;
  pthread_t t = Start(mmvRTPKeepAliveThread);
  MmvFlagSet(&mmv_->bKeepAliveExit, 1);
  EXPECT_EQ(pthread_join(t, nullptr), 0);
  // Already stopped: it ends at once.
  t = Start(mmvRTPKeepAliveThread);
  EXPECT_EQ(pthread_join(t, nullptr), 0);
}

}  // namespace
