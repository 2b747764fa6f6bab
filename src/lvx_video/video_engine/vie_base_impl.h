// The engine object's base interface over the shared data.
#pragma once

#include "vie_base.h"
#include "vie_ref_count.h"
#include "vie_shared_data.h"

namespace lvx_engine {

class SysInfoGetWrapper;
class ViEChannel;
class ViEChannelManagerScoped;
class ViEEncoder;
class ViEPerformanceMonitor;

// Last errors of the base interface.
enum {
  kViEBaseNotInitialized = 12000,
  kViEBaseChannelCreationFailed = 12001,
  kViEBaseInvalidChannelId = 12002,
  kViEBaseAlreadySending = 12004,
  kViEBaseNotSending = 12005,
  kViEBaseUnknownError = 12007
};

class ViEBaseImpl : public ViEBase, public ViERefCount, public virtual ViESharedData {
 public:
  int Release() override;
  int Init() override;
  int CreateChannel(int &videoChannel, _LVX_V_CHANNEL_DATATYPE_INSIDE dataType) override;
  int CreateChannel(int &videoChannel, int originalChannel) override;
  int DeleteChannel(int videoChannel) override;
  int StartSend(int videoChannel, unsigned char dataType) override;
  int StopSend(int videoChannel) override;
  int SetStopDataSendFlag(int videoChannel, int stopDataSendFlag) override;
  int RegisterObserver(ViEBaseObserver &observer) override;
  int DeregisterObserver() override;
  int LastError() override;
  int GetChannelNum(int *withEncoder, int *withoutEncoder) override;
  int GetCpuConsume(int &cpuLoad) override;
  int CpuUsageMultiCore(unsigned int &numCores, unsigned int *&coreLoads) override;
  int SetAppState(unsigned char state) override;
  int GetAppState(unsigned char *state) override;
  int SetChannelSnapshot(int videoChannel, int snapshot, int side) override;
  int GetVideoProfile(int videoChannel, short *profile) override;
  int SetSkipFrameFlag(int videoChannel, signed char skip) override;
  int SetEnable16BitCrop(int videoChannel, signed char enable) override;
  int SetNetateMode(int videoChannel, int relinkSwitch, int mode) override;

 protected:
  ViEBaseImpl();
  // Takes the monitor (owned), so that its counters can be set up apart.
  explicit ViEBaseImpl(ViEPerformanceMonitor *monitor);
  ~ViEBaseImpl() override;

 private:
  // False, with last error 12000 and its record, before Init.
  bool CheckInitialized(int traceId);
  // The channel, or null with its record and last error 12002.
  ViEChannel *ExistingChannel(const ViEChannelManagerScoped &cs, int videoChannel);
  // The encoder a per-channel flag goes to, or null with the record (and
  // last error 12002 for a channel that does not exist).
  ViEEncoder *FlagEncoder(const ViEChannelManagerScoped &cs, int videoChannel);
  // The result of a channel manager's creation, traced and recorded.
  int ChannelCreated(int result, int &videoChannel);

  ViEPerformanceMonitor *_vePerformanceMonitor;
  SysInfoGetWrapper *_sysInfoGet;
};

}  // namespace lvx_engine
