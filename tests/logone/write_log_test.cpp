// WriteLog, FunctionTrace through an output function, the small helpers and
// the wide-text conversion.
#include <clocale>
#include <cstdarg>
#include <cstring>

#include "function_trace.h"
#include "logone_convert.h"
#include "logone_fixture.h"
#include "test_support.h"
#include "write_log.h"

namespace logone_test {
namespace {

// Holds copies of the strings, so a call can be examined after the caller's buffers are gone.
struct Call {
  unsigned level;
  std::string module;
  std::string format;
  std::string text;  // the format expanded by glibc
};

// The output function is a plain function pointer without a context argument, so its calls are
// collected in a global that SetUp empties before each test.
std::vector<Call> g_calls;

void Capture(unsigned level, const char *module, const char *format, ...)
{
  // Larger than the longest line WriteLog lets through, 4095 characters, so Capture does not cut
  // what the tests measure.
  char text[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_calls.push_back({level, module, format, text});
}

class LogOneWriteLog : public LogTest {
 protected:
  void SetUp() override
  {
    LogTest::SetUp();
    g_calls.clear();
  }
  // Uses the ID of the calling thread, so the expected text fits only lines written on the same
  // thread.
  std::string Prefix(const char *function, int line) const
  {
    return "[2024-05-06 07:08:09.123][T:" + std::to_string(gettid()) + "][" + function + ":" +
           std::to_string(line) + "]";
  }
};

TEST_F(LogOneWriteLog, OneFinishedLineGoesToTheOutputFunction)
{
  const _LogBasicInfo info = {"x=%d %s", "KebMedia", "MEDIA_Init", 42, 3};
  WriteLog(Capture, &info, 5, "ok");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].level, 3u);
  EXPECT_EQ(g_calls[0].module, "KebMedia");
  // The finished line travels as an argument of "%s", so a percent sign in it is not expanded a
  // second time.
  EXPECT_EQ(g_calls[0].format, "%s");
  EXPECT_EQ(g_calls[0].text, Prefix("MEDIA_Init", 42) + "x=5 ok");
}

TEST_F(LogOneWriteLog, LinesThatAreEmptyTooLongOrIncompleteAreDropped)
{
  std::string prefix = Prefix("F", 1);
  // The limit of 4095 characters includes the prefix. One more "a" makes 4096, and that line is
  // dropped whole instead of being cut.
  std::string fits(4095 - prefix.size(), 'a');
  const _LogBasicInfo info = {"%s", "M", "F", 1, 6};
  WriteLog(Capture, &info, fits.c_str());
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].text.size(), 4095u);
  WriteLog(Capture, &info, (fits + "a").c_str());
  const _LogBasicInfo empty = {"", "M", "F", 1, 6};
  WriteLog(Capture, &empty);
  const _LogBasicInfo incomplete[] = {
      {nullptr, "M", "F", 1, 6}, {"%s", nullptr, "F", 1, 6}, {"%s", "M", nullptr, 1, 6}};
  for (const _LogBasicInfo &bad : incomplete) {
    WriteLog(Capture, &bad, "x");
  }
  WriteLog(Capture, nullptr);
  WriteLog(nullptr, &info, "x");
  // The count is still 1, so none of the calls since the first one produced output.
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(LogOneWriteLog, FunctionTraceCallsTheOutputFunctionInMode1)
{
  char module[] = "KebVideo";
  {
    // The block ends the trace's lifetime: construction writes the enter record and destruction
    // the leave record.
    FunctionTrace trace(nullptr, "", "Open", "a.cpp", 7, Capture, 1, module);
  }
  {
    FunctionTrace trace(nullptr, "", "Close", "a.cpp", 8, Capture, 1, nullptr);
  }
  {
    FunctionTrace trace(nullptr, nullptr, "Lost", "a.cpp", 9, Capture, 1, module);
  }
  // Two records each from Open and Close and one from Lost make 5, so index 4 is the lone leave
  // record.
  ASSERT_EQ(g_calls.size(), 5u);
  EXPECT_EQ(g_calls[0].level, 7u);
  EXPECT_EQ(g_calls[0].module, "KebVideo");
  // Unlike WriteLog, the trace hands over its format unexpanded, with the values as arguments.
  EXPECT_EQ(g_calls[0].format, "[%s][T:%lu][%s:%d]Enter %s");
  EXPECT_EQ(g_calls[0].text, Prefix("Open", 7) + "Enter Open");
  EXPECT_EQ(g_calls[1].level, 6u);
  EXPECT_EQ(g_calls[1].format, "[%s][T:%lu][%s:%d]Leave %s");
  EXPECT_EQ(g_calls[1].text, Prefix("Open", 7) + "Leave Open");
  // A null module reaches the output function as an empty string.
  EXPECT_EQ(g_calls[2].module, "");
  // A trace without module writes no enter record; its leave record has no
  // function and line 0.
  EXPECT_EQ(g_calls[4].level, 6u);
  EXPECT_EQ(g_calls[4].text, Prefix("", 0) + "Leave ");
}

TEST(LogOneHelpers, IdsAndExecutableDirectory)
{
  EXPECT_EQ(GetProcessID(), static_cast<long>(getpid()));
  EXPECT_EQ(GetThreadID(), static_cast<long>(gettid()));
  char dir[4096];
  GetCurrentDir(dir, sizeof(dir));
  // The directory expected is that of the executable, not the working directory.
  EXPECT_EQ(std::string(dir), fs::read_symlink("/proc/self/exe").parent_path().string());
  char tiny[4] = "xyz";
  GetCurrentDir(tiny, sizeof(tiny));
  // The path cannot fit into 4 bytes. The test accepts any content as long as it is terminated
  // within the buffer.
  EXPECT_LT(std::strlen(tiny), sizeof(tiny));
}

// A text the current locale cannot convert is converted in the
// environment's locale, and the process locale is left alone.
TEST(LogOneConvert, WideTextFallsBackToTheEnvironmentLocale)
{
  corvane_test::ScopedCtype c("C");
  ASSERT_TRUE(c.ok());
  // LC_ALL overrides the other locale variables, so the fallback finds UTF-8 whatever the
  // machine's settings are.
  setenv("LC_ALL", "C.UTF-8", 1);
  const wchar_t *text = L"caf\u00e9";
  unsigned long needed = 0;
  // A null output buffer asks only for the length: three ASCII bytes and two for the accented
  // letter give 5, without a terminator.
  WideCharToMultiChar(nullptr, text, needed);
  EXPECT_EQ(needed, 5u);
  char out[16] = {0};
  // The last argument carries the buffer's capacity in and the converted length out.
  unsigned long length = sizeof(out);
  WideCharToMultiChar(out, text, length);
  EXPECT_EQ(length, 5u);
  EXPECT_STREQ(out, "caf\xc3\xa9");
  // A null locale name only queries, so this shows that the conversion left "C" in place.
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");

  wchar_t wide[16] = {0};
  unsigned long count = 16;
  // The way back counts wide characters, not bytes, so the same text gives 4.
  MultCharToWideChar(wide, out, count);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::wstring(wide), std::wstring(text));
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace logone_test
