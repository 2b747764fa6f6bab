// The screen-sharing road of an application of the media service, through the MEDIA_
// exports only: the application's objects are handed to the video call library (each
// program says how), MEDIA_Init loads that library by its bare name, a session's second video gets
// an air-aux send function, a sending channel of the application's pictures is opened and started,
// desktop pictures go in through MEDIA_SetBitmap at 30 fps, and what leaves through the send
// function decodes with ffmpeg at its size: the frames themselves, or (the channel's RTP setting
// on) RTP packets that ffmpeg receives on a local UDP port. The second video's events reach the
// notification function as raw records. Stop, close, session delete and MEDIA_Uninit leave no
// thread of the service running.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_scene.h"
#include "ffmpeg_frames.h"
#include "media_api.h"
#include "media_service_road.h"
#include "mmv_api.h"
#include "rtp_receiver.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "udp_ports.h"
#include "xpal_msg.h"

namespace media_road {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int kPictures = 90;
constexpr uint32_t kFramesPayload = 106;
constexpr uint32_t kRtpPayload = 96;
// The message thread's name as the kernel keeps it (15 characters).
const char kThreadComm[] = "MediaMainProces";

struct Delivery {
  std::mutex mutex;
  bool rtp = false;
  const demo::UdpSender *sender = nullptr;
  std::vector<uint8_t> stream;  // frames back to back
  std::vector<size_t> starts;
  std::vector<Clock::time_point> at;
  std::vector<MEDIA_AIR_AUX_FRAME_INFO> infos;
  std::vector<std::vector<uint8_t>> packets;
  size_t unsent = 0;
};
// Outlives the test: the library's threads may still report while the process ends.
Delivery &g_out = *new Delivery;

int TakeFrame(const uint8_t *pucData, uint32_t uiDataLen, MEDIA_AIR_AUX_FRAME_INFO *pstInfo, void *)
{
  // The application may call a locked export from its send function: the service holds
  // its mutex across no call that waits for this thread.
  if (SendFunctionCallsService()) {
    const uint32_t uiLocked = MEDIA_CreateSession(0, 0, 0, nullptr);
    EXPECT_TRUE(uiLocked == MEDIA_ERR_NULL_PARAM || uiLocked == MEDIA_ERR_UNINIT) << uiLocked;
  }
  std::lock_guard<std::mutex> lock(g_out.mutex);
  if (g_out.rtp) {
    g_out.packets.emplace_back(pucData, pucData + uiDataLen);
    if (g_out.sender == nullptr || !g_out.sender->Send(pucData, uiDataLen)) {
      g_out.unsent++;
      return 1;
    }
    return 0;
  }
  g_out.starts.push_back(g_out.stream.size());
  g_out.at.push_back(Clock::now());
  g_out.stream.insert(g_out.stream.end(), pucData, pucData + uiDataLen);
  g_out.infos.push_back(*pstInfo);
  return 0;
}

size_t Delivered()
{
  std::lock_guard<std::mutex> lock(g_out.mutex);
  return g_out.rtp ? g_out.packets.size() : g_out.infos.size();
}

// One raw notification as it arrived, with its parameter block copied during the call.
struct Note {
  uint64_t ulAppData;
  MEDIA_NOTIFY_INFO stInfo;
  bool bZeroGaps;
  std::vector<uint8_t> param;
  Clock::time_point at;
};
std::mutex &g_notesMutex = *new std::mutex;
std::vector<Note> &g_notes = *new std::vector<Note>;
int g_appTag;  // the application's user data: its address
std::atomic<NoteHook> g_noteHook{nullptr};

bool ZeroBytes(const MEDIA_NOTIFY_INFO *pstInfo, size_t from, size_t to)
{
  const uint8_t *pucBytes = reinterpret_cast<const uint8_t *>(pstInfo);
  for (size_t i = from; i < to; i++) {
    if (pucBytes[i] != 0) {
      return false;
    }
  }
  return true;
}

void OnNotify(uint64_t ulUserData, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (pstInfo == nullptr) {
    ADD_FAILURE() << "null notification record";
    return;
  }
  if (NoteHook pfnHook = g_noteHook.load()) {
    pfnHook(ulUserData, pstInfo);
  }
  if (pstInfo->uiNotifyType != MEDIA_NOTIFY_SECOND_VIDEO &&
      pstInfo->uiNotifyType != MEDIA_NOTIFY_MAIN_VIDEO) {
    return;  // translated: the hook's business
  }
  Note note{ulUserData, *pstInfo, false, {}, Clock::now()};
  note.bZeroGaps = ZeroBytes(pstInfo, 4, 8) && ZeroBytes(pstInfo, 20, 24) &&
                   ZeroBytes(pstInfo, 44, sizeof(MEDIA_NOTIFY_INFO));
  const MEDIA_RAW_NOTIFY &raw = pstInfo->u.stRaw;
  if (raw.ulParam != 0 && raw.uiParamLen != 0) {
    const uint8_t *pucParam = reinterpret_cast<const uint8_t *>(raw.ulParam);
    note.param.assign(pucParam, pucParam + raw.uiParamLen);
  }
  std::lock_guard<std::mutex> lock(g_notesMutex);
  g_notes.push_back(std::move(note));
}

std::vector<Note> TakeNotes()
{
  std::lock_guard<std::mutex> lock(g_notesMutex);
  std::vector<Note> notes;
  notes.swap(g_notes);
  return notes;
}

// The service's log lines, through the application's output function.
std::mutex &g_logMutex = *new std::mutex;
std::string &g_log = *new std::string;

void LogLine(unsigned uiLevel, const char *, const char *pcFormat, ...)
{
  char acLine[2048];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(acLine, sizeof(acLine), pcFormat, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log += std::to_string(uiLevel) + " " + acLine + "\n";
}

std::string Log()
{
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_log;
}

size_t ThreadsNamed(const std::string &comm)
{
  size_t n = 0;
  DIR *pDir = opendir("/proc/self/task");
  if (pDir == nullptr) {
    return 0;
  }
  while (struct dirent *pEntry = readdir(pDir)) {
    std::ifstream file(std::string("/proc/self/task/") + pEntry->d_name + "/comm");
    std::string line;
    n += std::getline(file, line) && line == comm ? 1 : 0;
  }
  closedir(pDir);
  return n;
}

template <typename F>
bool WaitUntil(F done, std::chrono::milliseconds bound)
{
  const auto until = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

corvane_test::ScratchDir *s_dir = nullptr;
std::thread *s_daemon = nullptr;
bool s_ready = false;

const std::string &Dir()
{
  return s_dir->path();
}

MEDIA_CHANNEL_PARAMS SendingChannel(bool bRtp)
{
  // A sending second video fed by the application's pictures.
  MEDIA_CHANNEL_PARAMS stChannel{};
  stChannel.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
  stChannel.enMediaDir = MEDIA_DIR_OUT;
  stChannel.StreamSrcType = 3;
  stChannel.uiBandwidth = 1500;
  stChannel.uiMinDataRate = 200;
  stChannel.uiMaxDataRate = 2000;
  stChannel.pt = bRtp ? kRtpPayload : kFramesPayload;
  stChannel.profile = 66;
  stChannel.width = kWidth;
  stChannel.height = kHeight;
  stChannel.rate = 30;
  stChannel.uiMinFrameRate = 5;
  stChannel.uiPacketMode = bRtp ? 1 : 0;
  stChannel.uiSetting1504 = bRtp ? 1 : 0;  // RTP packets to the send function
  return stChannel;
}

// One session's sending second video, fed at 30 fps, stopped, closed and deleted.
// The notes are those of this session only.
void RunChannel(uint32_t uiSessionType, const MEDIA_CHANNEL_PARAMS &stChannel, int pictures,
                const ShareHooks &hooks, std::vector<Note> *notes)
{
  TakeNotes();
  uint32_t uiSsd = 0;
  ASSERT_EQ(MEDIA_CreateSession(uiSessionType, 1, 0, &uiSsd), MEDIA_OK) << Log();
  MEDIA_SECOND_VIDEO_CAPS stCaps{};
  stCaps.m_uiSsd = uiSsd;
  stCaps.uiParamMask = MEDIA_CAPS_DEVICE;
  stCaps.stSecondVideoDevice.uiParamMask = MEDIA_DEV_AIR_AUX_SEND;
  stCaps.stSecondVideoDevice.pAirAuxSendFunc = &TakeFrame;
  ASSERT_EQ(MEDIA_SetSecondVideoCaps(&stCaps), MEDIA_OK) << Log();

  MEDIA_CHANNEL_PARAMS stOpen = stChannel;
  ASSERT_EQ(MEDIA_OpenChannel(uiSsd, &stOpen), MEDIA_OK) << Log();
  ASSERT_EQ(MEDIA_StartChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK) << Log();

  // The application's thread hands a picture every frame period.
  example::DesktopScene scene(static_cast<int>(kWidth), static_cast<int>(kHeight));
  const auto period = std::chrono::microseconds(1000000 / 30);
  auto next = Clock::now();
  for (int n = 0; n < pictures; n++) {
    if (hooks.picture) {
      hooks.picture(n, uiSsd);
    }
    const std::vector<uint8_t> &rgb = scene.Draw(n);
    EXPECT_EQ(MEDIA_SetBitmap(rgb.data(), rgb.size(), kWidth, kHeight), MEDIA_OK);
    next += period;
    std::this_thread::sleep_until(next);
  }
  // The encoder keeps up as the machine lets it (a picture it has no time for is
  // dropped): the road waits for the first delivery, then until the last has come.
  EXPECT_TRUE(WaitUntil([] { return Delivered() > 0; }, std::chrono::seconds(10))) << Log();
  for (size_t seen = 0; seen != Delivered();) {
    seen = Delivered();
    WaitUntil([seen] { return Delivered() != seen; }, std::chrono::milliseconds(500));
  }
  if (hooks.drained) {
    hooks.drained(uiSsd);
  }

  EXPECT_EQ(MEDIA_StopChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK) << Log();
  EXPECT_EQ(MEDIA_CloseChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_OK) << Log();
  EXPECT_EQ(MEDIA_DeleteSession(uiSsd), MEDIA_OK);
  *notes = TakeNotes();
  // The session is gone.
  EXPECT_EQ(MEDIA_StartChannel(uiSsd, MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), MEDIA_ERR_INTERNAL);
}

void RunSession(uint32_t uiSessionType, bool bRtp, std::vector<Note> *notes)
{
  RunChannel(uiSessionType, SendingChannel(bRtp), kPictures, ShareHooks{}, notes);
}

size_t CountOf(const std::vector<Note> &notes, uint32_t uiEvent)
{
  size_t n = 0;
  for (const Note &note : notes) {
    n += note.stInfo.u.stRaw.uiEventId == uiEvent ? 1 : 0;
  }
  return n;
}

const Note *FirstOf(const std::vector<Note> &notes, uint32_t uiEvent)
{
  for (const Note &note : notes) {
    if (note.stInfo.u.stRaw.uiEventId == uiEvent) {
      return &note;
    }
  }
  return nullptr;
}

// A sending second video's life as the application sees it: opened, send started,
// the codec, the view, run-time parameters about each second, send stopped, closed;
// every record raw, of type 102, with one instance and one session object.
void ExpectSecondVideoNotes(const std::vector<Note> &notes)
{
  ASSERT_FALSE(notes.empty());
  const uint64_t ulHandle = notes.front().stInfo.u.stRaw.ulHandle;
  const uint64_t ulSession = notes.front().stInfo.u.stRaw.ulUserData;
  EXPECT_NE(ulHandle, 0u);
  EXPECT_NE(ulSession, 0u);
  std::string order;
  for (const Note &note : notes) {
    const MEDIA_RAW_NOTIFY &raw = note.stInfo.u.stRaw;
    SCOPED_TRACE("event " + std::to_string(raw.uiEventId));
    EXPECT_EQ(note.ulAppData, reinterpret_cast<uint64_t>(&g_appTag));
    EXPECT_EQ(note.stInfo.uiNotifyType, MEDIA_NOTIFY_SECOND_VIDEO);
    EXPECT_EQ(raw.ulHandle, ulHandle);
    EXPECT_EQ(raw.ulUserData, ulSession);
    EXPECT_TRUE(note.bZeroGaps);
    EXPECT_EQ(raw.ulParam == 0, raw.uiParamLen == 0);
    if (raw.uiEventId != MMV_RUNTIME_PARAMS) {
      order += std::to_string(raw.uiEventId) + " ";
    }
  }
  // Events without a record of their own, once each, in the life's order.
  const size_t open = order.find("0 ");
  const size_t started = order.find("2 ");
  const size_t stopped = order.find("3 ");
  const size_t closed = order.rfind("1 ");
  EXPECT_EQ(open, 0u) << order;
  EXPECT_TRUE(open < started && started < stopped && stopped < closed && closed + 2 == order.size())
      << order;
  for (uint32_t uiEvent :
       {MMV_LOCAL_VIDEO_OPENED, MMV_SEND_STARTED, MMV_SEND_STOPPED, MMV_LOCAL_VIDEO_CLOSED}) {
    EXPECT_EQ(CountOf(notes, uiEvent), 1u) << "event " << uiEvent;
    const Note *note = FirstOf(notes, uiEvent);
    if (note != nullptr) {
      EXPECT_EQ(note->stInfo.u.stRaw.uiParamLen, 0u) << "event " << uiEvent;
    }
  }

  const Note *codec = FirstOf(notes, MMV_CODEC_INFO);
  ASSERT_NE(codec, nullptr) << order;
  ASSERT_EQ(codec->param.size(), sizeof(MMV_CODEC_INFO_PARAMS));
  MMV_CODEC_INFO_PARAMS stCodec;
  memcpy(&stCodec, codec->param.data(), sizeof(stCodec));
  EXPECT_EQ(stCodec.uiCodecType, 1u);
  EXPECT_STREQ(stCodec.acCodecName, "H264");

  const Note *view = FirstOf(notes, MMV_NEED_REFRESH_CAMERA_VIEW);
  ASSERT_NE(view, nullptr) << order;
  EXPECT_EQ(view->param.size(), sizeof(uint32_t));

  // Run-time parameters: one about each second the channel sent, the picture's size.
  const Note *start = FirstOf(notes, MMV_SEND_STARTED);
  const Note *stop = FirstOf(notes, MMV_SEND_STOPPED);
  ASSERT_TRUE(start != nullptr && stop != nullptr);
  const double seconds = std::chrono::duration<double>(stop->at - start->at).count();
  const size_t runtime = CountOf(notes, MMV_RUNTIME_PARAMS);
  EXPECT_GE(static_cast<double>(runtime), seconds - 1.5) << seconds << " s";
  EXPECT_LE(static_cast<double>(runtime), seconds + 1.5) << seconds << " s";
  size_t sized = 0;
  for (const Note &note : notes) {
    if (note.stInfo.u.stRaw.uiEventId != MMV_RUNTIME_PARAMS) {
      continue;
    }
    ASSERT_EQ(note.param.size(), sizeof(MMV_RUNTIME_INFO));
    MMV_RUNTIME_INFO stRuntime;
    memcpy(&stRuntime, note.param.data(), sizeof(stRuntime));
    sized += stRuntime.uiWidth == kWidth && stRuntime.uiHeight == kHeight ? 1 : 0;
  }
  EXPECT_GE(sized, 1u) << runtime << " run-time records";
}

// ffmpeg's decode of an Annex-B file: clean, and the pictures of the road's size.
size_t DecodedPictures(const std::string &file)
{
  std::string said;
  EXPECT_TRUE(corvane_test::DecodesClean(file, &said)) << said;
  size_t decoded = 0;
  for (const corvane_test::ProbedFrame &frame : corvane_test::ProbeFrames(file)) {
    decoded += frame.width == static_cast<int>(kWidth) && frame.height == static_cast<int>(kHeight)
                   ? 1
                   : 0;
  }
  return decoded;
}

}  // namespace

// The application as it stands around its calls, once a process as the demo does: the
// bus daemon running, the service's logs set, the notification function given, the Java
// objects handed over, MEDIA_Init done; at the end MEDIA_Uninit and the bus stopped.
void MediaServiceRoad::SetUpTestSuite()
{
  s_dir = new corvane_test::ScratchDir;
  s_daemon = new std::thread([] { XPAL_MSGP_Main(); });
  ASSERT_TRUE(WaitUntil([] { return XPAL_MSGP_IsRuning() != 0; }, std::chrono::seconds(10)));

  MEDIA_LOG_PARAMS stLog{};
  stLog.uiSwitch = 1;
  stLog.ucMode = 1;
  stLog.pfnLogFunc = &LogLine;
  stLog.ucLevel = 3;
  ASSERT_EQ(MEDIA_SetLog(&stLog), MEDIA_OK);
  MEDIA_SUPPORT_LOG_PARAMS stVideoLog{};
  snprintf(stVideoLog.acVideoLogDir, sizeof(stVideoLog.acVideoLogDir), "%s", s_dir->path().c_str());
  stVideoLog.iVideoLogLevel = 1;
  stVideoLog.iVideoLogSize = 4;
  ASSERT_EQ(MEDIA_SetSupportLog(&stVideoLog), MEDIA_OK);
  ASSERT_EQ(MEDIA_SetNotifyCallback(&OnNotify, &g_appTag), MEDIA_OK);

  // The library is loaded and has the application's objects; the service then finds
  // it by its bare name.
  ASSERT_TRUE(HandOverVideoObjects());
  ASSERT_EQ(ThreadsNamed(kThreadComm), 0u);
  MEDIA_INIT_PARAMS stInit = {0, 1, 1, 0, {}, {}};
  ASSERT_EQ(MEDIA_Init(&stInit), MEDIA_OK) << Log();
  // MEDIA_Init returns once the message thread serves.
  ASSERT_EQ(ThreadsNamed(kThreadComm), 1u);
  s_ready = true;
}

void MediaServiceRoad::TearDownTestSuite()
{
  if (s_ready) {
    EXPECT_EQ(MEDIA_Uninit(), MEDIA_OK);
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed(kThreadComm) == 0; }, std::chrono::seconds(10)));
    const std::string log = Log();
    EXPECT_EQ(log.find("function: ["), std::string::npos) << log;
  }
  XPAL_MSGP_Uninit();
  s_daemon->join();
  delete s_daemon;
  delete s_dir;
}

