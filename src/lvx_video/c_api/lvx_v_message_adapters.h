// The engine's one-shot notices (first frame, device change, up-resample)
// passed to the caller's message callback.
#pragma once

#include <stdint.h>

#include "device_monitor.h"
#include "include/lvx_v_engine_api.h"
#include "spatial_resampler.h"
#include "vie_capture_defines.h"

class CapFirFrameImpl : public lvx_engine::CapFirFrame {
 public:
  CapFirFrameImpl(void *owner, uint64_t userId, LVX_V_MSG_CALLBACK msgCallback);

  void NotifyCapFirFrame() override;
  void SetCallback(uint64_t userId, LVX_V_MSG_CALLBACK msgCallback);

 private:
  [[maybe_unused]] void *owner_;  // the handle it was made for; the notice needs none
  LVX_V_MSG_CALLBACK msgCallback_;
  uint64_t userId_;
};

class VideoCaptureDeviceChangeImpl : public lvx_engine::VideoCaptureDeviceChange {
 public:
  VideoCaptureDeviceChangeImpl(uint64_t userId, LVX_V_MSG_CALLBACK msgCallback);

  void OnCapDeviceChange() override;
  void OnCapDeviceChangeHandle(void *deviceChangeRecord) override;

 private:
  LVX_V_MSG_CALLBACK msgCallback_;
  uint64_t userId_;
};

class ViEUpResampleImpl : public lvx_engine::ViEUpResample {
 public:
  ViEUpResampleImpl(void *owner, uint64_t userId, LVX_V_MSG_CALLBACK msgCallback);

  void UpResample() override;

 private:
  void *owner_;
  LVX_V_MSG_CALLBACK msgCallback_;
  uint64_t userId_;
};
