// The typed allocator in accounting mode, switched on for this whole test
// program before the first test.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os_mem_internal.h"
#include "test_support.h"
#include "xpal_mem.h"
#include "xpal_thread.h"

namespace {

// Exercises the allocator while it guards and records every block, and reads its reports. The
// environment switches this mode on before the first test and it stays on for the whole process.
// The tests share g_stMemManager, so they compare counters with values taken at their own start or
// filter reports by file name. Reports arrive in pieces through a callback, which Collect joins in
// g_report. The test that fills the error list must run after those expecting new error entries,
// because a full list takes no more.
class AccountingOn : public testing::Environment {
 public:
  void SetUp() override
  {
    ASSERT_EQ(XPAL_MemInitMemMange(), 0);
    ASSERT_EQ(XPAL_MemInitMemMange(), 0);  // later calls change nothing
  }
};
// Initialising this global registers the environment before the tests are run, as GoogleTest
// requires. GoogleTest owns the object and deletes it.
testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new AccountingOn);

// The output callback has no argument for user data, so the collected text has to be a global.
std::string g_report;
void Collect(const char *text, uint32_t len)
{
  EXPECT_EQ(std::strlen(text), len);
  g_report += text;
}

// Clearing first makes the result the text of this one report. XPAL_MemGetMemRec takes further
// arguments, so tests that need it clear g_report and pass Collect themselves.
std::string Report(int (*fn)(XpalMemOutputFunc))
{
  g_report.clear();
  EXPECT_EQ(fn(Collect), 0);
  return g_report;
}

TEST(MemAccounting, GuardedBlockEndsAtAReadOnlyPage)
{
  auto *block = static_cast<unsigned char *>(XPAL_MemTypeMallocD(10, 0, __LINE__, __FILE__));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4, 0u);
  // The end of the padded area sits on a page boundary, so the block starts at offset 4084 of its
  // page. Bytes 10 and 11 are padding and serve as the trailing guard.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block + 12) % 4096, 0u);  // padded to 12
  std::memset(block, 1, 10);
  EXPECT_EQ(XPAL_MemTypeFreeD(block, 0, __LINE__, __FILE__), 0);
  EXPECT_EQ(XPAL_MemTypeMallocD(0, 0, __LINE__, __FILE__), nullptr);
  EXPECT_EQ(XPAL_MemTypeFreeD(nullptr, 0, __LINE__, __FILE__), 0);

  auto *aligned = static_cast<unsigned char *>(XPAL_MemAlignD(0, 200, __LINE__, __FILE__));
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
  // The 200 bytes are rounded up to 256, a multiple of 128. That way the block can end at the page
  // boundary and still start on a multiple of 128, at offset 3840.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned + 256) % 4096, 0u);
  EXPECT_EQ(XPAL_MemTypeFreeD(aligned, 3, __LINE__, __FILE__), 0);
}

TEST(MemAccountingDeathTest, WritePastThePaddedAreaFaultsAtOnce)
{
  corvane_test::UseThreadsafeDeathTests();
  // Twelve bytes need no padding, so index 12 is already the first byte of the read-only page.
  // Without volatile the compiler could drop a store that nothing reads.
  auto *block =
      static_cast<volatile unsigned char *>(XPAL_MemTypeMallocD(12, 0, __LINE__, __FILE__));
  ASSERT_NE(block, nullptr);
  // The write happens in a child process, so the block here stays intact and is freed normally.
  EXPECT_DEATH(block[12] = 1, "");
  XPAL_MemTypeFreeD(const_cast<unsigned char *>(block), 0, __LINE__, __FILE__);
}

TEST(MemAccounting, OverrunIsFoundByFreeAndScan)
{
  uint32_t errorsBefore = g_stMemManager.uiErrCnt;
  auto *block = static_cast<unsigned char *>(XPAL_MemTypeMallocD(10, 0, 321, "src/overrun.c"));
  // Index 10 still lies inside the 12 padded bytes, so the write does not fault and only a check
  // of the guard can find it.
  block[10] = 0x55;  // one byte past the request: the trailing guard
  std::string scan = Report(XPAL_MemGetMemScan);
  EXPECT_NE(scan.find("overrun.c"), std::string::npos) << scan;
  EXPECT_NE(scan.find("Down"), std::string::npos);
  // The result tells which guard was damaged: 1 for the one after the block, 2 for the one before
  // it.
  EXPECT_EQ(XPAL_MemTypeFreeD(block, 0, __LINE__, __FILE__), 1);
  EXPECT_EQ(g_stMemManager.uiErrCnt, errorsBefore + 1);
  EXPECT_EQ(g_stMemManager.astErr[errorsBefore].uiStatus, 1u);
  // The entry names the line of the allocation and not that of the free, so it leads to the owner
  // of the damaged block.
  EXPECT_EQ(g_stMemManager.astErr[errorsBefore].uiLine, 321u);

  auto *under = static_cast<unsigned char *>(XPAL_MemTypeMallocD(16, 0, __LINE__, __FILE__));
  under[-1] = 0;  // the leading guard
  EXPECT_EQ(XPAL_MemTypeFreeD(under, 0, __LINE__, __FILE__), 2);
}

