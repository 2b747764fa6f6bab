// The library's threads on the real engine, brought up without the Java VM so the
// program runs under the thread sanitizer: the air-aux road with pictures handed
// over while another thread stops and starts the instance, and a picture instance
// whose inspection, key-frame, capture and keep-alive threads all run; each then
// opened again while the threads that outlive a stop run on; and the remote
// address changed while those threads and the engine send to it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_up_fixture.h"
#include "lvx_v_frame.h"
#include "mmv_api.h"
#include "mmv_instance.h"
#include "mmv_media_socket.h"
#include "mmv_thread_close.h"
#include "open_fixture.h"
#include "open_record.h"

namespace {

constexpr uint32_t kWidth = mmv_test::kEngineWidth;
constexpr uint32_t kHeight = mmv_test::kEngineHeight;
constexpr int kFps = mmv_test::kEngineFps;
constexpr uint32_t kAirAux = 5;  // encoder and capture

template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds bound)
{
  auto end = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

using EngineThreads = mmv_test::EngineUp;

struct Frames {
  std::mutex mutex;
  std::vector<uint32_t> stamps;
  std::vector<uint32_t> sizes;
};
Frames g_frames;

int TakeFrame(const uint8_t *pucData, uint32_t uiDataLen, MMV_AIR_AUX_FRAME_INFO *pstInfo, void *)
{
  std::lock_guard<std::mutex> lock(g_frames.mutex);
  EXPECT_NE(pucData, nullptr);
  EXPECT_GT(uiDataLen, 0u);
  g_frames.stamps.push_back(pstInfo->uiTimeStamp);
  g_frames.sizes.push_back(pstInfo->uiWidth << 16 | pstInfo->uiHeight);
  return 0;
}

size_t FramesTaken()
{
  std::lock_guard<std::mutex> lock(g_frames.mutex);
  return g_frames.stamps.size();
}

std::vector<uint8_t> Picture(int n)
{
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (size_t i = 0; i < rgb.size(); i++) {
    rgb[i] = static_cast<uint8_t>(i / 3 % kWidth + n * 4 + i % 3 * 60);
  }
  return rgb;
}

// Run-time reports of the inspection thread.
std::atomic<uint32_t> g_events{0};

int CountEvent(MMV_HANDLE, uint32_t uiEventId, uint64_t, void *, uint32_t)
{
  if (uiEventId == MMV_RUNTIME_PARAMS) {
    g_events.fetch_add(1);
  }
  return 0;
}

// Pictures from the application's thread while another stops and starts the
// instance: each frame that leaves has its stamp, one step of 9000 per frame the
// encoder gave, the frames held back after a stop counted among them.
TEST_F(EngineThreads, AirAuxPicturesRaceStopAndStart)
{
  {
    std::lock_guard<std::mutex> lock(g_frames.mutex);
    g_frames.stamps.clear();
    g_frames.sizes.clear();
  }
  MMV_HANDLE h = nullptr;
  ASSERT_EQ(0u, MMVOpenChannel(&h));
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(h);
  MMV_OPEN_PARAMS open = mmv_test::EngineRecord(MMV_DEVICE_DATA, MMV_MEDIA_TYPE_AIRAUX);
  open.fnAirAuxSendFunc = TakeFrame;
  open.fnEventCallback = CountEvent;
  open.ulUserData = 1;
  ASSERT_EQ(0u, MMVOpenWithSwitch(h, &open, kAirAux));
  ASSERT_EQ(0u, MMVStartWithSwitch(h, kAirAux));

  std::atomic<bool> done{false};
  std::thread pictures([&done] {
    auto next = std::chrono::steady_clock::now();
    for (int n = 0; !done.load(); n++) {
      const std::vector<uint8_t> rgb = Picture(n);
      EXPECT_EQ(0u, MMVSetBitmap(rgb.data(), rgb.size(), kWidth, kHeight));
      next += std::chrono::milliseconds(1000 / kFps);
      std::this_thread::sleep_until(next);
    }
  });
  for (int round = 0; round < 3; round++) {
    const size_t before = FramesTaken();
    EXPECT_TRUE(
        WaitUntil([before] { return FramesTaken() > before + 3; }, std::chrono::seconds(10)))
        << "round " << round << ": " << FramesTaken() << " frames";
    EXPECT_EQ(0u, MMVStopWithSwitch(h, kAirAux));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0u, MMVStartWithSwitch(h, kAirAux));
  }
  // A later open, as the media service makes when the call changes: it makes
  // the encoder anew, whose frames count from 0 again, while the inspection
  // thread reads what it writes.
  EXPECT_EQ(0u, MMVStopWithSwitch(h, kAirAux));
  const size_t reopenAt = FramesTaken();
  EXPECT_EQ(0u, MMVOpenWithSwitch(h, &open, kAirAux));
  EXPECT_EQ(0u, MMVStartWithSwitch(h, kAirAux));
  const size_t before = FramesTaken();
  EXPECT_TRUE(WaitUntil([before] { return FramesTaken() > before + 3; }, std::chrono::seconds(10)))
      << "after the last start: " << FramesTaken() << " frames";
  EXPECT_EQ(0u, MMVStopWithSwitch(h, kAirAux));
  done = true;
  pictures.join();

  std::vector<uint32_t> stamps;
  std::vector<uint32_t> sizes;
  {
    std::lock_guard<std::mutex> lock(g_frames.mutex);
    stamps = g_frames.stamps;
    sizes = g_frames.sizes;
  }
  ASSERT_GT(stamps.size(), reopenAt);
  for (size_t i = 0; i < stamps.size(); i++) {
    if (i == 0) {
      EXPECT_EQ(0u, stamps[i]);
    } else if (i == reopenAt) {
      // The new encoder's count starts again; its first frame may come before
      // the capture runs, counted and not sent.
      EXPECT_LE(stamps[i], 9000u);
    } else {
      EXPECT_GT(stamps[i], stamps[i - 1]) << "frame " << i;
    }
    EXPECT_EQ(0u, stamps[i] % 9000u) << "frame " << i;
    EXPECT_EQ(kWidth << 16 | kHeight, sizes[i]) << "frame " << i;
  }
  const uint32_t uiCounted = __atomic_load_n(&pstMmv->uiAirAuxFrameCount, __ATOMIC_ACQUIRE);
  EXPECT_GE(uiCounted, stamps.back() / 9000u + 1) << "each sent frame was counted";
  RecordProperty("frames_sent", static_cast<int>(stamps.size()));
  RecordProperty("frames_counted", static_cast<int>(uiCounted));
  open_test::Dispose(pstMmv);
}

