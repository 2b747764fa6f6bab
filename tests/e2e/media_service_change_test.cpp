// A running air-aux share changed by the application, with ffmpeg as the judge of what
// leaves the send function: a new encode size takes effect mid-stream through the codec
// update, a new payload type restarts the channel and the stream goes on from an IDR, a
// key-frame request gives an IDR of its own, and the raw second-video events handed back
// from inside the notification function come out translated, their run-time values
// readable afterwards as the session's statistics. Built twice: with the Java VM as an
// application has it, and without it (MEDIA_ROAD_WITHOUT_JVM) so that the hand-backs
// from the library's threads run under TSan.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "media_api.h"
#include "media_service_road.h"
#include "mmv_api.h"
#include "ffmpeg_frames.h"
#include "test_support.h"
#ifdef MEDIA_ROAD_WITHOUT_JVM
#include "lvx_v_globals.h"
#else
#include "jvm_fixture.h"
#endif

namespace media_road {

bool HandOverVideoObjects()
{
#ifdef MEDIA_ROAD_WITHOUT_JVM
  g_uiSetJavaObjFlag = 1;
  return true;
#else
  return corvane_test::CallJniEntry() == 0;
#endif
}

bool SendFunctionCallsService()
{
  return false;
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPictures = 120;  // four seconds at 30 fps
constexpr int kChangeAt = 45;   // the picture before which the application acts

using corvane_test::ProbedFrame;
using corvane_test::ProbeFrames;

// ffmpeg's strict decode: what it said on error (empty when clean).
std::string StrictDecode(const std::string &file)
{
  std::string said;
  return corvane_test::DecodesClean(file, &said) ? "" : said + " (ffmpeg failed)";
}

// The frames from `first` on, back to back.
std::vector<uint8_t> FramesFrom(const ShareFrames &frames, size_t first)
{
  if (first >= frames.starts.size()) {
    return {};
  }
  return std::vector<uint8_t>(
      frames.stream.begin() + static_cast<std::ptrdiff_t>(frames.starts[first]),
      frames.stream.end());
}

// The first frame delivered after the moment, or the frame count.
size_t FirstAfter(const ShareFrames &frames, Clock::time_point moment)
{
  size_t i = 0;
  while (i < frames.at.size() && frames.at[i] <= moment) {
    i++;
  }
  return i;
}

bool Has(const std::string &log, const std::string &line)
{
  return log.find(line) != std::string::npos;
}

// The raw second-video events handed back from inside the notification function, and
// what came out translated during each hand-back.
struct Translated {
  uint64_t ulUserData;
  MEDIA_NOTIFY_INFO stInfo;
};
struct HandBack {
  uint32_t uiEvent;
  uint64_t ulRawUserData;
  std::vector<uint8_t> param;
  uint32_t uiResult;
  std::vector<Translated> out;
};

std::mutex &g_mutex = *new std::mutex;
std::vector<uint32_t> &g_rawEvents = *new std::vector<uint32_t>;
std::vector<HandBack> &g_handBacks = *new std::vector<HandBack>;
std::vector<Translated> &g_stray = *new std::vector<Translated>;  // outside any hand-back
bool g_handBack = false;
// Held across a run-time event's hand-back, so that the reader of the statistics knows
// the last one that reached the session.
std::mutex &g_runtimeMutex = *new std::mutex;
bool g_handBackRuntime = true;
thread_local HandBack *t_current = nullptr;

void HandBackNow(uint64_t ulUserData, const MEDIA_RAW_NOTIFY &raw)
{
  HandBack back{raw.uiEventId, ulUserData, {}, 0, {}};
  if (raw.ulParam != 0 && raw.uiParamLen != 0) {
    const uint8_t *pucParam =
        reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(raw.ulParam));
    back.param.assign(pucParam, pucParam + raw.uiParamLen);
  }
  t_current = &back;
  back.uiResult = MEDIA_DoSecondVideoCallBack(
      raw.ulHandle, raw.uiEventId, reinterpret_cast<void *>(static_cast<uintptr_t>(raw.ulParam)));
  t_current = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handBacks.push_back(std::move(back));
}

void OnRecord(uint64_t ulUserData, MEDIA_NOTIFY_INFO *pstInfo)
{
  if (pstInfo->uiNotifyType != MEDIA_NOTIFY_SECOND_VIDEO &&
      pstInfo->uiNotifyType != MEDIA_NOTIFY_MAIN_VIDEO) {
    // Translated: inside a hand-back of this thread, or a stray one.
    if (t_current != nullptr) {
      t_current->out.push_back({ulUserData, *pstInfo});
    } else {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_stray.push_back({ulUserData, *pstInfo});
    }
    return;
  }
  const MEDIA_RAW_NOTIFY &raw = pstInfo->u.stRaw;
  bool handBack = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (pstInfo->uiNotifyType == MEDIA_NOTIFY_SECOND_VIDEO) {
      g_rawEvents.push_back(raw.uiEventId);
    }
    handBack = g_handBack && pstInfo->uiNotifyType == MEDIA_NOTIFY_SECOND_VIDEO;
  }
  if (!handBack) {
    return;
  }
  if (raw.uiEventId == MMV_CODEC_INFO || raw.uiEventId == MMV_NEED_REFRESH_CAMERA_VIEW) {
    HandBackNow(ulUserData, raw);
  } else if (raw.uiEventId == MMV_RUNTIME_PARAMS) {
    std::lock_guard<std::mutex> lock(g_runtimeMutex);
    if (g_handBackRuntime) {
      HandBackNow(ulUserData, raw);
    }
  }
}

