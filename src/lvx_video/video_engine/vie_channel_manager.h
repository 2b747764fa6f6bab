// Hands out channel ids 0..57, creates each channel with its encoder (or one
// shared with another channel) and deletes them with their last user.
#pragma once

#include <stdint.h>

#include "channel_monitor.h"
#include "map_wrapper.h"
#include "vie_manager_base.h"
#include "vie_types.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class ProcessThread;
class ViEChannel;
class ViEEncoder;

enum { kViEMaxNumberOfChannels = 58 };

class ViEChannelManager : public ChannelNumGet, public ViEManagerBase {
  friend class ViEChannelManagerScoped;
  // Reaches the encoder of a channel without the read lock (snapshots).
  friend class ViEBaseImpl;

 public:
  ViEChannelManager(int engineId, int numberOfCores);
  ~ViEChannelManager() override;

  void SetModuleProcessThread(ProcessThread &moduleProcessThread);
  int CreateChannel(int &channelId, _LVX_V_CHANNEL_DATATYPE_INSIDE dataType);
  int CreateChannel(int &channelId, int originalChannel);
  int DeleteChannel(int channelId);
  void GetChannelNum(int *first, int *second) override;
  int SetNetateMode(int channelId, int relinkSwitch, int mode);

 private:
  ViEChannelManager(const ViEChannelManager &) = delete;
  ViEChannelManager &operator=(const ViEChannelManager &) = delete;

  ViEChannel *FindChannel(int channelId) const;
  ViEEncoder *FindEncoder(int channelId) const;
  // The encoder entry, or null with an error record.
  ViEEncoder *EncoderOrError(int channelId) const;
  // Takes the lowest free id for a new channel; false when all are used.
  bool TakeChannelId(int &channelId);
  // Unlinks a deleted channel from its encoder entry; the encoder when the
  // channel was its last user.
  ViEEncoder *DetachEncoder(int channelId, ViEChannel &channel, ViEEncoder *encoder);

  ViEChannel *ViEChannelPtr(int channelId) const;
  ViEEncoder *ViEEncoderPtr(int videoChannelId) const;
  bool ChannelUsingViEEncoder(int channelId) const;
  void GetViEChannels(MapWrapper &channelMap);
  bool GetFreeChannelId(int64_t &freeChannelId);
  void ReturnChannelId(int channelId);

  CriticalSectionWrapper *_ptrChannelIdCritsect;
  int _engineId;
  unsigned _numberOfCores;
  MapWrapper _channelMap;
  int _freeChannelIds[kViEMaxNumberOfChannels];
  int _freeChannelIdsSize;
  MapWrapper _vieEncoderMap;
  ProcessThread *_moduleProcessThread;
};

// Reaches channels and encoders while holding the manager's read lock.
class ViEChannelManagerScoped : private ViEManagerScopedBase {
 public:
  explicit ViEChannelManagerScoped(const ViEChannelManager &vieChannelManager);
  explicit ViEChannelManagerScoped(const ViEChannelManager *vieChannelManager);
  ViEChannel *Channel(int vieChannelId) const;
  ViEEncoder *Encoder(int vieChannelId) const;
  bool ChannelUsingViEEncoder(int channelId) const;

 private:
  const ViEChannelManager &Manager() const;
};

}  // namespace lvx_engine
