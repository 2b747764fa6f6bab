// The five log files: what reaches each, their shares, wrapping in place and
// the caller's encryption of every line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "android_log_sink.h"
#include "lvx_v_frame.h"
#include "test_dir.h"

namespace {

using lvx_engine::kTraceError;
using lvx_engine::kTraceInfo;
using lvx_engine::kTraceWarning;

// The kind is the 1-based log kind and indexes kLvxLogFileNames directly. The name is joined to
// the directory path with no separator added here. The file comes back whole, so a test can
// compare its exact bytes, line ends included.
std::string FileOf(const lvx_test::ScratchDir &dir, int kind)
{
  const std::vector<unsigned char> bytes = lvx_test::ReadBytes(dir.path() + kLvxLogFileNames[kind]);
  return std::string(bytes.begin(), bytes.end());
}

// Sets up the log writer's global state by hand, with no engine init, and points the five files at
// a scratch directory. The state is process-wide, so TearDown has to put it back or the next test
// would inherit it.
class LogFiles : public ::testing::Test {
 protected:
  void Open(uint32_t logLevel, uint32_t budget)
  {
    LVX_Video_MakeMutexes();
    // LVX_Video_Trace drops everything while this flag is 0, as
    // NothingIsWrittenWhileTheEngineIsDown shows, so it is raised before any line is traced.
    LVX_Video_SetInited(1);
    gstGlobalInfo.uiLogLevel = logLevel;
    gstGlobalInfo.pfnLogEncrypt = nullptr;
    LVX_Video_SplitLogBudget(logLevel, budget);
    LVX_Video_OpenLogFiles(dir_.path().c_str());
  }
  void TearDown() override
  {
    // Several tests have already called this themselves to finish their files, so it runs a second
    // time here and has to tolerate that.
    Reset_Global_Info();
    gstGlobalInfo.pfnLogEncrypt = nullptr;
    LVX_Video_SetInited(0);
  }
  lvx_test::ScratchDir dir_;
};

TEST_F(LogFiles, EachRecordReachesTheFilesOfItsKindAndLevel)
{
  struct Record {
    int kind;
    lvx_engine::TraceLevel level;
    int buffered;
    const char *text;
  };
  // Unbuffered kind 1 goes to the api file, and an error of kind 2 or 5 to the error file. Kind 5
  // also goes to the trace file, buffered or not. Buffered kinds 3, 4 and 5 go to the all file at
  // level 4, and kind 3 to the io file from level 3. The unbuffered kind 4 warning is expected in
  // no file at all.
  const Record records[] = {
      {1, kTraceInfo, 0, "api-info\r\n"},      {1, kTraceError, 0, "api-error\r\n"},
      {2, kTraceError, 0, "module-error\r\n"}, {4, kTraceWarning, 0, "internal-warn\r\n"},
      {5, kTraceWarning, 0, "proto-now\r\n"},  {5, kTraceError, 0, "proto-error\r\n"},
      {3, kTraceInfo, 1, "chr\r\n"},           {4, kTraceInfo, 1, "internal\r\n"},
      {5, kTraceInfo, 1, "proto-buffered\r\n"}};
  // What each file holds afterwards, api, error, io, all, trace.
  struct Expect {
    // The level gates files apart from their shares: at level 2 the io file has a share (see
    // SharesByLevel), yet "chr" must not reach it.
    uint32_t logLevel;
    const char *files[5];
  } expects[] = {
      {4,
       {"api-info\r\napi-error\r\n", "module-error\r\nproto-error\r\n", "chr\r\n",
        "chr\r\ninternal\r\nproto-buffered\r\n", "proto-now\r\nproto-error\r\nproto-buffered\r\n"}},
      {3,
       {"api-info\r\napi-error\r\n", "module-error\r\nproto-error\r\n", "chr\r\n", "",
        "proto-now\r\nproto-error\r\nproto-buffered\r\n"}},
      {2,
       {"api-info\r\napi-error\r\n", "module-error\r\nproto-error\r\n", "", "",
        "proto-now\r\nproto-error\r\nproto-buffered\r\n"}},
  };
  for (const Expect &e : expects) {
    // A fresh directory for each level, because opening appends to existing files and the lines of
    // the previous level would still be there.
    lvx_test::ScratchDir dir;
    LVX_Video_MakeMutexes();
    LVX_Video_SetInited(1);
    gstGlobalInfo.uiLogLevel = e.logLevel;
    LVX_Video_SplitLogBudget(e.logLevel, 8u << 20);
    LVX_Video_OpenLogFiles(dir.path().c_str());
    for (const Record &r : records) {
      LVX_Video_Trace(nullptr, 0, nullptr, r.kind, r.level, r.buffered, r.text);
    }
    Reset_Global_Info();
    for (int kind = 1; kind <= kLvxLogFileCount; ++kind) {
      EXPECT_EQ(FileOf(dir, kind), e.files[kind - 1]) << "level " << e.logLevel << " kind " << kind;
    }
  }
}

// At level 1 only the api file has a share; the others exist and stay empty.
TEST_F(LogFiles, LevelOneWritesTheApiFileOnly)
{
  Open(1, 8u << 20);
  LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceInfo, 0, "api\r\n");
  LVX_Video_Trace(nullptr, 0, nullptr, 2, kTraceError, 0, "module\r\n");
  LVX_Video_Trace(nullptr, 0, nullptr, 3, kTraceInfo, 1, "chr\r\n");
  Reset_Global_Info();
  EXPECT_EQ(FileOf(dir_, LVX_V_LOG_API), "api\r\n");
  for (int kind = 2; kind <= kLvxLogFileCount; ++kind) {
    struct stat st;
    // The stat call tells a file that was created and left empty from one that was never created.
    ASSERT_EQ(stat((dir_.path() + kLvxLogFileNames[kind]).c_str(), &st), 0) << kind;
    EXPECT_EQ(st.st_size, 0) << kind;
  }
}

