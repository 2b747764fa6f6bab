/*
 * Sends records through the trace and checks what a recording sink receives. A record can arrive
 * by two routes: during the call itself (buffered 0), or from a queue that the writer thread or
 * Flush empties later (buffered 1). Tests on the shared fixture use the one process-wide trace,
 * which is created before each of them and returned after it. The buffer and record-piece tests
 * build their own TraceLinux object instead, so that queue limits and text lengths can be checked
 * without the writer thread taking records in between.
 */
#include <gtest/gtest.h>

#include <regex.h>

#include <string>
#include <thread>
#include <vector>

#include "trace.h"
#include "trace_linux.h"
#include "trace_sink.h"

namespace {

using lvx_engine::kTraceDebug;
using lvx_engine::kTraceError;
using lvx_engine::kTraceInfo;
using lvx_engine::kTraceWarning;
using lvx_engine::Trace;
using lvx_engine::TraceLevel;
using lvx_test::TraceRecord;

// Whole-text match with a POSIX extended expression.
bool Matches(const std::string &text, const std::string &pattern)
{
  regex_t re;
  // The anchors are glued on as text, so a pattern with a top-level alternative needs its own
  // parentheses: "a|b" would become "^a|b$" and accept any text that starts with a. When
  // compilation fails there is nothing to free, hence the early return.
  if (regcomp(&re, ("^" + pattern + "$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
    ADD_FAILURE() << "bad pattern " << pattern;
    return false;
  }
  const bool match = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return match;
}

class TraceTest : public lvx_test::TracedTest {
 protected:
  // Buffered records of the test itself: the writer thread's own start
  // records may come in late.
  std::vector<TraceRecord> Buffered()
  {
    std::vector<TraceRecord> out;
    // Records() returns a copy made under the sink's lock, so the loop stays valid while the
    // writer thread goes on adding records.
    for (const TraceRecord &r : sink_.Records()) {
      if (r.buffered == 1 && r.text.find("THREAD:") == std::string::npos &&
          r.text.find("Thread info:") == std::string::npos) {
        out.push_back(r);
      }
    }
    return out;
  }
};

TEST_F(TraceTest, FilterPassesByVerbosityClass)
{
  // Each row is one filter setting, one record and the expected outcome. The level matters as well
  // as the class: under filter 2 a class 4 record passes as kTraceError but not as kTraceInfo,
  // while class 5 passes even under filter 0.
  struct Case {
    unsigned filter;
    int traceClass;
    TraceLevel level;
    bool passes;
  } cases[] = {
      {0, 5, kTraceDebug, true},   {0, 1, kTraceInfo, false}, {0, 4, kTraceError, false},
      {1, 1, kTraceInfo, true},    {1, 2, kTraceInfo, false}, {1, 4, kTraceError, false},
      {2, 2, kTraceWarning, true}, {2, 4, kTraceError, true}, {2, 3, kTraceInfo, false},
      {2, 4, kTraceInfo, false},   {4, 4, kTraceDebug, true}, {4, 3, kTraceInfo, true},
      {3, 4, kTraceInfo, false},
  };
  for (const Case &c : cases) {
    // Every row uses the same text, so a "probe" left from a passing row would make the next
    // rejected row look as if it had passed.
    sink_.Clear();
    Trace::SetLevelFilter(c.filter);
    Trace::Add(__FILE__, __LINE__, __FUNCTION__, c.traceClass, c.level, -1, "probe");
    Flush();
    // Compares presence, not an exact count, because some records arrive both at once and from the
    // buffer.
    EXPECT_EQ(sink_.Count("probe") > 0, c.passes)
        << "filter " << c.filter << " class " << c.traceClass << " level " << c.level;
  }
  // The start value 99 is no filter used here, so reading 3, the filter of the last row, shows
  // that the call really wrote its result.
  unsigned filter = 99;
  Trace::LevelFilter(filter);
  EXPECT_EQ(filter, 3u);
}

TEST_F(TraceTest, ErrorAndApiRecordsArriveAtOnceAndAgainFromTheBuffer)
{
  Trace::SetLevelFilter(2);
  Trace::Add(__FILE__, __LINE__, __FUNCTION__, 4, kTraceError, -1, "broken %d", 7);
  Trace::Add(__FILE__, __LINE__, __FUNCTION__, 1, kTraceInfo, -1, "api call");
  // Counted before Flush and with buffered 0, so these two can only be met by delivery inside Add.
  EXPECT_EQ(sink_.Count("broken 7", 0), 1);
  EXPECT_EQ(sink_.Count("api call", 0), 1);
  Flush();
  // Waits instead of counting, since the writer thread may have taken the records and still be
  // handing them over when Flush returns.
  ASSERT_TRUE(sink_.WaitFor("broken 7", 1));
  ASSERT_TRUE(sink_.WaitFor("api call", 1));
  // The queued copy has the same text, without the sink's line end.
  for (const TraceRecord &r : sink_.Records()) {
    // The sink writes a line end into the text it is handed. If the queued copy shared that
    // storage, the line end could show up in the second delivery.
    EXPECT_EQ(r.text.find('\n'), std::string::npos) << r.text;
  }
}

TEST_F(TraceTest, HeadersFollowTheClassAndLevel)
{
  // Matches stamps such as "03-09 14:05:07.123": month and day or day and month, then the time
  // with milliseconds.
  const std::string stamp = "[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}";
  struct Case {
    int traceClass;
    TraceLevel level;
    std::string pattern;
  } cases[] = {
      {1, kTraceDebug,
       stamp + R"( t:0x[0-9a-f]{4,} <trace_test\.cpp:[0-9]+>Call Function:TestBody msg)"},
      {1, kTraceWarning, "W:" + stamp + R"( t:0x[0-9a-f]{4,} TestBody:msg)"},
      {3, kTraceInfo, "I:" + stamp + "  msg"},
      {3, kTraceDebug, "D:" + stamp + R"( t:0x[0-9a-f]{4,} msg)"},
      {4, kTraceInfo, "I:" + stamp + R"( t:0x[0-9a-f]{4,} <trace_test\.cpp:[0-9]+::TestBody>msg)"},
  };
  for (const Case &c : cases) {
    sink_.Clear();
    // The function name is passed with its scopes, while the patterns expect just "TestBody", so
    // this also checks that everything up to the last "::" is removed.
    Trace::Add(__FILE__, __LINE__, "lvx::TraceTest::TestBody", c.traceClass, c.level, -1, "msg");
    Flush();
    const std::vector<TraceRecord> records = Buffered();
    // Class 1 records are also delivered at once; Buffered() drops that copy, which is why one
    // record is right for every row. It must be an ASSERT because records[0] is read next.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(Matches(records[0].text, c.pattern)) << records[0].text << " !~ " << c.pattern;
    EXPECT_EQ(records[0].traceClass, c.traceClass);
    EXPECT_EQ(records[0].level, c.level);
  }
}

TEST_F(TraceTest, NullFileGivesNoHeaderAndNullFormatNothing)
{
  Trace::Add(nullptr, 0, nullptr, 4, kTraceInfo, -1, "bare %s", "text");
  Trace::Add(__FILE__, __LINE__, __FUNCTION__, 4, kTraceInfo, -1, nullptr);
  Flush();
  const std::vector<TraceRecord> records = Buffered();
  // Two calls but one record: the null format produced nothing at all, not even a header.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "bare text");
}

TEST_F(TraceTest, LongMessageIsCutAt398Characters)
{
  const std::string message(500, 'm');
  Trace::Add(__FILE__, __LINE__, __FUNCTION__, 4, kTraceInfo, -1, "%s", message.c_str());
  Flush();
  // Cutting the message is itself traced, and that report comes with buffered 0.
  ASSERT_TRUE(sink_.WaitFor("vsnprintf_s failed", 0));
  bool found = false;
  for (const TraceRecord &r : Buffered()) {
    if (r.text.find("mmmm") != std::string::npos) {
      // The limit covers the whole record. The header takes its share of the 398 characters, so
      // fewer than 398 of the 500 letters survive.
      EXPECT_EQ(r.text.size(), 398u);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(TraceTest, ApiLinesHaveTheirLabelsAndSkipTheFilter)
{
  // Filter 0 rejects a class 1 kTraceInfo record given to Add, so whatever arrives below has
  // bypassed the filter.
  Trace::SetLevelFilter(0);
  Trace::ParamInput(1, "%-37s%d", "uiWidth", 640);
  Trace::ParamInput(0, "%-37s%d", "uiHeight", 480);
  Trace::ParamOutput(1, "x");
  Trace::ParamConfig(1, "y");
  Trace::FuncIn("lvx::LVX_V_Engine_Init");
  Trace::FuncOut("LVX_V_Engine_Init");
  std::vector<TraceRecord> records;
  for (const TraceRecord &r : sink_.Records()) {
    if (r.buffered == 0) {
      records.push_back(r);
    }
  }
  ASSERT_EQ(records.size(), 6u);  // all delivered at once
  // The label fills 16 columns. "%-37s" then pads the 7 letters of uiWidth with 30 spaces, and 640
  // follows directly.
  EXPECT_EQ(records[0].text,
            "In:             " + std::string("uiWidth") + std::string(30, ' ') + "640");
  // A first argument of 0 leaves the label column blank, so the value lines up under the labelled
  // line before it.
  EXPECT_EQ(records[1].text.substr(0, 16), std::string(16, ' '));
  EXPECT_EQ(records[2].text, "Out:            x");
  EXPECT_EQ(records[3].text, "Conf:           y");
  // The entry line opens with a rule of 86 dashes and a line break, and loses the "lvx::" scope.
  // The exit line has neither the function name nor the thread id.
  EXPECT_TRUE(Matches(records[4].text,
                      std::string(86, '-') + "\r\n.* t:0x[0-9a-f]{4,} Fxn IN: LVX_V_Engine_Init"))
      << records[4].text;
  EXPECT_TRUE(Matches(records[5].text, "[0-9]{2}-[0-9]{2} [0-9:.]{12} Fxn Out")) << records[5].text;
  for (const TraceRecord &r : records) {
    EXPECT_EQ(r.traceClass, 1);
    EXPECT_EQ(r.level, kTraceInfo);
  }
}

TEST_F(TraceTest, StatisticsLinesAreOnlyBuffered)
{
  Trace::ChrFuncIn("GetStatistics");
  Trace::ChrParamInput(1, "%-37s%u", "uiFrames", 3u);
  Trace::ChrParamOutput(1, "z");
  Trace::ChrFuncOut("GetStatistics");
  EXPECT_EQ(sink_.Count("GetStatistics", 0), 0);  // never delivered at once
  Flush();
  std::vector<TraceRecord> records;
  for (const TraceRecord &r : Buffered()) {
    if (r.traceClass == 3) {
      records.push_back(r);
    }
  }
  ASSERT_EQ(records.size(), 4u);
  EXPECT_NE(records[0].text.find("Fxn IN: GetStatistics"), std::string::npos);
  // This label is also 16 characters wide: 13 for "arguments In:" and 3 spaces.
  EXPECT_EQ(records[1].text.substr(0, 16), "arguments In:   ");
  EXPECT_EQ(records[2].text, "Out:            z");
  for (const TraceRecord &r : records) {
    EXPECT_EQ(r.traceClass, 3);
  }
}

TEST_F(TraceTest, WriterThreadDeliversInOrder)
{
  for (int i = 0; i < 300; ++i) {
    Trace::Add(nullptr, 0, nullptr, 4, kTraceDebug, -1, "seq %d", i);
  }
  // There is no Flush here, so the writer thread has to deliver by itself. With order kept, the
  // arrival of the last record means that the 299 before it are already in the sink. 300 records
  // also stay well below the 999 a buffer takes before it starts dropping.
  ASSERT_TRUE(sink_.WaitFor("seq 299", 1));
  std::vector<TraceRecord> records;
  for (const TraceRecord &r : Buffered()) {
    if (r.text.rfind("seq ", 0) == 0) {
      records.push_back(r);
    }
  }
  ASSERT_EQ(records.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(records[i].text, "seq " + std::to_string(i));
  }
}

// A sink that records once more while it is handed a buffered record: the new
// record lands in the other buffer and comes with the next delivery.
class EchoSink : public lvx_test::RecordingSink {
 public:
  void Print(int traceClass, TraceLevel level, char *text, int length, int buffered) override
  {
    // Reacts to the queued delivery of exactly "first", so the echo does not set off another echo.
    const bool first = buffered == 1 && std::string(text, length) == "first";
    RecordingSink::Print(traceClass, level, text, length, buffered);
    if (first) {
      Trace::Add(nullptr, 0, nullptr, 4, kTraceInfo, -1, "echo");
    }
  }
};

TEST_F(TraceTest, RecordsMadeDuringADeliveryGoToTheOtherBuffer)
{
  EchoSink echo;
  Trace::SetTraceCallback(&echo);
  Trace::Add(nullptr, 0, nullptr, 4, kTraceInfo, -1, "first");
  ASSERT_TRUE(echo.WaitFor("echo", 1));
  EXPECT_EQ(echo.Count("first", 1), 1);
  EXPECT_EQ(echo.Count("echo", 1), 1);
  // The trace holds a pointer to echo, which is destroyed at the end of this body, before TearDown
  // runs. The fixture's sink has to be back in place by then.
  Trace::SetTraceCallback(&sink_);
}

TEST_F(TraceTest, DebugPointLogsItsModeAndConnections)
{
  lvx_engine::trace_debug_point on("ViESender", "SendPacket", 1);
  lvx_engine::trace_debug_point off("RTPReceiver", "receivePacket", 0);
  on.ConnectInnerTSAndRtpTS(10, 20);
  off.ConnectInnerTSAndRtpTS(30, 40);
  Flush();
  // A debug point announces itself whatever its mode; the mode decides whether later connections
  // are logged, as the counts of 1 and 0 below show.
  EXPECT_EQ(sink_.Count("Creat a debug point: ViESender-SendPacket    PrintMode enable"), 1);
  EXPECT_EQ(sink_.Count("Creat a debug point: RTPReceiver-receivePacket    PrintMode disable"), 1);
  EXPECT_EQ(sink_.Count("connect InnerTimestamp 10 and RtpTimestamp 20"), 1);
  EXPECT_EQ(sink_.Count("connect InnerTimestamp 30"), 0);
  const std::string longName(100, 'c');
  lvx_engine::trace_debug_point bad(longName.c_str(), "p", 1);
  EXPECT_EQ(sink_.Count("memcpy_s failed", 0), 1);
}

TEST_F(TraceTest, DirectorySettingsKeep255Characters)
{
  Trace::SetLogFilePath("/data/logs");
  EXPECT_STREQ(Trace::GetLogFilePath(), "/data/logs");
  Trace::SetLogFilePath(nullptr);
  EXPECT_STREQ(Trace::GetLogFilePath(), "/data/logs");
  const std::string longPath(300, 'p');
  Trace::SetHookParams(3, longPath.c_str());
  EXPECT_EQ(Trace::GetHookParams(), 3);
  EXPECT_EQ(std::string(Trace::GetHookFilePath()), longPath.substr(0, 255));
  // The number and the path are set independently: a null path still changes the number to 5 and
  // keeps the earlier, shortened path.
  Trace::SetHookParams(5, nullptr);
  EXPECT_EQ(Trace::GetHookParams(), 5);
  EXPECT_EQ(std::string(Trace::GetHookFilePath()), longPath.substr(0, 255));
}

TEST(TraceLifecycleTest, LastReturnResetsTheFilterAndDropsTheSink)
{
  lvx_test::RecordingSink sink;
  // Without a trace the sink is refused. This relies on the earlier tests having returned every
  // reference they took.
  EXPECT_EQ(Trace::SetTraceCallback(&sink), -1);  // no trace yet
  Trace::CreateTrace();
  Trace::CreateTrace();
  Trace::SetLevelFilter(4);
  // Two creates need two returns. The first leaves the filter at 4, and the second takes the last
  // reference and sets it back to 0.
  Trace::ReturnTrace();
  unsigned filter = 0;
  Trace::LevelFilter(filter);
  EXPECT_EQ(filter, 4u);  // one reference left
  Trace::ReturnTrace();
  Trace::LevelFilter(filter);
  EXPECT_EQ(filter, 0u);
  Trace::Add(__FILE__, __LINE__, __FUNCTION__, 5, kTraceError, -1, "dropped");
  EXPECT_TRUE(sink.Records().empty());
}

// The buffers themselves, on a trace whose writer thread is not started.
class TraceBufferTest : public ::testing::Test {
 protected:
  void Fill(int from, int to)
  {
    // Queues r<from> up to r<to - 1> directly, with no filter and no header, so the delivered
    // texts can be compared literally.
    for (int i = from; i < to; ++i) {
      const std::string text = "r" + std::to_string(i);
      trace_.AddMessageToList(text.c_str(), static_cast<uint16_t>(text.size()), kTraceInfo, 4);
    }
  }
  lvx_engine::TraceLinux trace_;
  lvx_test::RecordingSink sink_;
};

TEST_F(TraceBufferTest, The999thRecordIsFollowedByTheWarning)
{
  trace_.SetTraceCallbackImpl(&sink_);
  Fill(0, 1005);
  trace_.WriteToFile();
  std::vector<TraceRecord> records = sink_.Records();
  // Of the 1005 records, r0 to r998 are stored, the warning takes the 1000th place, and r999 to
  // r1004 are dropped.
  ASSERT_EQ(records.size(), 1000u);
  EXPECT_EQ(records[998].text, "r998");
  EXPECT_EQ(records[999].text, "WARNING MISSING TRACE MESSAGES\n");
  sink_.Clear();
  Fill(2000, 2001);  // the other buffer takes records again
  trace_.WriteToFile();
  records = sink_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "r2000");
  // sink_ is declared after trace_ and therefore destroyed first, so the trace must let go of it
  // before the fixture ends.
  trace_.SetTraceCallbackImpl(nullptr);
}

TEST_F(TraceBufferTest, WithoutSinkAFullBufferKeepsTheNewest250)
{
  Fill(0, 999);  // 999 records and the warning
  Fill(1000, 1001);
  trace_.SetTraceCallbackImpl(&sink_);
  trace_.WriteToFile();
  const std::vector<TraceRecord> records = sink_.Records();
  // The buffer holds 1000 entries when r1000 arrives. The newest 250 of them stay, r750 to r998
  // (249) and the warning, and r1000 makes 251.
  ASSERT_EQ(records.size(), 251u);
  EXPECT_EQ(records[0].text, "r750");
  EXPECT_EQ(records[248].text, "r998");
  EXPECT_EQ(records[249].text, "WARNING MISSING TRACE MESSAGES\n");
  EXPECT_EQ(records[250].text, "r1000");
  trace_.SetTraceCallbackImpl(nullptr);
}

TEST(TracePlatformTest, RecordPieces)
{
  lvx_engine::TraceLinux trace;
  char buffer[400];
  EXPECT_EQ(trace.AddThreadId(buffer), 12);
  // The 22 characters are the whole piece with its closing space and without the terminator,
  // unlike the build information below, whose length counts the terminator.
  EXPECT_EQ(trace.AddTime(buffer, kTraceInfo), 22);
  // Seconds since the trace was made: 1 when a second boundary fell in between.
  EXPECT_TRUE(Matches(buffer, "\\([ 0-9]{2}:[ 0-9]{2}:[ 0-9]{2}:  0 \\|    [01]\\) ")) << buffer;
  const int buildLength = trace.AddBuildInfo(buffer);
  EXPECT_EQ(buildLength, static_cast<int>(strlen(buffer)) + 1);
  EXPECT_EQ(std::string(buffer).rfind("Build info: ", 0), 0u);
  const int dateLength = trace.AddDateTimeInfo(buffer);
  EXPECT_EQ(dateLength, static_cast<int>(strlen(buffer)));  // ctime's line end removed
  EXPECT_EQ(std::string(buffer).rfind("Local Date: ", 0), 0u);
}

}  // namespace
