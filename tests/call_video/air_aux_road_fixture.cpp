/*
 * Drives a screen-sharing instance through the library's exports and gathers what it sends. Open
 * brings the library up if needed, clears the shared stores and starts an instance. The feeder
 * thread then hands over pictures, while the library's callbacks append frames and runtime reports
 * to one store under one mutex. Tests wait on the counters and read copies of that store. Since it
 * belongs to the program and not to an AirAuxRoad, a second Open wipes what the first one
 * gathered.
 */
#include "air_aux_road_fixture.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>

#include "desktop_scene.h"
#include "jvm_fixture.h"
#include "open_record.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace road_test {
namespace {

constexpr int kFeederFps = 30;

struct Collected {
  std::mutex mutex;
  std::vector<uint8_t> stream;
  std::vector<RoadFrame> frames;
  std::vector<MMV_RUNTIME_INFO> reports;
};
// The stores outlive every test: a worker thread that misses the close's
// wait may still raise a report while the program ends.
Collected &g_collected = *new Collected;

int TakeFrame(const uint8_t *pucData, uint32_t uiDataLen, MMV_AIR_AUX_FRAME_INFO *pstInfo,
              void *pReserved)
{
  EXPECT_EQ(pReserved, nullptr);
  std::lock_guard<std::mutex> lock(g_collected.mutex);
  // The offset is the stream's size before the append, so frames of 100 and 40 bytes get offsets 0
  // and 100.
  RoadFrame frame = {*pstInfo, g_collected.stream.size(), uiDataLen};
  g_collected.stream.insert(g_collected.stream.end(), pucData, pucData + uiDataLen);
  g_collected.frames.push_back(frame);
  return 0;
}

int OnEvent(MMV_HANDLE, uint32_t uiEventId, uint64_t, void *pParam, uint32_t uiParamLen)
{
  // The length must match the struct exactly before pParam is cast and copied; other events are
  // ignored.
  if (uiEventId == MMV_RUNTIME_PARAMS && uiParamLen == sizeof(MMV_RUNTIME_INFO)) {
    std::lock_guard<std::mutex> lock(g_collected.mutex);
    g_collected.reports.push_back(*static_cast<const MMV_RUNTIME_INFO *>(pParam));
  }
  return 0;
}

class LibraryDown : public ::testing::Environment {
 public:
  void TearDown() override
  {
    // MMVExit runs before the scratch directory is dropped, because the library logs into it.
    if (up_) {
      EXPECT_EQ(MMVExit(), 0u);
      up_ = false;
    }
    dir_.reset();
  }
  bool up_ = false;
  std::unique_ptr<corvane_test::ScratchDir> dir_;
};
LibraryDown *const g_library =
    static_cast<LibraryDown *>(::testing::AddGlobalTestEnvironment(new LibraryDown));

// Polls in short steps: the frames come from the engine's thread, the
// pictures from the feeder, neither with a signal of its own.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds bound)
{
  const auto end = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the clock, so one that already holds returns without sleeping,
  // and it gets a last try after the final sleep.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

uint32_t Packed(uint32_t uiWidth, uint32_t uiHeight)
{
  // Both halves travel in one word: 640x480 gives 41943520. Each side must stay below 65536, or
  // the height spills into the width.
  return uiWidth << 16 | uiHeight;
}

}  // namespace

MMV_OPEN_PARAMS AirAuxRoadRecord(uint32_t uiWidth, uint32_t uiHeight, uint16_t usFps)
{
  MMV_OPEN_PARAMS p = mmv_test::VirtualSourceRecord(uiWidth, uiHeight, usFps);
  p.uiFlag = MMV_DEVICE_DATA;
  p.fnAirAuxSendFunc = TakeFrame;
  p.uiBitRate = 1500;
  p.uiMinBitRate = 200;
  p.uiMaxBitRate = 2000;
  p.fnEventCallback = OnEvent;
  p.ulUserData = 1;
  p.enMediaType = MMV_MEDIA_TYPE_AIRAUX;
  return p;
}

bool LibraryUp()
{
  if (g_library->up_) {
    return true;
  }
  if (corvane_test::Jvm() == nullptr) {
    ADD_FAILURE() << "no Java VM";
    return false;
  }
  if (corvane_test::CallJniEntry() != 0) {
    ADD_FAILURE() << "the JNI entry refused the application's objects";
    return false;
  }
  g_library->dir_ = std::make_unique<corvane_test::ScratchDir>();
  std::string logDir = g_library->dir_->path();
  MMV_INIT_PARAMS init = {&logDir[0]};
  EXPECT_EQ(MMVSetLog(1, 4), 0u);
  const uint32_t ret = MMVInit(&init);
  EXPECT_EQ(ret, 0u);
  // Stays false after a refusal, so the next call tries again and TearDown skips MMVExit.
  g_library->up_ = ret == 0;
  return g_library->up_;
}

std::string LogDir()
{
  return g_library->dir_ != nullptr ? g_library->dir_->path() : std::string("/tmp");
}

AirAuxRoad::AirAuxRoad() = default;

AirAuxRoad::~AirAuxRoad()
{
  // The feeder thread uses this object, so it must be joined before the members go.
  StopFeeder();
  if (hMmv_ != nullptr) {
    EXPECT_EQ(Close(), 0u);
  }
}

bool AirAuxRoad::Open(const MMV_OPEN_PARAMS &stRecord)
{
  if (!LibraryUp()) {
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_collected.mutex);
    g_collected.stream.clear();
    g_collected.frames.clear();
    g_collected.reports.clear();
  }
  MMV_OPEN_PARAMS record = stRecord;
  if (MMVOpenChannel(&hMmv_) != 0 || hMmv_ == nullptr) {
    ADD_FAILURE() << "MMVOpenChannel refused";
    hMmv_ = nullptr;
    return false;
  }
  const uint32_t opened = MMVOpenWithSwitch(hMmv_, &record, 5);
  EXPECT_EQ(opened, 0u);
  // Start is skipped when the open failed. The handle is kept in that case, so the destructor
  // still closes the channel.
  const uint32_t started = opened == 0 ? MMVStartWithSwitch(hMmv_, 5) : 1;
  EXPECT_EQ(started, 0u);
  return opened == 0 && started == 0;
}

