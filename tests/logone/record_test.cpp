// Records, header line, levels, strategies and the path of a log file.
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "corvane_platform.h"
#include "function_trace.h"
#include "logone_fixture.h"
#include "test_support.h"

namespace logone_test {
namespace {

using LogOneRecord = LogTest;

// Compares log files byte for byte with what the logger should write, which works because the
// fixture fixes the clock and zone and the process and thread ids are computed by the test. Most
// tests open a log in the scratch directory, write through TraceOut or the C interface and read
// the file back. AndroidSink catches what goes to the Android log instead. The path tests at the
// end also change the working directory, because relative log paths are resolved against it.
struct RecordCase {
  const char *module;
  const char *file;
  int zone;
  const char *expectedPrefix;  // up to the process and thread part
};

TEST_F(LogOneRecord, RecordBytesFollowTheLineFormat)
{
  // The zone follows the milliseconds directly: 0 gives "000:00", 90 gives "001:30" and -330 gives
  // "-05:30". A module name adds two empty fields and its own, and both kinds of slash are cut
  // from the source path.
  const RecordCase cases[] = {
      {"", "src/video.cpp", 0, "[2024-05-06 07:08:09.123000:00][INFO][video.cpp:812 MMVInit]"},
      {"Net", "src/video.cpp", 0,
       "[2024-05-06 07:08:09.123000:00][INFO][][][Net][video.cpp:812 MMVInit]"},
      {"", "D:\\src\\a\\video.cpp", 0,
       "[2024-05-06 07:08:09.123000:00][INFO][video.cpp:812 MMVInit]"},
      {"", "video.cpp", -330, "[2024-05-06 07:08:09.123-05:30][INFO][video.cpp:812 MMVInit]"},
      {"", "video.cpp", -480, "[2024-05-06 07:08:09.123-08:00][INFO][video.cpp:812 MMVInit]"},
      {"", "video.cpp", 90, "[2024-05-06 07:08:09.123001:30][INFO][video.cpp:812 MMVInit]"},
  };
  int index = 0;
  for (const RecordCase &c : cases) {
    SCOPED_TRACE(c.expectedPrefix);
    g_zoneMinutesWest = c.zone;
    // A file of its own for each case, so it holds just the one record compared.
    std::string path = PathOf("case" + std::to_string(index++) + ".log");
    LogOne *log = LogOne_Open(path.c_str());
    ASSERT_NE(log, nullptr);
    log->TraceOut(c.module, "MMVInit", c.file, 812, E_LOG_INFO, "init %s x=%d", "done", 5);
    // A file created by the open starts without a header line.
    EXPECT_EQ(ReadFile(path), std::string(c.expectedPrefix) + Ids() + "[init done x=5]\r\n");
  }
}

TEST_F(LogOneRecord, FirstOpeningByARecordWritesTheHeader)
{
  std::string existing = PathOf("existing.log");
  // The file exists before the open, so the header comes with the first record, after the old
  // text, and is not repeated for the second.
  WriteFile(existing, "old\n");
  LogOne *log = LogOne_Open(existing.c_str());
  ASSERT_NE(log, nullptr);
  log->TraceOut("", "F", "f.cpp", 1, E_LOG_ERROR, "one");
  log->TraceOut("", "F", "f.cpp", 2, E_LOG_WARN, "two");
  EXPECT_EQ(ReadFile(existing), std::string("old\n") + kHeader + kStamp + "[ERROR][f.cpp:1 F]" +
                                    Ids() + "[one]\r\n" + kStamp + "[WARN][f.cpp:2 F]" + Ids() +
                                    "[two]\r\n");

  // The C interface never opens the file before the first record.
  std::string fresh = PathOf("fresh.log");
  LogOneStartParams params = {fresh.c_str(), 0, 0, E_LOG_DEBUG};
  int handle = LogOne_StartLog(&params);
  ASSERT_GT(handle, 0);
  EXPECT_FALSE(fs::exists(fresh));
  Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", 3, "%s", "three");
  EXPECT_EQ(ReadFile(fresh),
            std::string(kHeader) + kStamp + "[INFO][f.cpp:3 F]" + Ids() + "[three]\r\n");
  struct stat info;
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  // Read and write for the owner, read for the group, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  LogOne_CloseLog(handle);
}

TEST_F(LogOneRecord, PrintLevelFiltersAndClamps)
{
  std::string path = PathOf("levels.log");
  LogOne *log = LogOne_Open(path.c_str());
  ASSERT_NE(log, nullptr);
  // Tells whether a debug record passes the current level by watching the file grow.
  auto debugWritten = [&] {
    size_t before = ReadFile(path).size();
    log->TraceOut("", "F", "f.cpp", 1, E_LOG_DEBUG, "d");
    return ReadFile(path).size() > before;
  };
  log->SetPrintLevel(E_LOG_INFO);
  EXPECT_FALSE(debugWritten());
  // Too high a level ends up letting debug records through, as the highest valid one does.
  log->SetPrintLevel(static_cast<tagE_LOG_LEVEL>(7));
  EXPECT_TRUE(debugWritten());
  // Set to the strictest level first, so that the effect of -1 can be seen: it opens the log to
  // debug records and does not stay at ERROR.
  log->SetPrintLevel(E_LOG_ERROR);
  log->SetPrintLevel(static_cast<tagE_LOG_LEVEL>(-1));
  EXPECT_TRUE(debugWritten());
  // Levels outside 0..3 are never written.
  size_t before = ReadFile(path).size();
  // A record's own level is not clamped as the print level is; the record is dropped.
  log->TraceOut("", "F", "f.cpp", 1, static_cast<tagE_LOG_LEVEL>(-1), "x");
  log->TraceOut("", "F", "f.cpp", 1, static_cast<tagE_LOG_LEVEL>(4), "x");
  EXPECT_EQ(ReadFile(path).size(), before);
}

TEST_F(LogOneRecord, RecordOf16384BytesOrMoreIsDroppedWhole)
{
  std::string path = PathOf("long.log");
  LogOne *log = LogOne_Open(path.c_str());
  ASSERT_NE(log, nullptr);
  // An empty message measures the fixed part of a record, line end included.
  log->TraceOut("", "F", "f.cpp", 1, E_LOG_INFO, "%s", "");
  size_t empty = ReadFile(path).size();
  // Fills the record to exactly 16383 bytes. If the fixed part took 100, the text would be 16283
  // characters long.
  std::string fits(16383 - empty, 'a');
  log->TraceOut("", "F", "f.cpp", 1, E_LOG_INFO, "%s", fits.c_str());
  EXPECT_EQ(ReadFile(path).size(), empty + 16383);
  // One more character makes 16384 bytes, and the file does not grow at all: the record is not cut
  // to fit.
  log->TraceOut("", "F", "f.cpp", 1, E_LOG_INFO, "%s", (fits + "a").c_str());
  EXPECT_EQ(ReadFile(path).size(), empty + 16383);
}

struct SinkRecord {
  int prio;
  std::string tag;
  std::string text;
};

// Receives the Android log for as long as it lives. The platform holds a pointer to the object, so
// the destructor must take the sink away before the object is gone.
class AndroidSink {
 public:
  AndroidSink()
  {
    CorvanePlatform_SetLogSink(&AndroidSink::Receive, this);
  }
  ~AndroidSink()
  {
    CorvanePlatform_SetLogSink(nullptr, nullptr);
  }
  std::vector<SinkRecord> records;