void MediaServiceRoad::SetUp()
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  ASSERT_TRUE(s_ready) << Log();
  std::lock_guard<std::mutex> lock(g_out.mutex);
  g_out.stream.clear();
  g_out.starts.clear();
  g_out.at.clear();
  g_out.infos.clear();
  g_out.packets.clear();
  g_out.unsent = 0;
  g_out.rtp = false;
}

void MediaServiceRoad::FramesRoad()
{
  std::vector<Note> notes;
  RunSession(1, false, &notes);
  ExpectSecondVideoNotes(notes);
  const std::string log = Log();
  const size_t closeAt = log.find("wait for close end (");
  ASSERT_NE(closeAt, std::string::npos) << log;
  RecordProperty("close_wait_ms", atoi(log.c_str() + closeAt + strlen("wait for close end (")));

  std::vector<uint8_t> stream;
  std::vector<MEDIA_AIR_AUX_FRAME_INFO> infos;
  {
    std::lock_guard<std::mutex> lock(g_out.mutex);
    stream = g_out.stream;
    infos = g_out.infos;
  }
  ASSERT_FALSE(infos.empty());
  RecordProperty("frames_sent", static_cast<int>(infos.size()));
  for (size_t i = 0; i < infos.size(); i++) {
    EXPECT_EQ(infos[i].uiWidth, kWidth) << "frame " << i;
    EXPECT_EQ(infos[i].uiHeight, kHeight) << "frame " << i;
    EXPECT_EQ(infos[i].uiTimeStamp, 9000u * i) << "frame " << i;
  }

  // The frames, back to back, are an Annex-B stream that decodes without error.
  const std::string file = WriteFile("media_service_road.h264", stream);
  EXPECT_EQ(DecodedPictures(file), infos.size());
}

