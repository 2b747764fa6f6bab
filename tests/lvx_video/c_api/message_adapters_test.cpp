/*
 * Checks the adapters that turn engine notices into calls of one message function, and the trace
 * sink that passes records to a log writer function. Both sides take plain function pointers, so
 * the recorders here append to global vectors that are cleared before use. A notice should arrive
 * as one message with the adapter's user id, its message type and the data pointer it was given.
 * The notices also write trace lines, which are counted after a flush.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lvx_v_message_adapters.h"
#include "lvx_v_trace_callback_impl.h"
#include "trace_sink.h"

namespace {

struct Message {
  uint64_t userId;
  _LVX_V_MSG_TYPE type;
  void *data;
};

std::vector<Message> g_messages;

void RecordMessage(uint64_t userId, _LVX_V_MSG_TYPE type, void *data)
{
  g_messages.push_back({userId, type, data});
}

class MessageAdaptersTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    // The base class sets up the trace sink that Flush and sink_ rely on.
    TracedTest::SetUp();
    g_messages.clear();
  }
  // Its address serves as a non-null owner; the value is not used.
  int owner_ = 0;
};

TEST_F(MessageAdaptersTest, EachNoticeReachesTheCallbackAsItsMessage)
{
  lvx_engine::DeviceChangeRecord device = {};
  CapFirFrameImpl firstFrame(&owner_, 11, RecordMessage);
  VideoCaptureDeviceChangeImpl deviceChange(12, RecordMessage);
  ViEUpResampleImpl upResample(&owner_, 13, RecordMessage);
  const struct {
    std::function<void()> notice;
    uint64_t userId;
    _LVX_V_MSG_TYPE type;
    void *data;
    // Part of the trace line the notice must write, looked up once all the cases have run.
    const char *before;
  } cases[] = {
      {[&] { firstFrame.NotifyCapFirFrame(); }, 11, LVX_V_MSG_CAPTURE_FIRST_FRAME, nullptr,
       "NotifyCapFirFrame>NotifyCapFirFrame before"},
      {[&] { deviceChange.OnCapDeviceChange(); }, 12, LVX_V_MSG_DEVICE_CHANGE, nullptr,
       "OnCapDeviceChange>start"},
      {[&] { deviceChange.OnCapDeviceChangeHandle(&device); }, 12, LVX_V_MSG_DEVICE_CHANGE, &device,
       "OnCapDeviceChangeHandle start"},
      {[&] { upResample.UpResample(); }, 13, LVX_V_MSG_ENCODER_UP_RESAMPLE, nullptr,
       "UpResample>start"},
  };
  for (const auto &c : cases) {
    g_messages.clear();
    c.notice();
    ASSERT_EQ(1u, g_messages.size()) << c.before;
    EXPECT_EQ(c.userId, g_messages[0].userId);
    EXPECT_EQ(c.type, g_messages[0].type);
    EXPECT_EQ(c.data, g_messages[0].data);
  }
  // Each line once, told apart by the function that wrote it.
  Flush();
  for (const auto &c : cases) {
    EXPECT_EQ(1, sink_.Count(c.before)) << c.before;
  }
  // Replaces the user id 11 given at construction, so the next notice must carry 21.
  firstFrame.SetCallback(21, RecordMessage);
  firstFrame.NotifyCapFirFrame();
  EXPECT_EQ(21u, g_messages.back().userId);
}

// A null function silences an adapter, and so does a null owner even when a function is set.
TEST_F(MessageAdaptersTest, WithoutAFunctionOrOwnerNoticesAreDropped)
{
  VideoCaptureDeviceChangeImpl deviceChange(1, nullptr);
  ViEUpResampleImpl noFunction(&owner_, 1, nullptr);
  ViEUpResampleImpl noOwner(nullptr, 1, RecordMessage);
  deviceChange.OnCapDeviceChange();
  deviceChange.OnCapDeviceChangeHandle(&owner_);
  noFunction.UpResample();
  noOwner.UpResample();
  EXPECT_TRUE(g_messages.empty());
}

struct Written {
  const char *file;
  int line;
  const char *function;
  int traceClass;
  int level;
  int buffered;
  // A copy, because the sink hands over the caller's buffer, which can change after the call.
  std::string text;
};
std::vector<Written> g_written;

void RecordWrite(const char *file, int line, const char *function, int traceClass,
                 lvx_engine::TraceLevel level, int buffered, const char *text)
{
  g_written.push_back({file, line, function, traceClass, level, buffered, text});
}

TEST(TraceCallbackImplTest, RecordsReachTheWriterAsEndedLines)
{
  g_written.clear();
  TraceCallbackImpl sink(RecordWrite);
  // The line is ended in place: for length 6 the newline goes to index 6 and the terminator to
  // index 7, while index 8 stays 'X'. A caller therefore needs two writable bytes past the text.
  char text[16] = "abcdefXXXXXXXXX";
  sink.Print(3, lvx_engine::kTraceWarning, text, 6, 1);
  ASSERT_EQ(1u, g_written.size());
  EXPECT_EQ(nullptr, g_written[0].file);
  EXPECT_EQ(0, g_written[0].line);
  EXPECT_EQ(nullptr, g_written[0].function);
  EXPECT_EQ(3, g_written[0].traceClass);
  EXPECT_EQ(lvx_engine::kTraceWarning, g_written[0].level);
  EXPECT_EQ(1, g_written[0].buffered);
  EXPECT_EQ("abcdef\n", g_written[0].text);
  EXPECT_EQ('X', text[8]);

  // Without a writer the text is still ended in place, but nothing is recorded.
  TraceCallbackImpl silent(nullptr);
  char other[8] = "xyzXXXX";
  silent.Print(1, lvx_engine::kTraceError, other, 3, 0);
  EXPECT_STREQ("xyz\n", other);
  EXPECT_EQ(1u, g_written.size());
}

}  // namespace
