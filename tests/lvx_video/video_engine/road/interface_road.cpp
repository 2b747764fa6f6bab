/*
 * Brings one channel and one external capture device up through the engine's interfaces, feeds
 * RGB24 pictures in and takes everything down again. The constructor runs the whole start-up and
 * the destructor the whole shut-down, so the object's lifetime is the session's. Start-up stops at
 * the first step that fails and keeps its name, which a caller should read through Failure()
 * before feeding. Flags record which steps succeeded, and shut-down undoes just those, in reverse
 * order.
 */
#include "interface_road.h"

#include "../capturer_test_util.h"
#include "road_codec.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"

using namespace lvx_engine;

namespace lvx_test {

InterfaceRoad::InterfaceRoad(const InterfaceRoadSettings &settings) : settings_(settings)
{
  SetUp();
}

InterfaceRoad::~InterfaceRoad()
{
  TearDown();
}

const std::string &InterfaceRoad::Failure() const
{
  return failure_;
}

InterfaceEngine &InterfaceRoad::Engine()
{
  return engine_;
}

int InterfaceRoad::ChannelId() const
{
  return channelId_;
}

bool InterfaceRoad::Step(const char *name, bool ok)
{
  // Only the first failure is kept, as later ones may merely follow from it.
  if (!ok && failure_.empty()) {
    failure_ = name;
  }
  return ok;
}

// Runs op on the channel and its encoder while the scoped manager access is alive; op must not
// keep the references past its return. False means one of the two was not found and op did not
// run.
bool InterfaceRoad::WithChannel(const ChannelOp &op)
{
  ViEChannelManagerScoped channels(engine_.Channels());
  ViEChannel *channel = channels.Channel(channelId_);
  ViEEncoder *encoder = channels.Encoder(channelId_);
  if (channel == nullptr || encoder == nullptr) {
    return false;
  }
  op(*channel, *encoder);
  return true;
}

void InterfaceRoad::SetUp()
{
  ViEExternalCapture *external = nullptr;
  if (!Step("Init", engine_.Init() == 0) ||
      !Step("CreateChannel", engine_.CreateChannel(channelId_, kViEChannelRtpRtcp) == 0) ||
      !(allocated_ = Step("AllocateExternalCaptureDevice",
                          engine_.AllocateExternalCaptureDevice(captureId_, external) == 0))) {
    return;
  }
  // Stays false when the channel is not found, so that case fails the step below too.
  bool codecSet = false;
  WithChannel([&](ViEChannel &channel, ViEEncoder &encoder) {
    codecSet = SetRoadSendCodec(encoder, channel, settings_.width, settings_.height);
  });
  if (!Step("SetRoadSendCodec", codecSet) ||
      !(transportSet_ = Step("RegisterSendTransport", engine_.RegisterSendTransport(
                                                          channelId_, settings_.transport) == 0))) {
    return;
  }
  if (settings_.beforeSend) {
    WithChannel(settings_.beforeSend);
  }
  if (settings_.throughInterfaces) {
    settings_.throughInterfaces(engine_, channelId_);
  }
  connected_ =
      Step("ConnectCaptureDevice", engine_.ConnectCaptureDevice(captureId_, channelId_) == 0);
  // Each flag needs the one before it, so after a failed connect neither StartCapture nor
  // StartSend is called.
  capturing_ = connected_ && Step("StartCapture", engine_.StartCapture(captureId_) == 0);
  sending_ = capturing_ && Step("StartSend", engine_.StartSend(channelId_, 0) == 0);
  if (!sending_) {
    return;
  }
  // The session starts, which makes the coding module create its encoder.
  WithChannel([](ViEChannel &channel, ViEEncoder &encoder) {
    encoder.SetSessionStarting(1);
    channel.SetSessionStarting(1);
  });
}

void InterfaceRoad::TearDown()
{
  if (sending_) {
    engine_.StopSend(channelId_);
    WithChannel([](ViEChannel &channel, ViEEncoder &encoder) {
      encoder.SetSessionStarting(0);
      channel.SetSessionStarting(0);
    });
  }
  if (capturing_) {
    engine_.StopCapture(captureId_);
  }
  if (connected_) {
    engine_.DisconnectCaptureDevice(channelId_);
  }
  if (transportSet_) {
    engine_.DeregisterSendTransport(channelId_);
  }
  if (allocated_) {
    engine_.ReleaseCaptureDevice(captureId_);
  }
  // Deleted last, after all that was attached to it; a negative id means there is no channel to
  // delete.
  if (channelId_ >= 0) {
    engine_.DeleteChannel(channelId_);
  }
}

int InterfaceRoad::Feed(const std::vector<uint8_t> &rgb)
{
  // RGB24 takes three bytes a pixel, so a 320x240 picture is 230400 bytes.
  return engine_.ViECaptureIncomingFrame(
      captureId_, capturer_test::Picture(rgb.data(), settings_.width, settings_.height, kVideoRGB24,
                                         static_cast<uint32_t>(rgb.size())));
}

uint32_t InterfaceRoad::Ssrc()
{
  // Remains 0 when the channel is not found.
  uint32_t ssrc = 0;
  WithChannel([&](ViEChannel &channel, ViEEncoder &) { channel.GetLocalSSRC(ssrc); });
  return ssrc;
}

}  // namespace lvx_test
