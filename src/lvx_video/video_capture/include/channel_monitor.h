// The channel-count status line of the engine, every 5 seconds.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "module.h"

namespace lvx_engine {

// Answers how many channels of each kind exist (engine core).
class ChannelNumGet {
 public:
  virtual void GetChannelNum(int *first, int *second) = 0;
  virtual ~ChannelNumGet() {}
};

class ChannelMonitorImpl : public Module {
 public:
  ChannelMonitorImpl();
  ~ChannelMonitorImpl() override;

  int32_t TimeUntilNextProcess() override;
  int32_t Process() override;
  virtual int32_t Version(char *, unsigned int &, unsigned int &) const
  {
    return 0;
  }
  virtual int32_t SetChannelManager(ChannelNumGet *channelManager);
  virtual int32_t SetInputManager(ChannelNumGet *inputManager);

 protected:
  virtual int64_t NowNs();

 private:
  int64_t _lastProcessTime;
  ChannelNumGet *_channelManager = nullptr;
  ChannelNumGet *_inputManager = nullptr;
  CriticalSectionWrapper *_lock;
};

}  // namespace lvx_engine
