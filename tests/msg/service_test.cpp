// The daemon's service commands, sent by a tool module to "msg" MID 0.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus_fixture.h"

using msgtest::Module;

namespace {

// Builds binary commands, sends them to the daemon as a named tool module and checks the decoded
// replies. Command and its variants lay out the bytes, Send makes the synchronous call and copies
// the answer into a Reply, and ExpectOk, ExpectFail or Names judge it. Replies share a 24-byte
// header, with entries behind it for the show commands. Statistics, traces and the application
// list live in the daemon and outlast a single command, so the order of the steps within a test
// matters.
struct Reply {
  uint32_t status = 1;  // of the synchronous send
  uint32_t code = 0;
  uint32_t word16 = 0;  // status, count or trace index
  uint32_t error = 0;
  std::vector<unsigned char> bytes;
};

// The fixed record takes 24 bytes, so len must not be smaller; extra bytes stay zero for callers
// to fill.
std::vector<unsigned char> Command(uint32_t code, const char *name, uint32_t p1, uint32_t p2,
                                   size_t len = 24)
{
  std::vector<unsigned char> cmd(len, 0);
  XpalMsgCmd rec{code, {0}, p1, p2};
  // Copies at most one byte less than the field, which was zeroed, so a long name is cut but stays
  // terminated.
  std::strncpy(rec.szName, name, sizeof(rec.szName) - 1);
  std::memcpy(cmd.data(), &rec, sizeof(rec));
  return cmd;
}

Reply Send(const char *tool, const std::vector<unsigned char> &cmd)
{
  Reply r;
  XpalMsgCtxt *resp = nullptr;
  r.status = XPAL_MSG_SynSend(cmd.data(), static_cast<uint32_t>(cmd.size()), tool, 0,
                              XPAL_MSG_DAEMON_NAME, 0, 5000, &resp);
  if (resp != nullptr) {
    const unsigned char *p = XPAL_MSG_CTXT_PAYLOAD(resp);
    // The response belongs to the caller until it is freed below, hence the copy first.
    r.bytes.assign(p, p + resp->uiTotalLen);
    // A shorter answer leaves code, word16 and error at 0, so a test for an empty reply must look
    // at bytes.
    if (resp->uiTotalLen >= 24) {
      std::memcpy(&r.code, p, 4);
      std::memcpy(&r.word16, p + 16, 4);
      std::memcpy(&r.error, p + 20, 4);
    }
    XPAL_MSG_SynRespFree(resp);
  }
  return r;
}

Reply Send(const char *tool, uint32_t code, const char *name, uint32_t p1 = 0, uint32_t p2 = 0)
{
  return Send(tool, Command(code, name, p1, p2));
}

void ExpectOk(const Reply &r, uint32_t code)
{
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.code, code);
  EXPECT_EQ(r.word16, 0u);
  EXPECT_EQ(r.error, 0u);
}

// A refused command still has send status 0: the transport worked, and the failure is in the
// reply, as all ones in word16 and the reason in error.
void ExpectFail(const Reply &r, uint32_t code, uint32_t error)
{
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.code, code);
  EXPECT_EQ(r.word16, 0xFFFFFFFFu);
  EXPECT_EQ(r.error, error);
}

std::vector<std::string> Names(const Reply &r, size_t entryLen)
{
  std::vector<std::string> names;
  // Bounded by both the reported count and the bytes received. With 64-byte entries an 88-byte
  // reply yields one name, since 24 + 64 = 88, and a larger count cannot read past the end.
  for (uint32_t i = 0; i < r.word16 && 24 + (i + 1) * entryLen <= r.bytes.size(); i++) {
    names.push_back(msgtest::Name(reinterpret_cast<const char *>(&r.bytes[24 + i * entryLen])));
  }
  return names;
}

