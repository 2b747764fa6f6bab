// The registry, the C interface and the fixed slot order of LogOne.
#include <cstring>
#include <thread>

#include "log_manager.h"
#include "logone_fixture.h"
#include "test_support.h"

namespace logone_test {
namespace {

using LogOneRegistry = LogTest;

// The registry compares the text of the path, not the file it leads to: the "/./" spelling names
// the same file yet gets an object of its own. A null path gives null instead of an object.
TEST_F(LogOneRegistry, OnePathStringOneObject)
{
  std::string path = PathOf("same.log");
  LogOne *first = LogOne_Open(path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LogOne_Open(path.c_str()), first);
  // The key is the string as passed.
  std::string other = dir_.string() + "/./same.log";
  LogOne *second = LogOne_Open(other.c_str());
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(LogOne_Open(nullptr), nullptr);

  // Both threads race to open a path that nobody has opened yet. Each writes its own element and
  // the joins come before the reads, so the array needs no lock. Equal pointers mean that lookup
  // and creation act as one step.
  LogOne *seen[2] = {nullptr, nullptr};
  std::string shared = PathOf("shared.log");
  std::thread a([&] { seen[0] = LogOne_Open(shared.c_str()); });
  std::thread b([&] { seen[1] = LogOne_Open(shared.c_str()); });
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(LogOneRegistry, StartLogSharesAPathAndTakesTheLatestSettings)
{
  std::string path = PathOf("start.log");
  // A size of 0 and a count of -3 must still give a usable handle.
  LogOneStartParams params = {path.c_str(), 0, -3, E_LOG_DEBUG};
  int handle = LogOne_StartLog(&params);
  ASSERT_GT(handle, 0);
  // The second start finds the log already open and returns its handle, but the raised level takes
  // effect: the INFO record is dropped and the ERROR record passes. Comparing the whole file
  // proves it, since only the "[42]" line may follow the header.
  params.printLevel = E_LOG_ERROR;
  EXPECT_EQ(LogOne_StartLog(&params), handle);
  Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", 1, "%s", "info");
  Outputf(handle, "M", E_LOG_ERROR, "F", "f.cpp", 2, "%d", 42);
  // No flush comes before the read, so this relies on a record being in the file when Outputf
  // returns.
  EXPECT_EQ(ReadFile(path),
            std::string(kHeader) + kStamp + "[ERROR][][][M][f.cpp:2 F]" + Ids() + "[42]\r\n");
  LogOne_SetPrintLevel(handle, E_LOG_INFO);
  Outputf(handle, "", E_LOG_INFO, "F", "f.cpp", 3, "%s", "now");
  EXPECT_NE(ReadFile(path).find("[now]"), std::string::npos);
  LogOne_CloseLog(handle);
}

TEST_F(LogOneRegistry, HandlesAreNeverReused)
{
  std::string a = PathOf("a.log");
  std::string b = PathOf("b.log");
  LogOneStartParams first = {a.c_str(), 1, 1, E_LOG_DEBUG};
  LogOneStartParams second = {b.c_str(), 1, 1, E_LOG_DEBUG};
  int one = LogOne_StartLog(&first);
  ASSERT_GT(one, 0);
  LogOne_CloseLog(one);
  int two = LogOne_StartLog(&second);
  EXPECT_GT(two, one);
  // The first path is opened again but must get a third number. Were the old one given out again,
  // a caller still holding it would write into the reopened log.
  int three = LogOne_StartLog(&first);
  EXPECT_GT(three, two);
  // The closed handle reaches nothing.
  Outputf(one, "", E_LOG_ERROR, "F", "f.cpp", 1, "%s", "gone");
  Outputf(three, "", E_LOG_ERROR, "F", "f.cpp", 1, "%s", "here");
  EXPECT_EQ(ReadFile(a).find("[gone]"), std::string::npos);
  EXPECT_NE(ReadFile(a).find("[here]"), std::string::npos);
  LogOne_CloseLog(two);
  LogOne_CloseLog(three);
}

TEST_F(LogOneRegistry, CInterfaceRefusesBadArgumentsAndHandles)
{
  EXPECT_EQ(LogOne_StartLog(nullptr), 0);
  LogOneStartParams noPath = {nullptr, 1, 1, E_LOG_DEBUG};
  EXPECT_EQ(LogOne_StartLog(&noPath), 0);
  // The loop holds no expectation: it passes when each call returns. 1 << 30 stands for a positive
  // handle that was not issued.
  for (int handle : {0, -1, 1 << 30}) {
    SCOPED_TRACE(handle);
    Outputf(handle, "", E_LOG_ERROR, "F", "f.cpp", 1, "%s", "x");
    LogOne_SetPrintLevel(handle, E_LOG_DEBUG);
    LogOne_SetMaxSizeKB(handle, 1);
    LogOne_FlushLog(handle);
    LogOne_CloseLog(handle);
  }
  std::string path = PathOf("nulls.log");
  LogOneStartParams params = {path.c_str(), 1, 1, E_LOG_DEBUG};
  int handle = LogOne_StartLog(&params);
  // Each of these calls has one null pointer: module, function, file, then format.
  Outputf(handle, nullptr, E_LOG_ERROR, "F", "f.cpp", 1, "%s", "x");
  Outputf(handle, "", E_LOG_ERROR, nullptr, "f.cpp", 1, "%s", "x");
  Outputf(handle, "", E_LOG_ERROR, "F", nullptr, 1, "%s", "x");
  Outputf(handle, "", E_LOG_ERROR, "F", "f.cpp", 1, nullptr);
  // The log file need not exist when every record was refused, so existence is tested before the
  // read.
  EXPECT_FALSE(fs::exists(path) && ReadFile(path).find("[x]") != std::string::npos);
  LogOne_CloseLog(handle);
}

TEST_F(LogOneRegistry, UnloadingLeavesHeldLogsSilent)
{
  // Compression threads of earlier tests may still be ending.
  corvane_test::UseThreadsafeDeathTests();
  std::string path = PathOf("unload.log");
  // The statement runs in a child process, so destroying the registry there leaves the parent's
  // intact for later tests. Exit code 0 needs a first record that reached the file and a size
  // unchanged by the second record and the close. _exit skips static destructors, so the instance
  // destroyed by hand is not destroyed again.
  EXPECT_EXIT(
      {
        LogOne *log = LogOne_Open(path.c_str());
        log->TraceOut("", "F", "f.cpp", 1, E_LOG_INFO, "before");
        size_t size = ReadFile(path).size();
        // What the library's unloading runs.
        LogManager::m_instance.~LogManager();
        log->TraceOut("", "F", "f.cpp", 1, E_LOG_INFO, "after");
        LogOne *held = log;
        LogOne_Close(held);
        bool silent = size > 0 && ReadFile(path).size() == size;
        // The child ends here, without its TearDown.
        fs::remove_all(dir_);
        _exit(silent ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Other libraries call the operations by slot: the vtable order is fixed. A pointer
// to a virtual member holds its vtable offset: plus one in the Itanium ABI, as it
// stands in the ARM ABI (which marks virtual in the adjustment word instead).
template <typename Method>
std::ptrdiff_t SlotOf(Method method)
{
  // Only the first word of the member pointer is copied, as the second holds the adjustment of
  // this. The result is a slot only for virtual members; for others the word is a code address.
  std::ptrdiff_t raw;
  static_assert(sizeof(method) >= sizeof(raw));
  std::memcpy(&raw, &method, sizeof(raw));
#if defined(__arm__) || defined(__aarch64__)
  return raw / static_cast<std::ptrdiff_t>(sizeof(void *));
#else
  // With 8-byte pointers, slot 4 lies at offset 32: the word is 33 here and (33 - 1) / 8 = 4,
  // while the ARM branch reads 32 and gets 32 / 8 = 4.
  return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void *));
#endif
}

TEST(LogOneInterface, SlotOrderIsFixed)
{
  using Text = int (LogOne::*)(const char *, const char *, const char *, int, tagE_LOG_LEVEL,
                               const char *, ...);
  using Wide = int (LogOne::*)(const char *, const char *, const char *, int, tagE_LOG_LEVEL,
                               const wchar_t *, ...);
  using TextV = int (LogOne::*)(const char *, const char *, const char *, int, tagE_LOG_LEVEL,
                                const char *, va_list);
  using WideV = int (LogOne::*)(const char *, const char *, const char *, int, tagE_LOG_LEVEL,
                                const wchar_t *, va_list);
  // TraceOut and TraceOutV are overloaded, so a cast to the exact signature picks the one to
  // measure.
  EXPECT_EQ(SlotOf(static_cast<Text>(&LogOne::TraceOut)), 0);
  EXPECT_EQ(SlotOf(static_cast<Wide>(&LogOne::TraceOut)), 1);
  EXPECT_EQ(SlotOf(static_cast<TextV>(&LogOne::TraceOutV)), 2);
  EXPECT_EQ(SlotOf(static_cast<WideV>(&LogOne::TraceOutV)), 3);
  EXPECT_EQ(SlotOf(&LogOne::FTraceOut), 4);
  // Slots 5 and 6 are not checked by name, but Pause at 7 fixes that two entries lie between. A
  // virtual member inserted anywhere before shifts all later numbers.
  EXPECT_EQ(SlotOf(&LogOne::Pause), 7);
  EXPECT_EQ(SlotOf(&LogOne::Resume), 8);
  EXPECT_EQ(SlotOf(&LogOne::SetMaxSizeKB), 9);
  EXPECT_EQ(SlotOf(&LogOne::SetFileCount), 10);
  EXPECT_EQ(SlotOf(&LogOne::FlushLogToFile), 11);
  EXPECT_EQ(SlotOf(&LogOne::SetPrintLevel), 12);
  EXPECT_EQ(SlotOf(&LogOne::SetPrintTag), 13);
  EXPECT_EQ(SlotOf(&LogOne::SetPrintStrategy), 14);
}

}  // namespace
}  // namespace logone_test