uint32_t AirAuxRoad::Stop()
{
  return MMVStopWithSwitch(hMmv_, 5);
}

uint32_t AirAuxRoad::Close()
{
  StopFeeder();
  const uint32_t closed = MMVCloseWithSwitch(hMmv_, 5);
  const uint32_t ended = MMVCloseChannel(hMmv_);
  hMmv_ = nullptr;
  // Both calls run whatever the first returns, and the first failure is the one reported.
  return closed != 0 ? closed : ended;
}

void AirAuxRoad::StartFeeder(uint32_t uiWidth, uint32_t uiHeight)
{
  // Assigning to a std::thread that is still joinable would terminate the program.
  StopFeeder();
  SetPictureSize(uiWidth, uiHeight);
  // Set before the thread starts, as Feed leaves its loop as soon as it reads false.
  feeding_ = true;
  feeder_ = std::thread([this] { Feed(); });
}

void AirAuxRoad::SetPictureSize(uint32_t uiWidth, uint32_t uiHeight)
{
  size_ = Packed(uiWidth, uiHeight);
}

void AirAuxRoad::StopFeeder()
{
  feeding_ = false;
  if (feeder_.joinable()) {
    feeder_.join();
  }
}

void AirAuxRoad::Feed()
{
  uint32_t drawn = 0;
  std::unique_ptr<example::DesktopScene> scene;
  auto next = std::chrono::steady_clock::now();
  for (int n = 0; feeding_; n++) {
    // Read once per turn, so the scene and the call agree on the size even if SetPictureSize runs
    // in between.
    const uint32_t size = size_;
    if (size != drawn || scene == nullptr) {
      scene = std::make_unique<example::DesktopScene>(static_cast<int>(size >> 16),
                                                      static_cast<int>(size & 0xffff));
      drawn = size;
    }
    const std::vector<uint8_t> &rgb = scene->Draw(n);
    EXPECT_EQ(MMVSetBitmap(rgb.data(), rgb.size(), size >> 16, size & 0xffff), 0u);
    pictures_++;
    // Steps are 33 ms (1000 / 30 in integers) from the previous due time, so drawing time does not
    // add up; a late turn is followed by shorter sleeps.
    next += std::chrono::milliseconds(1000 / kFeederFps);
    std::this_thread::sleep_until(next);
  }
}

bool AirAuxRoad::WaitPictures(size_t n, std::chrono::milliseconds bound) const
{
  return WaitUntil([this, n] { return pictures_.load() >= n; }, bound);
}

size_t AirAuxRoad::FramesTaken()
{
  std::lock_guard<std::mutex> lock(g_collected.mutex);
  return g_collected.frames.size();
}

bool AirAuxRoad::WaitFrames(size_t n, std::chrono::milliseconds bound)
{
  // The mutex must not be held here, since FramesTaken locks it on each poll.
  return WaitUntil([n] { return FramesTaken() >= n; }, bound);
}

std::vector<uint8_t> AirAuxRoad::Stream()
{
  std::lock_guard<std::mutex> lock(g_collected.mutex);
  return g_collected.stream;
}

std::vector<RoadFrame> AirAuxRoad::Frames()
{
  std::lock_guard<std::mutex> lock(g_collected.mutex);
  return g_collected.frames;
}

std::vector<MMV_RUNTIME_INFO> AirAuxRoad::RuntimeReports()
{
  std::lock_guard<std::mutex> lock(g_collected.mutex);
  return g_collected.reports;
}

std::string AirAuxRoad::WriteStream(const std::string &name)
{
  // Works on a copy, so the send function is not held up by the file write.
  const std::vector<uint8_t> stream = Stream();
  const std::string file = LogDir() + "/" + name;
  FILE *out = fopen(file.c_str(), "wb");
  EXPECT_NE(out, nullptr) << file;
  if (out != nullptr) {
    EXPECT_EQ(fwrite(stream.data(), 1, stream.size(), out), stream.size());
    fclose(out);
  }
  return file;
}

std::vector<std::vector<uint8_t>> SequenceParameterSets(const std::vector<uint8_t> &stream)
{
  // NAL units start after 00 00 01 (a four-byte start code ends the same way).
  std::vector<size_t> starts;
  // Written as i + 3 because size() - 3 would wrap on a stream shorter than three bytes.
  for (size_t i = 0; i + 3 <= stream.size(); i++) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  }
  std::vector<std::vector<uint8_t>> sets;
  for (size_t k = 0; k < starts.size(); k++) {
    // For 00 00 00 01 67 42 00 00 00 01 68 the starts are 4 and 10. The first unit's end is first
    // put at 7, then the loop below drops the zero at 6, leaving 67 42.
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
    while (end > starts[k] && stream[end - 1] == 0) {
      end--;  // the leading zero of the next start code
    }
    // The low five bits of the first byte are the NAL type: 0x67 & 0x1f is 7. Empty units are
    // passed over before that byte is read.
    if (end > starts[k] && (stream[starts[k]] & 0x1f) == 7) {
      sets.emplace_back(stream.begin() + static_cast<long>(starts[k]),
                        stream.begin() + static_cast<long>(end));
    }
  }
  return sets;
}

}  // namespace road_test