TEST(MsgService, StatisticsStartShowClearStop)
{
  Module tool("tool1", 1000000, false);
  Module m("stat", 1000000, false);
  ASSERT_EQ(m.Register(3), 0u);
  // An unknown module and an unregistered MID give different errors; only MID 3 was registered
  // above.
  ExpectFail(Send("tool1", MSG_CLI_STARTSTAT, "nosuch", 0, 3), MSG_CLI_STARTSTAT_RE,
             XPAL_MSG_ERR_NO_BLOCK);
  ExpectFail(Send("tool1", MSG_CLI_STARTSTAT, "stat", 0, 4), MSG_CLI_STARTSTAT_RE,
             XPAL_MSG_ERR_NO_MID);
  ExpectOk(Send("tool1", MSG_CLI_STARTSTAT, "stat", 0, 3), MSG_CLI_STARTSTAT_RE);
  ExpectFail(Send("tool1", MSG_CLI_STARTSTAT, "stat", 0, 3), MSG_CLI_STARTSTAT_RE,
             XPAL_MSG_ERR_EXISTS);
  // The module sends to itself and dispatches at once, so both the sent and the handled counter
  // reach 2.
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(XPAL_MSG_AsynSend("s", 1, "stat", 3, "stat", 3, 2), 0u);
    ASSERT_EQ(XPAL_MSG_GetAndDispatchByName("stat", 1), 0u);
  }
  Reply show = Send("tool1", MSG_CLI_SHOWSTAT, "stat", 0, 3);
  ASSERT_EQ(show.code, MSG_CLI_SHOWSTAT_RE);
  ASSERT_EQ(show.word16, 1u);
  ASSERT_EQ(show.bytes.size(), 24u + 64u);
  EXPECT_EQ(Names(show, 64), std::vector<std::string>{"stat"});
  // An entry is a 12-byte name and 13 words: 12 + 52 = 64. Word 0 is the MID and the counters
  // start at word 1, hence the 1 + n indexes.
  uint32_t counts[13];
  std::memcpy(counts, &show.bytes[24 + 12], sizeof(counts));
  EXPECT_EQ(counts[0], 3u);      // MID
  EXPECT_EQ(counts[1 + 4], 2u);  // asynchronous sent
  EXPECT_EQ(counts[1 + 6], 2u);  // asynchronous handled
  // An empty name lists the statistics of all modules; a MID of all ones below asks by module name
  // alone.
  Reply all = Send("tool1", MSG_CLI_SHOWSTAT, "", 0, 0);
  EXPECT_EQ(Names(all, 64), std::vector<std::string>{"stat"});
  Reply byModule = Send("tool1", MSG_CLI_SHOWSTAT, "stat", 0, 0xFFFFFFFFu);
  EXPECT_EQ(byModule.word16, 1u);
  ExpectOk(Send("tool1", MSG_CLI_CLEARSTAT, "stat", 0, 3), MSG_CLI_CLEARSTAT_RE);
  // Clearing zeroes the counters but keeps the statistic, so it can still be shown. After the
  // stop, clear and show fail with NO_STAT.
  show = Send("tool1", MSG_CLI_SHOWSTAT, "stat", 0, 3);
  std::memcpy(counts, &show.bytes[24 + 12], sizeof(counts));
  EXPECT_EQ(counts[1 + 4], 0u);
  ExpectOk(Send("tool1", MSG_CLI_STOPSTAT, "stat", 0, 3), MSG_CLI_STOPSTAT_RE);
  ExpectFail(Send("tool1", MSG_CLI_STOPSTAT, "stat", 0, 3), MSG_CLI_STOPSTAT_RE,
             XPAL_MSG_ERR_EXISTS);
  ExpectFail(Send("tool1", MSG_CLI_CLEARSTAT, "stat", 0, 3), MSG_CLI_CLEARSTAT_RE,
             XPAL_MSG_ERR_NO_STAT);
  ExpectFail(Send("tool1", MSG_CLI_SHOWSTAT, "stat", 0, 3), MSG_CLI_SHOWSTAT_RE,
             XPAL_MSG_ERR_NO_STAT);
}

std::atomic<int> g_traced{0};
uint32_t TraceHandler(XpalMsgCtxt *ctx)
{
  // Counts copies of messages from "trc" only, so any other traffic the trace passes on does not
  // disturb the total.
  if (msgtest::Name(ctx->szSender) == "trc")
    g_traced++;
  return 0;
}

// Extends the command to 64 bytes, with the sender filter at offset 32. The words at 44 and 60 are
// set to -1 for "any", since 0 is a valid MID.
std::vector<unsigned char> TraceCommand(const char *tracer, const char *senderFilter)
{
  auto cmd = Command(MSG_CLI_SETTRACE, tracer, 0, 0, 64);
  std::strncpy(reinterpret_cast<char *>(&cmd[32]), senderFilter, 11);
  int32_t any = -1;
  std::memcpy(&cmd[44], &any, 4);
  std::memcpy(&cmd[60], &any, 4);
  return cmd;
}

