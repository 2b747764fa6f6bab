// The screen-sharing road as an application of the MEDIA_ interface walks it: the Java
// side hands the application's objects to the video call library, the bus runs on a
// thread of its own, the service starts, a session opens a sending second video fed by
// the application's pictures (stream source type 3), and the desktop drawing goes in
// through MEDIA_SetBitmap at 30 fps. It runs twice: once the air-aux send function
// takes encoded frames (written as desktop.264), once it takes the RTP packets, which
// go to a local UDP port where ffmpeg receives them by an SDP file. ffmpeg's decode of
// each stream is measured against the pictures handed in.
#include <libyuv/convert.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_scene.h"
#include "ffmpeg_tools.h"
#include "java_side.h"
#include "media_api.h"
#include "options.h"
#include "picture_quality.h"
#include "rtp_receiver.h"
#include "xpal_msg.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFps = 30;
constexpr uint32_t kPayloadType = 96;
constexpr uint32_t kBandwidth = 1500;  // kbit/s
// The H.264 profile the channel asks for (High), and what ffprobe must find in the
// streams: an air-aux channel of any profile but Baseline codes with CABAC.
constexpr uint8_t kProfile = 100;
constexpr char kProfileName[] = "High";
constexpr char kEntropyCoder[] = "CABAC";
// How far back from a frame's delivery its source picture is looked for.
constexpr int kSearchBack = 10;

double Ms(Clock::duration d)
{
  return std::chrono::duration<double, std::milli>(d).count();
}

// What one delivery point took: frames (or packets, the last of a frame marked).
struct Delivered {
  Clock::time_point at;
  size_t bytes;
};

struct Road {
  std::mutex mutex;
  bool rtp = false;
  const demo::UdpSender *sender = nullptr;
  std::vector<uint8_t> stream;    // the frame road's Annex-B bytes
  std::vector<Delivered> frames;  // each frame (RTP: each marked packet)
  size_t packets = 0;             // RTP only
  size_t bytes = 0;               // all that was delivered
  size_t sendFailures = 0;
};
Road g_road;

struct Notifications {
  std::mutex mutex;
  std::map<std::pair<uint32_t, uint32_t>, size_t> byEvent;  // (type, raw event) -> count
};
Notifications g_notes;

int TakeFrame(const uint8_t *data, uint32_t length, MEDIA_AIR_AUX_FRAME_INFO *, void *)
{
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(g_road.mutex);
  g_road.bytes += length;
  if (!g_road.rtp) {
    g_road.stream.insert(g_road.stream.end(), data, data + length);
    g_road.frames.push_back({now, length});
    return 0;
  }
  g_road.packets++;
  // The marker bit closes a frame.
  if (length >= 12 && (data[1] & 0x80) != 0) {
    g_road.frames.push_back({now, length});
  }
  if (g_road.sender == nullptr || !g_road.sender->Send(data, length)) {
    g_road.sendFailures++;
    return 1;
  }
  return 0;
}

void OnNotify(uint64_t, MEDIA_NOTIFY_INFO *info)
{
  if (info == nullptr) {
    return;
  }
  const bool raw = info->uiNotifyType == MEDIA_NOTIFY_MAIN_VIDEO ||
                   info->uiNotifyType == MEDIA_NOTIFY_SECOND_VIDEO;
  std::lock_guard<std::mutex> lock(g_notes.mutex);
  g_notes.byEvent[{info->uiNotifyType, raw ? info->u.stRaw.uiEventId : 0u}]++;
}

int Fail(const std::string &what)
{
  std::fprintf(stderr, "media_demo: %s\n", what.c_str());
  return 1;
}

