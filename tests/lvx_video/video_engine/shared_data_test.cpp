// Engine-wide shared data and the reference counts of the engine's interfaces.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "../trace_sink.h"
#include "cpu_wrapper.h"
#include "device_monitor.h"
#include "process_thread.h"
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

using SharedDataTest = lvx_test::TracedTest;

TEST_F(SharedDataTest, InstanceIdsCountUpAndAreNeverReused)
{
  auto first = std::make_unique<SharedDataProbe>();
  const int firstId = first->InstanceId();
  EXPECT_GE(firstId, 1);
  first.reset();
  SharedDataProbe second;
  EXPECT_EQ(firstId + 1, second.InstanceId());
  EXPECT_EQ(1, sink_.Count("ViESharedData"));
  EXPECT_EQ(1, sink_.Count("~ViESharedData"));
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
  EXPECT_EQ(0, sink_.Count("has some wrong"));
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
  EXPECT_EQ(1, sink_.Count("ProbeInterface reference count: 1"));
  EXPECT_EQ(2, sink_.Count("ProbeInterface::Release()"));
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
  EXPECT_EQ(1, sink_.Count("ProbeInterface release too many times"));
  GetProbeInterface(&engine);
  EXPECT_EQ(1, engine.GetCount());
}

}  // namespace
}  // namespace lvx_engine
