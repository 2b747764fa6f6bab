// Engine-wide shared data and the reference counts of the engine's interfaces.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "cpu_wrapper.h"
#include "manager_test_support.h"
#include "device_monitor.h"
#include "process_thread.h"
#include "vie_capturer.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"
#include "vie_input_manager.h"
#include "vie_ref_count.h"
#include "vie_shared_data.h"

namespace lvx_engine {
namespace {

// Reads what the interface implementations read directly.
class SharedDataProbe : public ViESharedData {
 public:
  int InstanceId() const
  {
    return _instanceId;
  }
  ProcessThread &ProcessThreadOf()
  {
    return *_moduleProcessThreadPtr;
  }
  Module *DeviceMonitor()
  {
    return _deviceMonitor;
  }
  ViEChannelManager &Channels()
  {
    return *_channelManager;
  }
  ViEInputManager &Inputs()
  {
    return *_inputManager;
  }
};

// The shape of every engine interface: the interface first, its count
// second, the shared data as a virtual base.
class ProbeInterface {
 public:
  virtual int Release() = 0;

 protected:
  virtual ~ProbeInterface() {}
};

class ProbeInterfaceImpl : public ProbeInterface, public ViERefCount, public virtual ViESharedData {
 public:
  int Release() override
  {
    static const ViEReleaseTexts kTexts = {"ProbeInterface::Release()",
                                           "ProbeInterface release too many times",
                                           "ProbeInterface reference count: %d"};
    return ReleaseInterface(*this, kTexts);
  }
  int LastError()
  {
    return LastErrorInternal();
  }
};

class ProbeEngine : public ProbeInterfaceImpl {};

ProbeInterface *GetProbeInterface(ProbeEngine *engine)
{
  return ViEAddInterfaceReference(static_cast<ProbeInterfaceImpl *>(engine));
}

// Counts its Process calls and lets a test wait for the first.
class CountingModule : public Module {
 public:
  int32_t TimeUntilNextProcess() override
  {
    return 0;
  }
  int32_t Process() override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_;
    called_.notify_all();
    return 0;
  }
  bool WaitForCall()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return called_.wait_for(lock, std::chrono::seconds(5), [this] { return calls_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable called_;
  int calls_ = 0;
};

using SharedDataTest = manager_test::RecordedTest;

TEST_F(SharedDataTest, InstanceIdsCountUpAndAreNeverReused)
{
  auto first = std::make_unique<SharedDataProbe>();
  const int firstId = first->InstanceId();
  EXPECT_GE(firstId, 1);
  first.reset();
  SharedDataProbe second;
  EXPECT_EQ(firstId + 1, second.InstanceId());
  // Built twice, destroyed once.
  EXPECT_EQ(3, Traced("ViESharedData"));
  EXPECT_EQ(1, Traced("~ViESharedData"));
}

TEST_F(SharedDataTest, FreshDataIsUninitialisedWithNoErrorAndTheMachinesCores)
{
  SharedDataProbe shared;
  EXPECT_FALSE(shared.IsInitialized());
  EXPECT_EQ(CpuWrapper::DetectNumberOfCores(), shared.NumberOfCores());
  EXPECT_EQ(0, shared.LastErrorInternal());
  EXPECT_EQ(0, shared.SetInitialized());
  EXPECT_TRUE(shared.IsInitialized());
  EXPECT_EQ(0, shared.SetUnInitialized());
  EXPECT_FALSE(shared.IsInitialized());
}

TEST_F(SharedDataTest, LastErrorIsReadOnceAndTheLatestFailureWins)
{
  SharedDataProbe shared;
  shared.SetLastError(12002);
  shared.SetLastError(12005);
  EXPECT_EQ(12005, shared.LastErrorInternal());
  EXPECT_EQ(0, shared.LastErrorInternal());
}

TEST_F(SharedDataTest, ProcessThreadRunsWithTheDeviceMonitorRegistered)
{
  SharedDataProbe shared;
  // A second registration of the monitor is refused: it is already there.
  EXPECT_EQ(-1, shared.ProcessThreadOf().RegisterModule(shared.DeviceMonitor()));
  CountingModule module;
  ASSERT_EQ(0, shared.ProcessThreadOf().RegisterModule(&module));
  EXPECT_TRUE(module.WaitForCall());
  EXPECT_EQ(0, shared.ProcessThreadOf().DeRegisterModule(&module));
  EXPECT_EQ(0, Traced("has some wrong"));
}

// The managers run on the shared process thread, and the capturers go before
// the encoders they feed: a capturer tells its sinks it goes.
TEST_F(SharedDataTest, DestructionTakesCapturersBeforeTheChannelsTheyFeed)
{
  auto shared = std::make_unique<SharedDataProbe>();
  int channelId = -1;
  ASSERT_EQ(0, shared->Channels().CreateChannel(channelId, kViEChannelRtpRtcp));
  int captureId = 4097;
  ViEExternalCapture *external = nullptr;
  ASSERT_EQ(0, shared->Inputs().CreateExternalCaptureDevice(external, captureId));
  {
    ViEChannelManagerScoped channels(shared->Channels());
    ViEInputManagerScoped inputs(shared->Inputs());
    ASSERT_EQ(0, inputs.Capture(captureId)->RegisterFrameCallback(channelId,
                                                                  channels.Encoder(channelId)));
  }
  shared.reset();
  EXPECT_EQ(1, Traced("FramCallbacks still exist when Provider deleted 1"));
  EXPECT_EQ(1, Traced("Channel 0 deleted"));
}

TEST_F(SharedDataTest, GetInterfaceCountsOneReferenceAndANullEngineGivesNull)
{
  EXPECT_EQ(nullptr, GetProbeInterface(nullptr));
  ProbeEngine engine;
  ProbeInterface *probe = GetProbeInterface(&engine);
  EXPECT_EQ(static_cast<ProbeInterface *>(&engine), probe);
  EXPECT_EQ(1, engine.GetCount());
  EXPECT_EQ(probe, GetProbeInterface(&engine));
  EXPECT_EQ(2, engine.GetCount());
  EXPECT_EQ(1, probe->Release());
  EXPECT_EQ(0, probe->Release());
  EXPECT_EQ(1, Traced("ProbeInterface reference count: 1"));
  EXPECT_EQ(2, Traced("ProbeInterface::Release()"));
  EXPECT_EQ(0, engine.LastError());
}

// An extra release is refused and leaves the count at zero, so the next
// holder's reference still counts and the engine cannot be deleted under it.
TEST_F(SharedDataTest, ReleasingMoreOftenThanFetchedFailsWithoutGoingNegative)
{
  ProbeEngine engine;
  ProbeInterface *probe = GetProbeInterface(&engine);
  EXPECT_EQ(0, probe->Release());
  EXPECT_EQ(-1, probe->Release());
  EXPECT_EQ(12003, engine.LastError());
  EXPECT_EQ(0, engine.GetCount());
  EXPECT_EQ(1, Traced("ProbeInterface release too many times"));
  GetProbeInterface(&engine);
  EXPECT_EQ(1, engine.GetCount());
}

}  // namespace
}  // namespace lvx_engine