// A picture of a virtual source with its own sockets and a keep-alive period.
MMV_OPEN_PARAMS PictureRecord(const std::string &dir)
{
  MMV_OPEN_PARAMS open = mmv_test::EngineRecord(MMV_DEVICE_PICTURE, MMV_MEDIA_TYPE_VIDEO);
  snprintf(open.acFileInName, sizeof(open.acFileInName), "%s", (dir + "/slide.yuv").c_str());
  open.uiKeepAliveTimer = 1;
  return open;
}

// A picture of a virtual source with its own sockets and a keep-alive period:
// the inspection and key-frame threads of the open, the capture thread of the
// start and the keep-alive thread all run beside each other.
TEST_F(EngineThreads, PictureInstanceRunsAllFourThreads)
{
  g_events = 0;
  MMV_HANDLE h = nullptr;
  ASSERT_EQ(0u, MMVOpenChannel(&h));
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(h);
  MMV_OPEN_PARAMS open = PictureRecord(dir_.path());
  open.fnEventCallback = CountEvent;
  open.ulUserData = 1;
  ASSERT_EQ(0u, MMVOpenWithSwitch(h, &open, kAirAux));
  ASSERT_EQ(0u, MMVStartWithSwitch(h, kAirAux));
  EXPECT_NE(pthread_t{}, pstMmv->hNetThread);
  EXPECT_NE(pthread_t{}, pstMmv->hIFrameThread);
  EXPECT_NE(pthread_t{}, pstMmv->hCaptureThread);
  EXPECT_NE(pthread_t{}, pstMmv->hKeepAliveThread);
  // The inspection thread reports while the others feed and keep the port alive.
  EXPECT_TRUE(WaitUntil([] { return g_events.load() >= 3; }, std::chrono::seconds(6)))
      << g_events.load() << " reports";
  // A later open while the inspection, key-frame and keep-alive threads run on.
  // The sockets the first open made come back as the caller's, as a media
  // service that kept them passes them; they stay the instance's own.
  EXPECT_EQ(0u, MMVStopWithSwitch(h, kAirAux));
  MMV_OPEN_PARAMS again = open;
  again.pstMediaSocket = pstMmv->pstMediaSocket;
  EXPECT_EQ(0u, MMVOpenWithSwitch(h, &again, kAirAux));
  pstMmv->bSocketByCaller = 0;
  EXPECT_EQ(0u, MMVStartWithSwitch(h, kAirAux));
  EXPECT_NE(pthread_t{}, pstMmv->hCaptureThread);
  const uint32_t uiReports = g_events.load();
  EXPECT_TRUE(
      WaitUntil([uiReports] { return g_events.load() > uiReports; }, std::chrono::seconds(3)));
  EXPECT_EQ(0u, MMVStopWithSwitch(h, kAirAux));
  EXPECT_EQ(pthread_t{}, pstMmv->hCaptureThread);
  // The other three end with the close.
  mmv::DeleteThread(pstMmv);
  mmv::mmvStopRTPKeepAliveThread(pstMmv);
  EXPECT_EQ(pthread_t{}, pstMmv->hNetThread);
  EXPECT_EQ(pthread_t{}, pstMmv->hIFrameThread);
  EXPECT_EQ(pthread_t{}, pstMmv->hKeepAliveThread);
  open_test::Dispose(pstMmv);
}

}  // namespace