// Polls in short steps: the frames come from the engine's threads without a signal.
template <typename Pred>
bool WaitUntil(Pred pred, int boundMs)
{
  const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
  while (!pred()) {
    if (Clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void SetSender(const demo::UdpSender *sender)
{
  std::lock_guard<std::mutex> lock(g_road.mutex);
  g_road.sender = sender;
}

size_t FramesTaken()
{
  std::lock_guard<std::mutex> lock(g_road.mutex);
  return g_road.frames.size();
}

struct Settings {
  int width = 1280;
  int height = 720;
  int frames = 150;
};

// The measured outcome of one road.
struct Outcome {
  size_t handed = 0;
  size_t refused = 0;  // MEDIA_SetBitmap results other than 0
  size_t frames = 0;
  size_t packets = 0;
  size_t unsent = 0;  // packets the UDP socket refused
  size_t bytes = 0;
  size_t decoded = 0;
  double psnr[3] = {};
  double minY = 0;
  std::vector<double> latencies;  // ms
  bool decodedClean = false;
  demo::StreamCoding coding;
  std::vector<Clock::time_point> handedAt;  // picture n handed to MEDIA_SetBitmap
  std::vector<Delivered> delivered;
};

// Picture n as the service was handed it, in I420 by libyuv (RGB24 is B, G, R in memory).
void SourceI420(example::DesktopScene *scene, int n, int w, int h, std::vector<uint8_t> *out)
{
  const std::vector<uint8_t> &rgb = scene->Draw(n);
  out->resize(static_cast<size_t>(w) * h * 3 / 2);
  uint8_t *y = out->data();
  uint8_t *u = y + w * h;
  uint8_t *v = u + (w / 2) * (h / 2);
  libyuv::RGB24ToI420(rgb.data(), w * 3, y, w, u, w / 2, v, w / 2, w, h);
}

// Decoded picture k is matched to the source picture it most resembles among those
// handed before frame k left (the encoder takes the latest picture when it runs, so
// the match names the picture and with it the latency).
void Measure(const Settings &st, const std::string &stream, Outcome *out)
{
  const std::vector<Clock::time_point> &handedAt = out->handedAt;
  const std::vector<Delivered> &frames = out->delivered;
  demo::Decoder decoder(stream);
  example::DesktopScene scene(st.width, st.height);
  const size_t bytes = static_cast<size_t>(st.width) * st.height * 3 / 2;
  std::vector<uint8_t> decoded(bytes);
  // Each source picture is drawn and converted once: the windows of neighbouring
  // decoded pictures overlap.
  std::map<int, std::vector<uint8_t>> sources;
  size_t k = 0;
  double sum[3] = {};
  out->minY = INFINITY;
  for (; decoder.Next(&decoded); k++) {
    const Clock::time_point left = k < frames.size() ? frames[k].at : frames.back().at;
    int last = static_cast<int>(handedAt.size()) - 1;
    while (last > 0 && handedAt[last] > left) {
      last--;
    }
    double best[3] = {-1, 0, 0};
    int bestN = last;
    sources.erase(sources.begin(), sources.lower_bound(last - kSearchBack - 1));
    for (int n = last; n >= 0 && n > last - kSearchBack; n--) {
      double psnr[3];
      std::vector<uint8_t> &source = sources[n];
      if (source.empty()) {
        SourceI420(&scene, n, st.width, st.height, &source);
      }
      demo::PlanePsnr(source.data(), decoded.data(), st.width, st.height, psnr);
      if (psnr[0] > best[0]) {
        std::copy(psnr, psnr + 3, best);
        bestN = n;
      }
    }
    for (int p = 0; p < 3; p++) {
      // Identical planes count as 99 dB in the mean.
      sum[p] += std::isinf(best[p]) ? 99.0 : best[p];
    }
    out->minY = std::min(out->minY, best[0]);
    if (k < frames.size()) {
      out->latencies.push_back(Ms(left - handedAt[bestN]));
    }
  }
  out->decodedClean = decoder.Finish();
  out->coding = demo::ProbeCoding(stream);
  out->decoded = k;
  for (int p = 0; p < 3 && k > 0; p++) {
    out->psnr[p] = sum[p] / static_cast<double>(k);
  }
}

// The pictures at 30 fps on the application's own thread, each stamped as handed.
void Feed(const Settings &st, Outcome *out)
{
  std::vector<Clock::time_point> *handedAt = &out->handedAt;
  example::DesktopScene scene(st.width, st.height);
  auto next = Clock::now();
  for (int n = 0; n < st.frames; n++) {
    const std::vector<uint8_t> &rgb = scene.Draw(n);
    handedAt->push_back(Clock::now());
    if (MEDIA_SetBitmap(rgb.data(), rgb.size(), static_cast<uint32_t>(st.width),
                        static_cast<uint32_t>(st.height)) != MEDIA_OK) {
      out->refused++;
    }
    out->handed++;
    next += std::chrono::microseconds(1000000 / kFps);
    std::this_thread::sleep_until(next);
  }
}

MEDIA_CHANNEL_PARAMS ChannelRecord(const Settings &st, bool rtp)
{
  MEDIA_CHANNEL_PARAMS ch;
  std::memset(&ch, 0, sizeof(ch));
  ch.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
  ch.enMediaDir = MEDIA_DIR_OUT;
  ch.uiBandwidth = kBandwidth;
  ch.StreamSrcType = 3;  // pictures the application hands in
  ch.protocolType = 0;   // H.264
  ch.pt = kPayloadType;
  ch.width = static_cast<uint32_t>(st.width);
  ch.height = static_cast<uint32_t>(st.height);
  ch.uiMinDataRate = 200;
  ch.uiMaxDataRate = 2000;
  ch.rate = kFps;
  ch.uiMinFrameRate = 5;
  ch.profile = kProfile;
  ch.uiPacketMode = 1;
  ch.uiSetting1504 = rtp ? 1 : 0;  // the channel sends RTP packets to the send function
  return ch;
}

// One road: a session, its second video opened, started, fed, stopped and closed.
int RunRoad(const Settings &st, bool rtp, const std::string &stream, Outcome *out)
{
  {
    std::lock_guard<std::mutex> lock(g_road.mutex);
    g_road.rtp = rtp;
    g_road.stream.clear();
    g_road.frames.clear();
    g_road.packets = g_road.bytes = g_road.sendFailures = 0;
  }
  uint32_t ssd = 0;
  uint32_t ret = MEDIA_CreateSession(rtp ? 2 : 1, 0, 0, &ssd);
  if (ret != MEDIA_OK) {
    return Fail("MEDIA_CreateSession answered " + std::to_string(ret));
  }
  MEDIA_SECOND_VIDEO_CAPS caps;
  std::memset(&caps, 0, sizeof(caps));
  caps.m_uiSsd = ssd;
  caps.uiParamMask = MEDIA_CAPS_DEVICE;
  caps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_AUX_SEND;
  caps.stSecondVideoDevice.pAirAuxSendFunc = TakeFrame;
  ret = MEDIA_SetSecondVideoCaps(&caps);
  if (ret != MEDIA_OK) {
    MEDIA_DeleteSession(ssd);
    return Fail("MEDIA_SetSecondVideoCaps answered " + std::to_string(ret));
  }
  MEDIA_CHANNEL_PARAMS ch = ChannelRecord(st, rtp);
  ret = MEDIA_OpenChannel(ssd, &ch);
  if (ret == MEDIA_OK) {
    ret = MEDIA_StartChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT);
    if (ret != MEDIA_OK) {
      Fail("MEDIA_StartChannel answered " + std::to_string(ret));
    }
  } else {
    Fail("MEDIA_OpenChannel answered " + std::to_string(ret));
  }
  if (ret == MEDIA_OK) {
    out->handedAt.reserve(static_cast<size_t>(st.frames));
    Feed(st, out);
    // The encoder's last frames: until none came for a while.
    size_t seen = FramesTaken();
    while (WaitUntil([seen] { return FramesTaken() != seen; }, 500)) {
      seen = FramesTaken();
    }
  }
  const uint32_t stopped = MEDIA_StopChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT);
  const uint32_t closed = MEDIA_CloseChannel(ssd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT);
  MEDIA_DeleteSession(ssd);
  if (ret != MEDIA_OK) {
    return 1;
  }
  if (stopped != MEDIA_OK || closed != MEDIA_OK) {
    return Fail("stop answered " + std::to_string(stopped) + ", close " + std::to_string(closed));
  }
  {
    std::lock_guard<std::mutex> lock(g_road.mutex);
    out->delivered = g_road.frames;
    out->frames = out->delivered.size();
    out->packets = g_road.packets;
    out->bytes = g_road.bytes;
    out->unsent = g_road.sendFailures;
    if (!rtp) {
      std::FILE *f = std::fopen(stream.c_str(), "wb");
      const bool written =
          f != nullptr &&
          std::fwrite(g_road.stream.data(), 1, g_road.stream.size(), f) == g_road.stream.size();
      if (f == nullptr || std::fclose(f) != 0 || !written) {
        return Fail("cannot write " + stream);
      }
    }
  }
  if (out->delivered.empty()) {
    return Fail("no frame reached the air-aux send function");
  }
  return 0;
}

void PrintRoad(const char *name, const Settings &st, const Outcome &o, const std::string &stream)
{
  std::printf("== %s\n", name);
  std::printf("pictures in    : %zu handed to MEDIA_SetBitmap (%zu refused)\n", o.handed,
              o.refused);
  if (o.packets > 0) {
    std::printf("frames out     : %zu in %zu RTP packets (%zu not sent)\n", o.frames, o.packets,
                o.unsent);
  } else {
    std::printf("frames out     : %zu\n", o.frames);
  }
  const double seconds = static_cast<double>(o.handed) / kFps;
  std::printf("bit rate       : %.0f kbit/s (%zu bytes over %.1f s)\n",
              static_cast<double>(o.bytes) * 8.0 / seconds / 1000.0, o.bytes, seconds);
  std::printf("decoded        : %zu pictures of %dx%d by ffmpeg%s\n", o.decoded, st.width,
              st.height, o.decodedClean ? "" : " (ffmpeg reported errors)");
  std::printf("coding         : %s profile, %s (ffprobe)\n",
              o.coding.profile.empty() ? "unknown" : o.coding.profile.c_str(),
              o.coding.entropy.empty() ? "unknown entropy coder" : o.coding.entropy.c_str());
  std::printf("PSNR           : Y %.2f  U %.2f  V %.2f dB (mean), worst Y %.2f dB\n", o.psnr[0],
              o.psnr[1], o.psnr[2], o.minY);
  std::vector<double> l = o.latencies;
  if (!l.empty()) {
    std::sort(l.begin(), l.end());
    double mean = 0;
    for (double v : l) {
      mean += v / static_cast<double>(l.size());
    }
    const size_t p95 = std::min(l.size() - 1, static_cast<size_t>(std::ceil(0.95 * l.size())) - 1);
    std::printf(
        "latency        : mean %.1f ms, 95th percentile %.1f ms, max %.1f ms "
        "(MEDIA_SetBitmap to delivery)\n",
        mean, l[p95], l.back());
  }
  std::printf("stream         : %s\n", stream.c_str());
}

struct Bus {
  std::thread thread;
  bool Start()
  {
    thread = std::thread([] { XPAL_MSGP_Main(); });
    return WaitUntil([] { return XPAL_MSGP_IsRuning() != 0; }, 5000);
  }
  ~Bus()
  {
    if (thread.joinable()) {
      XPAL_MSGP_Uninit();
      thread.join();
    }
  }
};

}  // namespace