TEST(MsgService, TracesCopyMatchingMessagesToTheTracer)
{
  Module tool("tool2", 10000000, false);
  ASSERT_EQ(XPAL_MSG_RegisterTraceByName("tool2", TraceHandler), 0u);
  ASSERT_EQ(tool.Register(0), 0u);
  Module trc("trc", 1000000, false);
  Module dst("trcdst", 1000000, false);
  ASSERT_EQ(dst.Register(0), 0u);
  // A bare 24-byte command has no room for the filters and is refused.
  ExpectFail(Send("tool2", Command(MSG_CLI_SETTRACE, "tool2", 0, 0, 24)), MSG_CLI_SETTRACE_RE,
             XPAL_MSG_ERR_PARAM);
  Reply set = Send("tool2", TraceCommand("tool2", ""));
  ASSERT_EQ(set.code, MSG_CLI_SETTRACE_RE);
  // On success word16 carries the trace index, which may be nonzero, so ExpectOk would not fit
  // here.
  uint32_t index = set.word16;
  ASSERT_LT(index, 16u);
  ASSERT_EQ(XPAL_MSG_AsynSend("t", 1, "trc", 0, "trcdst", 0, 2), 0u);
  ASSERT_EQ(XPAL_MSG_GetAndDispatchByName("trcdst", 1), 0u);
  // Copies arrive in the tracer's own queue and reach TraceHandler through dispatch; the loop runs
  // until that queue is empty.
  while (XPAL_MSG_GetAndDispatchByName("tool2", 1) != XPAL_MSG_ERR_NO_MSG) {
  }
  EXPECT_EQ(g_traced.load(), 1);
  Reply show = Send("tool2", MSG_CLI_SHOWTRACE, "");
  ASSERT_EQ(show.code, MSG_CLI_SHOWTRACE_RE);
  ASSERT_EQ(show.word16, 1u);
  // A trace entry has a 4-byte word before the name, unlike the other lists.
  EXPECT_EQ(msgtest::Name(reinterpret_cast<const char *>(&show.bytes[24 + 4])), "tool2");
  ExpectFail(Send("tool2", MSG_CLI_RESETTRACE, "", 16), MSG_CLI_RESETTRACE_RE, XPAL_MSG_ERR_PARAM);
  // Picks a neighbouring index that is in range but not in use; the modulo turns 15 + 1 into 0.
  // Index 16 above is out of range and gives another error.
  ExpectFail(Send("tool2", MSG_CLI_RESETTRACE, "", (index + 1) % 16), MSG_CLI_RESETTRACE_RE,
             XPAL_MSG_ERR_TRACE_FREE);
  ExpectOk(Send("tool2", MSG_CLI_RESETTRACE, "", index), MSG_CLI_RESETTRACE_RE);
  Reply set2 = Send("tool2", TraceCommand("tool2", "trc"));
  ASSERT_EQ(set2.code, MSG_CLI_SETTRACE_RE);
  ExpectOk(Send("tool2", MSG_CLI_CLEARTRACE, ""), MSG_CLI_CLEARTRACE_RE);
  EXPECT_EQ(Send("tool2", MSG_CLI_SHOWTRACE, "").word16, 0u);
  // This message would match the trace just cleared, so an unchanged count shows that clearing
  // stopped the copying.
  ASSERT_EQ(XPAL_MSG_AsynSend("t", 1, "trc", 0, "trcdst", 0, 2), 0u);
  while (XPAL_MSG_GetAndDispatchByName("tool2", 1) != XPAL_MSG_ERR_NO_MSG) {
  }
  EXPECT_EQ(g_traced.load(), 1);
}

TEST(MsgService, ShowApplicationsAndQueues)
{
  Module tool("tool3", 1000000, false);
  ASSERT_EQ(tool.Register(0), 0u);
  Reply apps = Send("tool3", MSG_SYS_SHOWAPP, "");
  ASSERT_EQ(apps.code, MSG_SYS_SHOWAPP_RE);
  auto names = Names(apps, 12);
  EXPECT_NE(std::find(names.begin(), names.end(), "msg"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "tool3"), names.end());
  // Asynchronous: the named module's entry, then the list of all queues.
  auto cmd = Command(MSG_CLI_SHOWQUEUE, "tool3", 0, 0);
  ASSERT_EQ(XPAL_MSG_AsynSend(cmd.data(), 24, "tool3", 0, "msg", 0, 2), 0u);
  auto got = tool.WaitFor(0);
  // One asynchronous request brings two replies, so two dispatches are needed before the snapshot.
  for (int i = 0; i < 2; i++)
    ASSERT_EQ(XPAL_MSG_GetAndDispatchByName("tool3", 0), 0u);
  got = tool.Snapshot();
  ASSERT_EQ(got.size(), 2u);
  uint32_t count = 0;
  std::memcpy(&count, &got[0].payload[16], 4);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(msgtest::Name(reinterpret_cast<const char *>(&got[0].payload[24])), "tool3");
  uint32_t capacity = 0;
  // The capacity follows the 12-byte name and equals the size the module was created with.
  std::memcpy(&capacity, &got[0].payload[24 + 12], 4);
  EXPECT_EQ(capacity, 1000000u);
  std::memcpy(&count, &got[1].payload[16], 4);
  EXPECT_GE(count, 2u);
  ExpectFail(Send("tool3", MSG_CLI_SHOWQUEUE, "nosuch"), MSG_CLI_SHOWQUEUE_RE,
             XPAL_MSG_ERR_NO_BLOCK);
}

