// The send road driven through the engine's interfaces, as an application
// drives it: Init, a channel, an app-fed capture device connected to it and
// started, the transport registered through the network interface, sending
// started, pictures in through the capture interface. What no interface of
// the engine object reaches yet (the send codec, the channel's protection
// switches) is reached through the channel manager's scoped holder; the
// RTP/RTCP settings go through their interface.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "video_engine_impl.h"

namespace lvx_engine {
class Transport;
class ViEChannel;
class ViEEncoder;
}  // namespace lvx_engine

namespace lvx_test {

// The engine object, with its channels at hand.
class InterfaceEngine : public lvx_engine::VideoEngineImpl {
 public:
  lvx_engine::ViEChannelManager &Channels()
  {
    return *_channelManager;
  }
};

// The channel with its encoder, looked up under the channel manager's lock.
using ChannelOp = std::function<void(lvx_engine::ViEChannel &, lvx_engine::ViEEncoder &)>;

struct InterfaceRoadSettings {
  int width;
  int height;
  lvx_engine::Transport *transport;
  // Protection and the like, set before sending starts; may be empty.
  ChannelOp beforeSend;
  // Then the settings made through the interfaces, outside the channel
  // manager's lock; may be empty.
  std::function<void(InterfaceEngine &, int channelId)> throughInterfaces;
};

class InterfaceRoad {
 public:
  explicit InterfaceRoad(const InterfaceRoadSettings &settings);
  ~InterfaceRoad();
  InterfaceRoad(const InterfaceRoad &) = delete;
  InterfaceRoad &operator=(const InterfaceRoad &) = delete;

  // Empty when every step of the set-up succeeded, else the step that failed.
  const std::string &Failure() const;
  // ViECaptureIncomingFrame's result for the picture.
  int Feed(const std::vector<uint8_t> &rgb);
  // False when the channel is gone.
  bool WithChannel(const ChannelOp &op);
  InterfaceEngine &Engine();
  int ChannelId() const;
  uint32_t Ssrc();

 private:
  bool Step(const char *name, bool ok);
  void SetUp();
  void TearDown();

  InterfaceRoadSettings settings_;
  InterfaceEngine engine_;
  std::string failure_;
  int captureId_ = 4097;  // the caller picks it: the first of the capture block
  int channelId_ = -1;
  bool allocated_ = false;
  bool transportSet_ = false;
  bool connected_ = false;
  bool capturing_ = false;
  bool sending_ = false;
};

}  // namespace lvx_test
