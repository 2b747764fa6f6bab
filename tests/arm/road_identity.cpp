// The screen-sharing road for the identity check of the builds: generated RGB24
// desktop pictures go in through MMVSetBitmap, one at a time (the next only after
// the last one's frame came out, so that no picture is dropped or fed twice by
// timing), and what the air-aux send function receives is written to files:
//   frames.h264  the encoded frames back to back (Annex-B), byte for byte;
//   frames.txt   each frame's record (width, height, time stamp) and length;
//   rtp.bin      the RTP packets of a second run (the channel's RTP switch on), each
//                a 4-byte big-endian length and the packet.
// The engine's clock and random source set the SSRC, the first sequence number and
// the RTP time stamps (the pictures' arrival times): they are written normalised
// (NormalisePackets), every other byte as it came. RTCP never reaches the send
// function, and no report is sent (the engine's NetATE switch). The engine's Java
// objects are only marked as handed over (no Java VM runs under an emulator); the
// pictures come from the application, so no Java-backed part is bound.
//
// usage: road_identity OUTDIR [PICTURES [PERIOD_MS]]
//   PERIOD_MS: the least time from one picture to the next (default: the channel's
//   frame period); the output is the same at any pace.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_scene.h"
#include "lvx_v_engine_api.h"
#include "lvx_v_globals.h"
#include "mmv_api.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr uint16_t kFps = 15;
constexpr uint32_t kRtpPayload = 96;
// Generous for the emulator: a picture's frame comes out long before.
constexpr auto kFrameBound = std::chrono::seconds(120);
// A data channel drops the pictures of its first 300 ms; nothing signals its end.
constexpr auto kEarlyDropWindow = std::chrono::milliseconds(400);
// By default pictures come no faster than the channel's rate, as a screen gives them.
constexpr int kPicturePeriodMs = 1000 / kFps;

struct Taken {
  std::mutex mutex;
  std::condition_variable changed;
  bool rtp = false;
  size_t frames = 0;  // frames, or RTP packets with the marker bit
  std::vector<uint8_t> stream;
  std::vector<MMV_AIR_AUX_FRAME_INFO> infos;
  std::vector<uint32_t> lengths;
  std::vector<std::vector<uint8_t>> packets;
};
// Outlives main: an engine thread may still be on its way out when the program ends.
Taken &g_taken = *new Taken;

int TakeFrame(const uint8_t *pucData, uint32_t uiDataLen, MMV_AIR_AUX_FRAME_INFO *pstInfo, void *)
{
  std::lock_guard<std::mutex> lock(g_taken.mutex);
  if (g_taken.rtp) {
    g_taken.packets.emplace_back(pucData, pucData + uiDataLen);
    g_taken.frames += uiDataLen >= 2 && (pucData[1] & 0x80) != 0 ? 1 : 0;
  } else {
    g_taken.stream.insert(g_taken.stream.end(), pucData, pucData + uiDataLen);
    g_taken.infos.push_back(*pstInfo);
    g_taken.lengths.push_back(uiDataLen);
    g_taken.frames++;
  }
  g_taken.changed.notify_all();
  return 0;
}

bool WaitFrames(size_t n)
{
  std::unique_lock<std::mutex> lock(g_taken.mutex);
  return g_taken.changed.wait_for(lock, kFrameBound, [n] { return g_taken.frames >= n; });
}

MMV_OPEN_PARAMS RoadRecord(bool bRtp)
{
  MMV_OPEN_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.uiFlag = MMV_DEVICE_DATA;
  p.fnAirAuxSendFunc = TakeFrame;
  snprintf(p.acEncName, sizeof(p.acEncName), "H264");
  p.uiPayloadType = bRtp ? kRtpPayload : 106;
  p.uiWidth = p.uiMinWidth = kWidth;
  p.uiHeight = p.uiMinHeight = kHeight;
  p.usFrameRate = kFps;
  p.uiMinFrameRate = 5;
  p.usKeyInterval = 30;
  p.usProfile = 66;
  p.uiBitRate = 1500;
  p.uiMinBitRate = 200;
  p.uiMaxBitRate = 2000;
  p.bIsVirtual = 1;
  p.bNoDecoder = 1;
  p.uiMtu = 1200;
  p.ucPacketMode = bRtp ? 1 : 0;
  snprintf(p.acLocalIp, sizeof(p.acLocalIp), "127.0.0.1");
  snprintf(p.acRemoteIp, sizeof(p.acRemoteIp), "127.0.0.2");
  p.usLocalPort = 40000;
  p.usRemotePort = 40002;
  p.ulUserData = 1;
  p.enMediaType = MMV_MEDIA_TYPE_AIRAUX;
  p.bUseRTP = bRtp ? 1 : 0;
  return p;
}

