// Frame providers: registration, fan-out with copies, queries and destruction.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../trace_sink.h"
#include "video_frame.h"
#include "vie_frame_provider_base.h"

namespace lvx_engine {
namespace {

// Runs ViEFrameProviderBase between an owner that logs its change notices and sinks that record
// what they are handed. A sink registers with the provider, the provider passes frames, notices
// and queries on to it, and the test then reads what the sink stored. Sinks scribble on their
// frames, so a buffer shared by mistake shows up as a wrong first byte. The provider calls sinks
// still registered when it is destroyed, so a sink must either outlive it or be deregistered
// first. The sinks' vectors have no lock; the threaded tests read them after joining.
class TestProvider : public ViEFrameProviderBase {
 public:
  TestProvider() : ViEFrameProviderBase(kProviderId, 3) {}
  int FrameCallbackChanged() override
  {
    events.push_back("changed");
    return 0;
  }
  static constexpr int kProviderId = 4097;
  std::vector<std::string> events;
};

// A sink that records what it is handed and scribbles on its frame.
class TestSink : public ViEFrameCallback {
 public:
  // The log is optional. Given the provider's own event list, it puts the sink's and the owner's
  // notices in one sequence, so their order can be checked.
  explicit TestSink(std::vector<std::string> *log = nullptr) : log_(log) {}
  // The first byte and the motion level are recorded before either is changed, so the vectors hold
  // what arrived. A level of -1 counts as not yet set: the sink then writes its own, and any other
  // value is left alone.
  void DeliverFrame(int id, VideoFrame &frame, int, const unsigned int *, int *imotion) override
  {
    deliveredId = id;
    frames.push_back(&frame);
    firstBytes.push_back(frame.Buffer()[0]);
    motionSeen.push_back(*imotion);
    if (*imotion == -1) {
      *imotion = motionToWrite;
    }
    frame.Buffer()[0] = 0xEE;
  }
  int IncomingFrameRemind(int &skip, VFrameInfo &) override
  {
    skip = skipToWrite;
    return 0;
  }
  void DelayChanged(int id, int delay) override
  {
    if (log_ != nullptr) {
      log_->push_back("delay " + std::to_string(id) + " " + std::to_string(delay));
    }
  }
  int GetEncRealSetFrameRate(int &frameRate) override
  {
    frameRate = preferred[2];
    return 0;
  }
  int GetPreferedFrameSettings(int &width, int &height, int &frameRate) override
  {
    width = preferred[0];
    height = preferred[1];
    frameRate = preferred[2];
    return preferenceResult;
  }
  void ProviderDestroyed(int id) override
  {
    destroyedId = id;
  }

  int deliveredId = 0;
  int destroyedId = 0;
  int motionToWrite = 7;
  int skipToWrite = 0;
  // Width, height and frame rate. Both queries read the rate from index 2, but preferenceResult
  // affects GetPreferedFrameSettings alone.
  int preferred[3] = {0, 0, 0};
  int preferenceResult = 0;
  std::vector<VideoFrame *> frames;
  std::vector<unsigned char> firstBytes;
  std::vector<int> motionSeen;