 private:
  static void Receive(int prio, const char *tag, const char *text, void *user)
  {
    // The texts are copied into strings, so the records do not depend on the caller's buffers
    // after the call.
    static_cast<AndroidSink *>(user)->records.push_back({prio, tag, text});
  }
};

TEST_F(LogOneRecord, StrategyBitsSelectFileAndAndroidLog)
{
  AndroidSink sink;
  std::string path = PathOf("strategy.log");
  LogOne *log = LogOne_Open(path.c_str());
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(log->SetPrintTag("MediaService"), 0);
  // Bit 1 selects the file and bit 2 the Android log, so 3 writes to both.
  log->SetPrintStrategy(3);
  log->TraceOut("", "F", "f.cpp", 7, E_LOG_WARN, "w");
  std::string record = std::string(kStamp) + "[WARN][f.cpp:7 F]" + Ids() + "[w]\r\n";
  EXPECT_EQ(ReadFile(path), record);
  ASSERT_EQ(sink.records.size(), 1u);
  // Warnings arrive with Android priority 5, debug records further down with 3.
  EXPECT_EQ(sink.records[0].prio, 5);
  EXPECT_EQ(sink.records[0].tag, "MediaService");
  // The Android text has one more line feed after the record's own line end.
  EXPECT_EQ(sink.records[0].text, record + "\n");

  log->SetPrintStrategy(0);
  log->TraceOut("", "F", "f.cpp", 7, E_LOG_ERROR, "none");
  EXPECT_EQ(ReadFile(path), record);
  EXPECT_EQ(sink.records.size(), 1u);

  // Android only, with a path that cannot be opened as a file.
  fs::create_directory(dir_ / "adir");
  // The open gives an object even though the path is a directory; with strategy 2 the record still
  // reaches the Android log.
  LogOne *noFile = LogOne_Open(PathOf("adir").c_str());
  ASSERT_NE(noFile, nullptr);
  noFile->SetPrintStrategy(2);
  noFile->TraceOut("", "G", "g.cpp", 9, E_LOG_DEBUG, "d");
  ASSERT_EQ(sink.records.size(), 2u);
  EXPECT_EQ(sink.records[1].prio, 3);
  EXPECT_EQ(sink.records[1].text, std::string(kStamp) + "[DEBUG][g.cpp:9 G]" + Ids() + "[d]\r\n\n");
}

TEST_F(LogOneRecord, WideRecordGoesToTheFileOnly)
{
  AndroidSink sink;
  // The wide text is converted by the character type of the locale, which must be UTF-8 for the
  // accented letter to become the bytes c3 a9.
  corvane_test::ScopedCtype utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  std::string path = PathOf("wide.log");
  LogOne *log = LogOne_Open(path.c_str());
  ASSERT_NE(log, nullptr);
  log->SetPrintStrategy(3);
  log->TraceOut("", "F", "f.cpp", 4, E_LOG_INFO, L"n=%d \u00e9", 7);
  // A wide record has "Content:" where a narrow one has the process and thread ids and the
  // bracketed message.
  EXPECT_EQ(ReadFile(path), std::string(kStamp) + "[INFO][f.cpp:4 F]Content:n=7 \xc3\xa9\r\n");
  // Strategy 3 asks for both targets, yet nothing reaches the Android log.
  EXPECT_TRUE(sink.records.empty());
}

TEST_F(LogOneRecord, FunctionTraceWritesFunctionRecordsAtDebugOnly)
{
  std::string path = PathOf("trace.log");
  LogOne *log = LogOne_Open(path.c_str());
  ASSERT_NE(log, nullptr);
  log->SetPrintLevel(E_LOG_INFO);
  {
    // The block matters: the constructor writes the Enter record and the destructor the Leave
    // record at the closing brace.
    FunctionTrace trace(&log, "", "Func", "a/f.cpp", 10, nullptr, 0, nullptr);
  }
  EXPECT_EQ(ReadFile(path), "");
  log->SetPrintLevel(E_LOG_DEBUG);
  {
    FunctionTrace trace(&log, "", "Func", "a/f.cpp", 10, nullptr, 0, nullptr);
  }
  std::string base = std::string(kStamp) + "[DEBUG][f.cpp:10 Func]";
  // In these records the mark comes before the ids, the other way round from an ordinary message.
  EXPECT_EQ(ReadFile(path), base + "[Enter]" + Ids() + "\r\n" + base + "[Leave]" + Ids() + "\r\n");
}

TEST_F(LogOneRecord, PauseDropsRecordsAndResumeRecreatesTheFile)
{
  std::string path = PathOf("pause.log");
  LogOne *log = LogOne_Open(path.c_str());
  ASSERT_NE(log, nullptr);
  // Closing only pauses the log. The object stays valid, and the record written next is dropped
  // without an error.
  LogOne_Close(log);
  EXPECT_NE(log, nullptr);
  log->TraceOut("", "F", "f.cpp", 1, E_LOG_INFO, "lost");
  EXPECT_EQ(ReadFile(path), "");
  // Opening the path again hands back the same object, resumed.
  EXPECT_EQ(LogOne_Open(path.c_str()), log);
  log->TraceOut("", "F", "f.cpp", 1, E_LOG_INFO, "kept");
  EXPECT_NE(ReadFile(path).find("[kept]"), std::string::npos);
  EXPECT_EQ(ReadFile(path).find("[lost]"), std::string::npos);

  // The file is gone when the log resumes, so Resume has to create it. As with a file made by the
  // open, no header is written.
  fs::remove(path);
  log->Pause();
  EXPECT_EQ(log->Resume(), 0);
  log->TraceOut("", "F", "f.cpp", 1, E_LOG_INFO, "again");
  EXPECT_EQ(ReadFile(path), std::string(kStamp) + "[INFO][f.cpp:1 F]" + Ids() + "[again]\r\n");
}

// Path resolution against the working directory.
class LogOnePath : public LogTest {
 protected:
  void SetUp() override
  {
    LogTest::SetUp();
    // The working directory belongs to the whole process, so it is kept for the tests that follow.
    saved_ = fs::current_path();
    fs::create_directories(dir_ / "data" / "app");
    // Two levels deep, so that a path starting with "../" still stays inside the scratch
    // directory.
    fs::current_path(dir_ / "data" / "app");
  }
  void TearDown() override
  {
    // Must come before the base class deletes the scratch directory, or the process would be left
    // in a directory that no longer exists.
    fs::current_path(saved_);
    LogTest::TearDown();
  }
  fs::path saved_;
};

TEST_F(LogOnePath, RelativePathsResolveAgainstTheWorkingDirectory)
{
  fs::path app = dir_ / "data" / "app";
  // A plain file where one of the cases needs a directory, so creating "plain.txt/sub" must fail.
  WriteFile(app / "plain.txt", "x");
  const struct {
    const char *path;
    fs::path expected;
  } cases[] = {
      {"logs/a.log", app / "logs" / "a.log"},
      {"./logs\\b.log", app / "logs" / "b.log"},
      {"../x/a.log", dir_ / "data" / "x" / "a.log"},
      {"bare.log", app / "bare.log"},
      // A directory that cannot be made: "MyLog.log" under <cwd>/Log/.
      {"plain.txt/sub/c.log", app / "Log" / "MyLog.log"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    LogOneStartParams params = {c.path, 0, 0, E_LOG_DEBUG};
    int handle = LogOne_StartLog(&params);
    ASSERT_GT(handle, 0);
    // The path itself is the message, so finding it in the expected file proves that this case
    // wrote there.
    Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", 1, "%s", c.path);
    LogOne_CloseLog(handle);
    EXPECT_NE(ReadFile(c.expected).find(std::string("[") + c.path + "]"), std::string::npos);
  }
  struct stat info;
  ASSERT_EQ(stat((app / "logs").c_str(), &info), 0);
  // Directories the logger creates are closed to others.
  EXPECT_EQ(info.st_mode & 0777, 0750u);
}

// With neither the asked directory nor <cwd>/Log/ to write into, no log is
// started: a handle would lose every line.
TEST_F(LogOnePath, StartRefusesADirectoryThatCannotBeMade)
{
  fs::path app = dir_ / "data" / "app";
  WriteFile(app / "plain.txt", "x");
  // A file named Log blocks the fallback directory as well.
  WriteFile(app / "Log", "not a directory");
  // The same blocked place as an absolute path, so the refusal is checked for both forms.
  const std::string absolute = (app / "plain.txt" / "sub" / "d.log").string();
  for (const char *path : {"plain.txt/sub/c.log", absolute.c_str()}) {
    SCOPED_TRACE(path);
    LogOneStartParams params = {path, 0, 0, E_LOG_DEBUG};
    EXPECT_EQ(LogOne_StartLog(&params), 0);
  }
  // The log under a directory that can be made still starts.
  LogOneStartParams params = {"logs/e.log", 0, 0, E_LOG_DEBUG};
  const int handle = LogOne_StartLog(&params);
  EXPECT_GT(handle, 0);
  LogOne_CloseLog(handle);
}

}  // namespace
}  // namespace logone_test