TEST(MemAccounting, ForeignAndInteriorPointersAreNotFreed)
{
  uint32_t errorsBefore = g_stMemManager.uiErrCnt;
  auto *block = static_cast<unsigned char *>(XPAL_MemTypeMallocD(64, 0, __LINE__, __FILE__));
  // The call returns 0 although nothing was freed; the caller can learn of the mistake only from
  // the error list, where it has status 4.
  EXPECT_EQ(XPAL_MemTypeFreeD(block + 8, 0, 77, "caller.c"), 0);
  void *heap = malloc(32);
  EXPECT_EQ(XPAL_MemTypeFreeD(heap, 0, 78, "caller.c"), 0);
  free(heap);
  ASSERT_EQ(g_stMemManager.uiErrCnt, errorsBefore + 2);
  EXPECT_EQ(g_stMemManager.astErr[errorsBefore].uiStatus, 4u);
  EXPECT_EQ(g_stMemManager.astErr[errorsBefore].pUser, block + 8);
  std::string scan = Report(XPAL_MemGetMemScan);
  EXPECT_NE(scan.find("Nofound"), std::string::npos);
  // The earlier attempt with an interior pointer must have left the block alive, or this free
  // would add another error.
  EXPECT_EQ(XPAL_MemTypeFreeD(block, 0, __LINE__, __FILE__), 0);
}

TEST(MemAccounting, LiveBlockReportFiltersAndSorts)
{
  void *big = XPAL_MemTypeMallocD(300, 0, 1, "a/VideoCapture.c");
  void *small = XPAL_MemTypeMallocD(100, 0, 2, "b\\myvideo.cpp");
  void *other = XPAL_MemTypeMallocD(50, 0, 3, "audio.c");
  g_report.clear();
  // The filter ignores case and matches anywhere in the file name, so both video files are found.
  // The block of 100 bytes is listed before the one of 300 although it was allocated later.
  ASSERT_EQ(XPAL_MemGetMemRec(1, 1, "video", Collect), 0);
  size_t smallAt = g_report.find("myvideo.cpp");
  size_t bigAt = g_report.find("VideoCapture.c");
  EXPECT_NE(smallAt, std::string::npos) << g_report;
  EXPECT_NE(bigAt, std::string::npos);
  EXPECT_LT(smallAt, bigAt);
  EXPECT_EQ(g_report.find("audio.c"), std::string::npos);
  EXPECT_NE(g_report.find("\r\nRecID    Address"), std::string::npos);
  // The totals cover only the blocks listed, 100 + 300 bytes; the 50 bytes of audio.c are left
  // out.
  EXPECT_NE(g_report.find("\r\nTotal malloc mem: 2\r\nThis User malloc mem : 400 (bytes)\r\n"),
            std::string::npos)
      << g_report;

  g_report.clear();
  // With no block selected the column heading is missing too, and only the closing text is sent.
  ASSERT_EQ(XPAL_MemGetMemRec(2, 0, nullptr, Collect), 0);
  EXPECT_EQ(g_report, "\r\nTotal malloc mem: 0\r\nThis User malloc mem : 0 (bytes)\r\n");

  std::string stats = Report(XPAL_MemGetMemStatus);
  EXPECT_NE(stats.find("Max mem record limit : 200000\n\r"), std::string::npos) << stats;
  for (void *p : {big, small, other}) {
    XPAL_MemTypeFreeD(p, 0, __LINE__, __FILE__);
  }
}

TEST(MemAccounting, ReportsComeInChunksOfTwentyFourLines)
{
  std::vector<void *> blocks;
  for (int i = 0; i < 60; i++) {
    blocks.push_back(XPAL_MemTypeMallocD(8, 0, i, "chunky.c"));
  }
  int chunks = 0;
  // A lambda that captures cannot become a plain function pointer, so the counter is reached
  // through a static pointer.
  static int *s_chunks;
  s_chunks = &chunks;
  ASSERT_EQ(XPAL_MemGetMemRec(1, 2, "chunky", [](const char *, uint32_t) { ++*s_chunks; }), 0);
  EXPECT_EQ(chunks, 3 + 1);  // 24 + 24 + 12 lines, then the closing text
  for (void *p : blocks) {
    XPAL_MemTypeFreeD(p, 0, __LINE__, __FILE__);
  }
}

