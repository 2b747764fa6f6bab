// The screen-sharing road for stream checks, through the exports only: the
// library brought up once per program in a real Java VM (the application's
// objects handed over through the JNI entry, then MMVInit), an air-aux
// instance opened and started, a feeder thread handing the demo's desktop
// pictures through MMVSetBitmap at 30 fps, every frame of the air-aux send
// function collected as Annex-B with its record, and the outside checkers
// (ffmpeg, ffprobe) run on the collected stream.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg_frames.h"
#include "mmv_api.h"
#include "mmv_instance.h"

namespace road_test {

// One frame taken from the air-aux send function: its record and where its
// bytes sit in the collected stream.
struct RoadFrame {
  MMV_AIR_AUX_FRAME_INFO stInfo;
  size_t offset;
  size_t length;
};

using corvane_test::DecodesClean;
using corvane_test::ProbedFrame;
using corvane_test::ProbeFrames;

// The open record of the road: desktop data at the given size and rate,
// H.264 at 1500 kbit/s (200..2000), the fixture's air-aux send function and
// event callback, media type air-aux.
MMV_OPEN_PARAMS AirAuxRoadRecord(uint32_t uiWidth, uint32_t uiHeight, uint16_t usFps);

// The library up for the rest of the program (MMVExit when it ends); false
// (with a failure) when the VM, the JNI entry or MMVInit refuse.
bool LibraryUp();
// The directory the library writes its logs to.
std::string LogDir();

class AirAuxRoad {
 public:
  AirAuxRoad();
  // Stops the feeder and closes the instance when the test did not.
  ~AirAuxRoad();
  AirAuxRoad(const AirAuxRoad &) = delete;
  AirAuxRoad &operator=(const AirAuxRoad &) = delete;

  // MMVOpenChannel, MMVOpenWithSwitch(switch 5) with the record and
  // MMVStartWithSwitch(switch 5); the collected frames are cleared first.
  bool Open(const MMV_OPEN_PARAMS &stRecord);
  bool Open()
  {
    return Open(AirAuxRoadRecord(640, 480, 30));
  }
  MMV_HANDLE handle() const
  {
    return hMmv_;
  }
  MMV_INSTANCE *instance() const
  {
    return static_cast<MMV_INSTANCE *>(hMmv_);
  }
  uint32_t Stop();
  // MMVCloseWithSwitch(switch 5) and MMVCloseChannel: the instance ends and
  // the handle is no instance any more; 0 when both took it.
  uint32_t Close();

  // Desktop pictures of the given size every 1/30 s until StopFeeder; the
  // size may change while it runs.
  void StartFeeder(uint32_t uiWidth, uint32_t uiHeight);
  void SetPictureSize(uint32_t uiWidth, uint32_t uiHeight);
  void StopFeeder();
  size_t PicturesHanded() const
  {
    return pictures_.load();
  }
  // Waits (bounded) until at least n pictures were handed.
  bool WaitPictures(size_t n, std::chrono::milliseconds bound) const;

  static size_t FramesTaken();
  // Waits (bounded) until at least n frames were taken.
  static bool WaitFrames(size_t n, std::chrono::milliseconds bound);
  static std::vector<uint8_t> Stream();
  static std::vector<RoadFrame> Frames();
  static std::vector<MMV_RUNTIME_INFO> RuntimeReports();

  // The collected stream written to a scratch file of the library's log
  // directory; its path.
  static std::string WriteStream(const std::string &name);

 private:
  void Feed();

  MMV_HANDLE hMmv_ = nullptr;
  std::thread feeder_;
  std::atomic<bool> feeding_{false};
  std::atomic<uint32_t> size_{0};  // width << 16 | height
  std::atomic<size_t> pictures_{0};
};

// The sequence parameter sets (NAL type 7) of an Annex-B stream, in order.
std::vector<std::vector<uint8_t>> SequenceParameterSets(const std::vector<uint8_t> &stream);

}  // namespace road_test