// The events of a channel's life, without the run-time ones that come each second.
std::string LifeOrder(const std::vector<uint32_t> &events)
{
  std::string order;
  for (uint32_t uiEvent : events) {
    if (uiEvent == MMV_LOCAL_VIDEO_OPENED || uiEvent == MMV_SEND_STARTED ||
        uiEvent == MMV_SEND_STOPPED || uiEvent == MMV_LOCAL_VIDEO_CLOSED) {
      order += std::to_string(uiEvent) + " ";
    }
  }
  return order;
}

uint32_t WordAt(const std::vector<uint8_t> &block, size_t at)
{
  uint32_t uiWord = 0;
  memcpy(&uiWord, block.data() + at, sizeof(uiWord));
  return uiWord;
}

// A text of a record, read within its field only.
std::string TextAt(const std::vector<uint8_t> &block, size_t at, size_t field)
{
  const char *pcText = reinterpret_cast<const char *>(block.data() + at);
  return std::string(pcText, strnlen(pcText, field));
}

bool AllBytes(const void *pvFrom, size_t len, uint8_t ucValue)
{
  const uint8_t *pucFrom = static_cast<const uint8_t *>(pvFrom);
  for (size_t i = 0; i < len; i++) {
    if (pucFrom[i] != ucValue) {
      return false;
    }
  }
  return true;
}

class MediaServiceChange : public MediaServiceRoad {
 protected:
  // The application hands the codec, view and run-time events back as they come, also
  // while it changes the share.
  static void HandBackEvents()
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handBack = true;
  }

  void SetUp() override
  {
    MediaServiceRoad::SetUp();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_rawEvents.clear();
    g_handBacks.clear();
    g_stray.clear();
    g_handBack = false;
    g_handBackRuntime = true;
    SetNoteHook(&OnRecord);
  }
  void TearDown() override
  {
    SetNoteHook(nullptr);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handBack = false;
  }
};

