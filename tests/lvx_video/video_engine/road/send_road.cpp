/*
 * Builds a sending channel fed by an external capture device, and takes it apart again. The
 * constructor runs the whole set-up, which stops at the first step that fails and keeps its name
 * for Failure. Flags and pointers record how far it got, and the destructor undoes just that much.
 * Feed and Ssrc use the looked-up objects directly, so a caller must see an empty Failure before
 * calling them.
 */
#include "send_road.h"

#include "process_thread.h"
#include "../capturer_test_util.h"
#include "road_codec.h"
#include "vie_capture_defines.h"
#include "vie_capturer.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"
#include "vie_input_manager.h"

using namespace lvx_engine;

namespace lvx_test {

namespace {

constexpr int kEngineId = 0;
constexpr int kCores = 1;

}  // namespace

SendRoad::SendRoad(const RoadSettings &settings) : settings_(settings)
{
  SetUp();
}

SendRoad::~SendRoad()
{
  TearDown();
}

const std::string &SendRoad::Failure() const
{
  return failure_;
}

// Keeps only the first failing name and hands the result back, so a caller can test it and leave
// at once.
bool SendRoad::Step(const char *name, bool ok)
{
  if (!ok && failure_.empty()) {
    failure_ = name;
  }
  return ok;
}

void SendRoad::SetUp()
{
  // The thread comes first because both managers are given a reference to it.
  process_ = ProcessThread::CreateProcessThread();
  if (!Step("ProcessThread::Start", process_->Start() == 0)) {
    return;
  }
  inputs_ = new ViEInputManager(kEngineId);
  inputs_->SetModuleProcessThread(*process_);
  channels_ = new ViEChannelManager(kEngineId, kCores);
  channels_->SetModuleProcessThread(*process_);

  ViEExternalCapture *external = nullptr;
  if (!Step(
          "CreateExternalCaptureDevice",
          inputs_->CreateExternalCaptureDevice(external, captureId_) == 0 && external != nullptr) ||
      !Step("CreateChannel", channels_->CreateChannel(channelId_, kViEChannelRtpRtcp) == 0)) {
    return;
  }
  {
    // The scoped objects end with this block, but the plain pointers stay in use until TearDown
    // deletes the channel and the device.
    ViEInputManagerScoped inputs(*inputs_);
    capturer_ = inputs.Capture(captureId_);
    ViEChannelManagerScoped channels(*channels_);
    channel_ = channels.Channel(channelId_);
    encoder_ = channels.Encoder(channelId_);
  }
  if (!Step("lookups", capturer_ != nullptr && channel_ != nullptr && encoder_ != nullptr)) {
    return;
  }

  // Registered under the same payload type that RoadCodec puts in the codec, and before that codec
  // is set.
  if (settings_.externalEncoder != nullptr &&
      !Step("RegisterExternalEncoder",
            encoder_->RegisterExternalEncoder(settings_.externalEncoder, kPayloadType, 0) == 0)) {
    return;
  }
  if (!Step("SetRoadSendCodec",
            SetRoadSendCodec(*encoder_, *channel_, settings_.width, settings_.height))) {
    return;
  }
  if (settings_.snapshots) {
    encoder_->SetChannelSnapshot(1);
  }
  if (settings_.encoderInput != nullptr) {
    encoder_->RegisterEncInputDataHook(*settings_.encoderInput);
  }
  if (settings_.encoderOutput != nullptr) {
    encoder_->RegisterEncOutputDataHook(*settings_.encoderOutput);
  }
  connected_ =
      Step("RegisterFrameCallback", capturer_->RegisterFrameCallback(channelId_, encoder_) == 0);
  // A failed frame callback skips the transport registration, so the single check below covers
  // both steps.
  transportSet_ = connected_ && Step("RegisterSendTransport",
                                     channel_->RegisterSendTransport(settings_.transport) == 0);
  if (!transportSet_) {
    return;
  }
  // As the base interface starts sending (the encoder paused around it), then
  // the session starts, which makes the coding module create its encoder.
  encoder_->Pause();
  // The result is checked only after Restart, so the encoder resumes even when StartSend fails.
  sending_ = Step("StartSend", channel_->StartSend(0) == 0);
  encoder_->Restart();
  if (!sending_) {
    return;
  }
  encoder_->SetSessionStarting(1);
  channel_->SetSessionStarting(1);
  started_ = Step("Start", capturer_->Start() == 0);
}

// Also runs after a partial set-up. The capturer stops and is disconnected first, so it no longer
// feeds the encoder while the channel is taken down. The process thread goes last, after the
// managers that were given it.
void SendRoad::TearDown()
{
  if (started_) {
    capturer_->Stop();
  }
  if (connected_) {
    capturer_->DeregisterFrameCallback(encoder_);
  }
  if (sending_) {
    channel_->StopSend();
    encoder_->SetSessionStarting(0);
    channel_->SetSessionStarting(0);
  }
  if (transportSet_) {
    channel_->DeregisterSendTransport();
  }
  // The hooks are removed whether or not any were registered, and before DeleteChannel, after
  // which encoder_ must not be used.
  if (encoder_ != nullptr) {
    encoder_->DeregisterEncOutputDataHook();
    encoder_->DeregisterEncInputDataHook();
  }
  // Still -1 when set-up ended before a channel was created.
  if (channelId_ >= 0) {
    channels_->DeleteChannel(channelId_);
  }
  if (capturer_ != nullptr) {
    inputs_->DestroyCaptureDevice(captureId_);
  }
  delete channels_;
  delete inputs_;
  if (process_ != nullptr) {
    process_->Stop();
    ProcessThread::DestroyProcessThread(process_);
  }
}

// The picture must have the size given in the settings; the byte count passed along is that of the
// vector itself.
int SendRoad::Feed(const std::vector<uint8_t> &rgb)
{
  return capturer_->ViECaptureIncomingFrame(
      capturer_test::Picture(rgb.data(), settings_.width, settings_.height, kVideoRGB24,
                             static_cast<uint32_t>(rgb.size())));
}

uint32_t SendRoad::Ssrc()
{
  uint32_t ssrc = 0;
  channel_->GetLocalSSRC(ssrc);
  return ssrc;
}

}  // namespace lvx_test