bool Fail(const char *what, uint32_t ret)
{
  fprintf(stderr, "FAIL %s: %u\n", what, ret);
  return false;
}

// One channel's life: opened, started, fed picture by picture, stopped, closed.
bool RunRoad(bool bRtp, int pictures, std::chrono::milliseconds period)
{
  {
    std::lock_guard<std::mutex> lock(g_taken.mutex);
    g_taken.rtp = bRtp;
    g_taken.frames = 0;
  }
  MMV_HANDLE hMmv = nullptr;
  uint32_t ret = MMVOpenChannel(&hMmv);
  if (ret != 0 || hMmv == nullptr) {
    return Fail("MMVOpenChannel", ret);
  }
  MMV_OPEN_PARAMS record = RoadRecord(bRtp);
  if ((ret = MMVOpenWithSwitch(hMmv, &record, 5)) != 0 ||
      (ret = MMVStartWithSwitch(hMmv, 5)) != 0) {
    Fail("MMVOpenWithSwitch or MMVStartWithSwitch", ret);
    MMVCloseWithSwitch(hMmv, 5);
    MMVCloseChannel(hMmv);
    return false;
  }
  example::DesktopScene scene(static_cast<int>(kWidth), static_cast<int>(kHeight));
  std::this_thread::sleep_for(kEarlyDropWindow);
  bool ok = true;
  auto next = std::chrono::steady_clock::now();
  for (int n = 0; n < pictures && ok; n++) {
    const std::vector<uint8_t> &rgb = scene.Draw(n);
    std::this_thread::sleep_until(next);
    next = std::chrono::steady_clock::now() + period;
    MMVSetBitmap(rgb.data(), rgb.size(), kWidth, kHeight);
    if (!WaitFrames(static_cast<size_t>(n) + 1)) {
      fprintf(stderr, "FAIL no frame for picture %d (%s)\n", n, bRtp ? "rtp" : "frames");
      ok = false;
    }
  }
  if ((ret = MMVStopWithSwitch(hMmv, 5)) != 0) {
    ok = Fail("MMVStopWithSwitch", ret);
  }
  if ((ret = MMVCloseWithSwitch(hMmv, 5)) != 0) {
    ok = Fail("MMVCloseWithSwitch", ret);
  }
  if ((ret = MMVCloseChannel(hMmv)) != 0) {
    ok = Fail("MMVCloseChannel", ret);
  }
  return ok;
}