TEST_F(MediaServiceChange, UpdateWithANewEncodeSizeChangesTheFrameSizeMidStream)
{
  constexpr uint32_t kNewWidth = 320;
  constexpr uint32_t kNewHeight = 240;
  const MEDIA_CHANNEL_PARAMS stChannel = FramesChannel();
  const uint32_t kOldWidth = stChannel.width;
  const uint32_t kOldHeight = stChannel.height;
  Clock::time_point changed;
  HandBackEvents();
  ShareHooks hooks;
  hooks.picture = [&](int n, uint32_t uiSsd) {
    if (n == kChangeAt) {
      MEDIA_CHANNEL_PARAMS stNew = stChannel;
      stNew.width = kNewWidth;
      stNew.height = kNewHeight;
      changed = Clock::now();
      EXPECT_EQ(MEDIA_UpdateChannel(uiSsd, &stNew), MEDIA_OK) << Log();
    }
  };
  ShareFrames frames;
  RunShare(stChannel, kPictures, hooks, &frames);
  const std::string log = Log();

  // The pictures stay 640 x 480: the encoder takes the new size from the update of its
  // codec, in place, with no restart of the channel.
  EXPECT_TRUE(Has(log, "Secondvideo param change type : 4,")) << log;
  // The video call library's update took the new size.
  EXPECT_TRUE(Has(log, "uiEncWidth " + std::to_string(kNewWidth) + ", uiEncHeight " +
                           std::to_string(kNewHeight)))
      << log;
  std::vector<uint32_t> events;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    events = g_rawEvents;
  }
  EXPECT_EQ(LifeOrder(events), "0 2 3 1 ");

  ASSERT_FALSE(frames.infos.empty());
  const std::string file = WriteFile("size_change.h264", frames.stream);
  EXPECT_EQ(StrictDecode(file), "");
  const std::vector<ProbedFrame> probed = ProbeFrames(file);
  ASSERT_EQ(probed.size(), frames.infos.size());
  // Every frame of the old size, then every frame of the new one; ffmpeg and the frame
  // records agree on each.
  size_t firstNew = probed.size();
  for (size_t i = 0; i < probed.size(); i++) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(static_cast<uint32_t>(probed[i].width), frames.infos[i].uiWidth);
    EXPECT_EQ(static_cast<uint32_t>(probed[i].height), frames.infos[i].uiHeight);
    const bool isNew = probed[i].width == static_cast<int>(kNewWidth) &&
                       probed[i].height == static_cast<int>(kNewHeight);
    const bool isOld = probed[i].width == static_cast<int>(kOldWidth) &&
                       probed[i].height == static_cast<int>(kOldHeight);
    EXPECT_TRUE(isNew || isOld) << probed[i].width << "x" << probed[i].height;
    if (isNew && firstNew == probed.size()) {
      firstNew = i;
    }
    if (firstNew != probed.size()) {
      EXPECT_TRUE(isNew) << "an old-size frame after the change";
    }
  }
  ASSERT_GT(firstNew, 0u);
  ASSERT_LT(firstNew, probed.size());
  // The new size starts a new sequence, decodable on its own.
  EXPECT_TRUE(probed[firstNew].key);
  EXPECT_GT(frames.at[firstNew], changed);
  EXPECT_EQ(StrictDecode(WriteFile("size_change_after.h264", FramesFrom(frames, firstNew))), "");
  RecordProperty("frames_old_size", static_cast<int>(firstNew));
  RecordProperty("frames_new_size", static_cast<int>(probed.size() - firstNew));
  RecordProperty("change_to_new_size_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      frames.at[firstNew] - changed)
                                      .count()));
}