TEST(MemAccounting, MonitorWritesTheRecordFileIntoTheReportDirectory)
{
  char dir[] = "/tmp/osa_mem_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(XPAL_MemSetReportDir(dir), 0);
  void *block = XPAL_MemTypeMallocD(24, 0, 99, "monitored.c");
  // The callback receives only the place where the report was saved; the records themselves go to
  // the file.
  std::string said = Report(XPAL_MemGetMemoryUseMonitor);
  std::string path = std::string(dir) + "/mem_rec.txt";
  EXPECT_EQ(said, "Save to " + path);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\r\n-------MemInfo "), std::string::npos);
  EXPECT_NE(text.str().find("monitored.c"), std::string::npos);
  EXPECT_NE(text.str().find("\r\n-------ErrMem "), std::string::npos);
  XPAL_MemTypeFreeD(block, 0, __LINE__, __FILE__);
  // rmdir removes only empty directories, so the file has to go first.
  std::remove(path.c_str());
  rmdir(dir);
}

TEST(MemAccounting, ReallocAndCallocKeepTheContent)
{
  auto *p = static_cast<char *>(MemCallocMem(__FILE__, __LINE__, 4, 8));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; i++) {
    ASSERT_EQ(p[i], 0);
  }
  std::memcpy(p, "0123456789", 10);
  // Shrinking from 32 to 5 bytes keeps the first five. From here on p must not be used, only q.
  auto *q = static_cast<char *>(MemReAllocMem(__FILE__, __LINE__, p, 5));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "01234", 5), 0);
  EXPECT_EQ(MemReAllocMem(__FILE__, __LINE__, q, 0), nullptr);
  EXPECT_EQ(MemCallocMem(__FILE__, __LINE__, 0, 8), nullptr);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body and
// before anything that needs cleaning up.
#define SKIP_UNDER_SANITIZER() GTEST_SKIP() << "an address-space limit breaks the sanitizer"
#else
// The empty expression lets the macro be used as a statement with a semicolon in either build.
#define SKIP_UNDER_SANITIZER() (void)0
#endif

TEST(MemAccounting, OutOfMemoryWritesOneDump)
{
  SKIP_UNDER_SANITIZER();
  SKIP_UNDER_EMULATOR();
  char dir[] = "/tmp/osa_oom_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  ASSERT_EQ(XPAL_MemSetReportDir(dir), 0);
  // The address-space limit would hinder all later tests, so it is set in a child process. The
  // parent then reads the dump that the child wrote.
  pid_t child = fork();
  if (child == 0) {
    // The limit is 512 MiB and the request below 1 GiB, so the allocation must fail however much
    // memory the machine has.
    rlimit limit = {512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    void *p = XPAL_MemTypeMallocD(1u << 30, 0, 5, "greedy.c");
    // _exit skips the exit handlers and stream buffers inherited from the parent; the exit code
    // carries the result back.
    _exit(p == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string path = std::string(dir) + "/out_of_memery.txt";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("greedy.c"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("NoMem"), std::string::npos);
  std::remove(path.c_str());
  rmdir(dir);
}

TEST(MemAccounting, ErrorListKeepsTheFirst600)
{
  uint32_t before = g_stMemManager.uiErrCnt;
  int local = 0;
  // One refused free more than the list can hold, so at least the last one is dropped even if the
  // list was empty before.
  for (int i = 0; i < 601; i++) {
    XPAL_MemTypeFreeD(&local, 0, i, "many.c");
  }
  EXPECT_EQ(g_stMemManager.uiErrCnt, 600u);
  EXPECT_EQ(g_stMemManager.astErr[599].uiLine, static_cast<uint32_t>(599 - before));
}

TEST(MemAccounting, ThreadsAllocateAndFreeTogether)
{
  // Earlier tests may have left blocks alive, so the count is compared with this value and not
  // with 0.
  uint32_t liveBefore = g_stMemManager.uiLiveCnt;
  std::vector<pthread_t> threads(4);
  for (auto &t : threads) {
    ASSERT_EQ(XPAL_PthreadCreate(
                  &t, nullptr,
                  [](void *) -> void * {
                    for (int i = 0; i < 200; i++) {
                      void *p = XPAL_MemTypeMallocD(16 + i, 0, i, "t.c");
                      XPAL_MemTypeFreeD(p, 0, i, "t.c");
                    }
                    return nullptr;
                  },
                  nullptr),
              0);
  }
  for (auto &t : threads) {
    XPAL_PthreadJoin(t, nullptr);
  }
  // The four threads made 800 allocations and 800 frees, of 16 to 215 bytes. An update of the
  // counter lost between threads would leave a difference here.
  EXPECT_EQ(g_stMemManager.uiLiveCnt, liveBefore);
}

}  // namespace
