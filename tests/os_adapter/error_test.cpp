// Error numbers and the operate-history ring.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "xpal_error.h"

namespace {

// Checks the error-number wrappers, then a ring of operation records and the text dumped from it.
// The ring is the process-wide s_stOperateHistory, so each history test first clears it with
// XPAL_InitOperateHistory. Records built by Rec are added, the dump writes two header lines and
// then the records from newest to oldest, and Lines splits that text for comparison.
TEST(XpalError, ErrorNumberOfTheCallingThread)
{
  XPAL_SetLastErr(EACCES);
  EXPECT_EQ(XPAL_GetLastErr(), EACCES);
  EXPECT_EQ(XPAL_GetLastSocketErr(), EACCES);
  EXPECT_STREQ(XPAL_StrError(ENOENT), strerror(ENOENT));
  char buf[128];
  EXPECT_EQ(XPAL_StrError_S(buf, sizeof(buf), ENOENT), 0);
  EXPECT_STREQ(buf, strerror(ENOENT));
  // Four bytes cannot hold the message; the error number is the return value itself, not -1 with
  // errno set.
  EXPECT_EQ(XPAL_StrError_S(buf, 4, ENOENT), ERANGE);
}

XpalOperateRec Rec(int32_t operate, int32_t time, uint32_t param1 = 0, const char *name = "main")
{
  XpalOperateRec rec = {};
  rec.iOperate = operate;
  rec.iTime = time;
  rec.iThreadId = 42;
  // The record starts zeroed and the copy leaves out the last byte, so a name that is too long is
  // cut but stays terminated.
  std::strncpy(rec.szThreadName, name, sizeof(rec.szThreadName) - 1);
  rec.uiParam1 = param1;
  rec.uiParam2 = 0xABCD;
  return rec;
}

// Only text closed by a newline counts as a line; an unfinished rest is dropped. A line count
// therefore also shows that the last line was ended.
std::vector<std::string> Lines(const char *text)
{
  std::vector<std::string> lines;
  std::string all(text);
  size_t start = 0;
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(all.substr(start, end - start));
  }
  return lines;
}

TEST(OperateHistory, ClearedRingDumpsOnlyTheHeader)
{
  ASSERT_EQ(XPAL_InitOperateHistory(), 0);
  char buf[4096];
  int ret = XPAL_DumpOperateHistory(buf, sizeof(buf));
  auto lines = Lines(buf);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ret, static_cast<int>(std::strlen(buf)));
  EXPECT_NE(lines[0].find("Operate History: "), std::string::npos);
  char header[128];
  snprintf(header, sizeof(header), "  %14s  %10s %10s %10s %5s %s", "Time", "Operate", "Param1",
           "Param2", "Tid", "TName");
  EXPECT_EQ(lines[1], header);
}

TEST(OperateHistory, RingKeepsTheLast512NewestFirst)
{
  ASSERT_EQ(XPAL_InitOperateHistory(), 0);
  for (uint32_t i = 1; i <= 513; i++) {
    XpalOperateRec rec = Rec(XPAL_OPERATE_CREATE_TM, 0, i);
    ASSERT_EQ(XPAL_AddOperateRec(&rec), 0);
  }
  // Record 513 wraps round to slot 0 and overwrites record 1, which leaves the write index at 1.
  EXPECT_EQ(s_stOperateHistory.iWriteIndex, 1);
  EXPECT_EQ(s_stOperateHistory.astRec[0].uiParam1, 513u);
  std::vector<char> buf(64 * 1024);
  XPAL_DumpOperateHistory(buf.data(), static_cast<uint32_t>(buf.size()));
  auto lines = Lines(buf.data());
  ASSERT_EQ(lines.size(), 2u + 512u);
  EXPECT_NE(lines[2].find("0x00000201"), std::string::npos) << lines[2];  // 513
  EXPECT_NE(lines[513].find("0x00000002"), std::string::npos) << lines[513];
  EXPECT_EQ(XPAL_AddOperateRec(nullptr), -1);
}

TEST(OperateHistory, LineFormat)
{
  ASSERT_EQ(XPAL_InitOperateHistory(), 0);
  // Times count in units of 10 ms: 366512 is 3665.12 s, shown as 0001:01:05(120). Operation 7 has
  // no name and is printed as undefined.
  XpalOperateRec unknown = Rec(7, 366512, 0x1234, "worker");
  // A record with XPAL_OPERATE_NONE is taken for an empty slot and left out of the dump, so three
  // additions give two lines after the header.
  XpalOperateRec empty = Rec(XPAL_OPERATE_NONE, 1);
  XpalOperateRec deleted = Rec(XPAL_OPERATE_DELETE_TM, 100);
  XPAL_AddOperateRec(&unknown);
  XPAL_AddOperateRec(&empty);
  XPAL_AddOperateRec(&deleted);
  char buf[4096];
  XPAL_DumpOperateHistory(buf, sizeof(buf));
  auto lines = Lines(buf);
  ASSERT_EQ(lines.size(), 4u);
  char expected[256];
  snprintf(expected, sizeof(expected), "  %04d:%02d:%02d(%03d) %10s 0x%08x 0x%08x %5d %s", 0, 0, 1,
           0, "DeleteTm", 0u, 0xABCDu, 42, "main");
  EXPECT_EQ(lines[2], expected);
  snprintf(expected, sizeof(expected), "  %04d:%02d:%02d(%03d) %10s 0x%08x 0x%08x %5d %s", 1, 1, 5,
           120, "undefined", 0x1234u, 0xABCDu, 42, "worker");
  EXPECT_EQ(lines[3], expected);
}

TEST(OperateHistory, SmallBufferCutsTheHeader)
{
  ASSERT_EQ(XPAL_InitOperateHistory(), 0);
  char buf[16];
  EXPECT_EQ(XPAL_DumpOperateHistory(buf, sizeof(buf)), -1);
  // The call fails, yet the buffer holds 15 characters and a terminator, so the cut text can still
  // be read as a string.
  EXPECT_EQ(std::strlen(buf), sizeof(buf) - 1);
  EXPECT_NE(XPAL_DumpOperateHistory(nullptr, 16), 0);
  EXPECT_NE(XPAL_DumpOperateHistory(buf, 0), 0);
}

TEST(OperateHistory, FullBufferStopsBeforeTheNextLine)
{
  ASSERT_EQ(XPAL_InitOperateHistory(), 0);
  for (int i = 0; i < 10; i++) {
    XpalOperateRec rec = Rec(XPAL_OPERATE_CREATE_TM, i);
    XPAL_AddOperateRec(&rec);
  }
  char probe[4096];
  // The ring is emptied to measure the header alone; the records are then added again for the real
  // dump.
  XPAL_InitOperateHistory();
  int header = XPAL_DumpOperateHistory(probe, sizeof(probe));
  for (int i = 0; i < 10; i++) {
    XpalOperateRec rec = Rec(XPAL_OPERATE_CREATE_TM, i);
    XPAL_AddOperateRec(&rec);
  }
  // Room for the header and a part of one line: that line cannot be written.
  std::vector<char> buf(header + 20);
  // A record line needs 28 characters up to the end of the operation name, more than the 20 bytes
  // left after the header.
  EXPECT_EQ(XPAL_DumpOperateHistory(buf.data(), static_cast<uint32_t>(buf.size())), -1);
}

}  // namespace
