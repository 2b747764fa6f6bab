// The engine's send road composed as the engine's interfaces would compose it,
// without them: an app-fed capture device from the input manager, a channel
// with its encoder from the channel manager, the send codec on both, the
// encoder as the capturer's frame callback, the test's transport on the
// channel, sending started. RGB24 pictures go in, RTP comes out.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "road_codec.h"

namespace lvx_engine {
class DataHook;
class ProcessThread;
class Transport;
class VideoEncoder;
class ViECapturer;
class ViEChannel;
class ViEChannelManager;
class ViEEncoder;
class ViEInputManager;
}  // namespace lvx_engine

namespace lvx_test {

struct RoadSettings {
  int width;
  int height;
  lvx_engine::Transport *transport;
  // Hooks the test takes the encoder's input and output with; may be null.
  lvx_engine::DataHook *encoderInput = nullptr;
  lvx_engine::DataHook *encoderOutput = nullptr;
  // Takes the place of our encoder when set.
  lvx_engine::VideoEncoder *externalEncoder = nullptr;
  // The encoder's input and output snapshots into the trace's log directory.
  bool snapshots = false;
};

class SendRoad {
 public:
  static constexpr uint8_t kPayloadType = kRoadPayloadType;

  explicit SendRoad(const RoadSettings &settings);
  ~SendRoad();
  SendRoad(const SendRoad &) = delete;
  SendRoad &operator=(const SendRoad &) = delete;

  // Empty when every step of the set-up succeeded, else the step that failed.
  const std::string &Failure() const;
  // The application's picture into the capture device: 0, 1 when the capture
  // is not started, -1 for a bad picture.
  int Feed(const std::vector<uint8_t> &rgb);
  // The channel's SSRC.
  uint32_t Ssrc();

 private:
  bool Step(const char *name, bool ok);
  void SetUp();
  void TearDown();

  RoadSettings settings_;
  std::string failure_;
  lvx_engine::ProcessThread *process_ = nullptr;
  lvx_engine::ViEInputManager *inputs_ = nullptr;
  lvx_engine::ViEChannelManager *channels_ = nullptr;
  int captureId_ = 4097;
  int channelId_ = -1;
  lvx_engine::ViECapturer *capturer_ = nullptr;
  lvx_engine::ViEChannel *channel_ = nullptr;
  lvx_engine::ViEEncoder *encoder_ = nullptr;
  bool connected_ = false;
  bool transportSet_ = false;
  bool sending_ = false;
  bool started_ = false;
};

}  // namespace lvx_test
