// The worker threads of a video call instance: "VideoInspectThread" (events 22
// and 30), "VideoIdrRequest" (event 10), "MMVActiveCapture" (pictures into the
// engine at the frame rate) and the RTP keep-alive thread. Each body takes the
// instance as its argument and returns 0.
#pragma once

#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "mmv_instance.h"

// Stop flags and request flags of the instance are written by one thread and
// polled by another: every reader and writer goes through these two, named
// with or without the library's namespace.
inline uint32_t MmvFlagGet(const uint32_t *puiFlag)
{
  return __atomic_load_n(puiFlag, __ATOMIC_ACQUIRE);
}
inline void MmvFlagSet(uint32_t *puiFlag, uint32_t uiValue)
{
  __atomic_store_n(puiFlag, uiValue, __ATOMIC_RELEASE);
}

// The capture and encoder handles as the instance's threads read them while a
// device change or a channel control replaces them; every writer stores them
// through these.
inline LVX_V_HANDLE CaptureOf(const MMV_INSTANCE *pstMmv)
{
  return __atomic_load_n(&pstMmv->hCapture, __ATOMIC_ACQUIRE);
}
inline LVX_V_HANDLE EncChannelOf(const MMV_INSTANCE *pstMmv)
{
  return __atomic_load_n(&pstMmv->hEncChannel, __ATOMIC_ACQUIRE);
}
inline void SetCaptureOf(MMV_INSTANCE *pstMmv, LVX_V_HANDLE hCapture)
{
  __atomic_store_n(&pstMmv->hCapture, hCapture, __ATOMIC_RELEASE);
}
inline void SetEncChannelOf(MMV_INSTANCE *pstMmv, LVX_V_HANDLE hEncChannel)
{
  __atomic_store_n(&pstMmv->hEncChannel, hEncChannel, __ATOMIC_RELEASE);
}

namespace mmv {

using ::CaptureOf;
using ::EncChannelOf;
using ::MmvFlagGet;
using ::MmvFlagSet;
using ::SetCaptureOf;
using ::SetEncChannelOf;

// The loops of the two threads that post a semaphore as they end (started
// through StartPostingThread): each runs until its own stop flag is raised.
void VideoInspectThread(MMV_INSTANCE *pstMmv, const uint32_t *pbExit);
void VideoIdrRequest(MMV_INSTANCE *pstMmv, const uint32_t *pbExit);
void *MMVActiveCapture(void *pArg);
void *mmvRTPKeepAliveThread(void *pArg);

// Frame period of "MMVActiveCapture" in ms for a capture type and encoder
// frame rate: 1000 / rate (33 for rate 0); 0 for the camera type, which gets
// no capture thread.
uint32_t MmvCapturePeriodMs(uint32_t enCaptureType, uint32_t uiFrameRate);

// Size of the black I420 picture fed for captures without a picture source:
// each side rounded up to 16, at least 96, at most 1920 x 1200.
void MmvBlackPictureSize(uint32_t uiWidth, uint32_t uiHeight, uint32_t *puiWidth,
                         uint32_t *puiHeight);

// The keep-alive schedule in 50 ms ticks: one packet every 20 ticks for the
// first 600 (31 packets in 30 s), then one every period; period 0 sends no more.
struct MmvKeepAliveClock {
  uint64_t ullTick;
  uint32_t uiTicksPerPeriod;
  bool bFirstPhase;
};
void MmvKeepAliveStart(MmvKeepAliveClock *pstClock, uint32_t uiPeriodSeconds);
// Whether the current tick sends a packet; then moves to the next tick.
bool MmvKeepAliveTick(MmvKeepAliveClock *pstClock);

}  // namespace mmv
