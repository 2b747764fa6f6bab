// The stack frame: start and stop, the instance table and its handles, the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "random_seam.h"
#include "rtp.h"
#include "trace_capture.h"

namespace {

// Refers to the one store of captured lines, shared by the tests here, so a test that counts lines
// must start from a cleared store.
std::vector<std::string> &g_lines = TraceLines();

// Runs each test on a freshly started stack. Handles made through Create are kept in handles_, so
// a test may leave instances alive and TearDown still releases them before the stack stops.
class RtpFrame : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(RtpInit(), 0u);
    RtpSetDbgTrace(CaptureTrace);
    g_lines.clear();
  }
  void TearDown() override
  {
    // Kinds 0 to 3 go silent before the destroys below, so refused handles add no lines there and
    // no level a test set carries over to the next one.
    for (uint32_t kind = 0; kind < 4; kind++) {
      RtpSetDbgLevel(kind, RTP_DBG_ALL, 0);
    }
    // A test may have destroyed its own copy of a handle already. The entry here is then stale,
    // and destroying it again is refused without effect.
    for (RtpInstanceHandle &h : handles_) {
      RtpDestoryInstance(&h);
    }
    RtpDeInit();
  }
  // Returns 0 when the create fails, and records only handles that need a destroy.
  RtpInstanceHandle Create(uint32_t type = RTP_TYPE_RTP, uint32_t dir = RTP_DIR_SEND)
  {
    RtpInstanceHandle h = 0;
    if (RtpCreateInstance(0x42, &mutex_, type, dir, &h) == 0) {
      handles_.push_back(h);
    }
    return h;
  }
  static std::string Context()
  {
    // Large enough for a nearly full table: 254 rows of 49 characters take 12446 bytes.
    std::vector<char> text(32768, '\0');
    RtpPrintContext(text.data(), static_cast<uint32_t>(text.size()));
    return text.data();
  }

  XpalMutex mutex_ = XPAL_MUTEX_INITIALIZER;
  XpalMutex other_ = XPAL_MUTEX_INITIALIZER;
  std::vector<RtpInstanceHandle> handles_;
};

TEST_F(RtpFrame, TraceIsSilentUntilSwitchedOnAndDropsLongMessages)
{
  // The limit counts the message without its prefix and line end: 127 characters pass, 128 are
  // dropped whole and not cut.
  const std::string fits(127, 'a'), tooLong(128, 'b');
  RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_INFO, "%s", fits.c_str());
  EXPECT_TRUE(g_lines.empty());
  RtpSetDbgLevel(RTP_TYPE_RTCP, 7, 1);  // no such level
  RtpSetDbgLevel(9, RTP_DBG_ALL, 1);    // no such kind
  RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_INFO, "%s", fits.c_str());
  EXPECT_TRUE(g_lines.empty());
  RtpSetDbgLevel(RTP_TYPE_RTCP, RTP_DBG_INFO, 1);
  // Of these five calls only the first gives a line. The others are too long, empty, of a level
  // still off, or of an unknown kind.
  RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_INFO, "%s", fits.c_str());
  RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_INFO, "%s", tooLong.c_str());
  RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_INFO, "%s", "");
  RtpDbgTrace(RTP_TYPE_RTCP, RTP_DBG_ERROR, "other level");
  RtpDbgTrace(7, RTP_DBG_INFO, "no such kind");
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], "[rtcp][info]" + fits + "\r\n");
  RtpSetDbgLevel(RTP_TYPE_TRANSPORT, RTP_DBG_ALL, 1);
  RtpDbgTrace(RTP_TYPE_TRANSPORT, RTP_DBG_WARNING, "x");
  RtpDbgTrace(RTP_TYPE_TRANSPORT, RTP_DBG_FUNCTION, "y");
  EXPECT_EQ(g_lines.back(), "[transport][function]y\r\n");
  EXPECT_EQ(g_lines[1], "[transport][waring]x\r\n");
}

struct BadCreate {
  uint32_t type, dir;
  bool nullMutex, nullOut;
};

TEST_F(RtpFrame, CreateRefusesBadParameters)
{
  RtpSetDbgLevel(RTP_TYPE_COMMON, RTP_DBG_ERROR, 1);
  // Each row breaks one parameter. Types 0 and 4 lie just outside 1 to 3, and direction 4 is one
  // above sendrecv, which is 3.
  const BadCreate cases[] = {
      {0, 0, false, false}, {4, 0, false, false}, {1, 4, false, false},
      {1, 0, true, false},  {1, 0, false, true},
  };
  for (const BadCreate &c : cases) {
    RtpInstanceHandle h = 0;
    EXPECT_EQ(RtpCreateInstance(1, c.nullMutex ? nullptr : &mutex_, c.type, c.dir,
                                c.nullOut ? nullptr : &h),
              1u);
    EXPECT_EQ(h, 0u);
  }
  ASSERT_EQ(g_lines.size(), 5u);
  // rfind with position 0 matches at the start only, so this is a prefix test. What the next
  // bracket holds is left open.
  EXPECT_EQ(g_lines[0].rfind("[common][error][RtpCreateInstance][", 0), 0u) << g_lines[0];
  EXPECT_NE(g_lines[0].find("] Invaild params\r\n"), std::string::npos);
  EXPECT_NE(Context().find("Total=0"), std::string::npos);
}

