// The engine's base interface: initialisation, channels and sending, and a
// few engine-wide queries and per-channel switches.
#pragma once

#include "vie_types.h"

namespace lvx_engine {

class VideoEngine;

class ViEBaseObserver;

class ViEBase {
 public:
  // One more reference on the engine's ViEBase; null for no engine.
  static ViEBase *GetInterface(VideoEngine *videoEngine);

  virtual int Release() = 0;
  virtual int Init() = 0;
  virtual int CreateChannel(int &videoChannel, _LVX_V_CHANNEL_DATATYPE_INSIDE dataType) = 0;
  // The new channel shares the encoder of originalChannel.
  virtual int CreateChannel(int &videoChannel, int originalChannel) = 0;
  virtual int DeleteChannel(int videoChannel) = 0;
  virtual int StartSend(int videoChannel, unsigned char dataType) = 0;
  virtual int StopSend(int videoChannel) = 0;
  virtual int SetStopDataSendFlag(int videoChannel, int stopDataSendFlag) = 0;
  virtual int RegisterObserver(ViEBaseObserver &observer) = 0;
  virtual int DeregisterObserver() = 0;
  // Read and clear.
  virtual int LastError() = 0;
  virtual int GetChannelNum(int *withEncoder, int *withoutEncoder) = 0;
  virtual int GetCpuConsume(int &cpuLoad) = 0;
  virtual int CpuUsageMultiCore(unsigned int &numCores, unsigned int *&coreLoads) = 0;
  virtual int SetAppState(unsigned char state) = 0;
  virtual int GetAppState(unsigned char *state) = 0;
  // side non-zero: the encoder's snapshot, 0: the decoder's.
  virtual int SetChannelSnapshot(int videoChannel, int snapshot, int side) = 0;
  virtual int GetVideoProfile(int videoChannel, short *profile) = 0;
  virtual int SetSkipFrameFlag(int videoChannel, signed char skip) = 0;
  virtual int SetEnable16BitCrop(int videoChannel, signed char enable) = 0;
  virtual int SetNetateMode(int videoChannel, int relinkSwitch, int mode) = 0;

 protected:
  ViEBase() {}
  virtual ~ViEBase() {}
};

}  // namespace lvx_engine