TEST_F(MediaServiceChange, UpdateWithANewPayloadTypeRestartsTheChannelAndGoesOnFromAnIdr)
{
  const MEDIA_CHANNEL_PARAMS stChannel = FramesChannel();
  Clock::time_point before;
  Clock::time_point after;
  std::string logBefore;
  HandBackEvents();
  ShareHooks hooks;
  hooks.picture = [&](int n, uint32_t uiSsd) {
    if (n == kChangeAt) {
      MEDIA_CHANNEL_PARAMS stNew = stChannel;
      stNew.pt = stChannel.pt + 1;
      logBefore = Log();
      before = Clock::now();
      EXPECT_EQ(MEDIA_UpdateChannel(uiSsd, &stNew), MEDIA_OK) << Log();
      after = Clock::now();
    }
  };
  ShareFrames frames;
  RunShare(stChannel, kPictures, hooks, &frames);
  const std::string log = Log();

  // Stop, close, open and start, in this order, after the decision.
  const std::string update = log.substr(logBefore.size());
  const size_t decided = update.find("Secondvideo param change type : 8,");
  ASSERT_NE(decided, std::string::npos) << update;
  size_t at = decided;
  for (const char *step :
       {"Stop data success", "Close data success", "Open data success", "Start data success"}) {
    const size_t next = update.find(step, at);
    EXPECT_NE(next, std::string::npos) << step << " after the decision:\n" << update;
    at = next == std::string::npos ? at : next;
  }
  // The reopened encoder has the new payload type.
  EXPECT_TRUE(
      Has(update.substr(decided), "encoder(H264, pt:" + std::to_string(stChannel.pt + 1) + ","))
      << update;
  std::vector<uint32_t> events;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    events = g_rawEvents;
  }
  EXPECT_EQ(LifeOrder(events), "0 2 3 1 0 2 3 1 ");

  // The new instance counts its timestamps from 0 again; the old one sent its last frame
  // before the update returned.
  size_t restart = 0;
  for (size_t i = 1; i < frames.infos.size() && restart == 0; i++) {
    restart = frames.infos[i].uiTimeStamp == 0 ? i : 0;
  }
  ASSERT_GT(restart, 0u) << "no first frame of a new instance";
  EXPECT_LE(frames.at[restart - 1], after);
  for (size_t i = 0; i < frames.infos.size(); i++) {
    EXPECT_EQ(frames.infos[i].uiTimeStamp, 9000u * (i < restart ? i : i - restart))
        << "frame " << i;
  }
  const std::string file = WriteFile("pt_change_after.h264", FramesFrom(frames, restart));
  EXPECT_EQ(StrictDecode(file), "");
  const std::vector<ProbedFrame> probed = ProbeFrames(file);
  ASSERT_EQ(probed.size(), frames.infos.size() - restart);
  EXPECT_TRUE(probed.front().key);
  EXPECT_EQ(probed.front().pictType, "I");
  // The whole stream is two sequences back to back, each decodable.
  EXPECT_EQ(StrictDecode(WriteFile("pt_change.h264", frames.stream)), "");
  RecordProperty("frames_before_restart", static_cast<int>(restart));
  RecordProperty("frames_after_restart", static_cast<int>(probed.size()));
  RecordProperty(
      "restart_ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(after - before).count()));
  RecordProperty("update_to_first_new_frame_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      frames.at[restart] - before)
                                      .count()));
}

