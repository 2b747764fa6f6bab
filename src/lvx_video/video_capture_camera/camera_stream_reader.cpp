// Camera source 1: the camera's own H.264 stream, read from the camera
// encoder device one access unit per read and delivered as one frame each.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "tick_time.h"
#include "video_capture_android.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Upper limit for the bytes of one read, and so for one delivered frame.
const size_t kReadBufferSize = 921600;
// Limits the thread to about 66 reads a second, as 1000 / 15 is 66.7.
const int kReadPauseMs = 15;

std::atomic<const char *> g_h264BufferDevice{"/dev/h264buffer"};

// Used only for the durations in the trace. For example, 2 s and 345678 us give 2345678 / 1000 =
// 2345 ms.
int64_t WallClockMs()
{
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return (static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec) / 1000;
}

}  // namespace

// Stores the pointer, not the text, so the string must stay valid while starts may open it. A
// device already open is not affected.
void VideoCaptureAndroid::SetH264BufferDevice(const char *path)
{
  g_h264BufferDevice.store(path);
}

// The device and the buffer are ready before Start, because GetFrameProcess uses both at once. A
// non-null _getFrameThread means running, so each failure path leaves it null.
int32_t VideoCaptureAndroid::StartGetFrameThread()
{
  if (_getFrameThread != nullptr) {
    LVX_TRACE(kTraceWarning, _id, "====get frame thread has started already!");
    return 0;
  }
  ThreadWrapper *thread = ThreadWrapper::CreateThread(GetFrameThreadFunction, this,
                                                      kRealtimePriority, "LVX_V_GetFrameThread");
  if (thread == nullptr) {
    LVX_TRACE(kTraceError, _id, "====create get frame thread failed!");
    return -1;
  }
  _h264Device = open(g_h264BufferDevice.load(), O_RDONLY | O_CLOEXEC);
  if (_h264Device < 0) {
    // A thread that never ran is not kept: a later start tries again.
    delete thread;
    LVX_TRACE(kTraceError, _id, "====Open file failed!");
    return -1;
  }
  _h264Buffer = new uint8_t[kReadBufferSize];
  LVX_TRACE(kTraceInfo, _id, "====open file success!");
  _getFrameThread = thread;
  unsigned int threadId = 0;
  if (!_getFrameThread->Start(threadId)) {
    delete _getFrameThread;
    _getFrameThread = nullptr;
    close(_h264Device);
    _h264Device = -1;
    delete[] _h264Buffer;
    _h264Buffer = nullptr;
    LVX_TRACE(kTraceError, _id, "start get frame thread failed!");
    return -1;
  }
  LVX_TRACE(kTraceInfo, _id, "start get frame thread successful!");
  return 0;
}

int32_t VideoCaptureAndroid::StopGetFrameThread()
{
  LVX_TRACE(kTraceDebug, _id, "StopGetFrameThread");
  if (_getFrameThread == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "get frame thread not running!");
    return 0;
  }
  _getFrameThread->SetNotAlive();
  // The buffer is freed only when Stop confirms the end, since GetFrameProcess may still be
  // writing to it otherwise.
  if (_getFrameThread->Stop()) {
    delete _getFrameThread;
    delete[] _h264Buffer;
    _h264Buffer = nullptr;
    LVX_TRACE(kTraceInfo, _id, "stop get frame thread successful!");
  } else {
    LVX_TRACE(kTraceWarning, _id, "could not stop get frame thread!");
  }
  if (_h264Device >= 0) {
    close(_h264Device);
    _h264Device = -1;
  }
  _getFrameThread = nullptr;
  return 0;
}

int VideoCaptureAndroid::GetFrameThreadFunction(void *object)
{
  return static_cast<VideoCaptureAndroid *>(object)->GetFrameProcess() ? 1 : 0;
}

// One pass of the reader: rewind, read, deliver, pause. A read that fails or brings nothing
// delivers no frame, and the method still returns true.
bool VideoCaptureAndroid::GetFrameProcess()
{
  // Each read starts at offset 0 instead of where the last one ended.
  lseek(_h264Device, 0, SEEK_SET);
  memset(_h264Buffer, 0, kReadBufferSize);
  const int64_t readStart = WallClockMs();
  const ssize_t size = read(_h264Device, _h264Buffer, kReadBufferSize);
  const int64_t readEnd = WallClockMs();
  if (size > 0) {
    // Size and frame rate are fixed values, not taken from the stream that was read.
    _h264FrameInfo.width = 1280;
    _h264FrameInfo.height = 720;
    _h264FrameInfo.maxFPS = 30;
    _h264FrameInfo.rawType = kVideoUnknown;
    _h264FrameInfo.codecType = kVideoCodecH264;
    _h264FrameInfo.interlaced = 0;
    // Plain bytes: nothing of the read buffer is handed over to the module.
    _h264FrameInfo.surfType = kSurfaceBytes;
    // The same buffer is cleared and refilled on the next pass, so its bytes hold this frame only
    // until then.
    IncomingFrame(_h264Buffer, static_cast<int>(size), _h264FrameInfo, 0, 0, 0);
  }
  const int64_t transferEnd = WallClockMs();
  LVX_TRACE(kTraceInfo, _id,
            "get framesize %d read start %lld end %lld transfer %lld readDiff %u transferDiff %u",
            static_cast<int>(size), static_cast<long long>(readStart),
            static_cast<long long>(readEnd), static_cast<long long>(transferEnd),
            static_cast<unsigned>(readEnd - readStart),
            static_cast<unsigned>(transferEnd - readEnd));
  // Also reached after a failed read, which keeps the loop from spinning.
  TickTime::SleepMS(kReadPauseMs);
  return true;
}

}  // namespace lvx_engine