 private:
  std::vector<std::string> *log_;
};

void FillFrame(VideoFrame &frame, unsigned char value)
{
  // A fatal assertion in a helper leaves the helper, not the test that called it, so the caller
  // would go on with an unfilled frame.
  ASSERT_EQ(0, frame.VerifyAndAllocate(64));
  memset(frame.Buffer(), value, 64);
  frame._bufferLength = 64;
  frame.SetSize(8, 4);
}

class FrameProviderTest : public lvx_test::TracedTest {
 protected:
  // Error records also arrive at once; the buffered copies count each record once.
  int Records(const std::string &text)
  {
    Flush();
    return sink_.Count(text, 1);
  }
};

TEST_F(FrameProviderTest, RegistrationTellsTheSinkAndTheOwnerAndRefusesRepeats)
{
  TestProvider provider;
  TestSink sink(&provider.events);
  EXPECT_EQ(-1, provider.RegisterFrameCallback(1, nullptr));
  EXPECT_EQ(0, provider.RegisterFrameCallback(1, &sink));
  // The sink's address decides what a repeat is: a different first argument does not make it a new
  // registration.
  EXPECT_EQ(-1, provider.RegisterFrameCallback(2, &sink));
  // The sink hears its delay before the owner hears of the change. The refused null and the
  // refused repeat add no event.
  EXPECT_EQ(std::vector<std::string>({"delay 4097 0", "changed"}), provider.events);
  EXPECT_EQ(1, provider.NumberOfRegistersFrameCallbacks());
  EXPECT_TRUE(provider.IsFrameCallbackRegistered(&sink));
  EXPECT_EQ(1, Records("already registered"));
  EXPECT_EQ(1, Records(" No argument"));

  VideoFrame frame;
  FillFrame(frame, 0x11);
  provider.DeliverFrame(frame, 0, nullptr);
  ASSERT_EQ(1u, sink.frames.size());
  // One sink: the caller's own frame, no copy.
  EXPECT_EQ(&frame, sink.frames[0]);
  // The sink is given the provider's id, 4097, not the 1 passed at registration.
  EXPECT_EQ(TestProvider::kProviderId, sink.deliveredId);

  TestSink stranger;
  EXPECT_EQ(-1, provider.DeregisterFrameCallback(&stranger));
  EXPECT_EQ(1, Records("not found"));
  // Still the two events from registration: a failed removal does not notify the owner.
  EXPECT_EQ(2u, provider.events.size());
  EXPECT_EQ(0, provider.DeregisterFrameCallback(&sink));
  EXPECT_EQ("changed", provider.events.back());
  EXPECT_EQ(0, provider.NumberOfRegistersFrameCallbacks());
  EXPECT_FALSE(provider.IsFrameCallbackRegistered(&sink));
  EXPECT_EQ(-1, provider.DeregisterFrameCallback(nullptr));
}

TEST_F(FrameProviderTest, SeveralSinksEachGetAFreshCopyAndShareTheMotionLevel)
{
  TestSink sinks[2];  // outlive the provider, which tells them it goes
  TestProvider provider;
  for (TestSink &sink : sinks) {
    ASSERT_EQ(0, provider.RegisterFrameCallback(5, &sink));
  }
  VideoFrame frame;
  FillFrame(frame, 0x22);
  // Delivering twice shows that the extra frame is kept between deliveries. Both sinks overwrite
  // byte 0 with 0xEE, so reading 0x22 each time means the copy was renewed before each call.
  provider.DeliverFrame(frame, 0, nullptr);
  provider.DeliverFrame(frame, 0, nullptr);

  // The caller's frame is untouched; each sink saw the original bytes.
  EXPECT_EQ(0x22, frame.Buffer()[0]);
  for (TestSink &sink : sinks) {
    ASSERT_EQ(2u, sink.frames.size());
    EXPECT_NE(&frame, sink.frames[0]);
    EXPECT_EQ(sink.frames[0], sink.frames[1]);  // one reused extra frame
    EXPECT_EQ(std::vector<unsigned char>({0x22, 0x22}), sink.firstBytes);
  }
  // Sinks are visited by address; the first writes the level, the second reads it.
  TestSink &first = &sinks[0] < &sinks[1] ? sinks[0] : sinks[1];
  TestSink &second = &first == &sinks[0] ? sinks[1] : sinks[0];
  // The level starts at -1 again for each delivery. The first sink sees -1 and writes 7; the
  // second sees 7 and leaves it.
  EXPECT_EQ(std::vector<int>({-1, -1}), first.motionSeen);
  EXPECT_EQ(std::vector<int>({7, 7}), second.motionSeen);
}

TEST_F(FrameProviderTest, QueriesTakeTheLargestOfEachValue)
{
  struct Case {
    const char *name;
    int a[4];  // width, height, frame rate, result of the preference
    int b[4];
    int expected[3];
  };
  // The maximum is taken value by value, so 640x360 at 15 and 320x480 at 30 give 640x480 at 30, a
  // format neither sink asked for. A sink whose result is -1 drops out with all its values, and
  // with no sink left the answer is zeros.
  const Case cases[] = {
      {"both answer", {640, 360, 15, 0}, {320, 480, 30, 0}, {640, 480, 30}},
      {"one without preference", {640, 360, 15, 0}, {1920, 1080, 60, -1}, {640, 360, 15}},
      {"none with preference", {640, 360, 15, -1}, {1920, 1080, 60, -1}, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestProvider provider;
    TestSink a;
    TestSink b;
    for (int i = 0; i < 3; ++i) {
      a.preferred[i] = c.a[i];
      b.preferred[i] = c.b[i];
    }
    a.preferenceResult = c.a[3];
    b.preferenceResult = c.b[3];
    ASSERT_EQ(0, provider.RegisterFrameCallback(1, &a));
    ASSERT_EQ(0, provider.RegisterFrameCallback(2, &b));
    // Starting from -5 shows that the zeros in the last case are written, not left over.
    int best[3] = {-5, -5, -5};
    EXPECT_EQ(0, provider.GetBestFormat(best[0], best[1], best[2]));
    EXPECT_EQ(std::vector<int>(c.expected, c.expected + 3), std::vector<int>(best, best + 3));
    int frameRate = -5;
    provider.GetEncodeFrameRate(frameRate);
    // The encode rate ignores the preference result: in the second case it is 60, while the best
    // format says 15.
    EXPECT_EQ(c.a[2] > c.b[2] ? c.a[2] : c.b[2], frameRate);
    // These sinks are declared after the provider and so are destroyed before it. Left registered,
    // they would be called by its destructor when already gone.
    provider.DeregisterFrameCallback(&a);
    provider.DeregisterFrameCallback(&b);
  }
}

TEST_F(FrameProviderTest, AdvanceNoticeReachesEverySinkWithTheCallersFlag)
{
  TestProvider provider;
  TestSink a;
  TestSink b;
  b.skipToWrite = 1;
  ASSERT_EQ(0, provider.RegisterFrameCallback(1, &a));
  ASSERT_EQ(0, provider.RegisterFrameCallback(2, &b));
  int skip = 0;
  VFrameInfo info{};
  EXPECT_EQ(0, provider.IncomingFrameRemind(skip, info));
  // The later sink by address has the last word.
  EXPECT_EQ(&a < &b ? 1 : 0, skip);
  provider.DeregisterFrameCallback(&a);
  provider.DeregisterFrameCallback(&b);
}

TEST_F(FrameProviderTest, DestructionTellsTheSinksLeft)
{
  TestSink sink;
  {
    TestProvider provider;
    ASSERT_EQ(0, provider.RegisterFrameCallback(1, &sink));
  }
  EXPECT_EQ(TestProvider::kProviderId, sink.destroyedId);
  EXPECT_EQ(1, Records("FramCallbacks still exist when Provider deleted 1"));
}

TEST_F(FrameProviderTest, RegistrationWaitsForADeliveryInProgress)
{
  TestSink steady;
  TestSink coming;
  TestProvider provider;
  ASSERT_EQ(0, provider.RegisterFrameCallback(1, &steady));
  VideoFrame frame;
  FillFrame(frame, 0x33);
  std::atomic<bool> done{false};
  std::thread deliverer([&] {
    for (int i = 0; i < 200; ++i) {
      provider.DeliverFrame(frame, 0, nullptr);
      // While steady is the sole sink it gets this very frame and leaves 0xEE in it. Without the
      // reset the next round would record that byte instead of 0x33.
      frame.Buffer()[0] = 0x33;
    }
    done = true;
  });
  while (!done) {
    EXPECT_EQ(0, provider.RegisterFrameCallback(2, &coming));
    EXPECT_EQ(0, provider.DeregisterFrameCallback(&coming));
  }
  deliverer.join();
  // No delivery is lost or doubled for the sink that stays, however often the other one comes and
  // goes.
  EXPECT_EQ(200u, steady.frames.size());
  for (unsigned char first : steady.firstBytes) {
    ASSERT_EQ(0x33, first);
  }
  provider.DeregisterFrameCallback(&steady);
}

TEST_F(FrameProviderTest, ASinkWhoseCopyFailedSkipsTheFrame)
{
  TestSink sinks[2];
  TestProvider provider;
  for (TestSink &sink : sinks) {
    ASSERT_EQ(0, provider.RegisterFrameCallback(5, &sink));
  }
  VideoFrame good;
  FillFrame(good, 0x44);
  provider.DeliverFrame(good, 0, nullptr);
  // A length no copy can take: the extra frame still holds the previous picture.
  VideoFrame bad;
  FillFrame(bad, 0x55);
  bad._bufferLength = 0x80000000u;
  provider.DeliverFrame(bad, 0, nullptr);
  bad._bufferLength = 64;
  for (TestSink &sink : sinks) {
    // One entry means the second delivery never reached the sinks. Calling them with the stale
    // extra frame would have added another byte.
    EXPECT_EQ(std::vector<unsigned char>({0x44}), sink.firstBytes);
  }
  // The copy is tried for each sink, so one bad frame with two sinks leaves two records.
  EXPECT_EQ(2, Records("CopyFrame err"));
}

TEST_F(FrameProviderTest, AdvanceNoticeAndQueriesRunBesideRegistration)
{
  TestSink steady;
  TestSink coming;
  TestProvider provider;
  ASSERT_EQ(0, provider.RegisterFrameCallback(1, &steady));
  std::atomic<bool> done{false};
  std::thread module([&] {
    VFrameInfo info = {};
    for (int i = 0; i < 500; ++i) {
      int skip = 0;
      provider.IncomingFrameRemind(skip, info);
      // The steady sink must be found on each of the 500 rounds, even while the main thread is
      // changing the set of sinks.
      EXPECT_TRUE(provider.IsFrameCallbackRegistered(&steady));
    }
    done = true;
  });
  while (!done) {
    EXPECT_EQ(0, provider.RegisterFrameCallback(2, &coming));
    EXPECT_EQ(0, provider.DeregisterFrameCallback(&coming));
  }
  module.join();
  provider.DeregisterFrameCallback(&steady);
}

}  // namespace
}  // namespace lvx_engine