void MediaServiceRoad::RtpRoad()
{
  // An ffmpeg that ended early must not end the test when a packet goes to it.
  std::signal(SIGPIPE, SIG_IGN);
  const uint16_t port = corvane_test::FreeUdpPort();
  ASSERT_NE(port, 0);
  const std::string sdp = Dir() + "/desktop.sdp";
  const std::string received = Dir() + "/desktop_rtp.h264";
  ASSERT_TRUE(demo::WriteSdp(sdp, port, kRtpPayload));
  demo::RtpReceiver receiver;
  std::string reason;
  ASSERT_TRUE(receiver.Start(sdp, received, &reason)) << reason;
  ASSERT_TRUE(receiver.WaitListening(port, 10000)) << "ffmpeg is not listening on " << port;
  auto sender = std::make_unique<demo::UdpSender>(port);
  ASSERT_TRUE(sender->ok());
  {
    std::lock_guard<std::mutex> lock(g_out.mutex);
    g_out.rtp = true;
    g_out.sender = sender.get();
  }

  std::vector<Note> notes;
  RunSession(2, true, &notes);
  std::vector<std::vector<uint8_t>> packets;
  size_t unsent = 0;
  {
    std::lock_guard<std::mutex> lock(g_out.mutex);
    g_out.sender = nullptr;
    packets = g_out.packets;
    unsent = g_out.unsent;
  }
  EXPECT_TRUE(receiver.End(port)) << "ffmpeg did not end cleanly receiving " << sdp;
  ExpectSecondVideoNotes(notes);
  EXPECT_EQ(unsent, 0u);

  // RTP version 2, the channel's payload type, one SSRC, sequence numbers in steps of
  // one; a marked packet closes each frame, whose packets share its timestamp.
  ASSERT_FALSE(packets.empty());
  size_t frames = 0;
  bool frameOpen = false;
  uint32_t uiFrameTs = 0;
  const std::vector<uint8_t> &first = packets.front();
  ASSERT_GE(first.size(), 12u);
  const uint32_t uiSsrc = (uint32_t{first[8]} << 24) | (uint32_t{first[9]} << 16) |
                          (uint32_t{first[10]} << 8) | first[11];
  for (size_t i = 0; i < packets.size(); i++) {
    const std::vector<uint8_t> &p = packets[i];
    ASSERT_GE(p.size(), 13u) << "packet " << i;
    EXPECT_EQ(p[0] >> 6, 2) << "packet " << i;
    EXPECT_EQ(p[1] & 0x7f, static_cast<int>(kRtpPayload)) << "packet " << i;
    const uint16_t usSeq = static_cast<uint16_t>((p[2] << 8) | p[3]);
    const uint16_t usFirstSeq = static_cast<uint16_t>((first[2] << 8) | first[3]);
    EXPECT_EQ(usSeq, static_cast<uint16_t>(usFirstSeq + i)) << "packet " << i;
    const uint32_t uiTs =
        (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7];
    const uint32_t uiPSsrc =
        (uint32_t{p[8]} << 24) | (uint32_t{p[9]} << 16) | (uint32_t{p[10]} << 8) | p[11];
    EXPECT_EQ(uiPSsrc, uiSsrc) << "packet " << i;
    if (frameOpen) {
      EXPECT_EQ(uiTs, uiFrameTs) << "packet " << i;
    }
    frameOpen = (p[1] & 0x80) == 0;
    uiFrameTs = uiTs;
    frames += frameOpen ? 0 : 1;
  }
  EXPECT_FALSE(frameOpen) << "the last frame has no marked packet";
  RecordProperty("rtp_packets", static_cast<int>(packets.size()));
  RecordProperty("rtp_frames", static_cast<int>(frames));

  // What ffmpeg took from the packets decodes without error, a picture per frame.
  EXPECT_EQ(DecodedPictures(received), frames);
}

void SetNoteHook(NoteHook pfnHook)
{
  g_noteHook.store(pfnHook);
}

MEDIA_CHANNEL_PARAMS MediaServiceRoad::FramesChannel()
{
  return SendingChannel(false);
}

void MediaServiceRoad::RunShare(const MEDIA_CHANNEL_PARAMS &stChannel, int pictures,
                                const ShareHooks &hooks, ShareFrames *frames)
{
  std::vector<Note> notes;
  RunChannel(1, stChannel, pictures, hooks, &notes);
  std::lock_guard<std::mutex> lock(g_out.mutex);
  frames->stream = g_out.stream;
  frames->starts = g_out.starts;
  frames->infos = g_out.infos;
  frames->at = g_out.at;
}

std::string MediaServiceRoad::Log()
{
  return media_road::Log();
}

std::string MediaServiceRoad::WriteFile(const std::string &name, const std::vector<uint8_t> &bytes)
{
  const std::string file = Dir() + "/" + name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file;
}

}  // namespace media_road
