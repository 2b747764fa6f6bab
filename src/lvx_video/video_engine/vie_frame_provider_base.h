// Producers of raw frames and the sinks that take them. A provider hands each
// frame to every registered sink, in ascending order of the sink's address.
#pragma once

#include <stdint.h>

#include "map_wrapper.h"
#include "vie_types.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class VideoFrame;

class ViEFrameCallback {
 public:
  // imotion is shared by all sinks of one delivery: -1 until a sink measured
  // the frame's motion level.
  virtual void DeliverFrame(int id, VideoFrame &videoFrame, int numCSRCs, const unsigned int *CSRC,
                            int *imotion) = 0;
  // A sink that does not want the coming frame sets skip to 1.
  virtual int IncomingFrameRemind(int &skip, VFrameInfo &info) = 0;
  virtual void DelayChanged(int id, int frameDelay) = 0;
  virtual int GetEncRealSetFrameRate(int &frameRate) = 0;
  // 0 when the sink has a preference.
  virtual int GetPreferedFrameSettings(int &width, int &height, int &frameRate) = 0;
  // The provider goes away; the sink must drop its reference.
  virtual void ProviderDestroyed(int id) = 0;

 protected:
  ~ViEFrameCallback() {}
};

class ViEFrameProviderBase {
 public:
  ViEFrameProviderBase(int id, int engineId);
  virtual ~ViEFrameProviderBase();
  ViEFrameProviderBase(const ViEFrameProviderBase &) = delete;
  ViEFrameProviderBase &operator=(const ViEFrameProviderBase &) = delete;

  int Id() const;

  // 0, or -1 for a null or already registered sink.
  virtual int RegisterFrameCallback(int observerId, ViEFrameCallback *callbackObject);
  // 0, or -1 for a null or unknown sink.
  virtual int DeregisterFrameCallback(const ViEFrameCallback *callbackObject);
  virtual bool IsFrameCallbackRegistered(const ViEFrameCallback *callbackObject);
  // Each provider's answer to a changed sink list.
  virtual int FrameCallbackChanged() = 0;

  int NumberOfRegistersFrameCallbacks();
  // One sink gets the caller's frame itself; several get fresh copies each.
  void DeliverFrame(VideoFrame &videoFrame, int numCSRCs, const unsigned int *CSRC);
  // The largest preferred width, height and frame rate over the sinks.
  int GetBestFormat(int &bestWidth, int &bestHeight, int &bestFrameRate);
  void GetEncodeFrameRate(int &frameRate);
  int IncomingFrameRemind(int &skip, VFrameInfo &info);

 protected:
  int TraceId() const;

  int _id;
  int _engineId;
  MapWrapper _frameCallbacks;
  CriticalSectionWrapper *_providerCritSect;
  CriticalSectionWrapper *_callbackCritSect;
  VideoFrame *_extraFrame;
};

}  // namespace lvx_engine