uint32_t Read32(const uint8_t *p)
{
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void Write32(uint8_t *p, uint32_t v)
{
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The clock's and the random source's fields of each packet taken out: the SSRC
// (written as 0), the first sequence number (numbers written from 0) and the time
// stamp, which is the picture's arrival time in 90 kHz ticks: written as the frame's
// ordinal times kTicksPerPicture, once every packet of a frame is seen to share it.
constexpr uint32_t kTicksPerPicture = 90000 / kFps;

bool NormalisePackets(std::vector<std::vector<uint8_t>> *packets)
{
  if (packets->empty() || packets->front().size() < 12) {
    fprintf(stderr, "FAIL no RTP packet\n");
    return false;
  }
  const std::vector<uint8_t> &first = packets->front();
  const uint16_t usSeq0 = static_cast<uint16_t>(first[2] << 8 | first[3]);
  uint32_t uiFrame = 0;
  uint32_t uiFrameTs = Read32(&first[4]);
  for (size_t i = 0; i < packets->size(); i++) {
    std::vector<uint8_t> &p = (*packets)[i];
    if (p.size() < 12 || (p[0] >> 6) != 2) {
      fprintf(stderr, "FAIL packet %zu is no RTP packet (%zu bytes)\n", i, p.size());
      return false;
    }
    if (Read32(&p[4]) != uiFrameTs) {
      fprintf(stderr, "FAIL packet %zu: time stamp %u inside a frame of %u\n", i, Read32(&p[4]),
              uiFrameTs);
      return false;
    }
    const uint16_t usSeq = static_cast<uint16_t>((p[2] << 8 | p[3]) - usSeq0);
    p[2] = static_cast<uint8_t>(usSeq >> 8);
    p[3] = static_cast<uint8_t>(usSeq);
    Write32(&p[4], uiFrame * kTicksPerPicture);
    Write32(&p[8], 0);
    if ((p[1] & 0x80) != 0 && i + 1 < packets->size()) {
      uiFrame++;
      uiFrameTs = (*packets)[i + 1].size() >= 8 ? Read32(&(*packets)[i + 1][4]) : 0;
    }
  }
  return true;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
  FILE *out = fopen(path.c_str(), "wb");
  if (out == nullptr) {
    fprintf(stderr, "FAIL cannot write %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  const bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return fclose(out) == 0 && written;
}

bool WriteOutputs(const std::string &dir)
{
  std::lock_guard<std::mutex> lock(g_taken.mutex);
  std::string table;
  char line[128];
  for (size_t i = 0; i < g_taken.infos.size(); i++) {
    const MMV_AIR_AUX_FRAME_INFO &f = g_taken.infos[i];
    snprintf(line, sizeof(line), "%zu %u %u %u %u %u %u\n", i, g_taken.lengths[i], f.uiWidth,
             f.uiHeight, f.uiTimeStamp, f.uiReserved1, f.uiReserved2);
    table += line;
  }
  if (!NormalisePackets(&g_taken.packets)) {
    return false;
  }
  std::vector<uint8_t> rtp;
  for (const std::vector<uint8_t> &p : g_taken.packets) {
    uint8_t length[4];
    Write32(length, static_cast<uint32_t>(p.size()));
    rtp.insert(rtp.end(), length, length + 4);
    rtp.insert(rtp.end(), p.begin(), p.end());
  }
  return WriteFile(dir + "/frames.h264", g_taken.stream) &&
         WriteFile(dir + "/frames.txt", std::vector<uint8_t>(table.begin(), table.end())) &&
         WriteFile(dir + "/rtp.bin", rtp);
}

}  // namespace

int main(int argc, char **argv)
{
  if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf("usage: %s OUTDIR [PICTURES [PERIOD_MS]]\n", argv[0]);
    return 0;
  }
  // An option is never taken for the folder to make.
  if (argc < 2 || argc > 4 || argv[1][0] == '-') {
    fprintf(stderr, "usage: %s OUTDIR [PICTURES [PERIOD_MS]]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int pictures = argc >= 3 ? atoi(argv[2]) : 20;
  const int periodMs = argc == 4 ? atoi(argv[3]) : kPicturePeriodMs;
  if (pictures < 1 || periodMs < 0) {
    fprintf(stderr, "FAIL picture count or period\n");
    return 2;
  }
  const std::chrono::milliseconds period(periodMs);
  std::string logDir = dir + "/log";
  if ((mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) ||
      (mkdir(logDir.c_str(), 0755) != 0 && errno != EEXIST)) {
    fprintf(stderr, "FAIL cannot make %s: %s\n", logDir.c_str(), strerror(errno));
    return 1;
  }
  // What the JNI entry records once the application's objects are in the engine.
  g_uiSetJavaObjFlag = 1;
  MMV_INIT_PARAMS init = {&logDir[0]};
  MMVSetLog(1, 4);
  const uint32_t ret = MMVInit(&init);
  if (ret != 0) {
    fprintf(stderr, "FAIL MMVInit: %u\n", ret);
    return 1;
  }
  // The C interface fixes no QP: the engine's encoder always runs its rate control,
  // which follows the coded bits alone. The bit-rate frame dropper leaks by the wall
  // clock and RTCP reports follow a timer: the NetATE switch takes both out, so what
  // leaves depends on the pictures, not on the pace they arrive at.
  LVX_V_Engine_SetNetATEMode(1);
  bool ok = RunRoad(false, pictures, period) && RunRoad(true, pictures, period);
  ok = WriteOutputs(dir) && ok;
  MMVExit();
  if (ok) {
    printf("%d pictures: frames and RTP packets written to %s\n", pictures, dir.c_str());
  }
  return ok ? 0 : 1;
}