TEST(LogBudget, SharesByLevel)
{
  constexpr uint32_t MiB = 1u << 20;
  struct Case {
    uint32_t logLevel;
    uint32_t size;
    uint32_t shares[5];
  } cases[] = {
      {0, 8 * MiB, {0, 0, 0, 0, 0}},
      {1, 8 * MiB, {8 * MiB, 0, 0, 0, 0}},
      {2, 8 * MiB + 7, {MiB, MiB, 3 * MiB, 0, 3 * MiB}},
      {3, 25 * MiB, {25 * MiB / 8, 25 * MiB / 8, 3 * (25 * MiB / 8), 0, 3 * (25 * MiB / 8)}},
      {4, 8 * MiB, {MiB, MiB, 6 * MiB / 4, 6 * MiB / 2, 6 * MiB / 4}},
      {4,
       25 * MiB,
       {25 * MiB / 16, 25 * MiB / 16, (25 * MiB - 2 * (25 * MiB / 16)) / 4,
        (25 * MiB - 2 * (25 * MiB / 16)) / 2, (25 * MiB - 2 * (25 * MiB / 16)) / 4}},
  };
  for (const Case &c : cases) {
    LVX_Video_SplitLogBudget(c.logLevel, c.size);
    for (int kind = 1; kind <= kLvxLogFileCount; ++kind) {
      EXPECT_EQ(gstGlobalInfo.auiLogFileSize[kind], c.shares[kind - 1])
          << "level " << c.logLevel << " kind " << kind;
    }
  }
}

// At its share a file is rewound and cut to a quarter; the next line starts at 0.
TEST_F(LogFiles, FileAtItsShareWrapsInPlace)
{
  // At level 1 the api file gets the whole budget, so its share is 1000 bytes and the ten 100-byte
  // lines below fill it exactly. Reaching the share is enough to wrap; it need not be exceeded.
  Open(1, 1000);
  const std::string first(99, 'a');
  for (int i = 0; i < 10; ++i) {
    LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceInfo, 0, (first + "\n").c_str());
  }
  EXPECT_EQ(gstGlobalInfo.auiLogFileUsed[LVX_V_LOG_API], 0u);
  // A quarter of 1000 is 250 bytes: two whole lines, with newlines at 99 and 199, and the first 50
  // characters of the third.
  EXPECT_EQ(FileOf(dir_, LVX_V_LOG_API),
            std::string(250, 'a').replace(99, 1, "\n").replace(199, 1, "\n"));

  const std::string next = std::string(9, 'b') + "\n";
  LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceInfo, 0, next.c_str());
  EXPECT_EQ(gstGlobalInfo.auiLogFileUsed[LVX_V_LOG_API], 10u);
  const std::string content = FileOf(dir_, LVX_V_LOG_API);
  // The new line overwrites bytes 0 to 9 without changing the length. Bytes 10 to 98 are still the
  // 89 remaining characters of the oldest line, so after a wrap the used count is smaller than the
  // file.
  ASSERT_EQ(content.size(), 250u);
  EXPECT_EQ(content.substr(0, 10), next);
  EXPECT_EQ(content.substr(10, 89), std::string(89, 'a'));
}

// Reopening keeps what is there and counts it against the share.
TEST_F(LogFiles, ReopenedFileAppendsAndCountsItsLength)
{
  Open(1, 1000);
  LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceInfo, 0, "one\n");
  // Opened again over the same directory with no reset between. The 4 bytes of "one\n" must count
  // as used, or the file could outgrow its share.
  LVX_Video_OpenLogFiles(dir_.path().c_str());
  EXPECT_EQ(gstGlobalInfo.auiLogFileUsed[LVX_V_LOG_API], 4u);
  LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceInfo, 0, "two\n");
  EXPECT_EQ(FileOf(dir_, LVX_V_LOG_API), "one\ntwo\n");
}

// result and outLength are what the encryption hook reports. written says whether the line must
// reach the file, and androidLine is the complaint expected in the Android log, or null when none
// is checked.
struct EncryptCase {
  int result;
  int outLength;
  bool written;
  const char *androidLine;
};
// The hook is a plain function pointer and can capture nothing, so the case to play and the user
// id it received travel through globals.
EncryptCase gEncrypt;
uint64_t gUserId;