TEST_F(RtpFrame, HandleCarriesSlotTypeAndDirection)
{
  const RtpInstanceHandle a = Create(RTP_TYPE_RTCP, RTP_DIR_RECV);
  const RtpInstanceHandle b = Create(RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV);
  EXPECT_EQ(RTP_HANDLE_SLOT(a), 0u);
  EXPECT_EQ(RTP_HANDLE_SLOT(b), 1u);
  EXPECT_EQ(RTP_HANDLE_TYPE(a), 2u);
  EXPECT_EQ(RTP_HANDLE_DIR(a), 2u);
  EXPECT_EQ(RTP_HANDLE_TYPE(b), 3u);
  EXPECT_EQ(RTP_HANDLE_DIR(b), 3u);
  // The handle type is wider than 32 bits, but its upper half stays clear.
  EXPECT_EQ(a >> 32, 0u);
}

TEST_F(RtpFrame, TableHolds255AndReusesTheLowestFreeSlot)
{
  for (uint32_t i = 0; i < 255; i++) {
    ASSERT_NE(Create(), 0u) << i;
  }
  RtpInstanceHandle extra = 0;
  EXPECT_EQ(RtpCreateInstance(1, &mutex_, 1, 1, &extra), 1u);
  // Handles were created in order, so index equals slot. Slot 7 is freed before slot 3, so getting
  // 3 back shows that the lowest slot wins and not the one freed first. The total is then 255 - 2
  // + 1 = 254.
  RtpDestoryInstance(&handles_[7]);
  RtpDestoryInstance(&handles_[3]);
  const RtpInstanceHandle again = Create();
  EXPECT_EQ(RTP_HANDLE_SLOT(again), 3u);
  EXPECT_NE(Context().find("Total=254"), std::string::npos);
}

TEST_F(RtpFrame, StaleHandleIsRefusedAfterReuse)
{
  RtpInstanceHandle old = Create();
  // Destroy zeroes the variable it is given, so the old value has to be saved first.
  const RtpInstanceHandle kept = old;
  RtpDestoryInstance(&old);
  EXPECT_EQ(old, 0u);
  const RtpInstanceHandle reused = Create();
  ASSERT_EQ(RTP_HANDLE_SLOT(reused), RTP_HANDLE_SLOT(kept));
  // Slot, type and direction repeat on reuse, so only the random bits tell the two handles apart.
  // If they match, there is no stale handle to test.
  if (reused == kept) {
    GTEST_SKIP() << "the random bits matched (1 in 65536)";
  }
  RtpSetDbgLevel(RTP_TYPE_COMMON, RTP_DBG_ERROR, 1);
  EXPECT_EQ(RtpCopyInstance(kept), 0u);
  EXPECT_EQ(RtpComSetSync(kept, &mutex_), 1u);
  RtpInstanceHandle stale = kept;
  RtpDestoryInstance(&stale);
  EXPECT_EQ(stale, kept);  // nothing changed
  // Three calls were refused but two lines arrived, so one of the refusals is silent.
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_NE(g_lines[0].find("Invaild handle"), std::string::npos);
  EXPECT_NE(g_lines[1].find("Invaild context"), std::string::npos);
  EXPECT_NE(Context().find("ref=1\r\nTotal=1"), std::string::npos);
}

TEST_F(RtpFrame, CopiesKeepTheInstanceAlive)
{
  RtpInstanceHandle first = Create();
  // A copy is the same handle with the count raised from 1 to 2. Each destroy takes one off and
  // zeroes the caller's variable, and only the last one empties the slot.
  RtpInstanceHandle second = RtpCopyInstance(first);
  EXPECT_EQ(second, first);
  EXPECT_NE(Context().find("ref=2"), std::string::npos);
  RtpDestoryInstance(&first);
  EXPECT_EQ(first, 0u);
  EXPECT_NE(Context().find("ref=1\r\nTotal=1"), std::string::npos);
  RtpDestoryInstance(&second);
  EXPECT_EQ(second, 0u);
  EXPECT_NE(Context().find("Total=0"), std::string::npos);
  RtpDestoryInstance(nullptr);
}