int main(int argc, char **argv)
{
  Settings st;
  std::string dir = "demo";
  std::string classPath = CORVANE_DEMO_CLASSPATH;
  example::Options options("media_demo",
                           "Shares a desktop sequence through the media service, as frames and "
                           "as RTP packets, and measures ffmpeg's decode of both.");
  options.Int("--frames", "pictures handed in on each road", 30, 3000, &st.frames);
  options.Text("--out", "folder for the streams, the SDP file and the logs", &dir);
  const example::Options::Result result = options.Parse(argc, argv);
  if (result != example::Options::kGo) {
    return result == example::Options::kHelp ? 0 : 2;
  }
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!std::filesystem::is_directory(dir)) {
    return Fail("cannot make the folder " + dir);
  }
  dir = std::filesystem::absolute(dir).string();
  const std::string frameStream = dir + "/desktop.264";
  const std::string rtpStream = dir + "/desktop_rtp.264";
  const std::string sdp = dir + "/desktop.sdp";

  // An ffmpeg that ended early must not end the demo when it is told to stop.
  std::signal(SIGPIPE, SIG_IGN);
  std::string reason;
  if (!demo::HandOverJavaObjects(classPath, &reason)) {
    return Fail(reason);
  }
  Bus bus;
  if (!bus.Start()) {
    return Fail("the message bus did not start");
  }
  MEDIA_LOG_PARAMS log;
  std::memset(&log, 0, sizeof(log));
  log.uiSwitch = 1;
  log.ucLevel = 2;  // info
  std::snprintf(log.acLogDir, sizeof(log.acLogDir), "%s/", dir.c_str());
  MEDIA_SUPPORT_LOG_PARAMS videoLog;
  std::memset(&videoLog, 0, sizeof(videoLog));
  std::snprintf(videoLog.acVideoLogDir, sizeof(videoLog.acVideoLogDir), "%s/", dir.c_str());
  videoLog.iVideoLogLevel = 2;
  videoLog.iVideoLogSize = 10;
  if (MEDIA_SetLog(&log) != MEDIA_OK || MEDIA_SetSupportLog(&videoLog) != MEDIA_OK ||
      MEDIA_SetNotifyCallback(OnNotify, nullptr) != MEDIA_OK) {
    return Fail("the service refused its log or notification settings");
  }
  MEDIA_INIT_PARAMS init;
  std::memset(&init, 0, sizeof(init));
  init.bMainVideo = 1;
  init.bSecondVideo = 1;
  uint32_t ret = MEDIA_Init(&init);
  if (ret != MEDIA_OK) {
    MEDIA_Uninit();
    return Fail("MEDIA_Init answered " + std::to_string(ret));
  }

  Outcome frames, packets;
  int status = RunRoad(st, false, frameStream, &frames);
  if (status == 0) {
    // The RTP road: ffmpeg listens before the first packet leaves.
    const uint16_t port = demo::FreePortPair();
    demo::RtpReceiver receiver;
    std::unique_ptr<demo::UdpSender> sender;
    if (port == 0 || !demo::WriteSdp(sdp, port, kPayloadType)) {
      status = Fail("no free UDP port pair or no SDP file");
    } else if (!receiver.Start(sdp, rtpStream, &reason) || !receiver.WaitListening(port, 5000)) {
      status = Fail("ffmpeg is not listening on port " + std::to_string(port));
    } else {
      sender = std::make_unique<demo::UdpSender>(port);
      SetSender(sender.get());
      status = RunRoad(st, true, rtpStream, &packets);
      SetSender(nullptr);
      const bool received = receiver.End(port);
      if (status == 0 && !received) {
        status = Fail("ffmpeg did not end cleanly receiving " + sdp);
      }
    }
  }
  ret = MEDIA_Uninit();
  if (ret != MEDIA_OK) {
    Fail("MEDIA_Uninit answered " + std::to_string(ret));
  }
  if (status != 0) {
    return status;
  }
  Measure(st, frameStream, &frames);
  Measure(st, rtpStream, &packets);
  std::printf("desktop %dx%d at %d fps, %u kbit/s asked, stream source type 3\n", st.width,
              st.height, kFps, kBandwidth);
  PrintRoad("frames through the air-aux send function", st, frames, frameStream);
  PrintRoad("RTP packets to ffmpeg over UDP", st, packets, rtpStream);
  std::printf("== notifications\n");
  {
    std::lock_guard<std::mutex> lock(g_notes.mutex);
    if (g_notes.byEvent.empty()) {
      std::printf("none\n");
    }
    for (const auto &e : g_notes.byEvent) {
      if (e.first.first == MEDIA_NOTIFY_MAIN_VIDEO || e.first.first == MEDIA_NOTIFY_SECOND_VIDEO) {
        std::printf("%s video event %u: %zu\n",
                    e.first.first == MEDIA_NOTIFY_MAIN_VIDEO ? "main" : "second", e.first.second,
                    e.second);
      } else {
        std::printf("event %u: %zu\n", e.first.first, e.second);
      }
    }
  }
  for (const Outcome *o : {&frames, &packets}) {
    if (o->coding.profile != kProfileName || o->coding.entropy != kEntropyCoder) {
      status = Fail(std::string("a stream is not ") + kProfileName + " with " + kEntropyCoder +
                    ": the channel's H.264 settings did not reach the encoder");
    }
  }
  std::printf("== files\n");
  std::printf("frame stream   : %s\n", frameStream.c_str());
  std::printf("RTP stream     : %s (as ffmpeg took it from the packets)\n", rtpStream.c_str());
  std::printf("SDP            : %s\n", sdp.c_str());
  std::printf("service log    : %s/keb_mediaservice.log\n", dir.c_str());
  std::printf("logs folder    : %s\n", dir.c_str());
  return status;
}