// The first parameter holds the number of names, which follow the header in 12-byte fields: two
// names make 24 + 24 = 48 bytes.
std::vector<unsigned char> AppCommand(uint32_t code, const std::vector<std::string> &names)
{
  auto cmd = Command(code, "", static_cast<uint32_t>(names.size()), 0, 24 + names.size() * 12);
  for (size_t i = 0; i < names.size(); i++) {
    std::strncpy(reinterpret_cast<char *>(&cmd[24 + i * 12]), names[i].c_str(), 11);
  }
  return cmd;
}

TEST(MsgService, PreRegisteredApplications)
{
  Module tool("tool4", 1000000, false);
  ExpectOk(Send("tool4", AppCommand(MSG_APP_ADD, {"pre1", "pre2"})), MSG_APP_ADD_RE);
  ExpectOk(Send("tool4", AppCommand(MSG_APP_ADD, {"pre1"})), MSG_APP_ADD_RE);  // listed: skipped
  auto tooShort = AppCommand(MSG_APP_ADD, {"x", "y"});
  // The command still announces two names but now ends at 30 bytes instead of 48, so the daemon
  // must refuse it by its length.
  tooShort.resize(30);
  ExpectFail(Send("tool4", tooShort), MSG_APP_ADD_RE, XPAL_MSG_ERR_PARAM);
  // A registered pre-listed module: deleting its queue drops the module.
  ASSERT_EQ(XPAL_MSG_Init("pre1", 1000000, 1024), 0u);
  // Deleting a queue is answered with the same reply code as deleting an application.
  ExpectOk(Send("tool4", AppCommand(MSG_APP_DELQUEUE, {"pre1"})), MSG_APP_DEL_RE);
  auto apps = Names(Send("tool4", MSG_SYS_SHOWAPP, ""), 12);
  EXPECT_EQ(std::find(apps.begin(), apps.end(), "pre1"), apps.end());
  EXPECT_EQ(XPAL_MSG_DestroyByName("pre1"), 0u);
  // 16 records: two are taken, fill twelve more and three do not fit.
  std::vector<std::string> twelve;
  for (int i = 0; i < 12; i++)
    twelve.push_back("fill" + std::to_string(i));
  ExpectOk(Send("tool4", AppCommand(MSG_APP_ADD, twelve)), MSG_APP_ADD_RE);
  // 2 + 12 = 14 records are in use, so three more would need 17 of 16. The two added next fill the
  // table exactly.
  ExpectFail(Send("tool4", AppCommand(MSG_APP_ADD, {"x1", "x2", "x3"})), MSG_APP_ADD_RE,
             XPAL_MSG_ERR_APP_FULL);
  ExpectOk(Send("tool4", AppCommand(MSG_APP_ADD, {"x1", "x2"})), MSG_APP_ADD_RE);
  // The twelve fillers plus these four name all 16 records. Deleting them makes room for the three
  // names that were refused before, and the last delete leaves the list empty of this test's
  // names.
  twelve.insert(twelve.end(), {"pre1", "pre2", "x1", "x2"});
  ExpectOk(Send("tool4", AppCommand(MSG_APP_DEL, twelve)), MSG_APP_DEL_RE);
  ExpectOk(Send("tool4", AppCommand(MSG_APP_ADD, {"x1", "x2", "x3"})), MSG_APP_ADD_RE);
  ExpectOk(Send("tool4", AppCommand(MSG_APP_DEL, {"x1", "x2", "x3"})), MSG_APP_DEL_RE);
}

TEST(MsgService, ShortCommandsAreRefused)
{
  Module tool("tool5", 1000000, false);
  // 20 bytes are less than the 24-byte record. The sender still gets its synchronous answer, with
  // status 0 and no payload, instead of waiting for the timeout.
  std::vector<unsigned char> cmd(20, 0);
  Reply r = Send("tool5", cmd);
  EXPECT_EQ(r.status, 0u);
  EXPECT_TRUE(r.bytes.empty());
  // Unknown codes are ignored.
  r = Send("tool5", 0x7777u, "");
  EXPECT_EQ(r.status, 0u);
  EXPECT_TRUE(r.bytes.empty());
}

}  // namespace