// Reports outLength as given but stops filling at the buffer's size, so the length 1073 can be
// tried without the hook writing past its buffer.
int FillWithX(uint64_t userId, const char *, int, char *out, int *outLength)
{
  gUserId = userId;
  for (int i = 0; i < gEncrypt.outLength && i < LVX_V_LOG_ENCRYPT_OUT_SIZE; ++i) {
    out[i] = 'x';
  }
  *outLength = gEncrypt.outLength;
  return gEncrypt.result;
}

TEST_F(LogFiles, EncryptedLinesReplaceTheTextOrAreDropped)
{
  // Lengths 1 to 1072 are the accepted range, tested at both ends and just outside them. The last
  // case has a valid length but a nonzero result, which alone is enough to drop the line.
  const EncryptCase cases[] = {
      {0, 1, true, nullptr},
      {0, 1072, true, nullptr},
      {0, 0, false, "Error params! EncryOutLength:0 "},
      {0, -5, false, "Error params! EncryOutLength:-5 "},
      {0, 1073, false, "Error params! EncryOutLength:1073 "},
      {3, 10, false, "Trace Encry failed! error:3 "},
  };
  for (const EncryptCase &c : cases) {
    lvx_test::AndroidLog android;
    Open(1, 8u << 20);
    // Set after Open, which clears the hook.
    gstGlobalInfo.pfnLogEncrypt = &FillWithX;
    gstGlobalInfo.ullLogEncryptUserId = 0x123456789abcULL;
    gEncrypt = c;
    LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceInfo, 0, "plain line\r\n");
    Reset_Global_Info();
    EXPECT_EQ(gUserId, 0x123456789abcULL);
    // Exactly outLength bytes are expected, with no plain text and no line end added. A dropped
    // line must leave the file empty rather than fall back to the plain text.
    EXPECT_EQ(FileOf(dir_, LVX_V_LOG_API), c.written ? std::string(c.outLength, 'x') : "")
        << c.outLength;
    if (c.androidLine != nullptr) {
      EXPECT_EQ(android.Count(c.androidLine), 1) << c.androidLine;
    }
    // The cases share dir_ and reopening appends, so the file is emptied before the next case.
    ASSERT_EQ(truncate((dir_.path() + kLvxLogFileNames[LVX_V_LOG_API]).c_str(), 0), 0);
  }
}

// Interface errors (kind 1, level E) are kept for the caller, cut to 399 characters.
TEST_F(LogFiles, LastErrorMessageKeepsTheInterfacesErrors)
{
  Open(4, 8u << 20);
  LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceError, 0, "first\r\n");
  EXPECT_STREQ(g_stVideoEngineCtx.szLastErrorMsg, "first\r\n");
  // Neither an interface line below error level nor an error of another kind may replace the
  // stored message.
  LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceInfo, 0, "info\r\n");
  LVX_Video_Trace(nullptr, 0, nullptr, 2, kTraceError, 0, "module\r\n");
  EXPECT_STREQ(g_stVideoEngineCtx.szLastErrorMsg, "first\r\n");
  const std::string longLine(600, 'e');
  LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceError, 0, longLine.c_str());
  EXPECT_EQ(std::string(g_stVideoEngineCtx.szLastErrorMsg), longLine.substr(0, 399));
  Reset_Global_Info();
  EXPECT_STREQ(g_stVideoEngineCtx.szLastErrorMsg, "");
}

TEST_F(LogFiles, NothingIsWrittenWhileTheEngineIsDown)
{
  Open(4, 8u << 20);
  // The files are already open, so it is the flag alone that must stop both the write and the
  // stored error message.
  LVX_Video_SetInited(0);
  LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceError, 0, "late\r\n");
  Reset_Global_Info();
  EXPECT_EQ(FileOf(dir_, LVX_V_LOG_API), "");
  EXPECT_STREQ(g_stVideoEngineCtx.szLastErrorMsg, "");
}

// Lines traced at once from several threads land whole and are all counted.
TEST_F(LogFiles, LinesFromSeveralThreadsStayWhole)
{
  Open(1, 8u << 20);
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                 " " + std::string(40 + i % 50, 'z') + "\n";
        LVX_Video_Trace(nullptr, 0, nullptr, 1, kTraceInfo, 0, line.c_str());
      }
    });
  }
  for (std::thread &t : threads) {
    t.join();
  }
  Reset_Global_Info();
  const std::string content = FileOf(dir_, LVX_V_LOG_API);
  EXPECT_EQ(gstGlobalInfo.auiLogFileUsed[LVX_V_LOG_API], content.size());  // no count lost
  std::set<std::string> seen;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string thread, lineWord, tail;
    int t = -1;
    int i = -1;
    words >> thread >> t >> lineWord >> i >> tail;
    EXPECT_EQ(tail, std::string(40 + i % 50, 'z')) << line;
    seen.insert(std::to_string(t) + "/" + std::to_string(i));
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