namespace {

// The latest datagrams the socket layer dropped.
struct Kept {
  MediaSockSentDatagram astSent[kMediaSockSentKept] = {};
  size_t uiCopied = 0;
  Kept()
  {
    (void)MediaSockGetSent(astSent, kMediaSockSentKept, &uiCopied);
  }
};

// Every address set below pairs 192.0.2.N with RTP port 5000 + 2N: a datagram
// whose port belongs to another address was sent to a torn peer record.
bool PeerIsWhole(const sockaddr_in &stTo)
{
  const uint32_t uiAddr = ntohl(stTo.sin_addr.s_addr);
  const uint32_t uiPort = ntohs(stTo.sin_port);
  if ((uiAddr >> 8) != 0xC00002u) {
    return true;  // the open's own address
  }
  const uint32_t uiRtp = 5000 + 2 * (uiAddr & 0xFF);
  return uiPort == uiRtp || uiPort == uiRtp + 1;
}

bool SentTo(uint32_t uiAddr, uint16_t usPort)
{
  Kept kept;
  for (size_t i = 0; i < kept.uiCopied; i++) {
    if (kept.astSent[i].stTo.sin_addr.s_addr == uiAddr &&
        ntohs(kept.astSent[i].stTo.sin_port) == usPort) {
      return true;
    }
  }
  return false;
}

// The remote address changes while the capture, keep-alive and engine threads
// send to it; then the decoder side closes while the encoder sends on. The
// socket record stays until the encoder channel is gone.
TEST_F(EngineThreads, RemoteAddressAndDecoderCloseWhileSending)
{
  MMV_HANDLE h = nullptr;
  ASSERT_EQ(0u, MMVOpenChannel(&h));
  MMV_INSTANCE *pstMmv = static_cast<MMV_INSTANCE *>(h);
  MMV_OPEN_PARAMS open = PictureRecord(dir_.path());
  ASSERT_EQ(0u, MMVOpenWithSwitch(h, &open, kAirAux));
  ASSERT_EQ(0u, MMVStartWithSwitch(h, kAirAux));
  ASSERT_NE(nullptr, pstMmv->pstMediaSocket);
  MediaSockResetSent();
  MMV_TRANS_PARAMS stTrans = {};
  bool bWhole = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (uint32_t n = 1; std::chrono::steady_clock::now() < end; n = n % 200 + 1) {
    snprintf(stTrans.acRemoteIp, sizeof(stTrans.acRemoteIp), "192.0.2.%u", n);
    stTrans.usRemotePort = static_cast<uint16_t>(5000 + 2 * n);
    ASSERT_EQ(0u, MMVSetRemoteAddr(h, &stTrans));
    Kept kept;
    for (size_t i = 0; i < kept.uiCopied; i++) {
      bWhole = bWhole && PeerIsWhole(kept.astSent[i].stTo);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(bWhole);
  snprintf(stTrans.acRemoteIp, sizeof(stTrans.acRemoteIp), "198.51.100.7");
  stTrans.usRemotePort = 6000;
  ASSERT_EQ(0u, MMVSetRemoteAddr(h, &stTrans));
  const uint32_t uiLast = inet_addr("198.51.100.7");
  EXPECT_TRUE(WaitUntil([uiLast] { return SentTo(uiLast, 6000); }, std::chrono::seconds(3)));

  MMV_MEDIA_SOCKET *pstSock = pstMmv->pstMediaSocket;
  EXPECT_EQ(0u, MMVCloseWithSwitch(h, 8));
  EXPECT_EQ(nullptr, pstMmv->pstMediaSocket);
  EXPECT_EQ(pstSock, pstMmv->pstRetiredSocket);
  // Stopped, the encoder channel is still there: the record stays.
  EXPECT_EQ(0u, MMVStopWithSwitch(h, kAirAux));
  EXPECT_EQ(pthread_t{}, pstMmv->hCaptureThread);
  EXPECT_EQ(0u, MMVCloseWithSwitch(h, 8));
  EXPECT_EQ(pstSock, pstMmv->pstRetiredSocket);
  EXPECT_EQ(0u, MMVCloseWithSwitch(h, 0x1F));
  EXPECT_EQ(nullptr, pstMmv->hEncChannel);
  EXPECT_EQ(nullptr, pstMmv->pstRetiredSocket);
  EXPECT_EQ(0u, MMVCloseChannel(h));
}

}  // namespace
