// The engine object: one object behind every interface, deletion refused
// while any of them is held, and the process-wide set-up calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_probe.h"
#include "manager_test_support.h"
#include "trace.h"
#include "trace_sink.h"
#include "video_engine.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_codec.h"
#include "vie_encryption.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"

namespace lvx_engine {
namespace {

// GetInterface of one interface, answering its Release.
struct InterfaceCase {
  const char *refCountText;
  std::function<std::function<int()>(VideoEngine *)> get;
};

template <class Interface>
std::function<std::function<int()>(VideoEngine *)> Getter()
{
  return [](VideoEngine *engine) -> std::function<int()> {
    Interface *held = Interface::GetInterface(engine);
    if (held == nullptr) {
      return nullptr;
    }
    return [held] { return held->Release(); };
  };
}

const InterfaceCase kInterfaces[] = {
    {"ViEBase ref count: 1", Getter<ViEBase>()},
    {"ViECapture ref count: 1", Getter<ViECapture>()},
    {"ViECodec ref count: 1", Getter<ViECodec>()},
    {"ViEEncryption ref count: 1", Getter<ViEEncryption>()},
    {"ViENetwork ref count: 1", Getter<ViENetwork>()},
    {"ViERTP_RTCP ref count: 1", Getter<ViERTP_RTCP>()},
};

using EngineObjectTest = manager_test::RecordedTest;

TEST_F(EngineObjectTest, DeleteIsRefusedWhileAnyInterfaceIsHeld)
{
  for (const InterfaceCase &c : kInterfaces) {
    SCOPED_TRACE(c.refCountText);
    ClearRecords();
    VideoEngine *engine = VideoEngine::Create();
    std::function<int()> release = c.get(engine);
    ASSERT_TRUE(release);
    VideoEngine *const kept = engine;
    EXPECT_FALSE(VideoEngine::Delete(engine));
    EXPECT_EQ(engine, kept);
    EXPECT_EQ(Traced(c.refCountText), 1);
    // The engine still works under the holder.
    ViEBase *base = ViEBase::GetInterface(engine);
    EXPECT_EQ(base->Init(), 0);
    EXPECT_GE(base->Release(), 0);

    EXPECT_EQ(release(), 0);
    EXPECT_TRUE(VideoEngine::Delete(engine));
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(Traced("instance deleted. Remaining instances: 0"), 1);
  }
}

TEST_F(EngineObjectTest, NoEngineGivesNoInterfaceAndNoDeletion)
{
  for (const InterfaceCase &c : kInterfaces) {
    EXPECT_FALSE(c.get(nullptr)) << c.refCountText;
  }
  VideoEngine *engine = nullptr;
  EXPECT_FALSE(VideoEngine::Delete(engine));
  EXPECT_EQ(Traced("VideoEngine::Delete - No argument"), 1);
  // The base interface's entry record, and the same text as an error.
  EXPECT_EQ(Traced(" ViEBase::GetInterface"), 2);
}

// A release too many must not let the next holder's reference read as none.
TEST_F(EngineObjectTest, AnOverReleaseLeavesTheNextHolderCounted)
{
  VideoEngine *engine = VideoEngine::Create();
  ViECapture *capture = ViECapture::GetInterface(engine);
  EXPECT_EQ(capture->Release(), 0);
  EXPECT_EQ(capture->Release(), -1);
  ViEBase *base = ViEBase::GetInterface(engine);
  EXPECT_EQ(base->LastError(), kViEErrorReleasedTooOften);

  capture = ViECapture::GetInterface(engine);
  EXPECT_FALSE(VideoEngine::Delete(engine));
  EXPECT_EQ(Traced("ViEBase ref count: 1"), 1);
  EXPECT_EQ(base->Release(), 0);
  EXPECT_FALSE(VideoEngine::Delete(engine));
  EXPECT_EQ(Traced("ViECapture ref count: 1"), 1);
  EXPECT_EQ(capture->Release(), 0);
  EXPECT_TRUE(VideoEngine::Delete(engine));
}

TEST_F(EngineObjectTest, EveryInterfaceAddressesTheOneSharedData)
{
  VideoEngine *engine = VideoEngine::Create();
  ViEBase *base = ViEBase::GetInterface(engine);
  ViEEncryption *encryption = ViEEncryption::GetInterface(engine);
  ViECapture *capture = ViECapture::GetInterface(engine);
  // Initialised through one interface, seen by the others.
  ASSERT_EQ(base->Init(), 0);
  EXPECT_EQ(encryption->DisableSRTPMKI(7, 1, 1), -1);
  EXPECT_EQ(Traced("No channel 7"), 1);
  EXPECT_EQ(Traced("not initialized"), 0);
  // A failure of one interface is the last error of all.
  EXPECT_EQ(capture->StartCapture(4242), -1);
  EXPECT_NE(base->LastError(), 0);
  EXPECT_EQ(base->LastError(), 0);
  // Channels made through the base interface are the engine's.
  int channel = -1;
  ASSERT_EQ(base->CreateChannel(channel, kViEChannelRtpRtcp), 0);
  EXPECT_NE(ViEChannelManagerScoped(lvx_test::EngineProbe::Channels(engine)).Channel(channel),
            nullptr);
  EXPECT_EQ(encryption->DisableSRTP(channel, 1, 1), 0);

  EXPECT_EQ(capture->Release(), 0);
  EXPECT_EQ(encryption->Release(), 0);
  EXPECT_EQ(base->Release(), 0);
  EXPECT_TRUE(VideoEngine::Delete(engine));
}

TEST_F(EngineObjectTest, EachGetVideoEngineIsANewLiveEngine)
{
  VideoEngine *first = GetVideoEngine();
  VideoEngine *second = GetVideoEngine();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(VideoEngine::Delete(first));
  EXPECT_EQ(Traced("instance deleted. Remaining instances: 1"), 1);
  EXPECT_TRUE(VideoEngine::Delete(second));
  EXPECT_EQ(Traced("instance deleted. Remaining instances: 0"), 1);
}

// The order the engine's C interface keeps, with a channel and an app-fed
// capture device between start-up and shut-down.
TEST_F(EngineObjectTest, StartsAndShutsDownAsTheCInterfaceDrivesIt)
{
  VideoEngine *engine = VideoEngine::Create();
  ViEBase *base = ViEBase::GetInterface(engine);
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(base->Init(), 0);
  std::string logDir = Trace::GetLogFilePath();
  EXPECT_EQ(VideoEngine::SetLogFilePath(&logDir[0]), 0);
  ViECapture *capture = ViECapture::GetInterface(engine);
  ASSERT_NE(capture, nullptr);
  lvx_test::RecordingSink engineSink;
  EXPECT_EQ(VideoEngine::SetTraceCallback(&engineSink), 0);
  EXPECT_EQ(VideoEngine::SetTraceFilter(4), 0);

  int channel = -1;
  ASSERT_EQ(base->CreateChannel(channel, kViEChannelRtpRtcp), 0);
  int captureId = 4097;  // the caller picks it: the first of the capture block
  ViEExternalCapture *external = nullptr;
  ASSERT_EQ(capture->AllocateExternalCaptureDevice(captureId, external), 0);
  ASSERT_EQ(capture->ConnectCaptureDevice(captureId, channel), 0);
  ASSERT_EQ(capture->StartCapture(captureId), 0);

  EXPECT_EQ(capture->StopCapture(captureId), 0);
  EXPECT_EQ(capture->DisconnectCaptureDevice(channel), 0);
  EXPECT_EQ(capture->ReleaseCaptureDevice(captureId), 0);
  EXPECT_EQ(base->DeleteChannel(channel), 0);
  EXPECT_EQ(capture->Release(), 0);
  EXPECT_EQ(base->Release(), 0);
  EXPECT_TRUE(VideoEngine::Delete(engine));
  EXPECT_EQ(engine, nullptr);
  Flush();
  EXPECT_EQ(engineSink.Count("instance deleted. Remaining instances: 0", 1), 1);
  EXPECT_EQ(VideoEngine::SetTraceCallback(&sink_), 0);
}

TEST_F(EngineObjectTest, SetUpCallsReachTheTrace)
{
  // The switch's own record reaches one of the two sinks, depending on when
  // the trace hands it on; what follows reaches the new one.
  lvx_test::RecordingSink other;
  EXPECT_EQ(VideoEngine::SetTraceCallback(&other), 0);
  EXPECT_EQ(VideoEngine::SetTraceFilter(4), 0);
  VideoEngine *engine = nullptr;
  VideoEngine::Delete(engine);
  Flush();
  const char kSwitch[] = "SetTraceCallback(lvx_engine::TraceCallback = 0x";
  EXPECT_GE(other.Count(kSwitch) + sink_.Count(kSwitch), 1);
  EXPECT_EQ(other.Count("VideoEngine::Delete - No argument", 1), 1);
  EXPECT_EQ(VideoEngine::SetTraceCallback(&sink_), 0);

  // Process-wide: the other tests get theirs back.
  std::string logDir = Trace::GetLogFilePath();
  std::string hookPath = Trace::GetHookFilePath();
  const int hookParams = Trace::GetHookParams();
  char newLogDir[] = "/tmp/lvx_engine_logs";
  EXPECT_EQ(VideoEngine::SetLogFilePath(newLogDir), 0);
  EXPECT_STREQ(Trace::GetLogFilePath(), newLogDir);
  char newHookPath[] = "/tmp/lvx_engine_hooks";
  EXPECT_EQ(VideoEngine::SetHookParams(3, newHookPath), 0);
  EXPECT_EQ(Trace::GetHookParams(), 3);
  EXPECT_STREQ(Trace::GetHookFilePath(), newHookPath);
  VideoEngine::SetLogFilePath(&logDir[0]);
  VideoEngine::SetHookParams(hookParams, &hookPath[0]);
}

}  // namespace
}  // namespace lvx_engine