TEST_F(RtpFrame, SetSyncMovesTheInstanceToAnotherMutex)
{
  const RtpInstanceHandle h = Create();
  EXPECT_EQ(RtpComSetSync(h, nullptr), 1u);
  ASSERT_EQ(RtpComSetSync(h, &other_), 0u);
  ASSERT_EQ(XPAL_MutexLock(&mutex_), 0);  // the old mutex no longer guards it
  // If the copy still took mutex_, which this thread holds, it could block here and hang the test.
  EXPECT_EQ(RtpCopyInstance(h), h);
  XPAL_MutexUnLock(&mutex_);
  // Gives back the reference that the copy added. TearDown drops the first one.
  RtpInstanceHandle copy = h;
  RtpDestoryInstance(&copy);
}

TEST_F(RtpFrame, PrintInstanceKeepsWholePiecesOnly)
{
  const RtpInstanceHandle h = Create(RTP_TYPE_RTP, RTP_DIR_RECV);
  char text[4096];
  char expected[64];
  std::snprintf(expected, sizeof expected, "rtp recv [0x%lx]\r\n", static_cast<unsigned long>(h));
  // The head line, then the session's own rows.
  uint32_t written = RtpPrintInstance(h, text, sizeof text);
  EXPECT_EQ(written, std::strlen(text));
  EXPECT_EQ(std::string(text).rfind(expected, 0), 0u);
  EXPECT_GT(written, std::strlen(expected));
  // Too small for the head line: none of it, only what fits whole of the rows.
  written = RtpPrintInstance(h, text, 10);
  EXPECT_EQ(written, std::strlen(text));
  EXPECT_EQ(std::string(text).find("rtp"), std::string::npos);
  // The return value is the text length without the terminator: 23 visible characters plus the
  // line end make 25.
  EXPECT_EQ(RtpPrintInstance(0x5, text, sizeof text), 25u);
  EXPECT_STREQ(text, "Invaild instance id 0x5\r\n");
  EXPECT_EQ(RtpPrintInstance(h, nullptr, 10), 0u);
}

TEST_F(RtpFrame, PrintContextListsSlotsInOrder)
{
  const RtpInstanceHandle a = Create(RTP_TYPE_RTP, RTP_DIR_SEND);
  const RtpInstanceHandle b = Create(RTP_TYPE_TRANSPORT, RTP_DIR_UNKNOWN);
  char expected[256];
  // The handle is padded to 8 columns and the type to 9, the length of "transport", so that the
  // rows line up.
  std::snprintf(expected, sizeof expected,
                "handle=0x%-8lx type=rtp       dir=send ref=1\r\n"
                "handle=0x%-8lx type=transport dir=unkown ref=1\r\nTotal=2\r\n",
                static_cast<unsigned long>(a), static_cast<unsigned long>(b));
  EXPECT_EQ(Context(), expected);
}

TEST_F(RtpFrame, FailedRandomDrawCreatesNothing)
{
  // The handle needs random bits, so a failed draw must leave h at 0 and take no slot.
  commonlib_test::FailRandom(true);
  RtpInstanceHandle h = 0;
  EXPECT_EQ(RtpCreateInstance(1, &mutex_, 1, 1, &h), 1u);
  commonlib_test::FailRandom(false);
  EXPECT_EQ(h, 0u);
  EXPECT_NE(Context().find("Total=0"), std::string::npos);
}

void *NoMemory(uint32_t, const char *, const char *, uint32_t)
{
  return nullptr;
}

// A plain test without the fixture, because SetUp would already have started the stack with
// working memory.
TEST(RtpStart, FailedPoolLeavesTheStackStopped)
{
  RtpSetDbgTrace(CaptureTrace);
  g_lines.clear();
  RtpSetDbgLevel(RTP_TYPE_COMMON, RTP_DBG_ERROR, 1);
  RtpUtilUseExternalMem(NoMemory, nullptr);
  EXPECT_EQ(RtpInit(), 1u);
  // Null hooks bring back the default memory functions, which the second start below depends on.
  RtpUtilUseExternalMem(nullptr, nullptr);
  RtpSetDbgLevel(RTP_TYPE_COMMON, RTP_DBG_ALL, 0);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("RtpInitBufferQueue error"), std::string::npos);
  EXPECT_EQ(RtpApiAllocBuffer(0), nullptr);
  EXPECT_EQ(RtpInit(), 0u);  // tries again
  // A repeated start succeeds but is not counted: the single RtpDeInit below is enough to stop the
  // stack.
  EXPECT_EQ(RtpInit(), 0u);  // already started
  RtpBuffer *buf = RtpApiAllocBuffer(0);
  EXPECT_NE(buf, nullptr);
  RtpApiFreeBuffer(buf);
  RtpDeInit();
  EXPECT_EQ(RtpApiAllocBuffer(0), nullptr);
}

}  // namespace