TEST_F(MediaServiceChange, SendIdrOfTheSecondVideoGivesAnIdrBeyondTheRegularOnes)
{
  const int kRequests[] = {30, 60, 90};
  std::vector<Clock::time_point> asked;
  ShareHooks hooks;
  hooks.picture = [&](int n, uint32_t uiSsd) {
    // Any other stream type asks the main video, which this session has not opened.
    if (n == 15) {
      EXPECT_EQ(MEDIA_SendIdr(uiSsd, 1), MEDIA_ERR_FAILED);
    }
    for (int request : kRequests) {
      if (n == request) {
        EXPECT_EQ(MEDIA_SendIdr(uiSsd, 2), MEDIA_OK) << Log();
        asked.push_back(Clock::now());
      }
    }
  };
  ShareFrames frames;
  RunShare(FramesChannel(), kPictures, hooks, &frames);
  ASSERT_EQ(asked.size(), 3u);

  const std::string file = WriteFile("idr_requests.h264", frames.stream);
  EXPECT_EQ(StrictDecode(file), "");
  const std::vector<ProbedFrame> probed = ProbeFrames(file);
  ASSERT_EQ(probed.size(), frames.infos.size());
  // The regular key frames: those before the first request.
  const size_t firstAsked = FirstAfter(frames, asked.front());
  ASSERT_LT(firstAsked, probed.size());
  size_t regular = 0;
  for (size_t i = 0; i < firstAsked; i++) {
    regular += probed[i].key ? 1 : 0;
  }
  EXPECT_TRUE(probed.front().key);
  EXPECT_EQ(regular, 1u) << "key frames other than the first before the second video's request";
  EXPECT_TRUE(Has(Log(), "SendKeyFrame fail")) << Log();
  // Each request gives a key frame before the next one, an IDR that ffprobe sees.
  for (size_t r = 0; r < asked.size(); r++) {
    SCOPED_TRACE("request " + std::to_string(r));
    const size_t from = FirstAfter(frames, asked[r]);
    const size_t to = r + 1 < asked.size() ? FirstAfter(frames, asked[r + 1]) : probed.size();
    size_t key = from;
    while (key < to && !probed[key].key) {
      key++;
    }
    ASSERT_LT(key, to) << "no key frame after the request";
    EXPECT_EQ(probed[key].pictType, "I");
    const std::string n = std::to_string(r);
    RecordProperty("request" + n + "_frames_to_idr", static_cast<int>(key - from));
    RecordProperty("request" + n + "_ms_to_idr",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        frames.at[key] - asked[r])
                                        .count()));
  }
  // The request reached the video call library's encoder.
  EXPECT_TRUE(Has(Log(), "LVX_V_Encoder_ForceKeyFrame ok")) << Log();
}

