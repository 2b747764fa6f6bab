// The engine's Android-log lines go through the trace's mirror: under the tag
// "lvx_engine", at their priority, gated by the logcat switch as read at each
// line, and never into the trace's own sink.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

#include <functional>
#include <string>

#include "android_log_sink.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "trace_sink.h"

namespace {

std::string Printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char *format, ...)
{
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

class AndroidLogLines : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    lvx_test::TracedTest::SetUp();
    savedJavaObjFlag_ = g_uiSetJavaObjFlag;
    g_uiSetJavaObjFlag = 0;  // no Java objects given
  }
  void TearDown() override
  {
    g_uiSetJavaObjFlag = savedJavaObjFlag_;
    g_bOpenLogcat = 1;
    lvx_test::TracedTest::TearDown();
  }
  uint32_t savedJavaObjFlag_ = 0;
};

TEST_F(AndroidLogLines, GatesFollowTheSwitchAsItIsAtEachLine)
{
  struct Case {
    lvx_engine::AndroidLogGate gate;
    int32_t logcat;
    bool written;
  } cases[] = {
      {lvx_engine::kAndroidLogAlways, 0, true},    {lvx_engine::kAndroidLogWhileOn, 0, false},
      {lvx_engine::kAndroidLogWhileOn, 1, true},   {lvx_engine::kAndroidLogWhileOn, 2, true},
      {lvx_engine::kAndroidLogWhileOne, 1, true},  {lvx_engine::kAndroidLogWhileOne, 2, false},
      {lvx_engine::kAndroidLogWhileOne, 0, false},
  };
  for (const Case &c : cases) {
    lvx_test::AndroidLog android;
    g_bOpenLogcat = c.logcat;
    lvx_engine::Trace::AndroidLog(c.gate, ANDROID_LOG_WARN, "gate %d value %d", c.gate, c.logcat);
    const std::string expected = Printed("5 gate %d value %d", c.gate, c.logcat);
    const std::vector<std::string> lines = android.Lines();
    EXPECT_EQ(lines.size(), c.written ? 1u : 0u) << c.gate << " " << c.logcat;
    if (c.written && lines.size() == 1) {
      EXPECT_EQ(lines[0], expected);
    }
  }
}

// A line of each kind of former direct Android-log site, with the text the
// stand-in must receive; none of them reaches the trace.
TEST_F(AndroidLogLines, EachFormerDirectSiteStillReachesTheAndroidLogOnly)
{
  int dummyVm = 0;
  struct Case {
    const char *what;
    int32_t logcat;
    std::function<void()> run;
    std::string expected;  // priority, blank, text; empty: nothing written
  } cases[] = {
      {"real path refused, switch off", 0,
       [] {
         char out[8];
         LVX_RealPath(out, sizeof out, "/no/such/path");
       },
       Printed("5 #LOG# errno(%d) getRealPath failed(src:%s)", ENOENT, "/no/such/path")},
      {"real path too long", 1,
       [] {
         char out[1];
         LVX_RealPath(out, sizeof out, "/");
       },
       "5 #LOG# canonicalized path size bigger than dstsize(1)"},
      {"java objects half given", 0, [&] { LVX_V_Engine_SetAndroidObjects(&dummyVm, nullptr); },
       Printed("6 LVX_VideoEngine_SetAndroidObjects javaVM:%p, javaContext:%p!",
               static_cast<void *>(&dummyVm), static_cast<void *>(nullptr))},
      {"java objects released before given", 0,
       [] { LVX_V_Engine_SetAndroidObjects(nullptr, nullptr); },
       "4 java obj not config in LVX_VideoEngine_SetAndroidObjects! line:"},
      {"init before the java objects", 0, [] { LVX_V_Engine_Init(nullptr); },
       "6 err! must set java obj first! func:LVX_V_Engine_Init, line:"},
      {"export entry, switch on", 1,
       [] {
         LvxMirror(LvxMirror::kEnterCap, LvxMirror::kLeaveNone, &g_bOpenLogcat)
             .WriteEnter("LVX_V_Probe", 3);
       },
       Printed("4 enter func:LVX_V_Probe, line:3, hCapHandle:%p",
               static_cast<const void *>(&g_bOpenLogcat))},
      {"export entry, switch off", 0,
       [] {
         LvxMirror(LvxMirror::kEnterPlain, LvxMirror::kLeaveNone).WriteEnter("LVX_V_Probe", 3);
       },
       ""},
      {"export entry written whatever the switch", 0,
       [] {
         LvxMirror(LvxMirror::kEnterPlain, LvxMirror::kLeaveNone)
             .Always()
             .WriteEnter("LVX_V_Probe", 3);
       },
       "4 enter func:LVX_V_Probe, line:3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    lvx_test::AndroidLog android;
    sink_.Clear();
    g_bOpenLogcat = c.logcat;
    c.run();
    Flush();
    const std::vector<std::string> lines = android.Lines();
    int matching = 0;
    for (const std::string &line : lines) {
      matching += line.compare(0, c.expected.size(), c.expected) == 0 ? 1 : 0;
    }
    if (c.expected.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(matching, 1);
    }
    for (const lvx_test::TraceRecord &r : sink_.Records()) {
      EXPECT_EQ(r.text.find(c.expected.empty() ? "enter func:" : c.expected.substr(2)),
                std::string::npos)
          << r.text;
    }
  }
}

// The file-and-line form names the source file by its base name, then the
// function and the line; a trace line of the same family stays in the trace.
TEST_F(AndroidLogLines, PrefixedFormAndTraceFormKeepToTheirSinks)
{
  lvx_test::AndroidLog android;
  const unsigned line = __LINE__ + 1;
  LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_ERROR, "prefixed %d", 7);
  LVX_TRACE(kTraceError, -1, "traced %d", 8);
  Flush();
  const std::vector<std::string> lines = android.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], Printed("6 [android_log_lines_test.cpp:TestBody](%u): prefixed 7", line));
  EXPECT_GT(sink_.Count("traced 8"), 0);  // an error is also delivered at once
  EXPECT_EQ(sink_.Count("prefixed 7"), 0);
}

}  // namespace