TEST_F(MediaServiceChange, EventsHandedBackInsideTheNotificationAreTranslatedAndStored)
{
  HandBackEvents();
  MEDIA_VIDEO_STATISTIC stStat;
  memset(&stStat, 0xA5, sizeof(stStat));
  uint32_t uiStat = 0xFFu;
  uint32_t uiShareSsd = 0;
  // What the application read while run-time events were still handed back: frame
  // rate, send bit rate and resolution text of the second video.
  std::set<std::tuple<uint32_t, uint32_t, std::string>> whileStored;
  size_t reads = 0;
  size_t failedReads = 0;
  // An application thread reads while the library's thread stores run-time events:
  // each read is one whole stored record.
  std::atomic<bool> stopReading{false};
  std::thread reader;
  const auto stopReader = [&] {
    stopReading = true;
    if (reader.joinable()) {
      reader.join();
    }
  };
  ShareHooks hooks;
  hooks.picture = [&](int n, uint32_t uiSsd) {
    if (n != 0) {
      return;
    }
    reader = std::thread([&, uiSsd] {
      while (!stopReading) {
        MEDIA_VIDEO_STATISTIC stRead;
        memset(&stRead, 0, sizeof(stRead));
        failedReads += MEDIA_GetSessVideoStatistic(uiSsd, &stRead) != MEDIA_OK ? 1 : 0;
        reads++;
        const MEDIA_VIDEO_STAT_PART &read = stRead.stSecond;
        whileStored.emplace(read.auiNumbers[0], read.auiNumbers[2],
                            std::string(read.acInfoText1, strnlen(read.acInfoText1, 32)));
        // Paced, so as not to take the encoder's time.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  };
  hooks.drained = [&](uint32_t uiSsd) {
    stopReader();
    // No run-time event reaches the session after this: the statistics hold the last
    // one handed back.
    {
      std::lock_guard<std::mutex> lock(g_runtimeMutex);
      g_handBackRuntime = false;
    }
    uiShareSsd = uiSsd;
    uiStat = MEDIA_GetSessVideoStatistic(uiSsd, &stStat);
  };
  ShareFrames frames;
  RunShare(FramesChannel(), 90, hooks, &frames);
  stopReader();
  std::vector<HandBack> backs;
  std::vector<Translated> stray;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handBack = false;
    backs = g_handBacks;
    stray = g_stray;
  }
  EXPECT_TRUE(stray.empty()) << stray.size() << " translated records outside a hand-back";
  ASSERT_NE(uiShareSsd, 0u);

  std::map<uint32_t, size_t> seen;
  const HandBack *lastRuntime = nullptr;
  for (const HandBack &back : backs) {
    SCOPED_TRACE("event " + std::to_string(back.uiEvent));
    seen[back.uiEvent]++;
    EXPECT_EQ(back.uiResult, MEDIA_OK);
    if (back.uiEvent == MMV_RUNTIME_PARAMS) {
      // Stored, nothing delivered.
      EXPECT_TRUE(back.out.empty());
      EXPECT_EQ(back.param.size(), sizeof(MMV_RUNTIME_INFO));
      lastRuntime = &back;
      continue;
    }
    // One translated record, on the thread that handed the event back, to the same
    // user data as the raw one; zero beyond its data.
    ASSERT_EQ(back.out.size(), 1u);
    const Translated &t = back.out.front();
    EXPECT_EQ(t.ulUserData, back.ulRawUserData);
    const MEDIA_EVENT_NOTIFY &ev = t.stInfo.u.stEvent;
    EXPECT_EQ(ev.uiSessionId, uiShareSsd);
    EXPECT_TRUE(AllBytes(&t.stInfo.uiReserved4, sizeof(t.stInfo.uiReserved4), 0));
    if (back.uiEvent == MMV_CODEC_INFO) {
      ASSERT_EQ(back.param.size(), sizeof(MMV_CODEC_INFO_PARAMS));
      EXPECT_EQ(t.stInfo.uiNotifyType, 19u);
      EXPECT_EQ(ev.aucData[0], 3u);
      EXPECT_EQ(ev.aucData[1], WordAt(back.param, 0));
      EXPECT_EQ(ev.aucData[1], 1u);
      const char *pcName = reinterpret_cast<const char *>(&ev.aucData[2]);
      EXPECT_EQ(std::string(pcName, strnlen(pcName, 31)), "H264");
      EXPECT_EQ(TextAt(back.param, 4, 32), "H264");
      EXPECT_TRUE(AllBytes(&ev.aucData[2 + 4], sizeof(ev.aucData) - 6, 0));
    } else {
      ASSERT_EQ(back.param.size(), sizeof(uint32_t));
      EXPECT_EQ(t.stInfo.uiNotifyType, 32u);
      EXPECT_EQ(ev.aucData[0], 3u);
      EXPECT_EQ(ev.aucData[1], WordAt(back.param, 0) != 0 ? 1u : 2u);
      EXPECT_TRUE(AllBytes(&ev.aucData[2], sizeof(ev.aucData) - 2, 0));
    }
  }
  EXPECT_EQ(seen[MMV_CODEC_INFO], 1u);
  // The view is added at the open and removed at the close.
  EXPECT_EQ(seen[MMV_NEED_REFRESH_CAMERA_VIEW], 2u);
  EXPECT_GE(seen[MMV_RUNTIME_PARAMS], 1u);
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "MMV_CODEC_INFO, codec type:1, code name:H264")) << log;
  EXPECT_TRUE(Has(log, "MMV_NEED_REFRESH_CAMERA_VIEW:ADD")) << log;
  EXPECT_TRUE(Has(log, "MMV_NEED_REFRESH_CAMERA_VIEW:REMOVE")) << log;
  EXPECT_TRUE(Has(log, ", event:15\n") && Has(log, ", event:18\n")) << log;
  EXPECT_FALSE(Has(log, ", event:22\n")) << "a run-time event's hand-back is not logged";

  // The statistics' second-video part holds the last run-time record handed back.
  ASSERT_EQ(uiStat, MEDIA_OK) << log;
  ASSERT_NE(lastRuntime, nullptr);
  const std::vector<uint8_t> &rt = lastRuntime->param;
  EXPECT_GT(WordAt(rt, offsetof(MMV_RUNTIME_INFO, uiFrameRate)), 0u);
  EXPECT_FALSE(TextAt(rt, offsetof(MMV_RUNTIME_INFO, acResolution), 32).empty());
  const MEDIA_VIDEO_STAT_PART &second = stStat.stSecond;
  EXPECT_EQ(second.acInfoText1, TextAt(rt, 0, 32));
  EXPECT_EQ(second.acInfoText2, TextAt(rt, 32, 4));
  EXPECT_EQ(second.acInfoText3, TextAt(rt, 74, 32));
  EXPECT_EQ(second.acInfoText4, TextAt(rt, 106, 4));
  EXPECT_EQ(second.auiNumbers[0], WordAt(rt, 44));  // frame rate
  EXPECT_EQ(second.auiNumbers[1], WordAt(rt, 120));
  EXPECT_EQ(second.auiNumbers[2], WordAt(rt, 48));  // send bit rate
  EXPECT_EQ(second.auiNumbers[3], WordAt(rt, 124));
  EXPECT_EQ(second.ulNumbers67, WordAt(rt, 52) | (uint64_t{WordAt(rt, 56)} << 32));
  EXPECT_EQ(second.uiNumber8, WordAt(rt, 64));
  EXPECT_EQ(second.auiWords34[0], WordAt(rt, 132));
  EXPECT_EQ(second.auiWords34[1], WordAt(rt, 136));
  EXPECT_EQ(second.uiNumber13, WordAt(rt, 144));
  // No SRTP was asked for (and the video call library would refuse it).
  EXPECT_EQ(second.m_bSrtp, 0u);
  // The block's codec names and remote address: a sending air-aux channel has no
  // decoder and no address.
  EXPECT_EQ(std::string(second.acEncName, strnlen(second.acEncName, 31)), "H264");
  EXPECT_EQ(std::string(second.acDecName, strnlen(second.acDecName, 31)), "");
  EXPECT_EQ(std::string(stStat.acSecondRemoteAddr,
                        strnlen(stStat.acSecondRemoteAddr, sizeof(stStat.acSecondRemoteAddr))),
            "");
  // The bytes no part names stay as they were.
  EXPECT_TRUE(AllBytes(second.aucReserved126, sizeof(second.aucReserved126), 0xA5));
  EXPECT_TRUE(AllBytes(second.aucReserved188, sizeof(second.aucReserved188), 0xA5));
  EXPECT_TRUE(AllBytes(stStat.aucReserved440, sizeof(stStat.aucReserved440), 0xA5));
  // Every read while events were stored is one of the records handed back, or the
  // empty one before the first.
  EXPECT_EQ(failedReads, 0u);
  EXPECT_GT(reads, 0u);
  for (const auto &read : whileStored) {
    bool known = std::get<0>(read) == 0 && std::get<1>(read) == 0 && std::get<2>(read).empty();
    for (const HandBack &back : backs) {
      known = known ||
              (back.uiEvent == MMV_RUNTIME_PARAMS && std::get<0>(read) == WordAt(back.param, 44) &&
               std::get<1>(read) == WordAt(back.param, 48) &&
               std::get<2>(read) == TextAt(back.param, 0, 32));
    }
    EXPECT_TRUE(known) << std::get<0>(read) << " fps, " << std::get<1>(read) << " bit/s, "
                       << std::get<2>(read);
  }
  RecordProperty("statistics_reads_while_stored", static_cast<int>(reads));
  RecordProperty("runtime_events_handed_back", static_cast<int>(seen[MMV_RUNTIME_PARAMS]));
  RecordProperty("second_frame_rate", static_cast<int>(second.auiNumbers[0]));
  RecordProperty("second_send_bit_rate", static_cast<int>(second.auiNumbers[2]));
}

}  // namespace

}  // namespace media_road
