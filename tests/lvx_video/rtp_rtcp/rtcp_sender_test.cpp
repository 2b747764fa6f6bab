// The RTCP sender: its report timer on a driven clock, the limits of what it
// keeps, key-frame requests through the transport and the TMMBR contents with
// their rate controls.
#include "rtcp_sender.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../trace_sink.h"
#include "fake_clock.h"
#include "fir_transport.h"
#include "module_rtp_rtcp_double.h"

namespace lvx_engine {
namespace {

// Drives an RTCPSender through its public calls and checks what can be seen from outside: return
// values, getters, trace records and what reaches the transport. The shared fixture gives each
// test a fresh sender on a clock that the test advances by hand, so report times can be checked to
// the millisecond. Limits and capacities are tables of lambdas run by parameterised tests. The
// TMMBR and over-use tests depend on call order, because registering the first remote channel
// changes how channel ids are looked up.
const int32_t kId = 0x20007;  // channel 7 in the low 16 bits
const int32_t kOwnChannel = 7;
const int64_t kStartMs = 5000000;

class RTCPSenderTest : public lvx_test::TracedTest {
 protected:
  RTCPSenderTest() : clock_(kStartMs), sender_(kId, false, module_) {}

  // Records as the buffers deliver them; errors also come once at once.
  int Records(const std::string &text)
  {
    // Records still in the buffers would be missed without the flush. The count covers the whole
    // test so far, not only what is new since the last call, so a test that provokes the same
    // record twice must expect 2.
    Flush();
    return sink_.Count(text, 1);
  }

  // Members are built in this order and destroyed in reverse, so the clock and the module exist
  // before the sender's constructor runs and outlast the sender.
  FakeClock clock_;
  lvx_test::ModuleRtpRtcpDouble module_;
  RTCPSender sender_;
};

// --- Report timer ---

TEST_F(RTCPSenderTest, ReportIsDueOnlyAfterFiveHundredMsAndStaysDue)
{
  ASSERT_EQ(0, sender_.SetRTCPStatus(kRtcpCompound));
  EXPECT_EQ(kRtcpCompound, sender_.Status());
  // Switching on at 5000000 sets the report time to 5000500. The comparison is strict: at exactly
  // +500 nothing is due, at +501 it is. Asking does not move the time, so the later checks stay
  // true.
  clock_.AdvanceMs(500);
  EXPECT_FALSE(sender_.TimeToSendRTCPReport(0));
  clock_.AdvanceMs(1);
  EXPECT_TRUE(sender_.TimeToSendRTCPReport(0));
  clock_.AdvanceMs(10);
  EXPECT_TRUE(sender_.TimeToSendRTCPReport(0));
  clock_.AdvanceMs(60000);
  EXPECT_TRUE(sender_.TimeToSendRTCPReport(0));
}

TEST_F(RTCPSenderTest, OffIsNeverDueAndOffKeepsTheTime)
{
  EXPECT_FALSE(sender_.TimeToSendRTCPReport(0));
  sender_.SetRTCPStatus(kRtcpCompound);
  clock_.AdvanceMs(400);
  sender_.SetRTCPStatus(kRtcpOff);
  clock_.AdvanceMs(10000);
  // The report time of +500 is long past at +10400, so the refusal here comes from the off status
  // alone.
  EXPECT_FALSE(sender_.TimeToSendRTCPReport(0));
  EXPECT_GE(Records("Rtcp is off"), 2);
  // Switching off did not move the time: on again at +10400 re-times to +10900.
  sender_.SetRTCPStatus(kRtcpNonCompound);
  clock_.AdvanceMs(500);
  EXPECT_FALSE(sender_.TimeToSendRTCPReport(0));
  clock_.AdvanceMs(1);
  EXPECT_TRUE(sender_.TimeToSendRTCPReport(0));
}

// Both times are 32-bit millisecond values: nextReport is the time the sender should hold, now is
// what remains of the clock after any wrap.
struct WrapCase {
  uint32_t nextReport;
  uint32_t now;
  bool due;
};

class RTCPSenderWrapTest : public ::testing::TestWithParam<WrapCase> {};

// The clock itself is 64 bits wide and never goes back; only its low 32 bits wrap. Each row sets
// the report time by switching on 500 ms before it, then advances to the first moment whose low 32
// bits equal now.
TEST_P(RTCPSenderWrapTest, WrappedClockOvertakesALateReportTime)
{
  const WrapCase &c = GetParam();
  // The report time is set 500 ms after switching on; move forward to now.
  const int64_t onMs = static_cast<int64_t>(c.nextReport) - 500;
  FakeClock clock(onMs);
  lvx_test::ModuleRtpRtcpDouble module;
  RTCPSender sender(kId, false, module);
  sender.SetRTCPStatus(kRtcpCompound);
  // For nextReport 0xFFFFFF00 and now 16, switching on happens at 4294966540. The target 16 lies
  // before that, so one turn of 2^32 makes it 4294967312 and the clock advances by 772 ms.
  int64_t target = c.now;
  while (target < onMs) {
    target += int64_t(1) << 32;
  }
  clock.AdvanceMs(target - onMs);
  EXPECT_EQ(c.due, sender.TimeToSendRTCPReport(0));
}

// With a report time of 0xFFFFFF00, a wrapped now of 65534 still counts as later and 65535 no
// longer does, which pins the edge of the wrap rule. The rows without a wrap check the strict
// comparison: equal is not due, one more is.
INSTANTIATE_TEST_SUITE_P(Edges, RTCPSenderWrapTest,
                         ::testing::Values(WrapCase{0xFFFFFF00u, 16, true},
                                           WrapCase{0xFFFFFF00u, 65534, true},
                                           WrapCase{0xFFFFFF00u, 65535, false},
                                           WrapCase{0xFFFFFF00u, 0xFFFFFF00u, false},
                                           WrapCase{0xFFFFFF00u, 0xFFFFFF01u, true},
                                           // Not near the top: a small now is simply earlier.
                                           WrapCase{0xFFFF0000u, 16, false},
                                           WrapCase{0x10000u, 0x10001u, true}));

TEST_F(RTCPSenderTest, OnlyAChangedSsrcBringsTheReportForward)
{
  sender_.SetRTCPStatus(kRtcpCompound);  // due after +500
  clock_.AdvanceMs(50);
  // Were this taken as a change, the time would move to +150 and the check at +500 would find a
  // report due.
  sender_.SetSSRC(7);  // the first SSRC leaves the time alone
  clock_.AdvanceMs(450);
  EXPECT_FALSE(sender_.TimeToSendRTCPReport(0));
  clock_.AdvanceMs(1);
  EXPECT_TRUE(sender_.TimeToSendRTCPReport(0));

  // The change at +501 moves the time to +601, so a report that was already due stops being due
  // until +602.
  sender_.SetSSRC(8);  // now + 100
  clock_.AdvanceMs(100);
  EXPECT_FALSE(sender_.TimeToSendRTCPReport(0));
  clock_.AdvanceMs(1);
  EXPECT_TRUE(sender_.TimeToSendRTCPReport(0));

  // After Init the next SSRC is a first one again.
  sender_.Init();
  // Init also switched the status off, so it must be switched on again for a report to become due
  // at all. At +101 a changed SSRC would already have made one due; a first one leaves the time at
  // +500.
  sender_.SetRTCPStatus(kRtcpCompound);
  sender_.SetSSRC(9);
  clock_.AdvanceMs(101);
  EXPECT_FALSE(sender_.TimeToSendRTCPReport(0));
}

TEST_F(RTCPSenderTest, DelayNextRoundPostponesADueReport)
{
  sender_.SetRTCPStatus(kRtcpCompound);
  clock_.AdvanceMs(501);
  ASSERT_TRUE(sender_.TimeToSendRTCPReport(0));
  // The delay is added to the stored report time, not to the present: 500 + 1000 gives +1500,
  // which the clock at +1501 has passed. Counted from now it would be +1501 and, the comparison
  // being strict, not yet due.
  sender_.DelayNextRound(1000);
  EXPECT_FALSE(sender_.TimeToSendRTCPReport(0));
  clock_.AdvanceMs(1000);
  EXPECT_TRUE(sender_.TimeToSendRTCPReport(0));
}

// --- Settings and their limits ---

struct SettingCase {
  const char *name;
  // Each row runs on its own sender, since the fixture is rebuilt for every parameter, so rows can
  // be added or reordered freely.
  std::function<int32_t(RTCPSender &)> call;
  int32_t result;
  const char *record;  // an error record the call must write, or null
};

// The temporary string lives until the end of the full expression, so Repeat(255).c_str() stays
// valid for the whole call it is passed to.
std::string Repeat(size_t n)
{
  return std::string(n, 'c');
}

// One entry more than the limit, so that the refused call with 16 still points at 16 real values.
const uint32_t kCsrcs[kRtpCsrcSize + 1] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kAppData[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Limits are tested on both sides: a delay of 1000 passes and 1001 fails, a CNAME of 255
// characters fits 256 bytes with its terminator and 256 characters do not. A null list is accepted
// with length 0 but not with 3. A null record means that no record is checked, not that none is
// written.
const SettingCase kSettingCases[] = {
    {"CameraDelayTop", [](RTCPSender &s) { return s.SetCameraDelay(1000); }, 0, nullptr},
    {"CameraDelayBottom", [](RTCPSender &s) { return s.SetCameraDelay(-1000); }, 0, nullptr},
    {"CameraDelayAbove", [](RTCPSender &s) { return s.SetCameraDelay(1001); }, -1,
     "invalid argument, delay can't be larger than 1 sec"},
    {"CameraDelayBelow", [](RTCPSender &s) { return s.SetCameraDelay(-1001); }, -1,
     "invalid argument, delay can't be larger than 1 sec"},
    {"CName255", [](RTCPSender &s) { return s.SetCNAME(Repeat(255).c_str()); }, 0, nullptr},
    {"CName256", [](RTCPSender &s) { return s.SetCNAME(Repeat(256).c_str()); }, -1,
     "invalid argument, too long cName, length:256 > RTCP_CNAME_SIZE:256"},
    {"CNameNull", [](RTCPSender &s) { return s.SetCNAME(nullptr); }, -1, "invalid argument"},
    {"CNameOutNull", [](RTCPSender &s) { return s.CNAME(nullptr); }, -1, "invalid argument"},
    {"MixedCNameNull", [](RTCPSender &s) { return s.AddMixedCNAME(1, nullptr); }, -1,
     "invalid argument"},
    {"MixedCName256", [](RTCPSender &s) { return s.AddMixedCNAME(1, Repeat(256).c_str()); }, -1,
     "too long cName, length:256"},
    {"MixedCNameAbsent", [](RTCPSender &s) { return s.RemoveMixedCNAME(44); }, -1,
     "Error. SSRC:44"},
    {"ReportBlockNull", [](RTCPSender &s) { return s.AddReportBlock(1, nullptr); }, -1,
     "invalid argument"},
    {"ReportBlockAbsent", [](RTCPSender &s) { return s.RemoveReportBlock(45); }, -1,
     "Failed. SSRC:45"},
    {"ExtendedBlockNull", [](RTCPSender &s) { return s.AddExtendedReportBlock(1, nullptr); }, -1,
     "invalid argument"},
    {"ExtendedBlockAbsent", [](RTCPSender &s) { return s.RemoveExtendedReportBlock(46); }, -1,
     "Failed. SSRC:46"},
    {"Csrcs15", [](RTCPSender &s) { return s.SetCSRCs(kCsrcs, 15); }, 0, nullptr},
    {"Csrcs16", [](RTCPSender &s) { return s.SetCSRCs(kCsrcs, 16); }, -1,
     "invalid argument, arrLength:16 > kRtpCsrcSize:15"},
    {"CsrcsNone", [](RTCPSender &s) { return s.SetCSRCs(nullptr, 0); }, 0, nullptr},
    {"CsrcsNullList", [](RTCPSender &s) { return s.SetCSRCs(nullptr, 3); }, -1, "invalid argument"},
    {"AppData", [](RTCPSender &s) { return s.SetApplicationSpecificData(15, 1, kAppData, 8); }, 0,
     nullptr},
    {"AppDataEmpty", [](RTCPSender &s) { return s.SetApplicationSpecificData(15, 1, kAppData, 0); },
     -1, nullptr},
    {"AppDataNull", [](RTCPSender &s) { return s.SetApplicationSpecificData(15, 1, nullptr, 8); },
     -1, "invalid argument"},
    {"VoIPMetricsNull", [](RTCPSender &s) { return s.SetRTCPVoIPMetrics(nullptr); }, -1,
     "invalid argument"},
    {"VoIPMetrics",
     [](RTCPSender &s) {
       RTCPVoIPMetric metric = {};
       metric.lossRate = 3;
       return s.SetRTCPVoIPMetrics(&metric);
     },
     0, nullptr},
};

// The base fixture already is a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RTCPSenderSettingTest : public RTCPSenderTest,
                              public ::testing::WithParamInterface<SettingCase> {};

TEST_P(RTCPSenderSettingTest, LimitsAreCheckedAndRefusalsRecorded)
{
  const SettingCase &c = GetParam();
  EXPECT_EQ(c.result, c.call(sender_));
  if (c.record != nullptr) {
    EXPECT_EQ(1, Records(c.record));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RTCPSenderSettingTest, ::testing::ValuesIn(kSettingCases),
                         [](const ::testing::TestParamInfo<SettingCase> &info) {
                           // The row's name becomes part of the test name, so it must be unique
                           // and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

TEST_F(RTCPSenderTest, CNameRoundTripsAndARefusedOneLeavesTheOldInPlace)
{
  const std::string longest = Repeat(255);
  ASSERT_EQ(0, sender_.SetCNAME(longest.c_str()));
  char out[RTCPUtility::kRtcpCNameSize];
  ASSERT_EQ(0, sender_.CNAME(out));
  EXPECT_EQ(longest, std::string(out));

  ASSERT_EQ(-1, sender_.SetCNAME(Repeat(300).c_str()));
  // out still holds 255 characters from the first read, so the comparison below passes only if the
  // shorter name comes back with its own terminator.
  ASSERT_EQ(0, sender_.SetCNAME("short"));
  ASSERT_EQ(0, sender_.CNAME(out));
  EXPECT_STREQ("short", out);
}

// The add and remove calls take only an SSRC, so one test body can fill maps with different entry
// types. capacity is the number of entries accepted before the first refusal.
struct CapacityCase {
  const char *name;
  size_t capacity;
  std::function<int32_t(RTCPSender &, uint32_t)> add;
  std::function<int32_t(RTCPSender &, uint32_t)> remove;
  const char *fullRecord;
};

// 31 is also the largest block count that the five-bit field of an RTCP report header can carry.
const CapacityCase kCapacityCases[] = {
    {"ReportBlocks", 31,
     [](RTCPSender &s, uint32_t ssrc) {
       RTCPReportBlock block = {};
       block.fractionLost = 9;
       return s.AddReportBlock(ssrc, &block);
     },
     [](RTCPSender &s, uint32_t ssrc) { return s.RemoveReportBlock(ssrc); },
     "invalid argument, _reportBlocks.Size():31 >= RTCP_MAX_REPORT_BLOCKS:31"},
    {"ExtendedReportBlocks", 31,
     [](RTCPSender &s, uint32_t ssrc) {
       RTCPExtendedReportBlock block = {};
       block.receivedBitrate = 40;
       return s.AddExtendedReportBlock(ssrc, &block);
     },
     [](RTCPSender &s, uint32_t ssrc) { return s.RemoveExtendedReportBlock(ssrc); },
     "invalid argument, _extendedReportBlocks.Size():31 >= RTCP_MAX_REPORT_BLOCKS:31"},
    {"MixedCNames", 15, [](RTCPSender &s, uint32_t ssrc) { return s.AddMixedCNAME(ssrc, "mix"); },
     [](RTCPSender &s, uint32_t ssrc) { return s.RemoveMixedCNAME(ssrc); }, "Error."},
};

class RTCPSenderCapacityTest : public RTCPSenderTest,
                               public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(RTCPSenderCapacityTest, FullMapRefusesUntilAnEntryIsRemoved)
{
  const CapacityCase &c = GetParam();
  for (uint32_t ssrc = 1; ssrc <= c.capacity; ++ssrc) {
    ASSERT_EQ(0, c.add(sender_, ssrc)) << ssrc;
  }
  // 1000 lies outside the SSRCs 1 to capacity used above, so this is a new entry and not an update
  // of a stored one.
  EXPECT_EQ(-1, c.add(sender_, 1000));
  // This count must come before the second removal of 5 below. That failure writes a record
  // starting with "Error." for mixed CNAMEs, which would match the same text and make the count 2.
  EXPECT_EQ(1, Records(c.fullRecord));
  ASSERT_EQ(0, c.remove(sender_, 5));
  EXPECT_EQ(-1, c.remove(sender_, 5));
  EXPECT_EQ(0, c.add(sender_, 1000));
  // The refused entry was never stored; the accepted one was.
  EXPECT_EQ(0, c.remove(sender_, 1000));
}

INSTANTIATE_TEST_SUITE_P(Table, RTCPSenderCapacityTest, ::testing::ValuesIn(kCapacityCases),
                         [](const ::testing::TestParamInfo<CapacityCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(RTCPSenderTest, ShortMinimumIntervalIsRaisedToOneSecond)
{
  EXPECT_EQ(0, sender_.SetRtcpMinInterval(200));
  EXPECT_EQ(0, sender_.SetRtcpMinInterval(1000));
  EXPECT_EQ(0, sender_.SetRtcpMinInterval(5000));
  // Only 200 is below the limit and leaves a record; 1000 is the limit itself. The raised value is
  // still reported as success, so the trace is the only sign of it here.
  EXPECT_EQ(1, Records("use 1000ms as the min interval"));
}

TEST_F(RTCPSenderTest, NoReportWasSentSoTheHistoryAnswersZero)
{
  // Starting from 77, and from 5 for the counter below, shows that the calls write zero and do not
  // merely leave the argument alone.
  uint32_t lastTime = 77;
  EXPECT_EQ(0u, sender_.LastSendReport(lastTime));
  EXPECT_EQ(0u, lastTime);
  for (uint32_t lsr : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
    EXPECT_EQ(0u, sender_.SendTimeOfSendReport(lsr)) << lsr;
  }
  uint16_t arq = 5;
  EXPECT_EQ(0, sender_.GetTxArqCnt(arq));
  EXPECT_EQ(0, arq);
  // SendRTCP builds nothing, whatever it is asked for.
  const uint16_t nacks[] = {100, 101};
  EXPECT_EQ(0, sender_.SendRTCP(0x1 | 0x20 | 0x800, 2, nacks, 30, 9, kOwnChannel));
  EXPECT_EQ(0u, sender_.LastSendReport(lastTime));
}

TEST_F(RTCPSenderTest, BitrateCounterIsNeverFed)
{
  for (int i = 0; i < 5; ++i) {
    clock_.AdvanceMs(1000);
    EXPECT_EQ(0, sender_.ProcessBitrate());
  }
  EXPECT_EQ(0u, sender_.BitrateNow());
}

class RtcpBwModule : public lvx_test::ModuleRtpRtcpDouble {
 public:
  uint32_t GetRtcpBw() override
  {
    // The base call records the access, which the CallsOf check needs; its return value is dropped
    // in favour of 640, a number the test can recognise.
    ModuleRtpRtcpDouble::GetRtcpBw();
    return 640;
  }
};

TEST(RTCPSenderModule, RtcpBandwidthComesFromTheModule)
{
  RtcpBwModule module;
  RTCPSender sender(kId, false, module);
  EXPECT_EQ(640u, sender.GetRtcpBw());
  EXPECT_EQ(1u, module.CallsOf("GetRtcpBw").size());
  // Nothing else of the module is reached by the sender.
  EXPECT_EQ(1u, module.Calls().size());
}

TEST_F(RTCPSenderTest, InitClearsTheSettingsButKeepsTheMaps)
{
  // Every setting is given a value that differs from its state after Init, so each check below can
  // tell a cleared setting from an untouched one.
  sender_.SetCNAME("me");
  sender_.SetTMMBRStatus(1);
  sender_.SetSendingStatus(1);
  sender_.SetRTCPStatus(kRtcpCompound);
  sender_.SetRemoteSSRC(0x55, kOwnChannel);
  RTCPReportBlock block = {};
  sender_.AddReportBlock(3, &block);
  sender_.SetRemoteSSRC(0x66, 2);

  EXPECT_EQ(0, sender_.Init());
  char out[RTCPUtility::kRtcpCNameSize];
  sender_.CNAME(out);
  EXPECT_STREQ("", out);
  EXPECT_FALSE(sender_.TMMBR());
  EXPECT_FALSE(sender_.Sending());
  EXPECT_EQ(kRtcpOff, sender_.Status());
  uint32_t remote = 1;
  sender_.GetRemoteSSRC(remote, 0);
  EXPECT_EQ(0u, remote);
  // Removing an absent block returns -1, so 0 proves that the block was still stored after Init.
  EXPECT_EQ(0, sender_.RemoveReportBlock(3));
  ASSERT_NE(nullptr, sender_.GetTmmbrContent(2));
  EXPECT_EQ(0x66u, sender_.GetTmmbrContent(2)->remoteSsrc);
}

// --- Through the transport ---

TEST_F(RTCPSenderTest, FirAndReferenceIndexesReachTheTransport)
{
  short refs[] = {3, -1, 7};
  // With no transport registered both calls return 0 and nothing is counted as sent.
  EXPECT_EQ(0, sender_.SendFir());
  EXPECT_EQ(0, sender_.SetRefIndex(refs, 3, 9));
  EXPECT_EQ(0u, sender_.GetSndFirRequestCount());

  lvx_test::FirTransport transport(5);
  ASSERT_EQ(0, sender_.RegisterSendTransport(&transport));
  // The 5 given to the recorder is its return value, which the sender hands back unchanged.
  EXPECT_EQ(5, sender_.SendFir());
  EXPECT_EQ(5, sender_.SendFir());
  EXPECT_EQ(2, transport.Firs());
  EXPECT_EQ(2u, sender_.GetSndFirRequestCount());

  EXPECT_EQ(0, sender_.SetRefIndex(refs, 3, 0xABCD));
  const std::vector<lvx_test::RefIndexCall> calls = transport.RefIndexCalls();
  ASSERT_EQ(1u, calls.size());
  // The transport gets the whole id 0x20007, not just the channel number 7 in its low 16 bits.
  EXPECT_EQ(kId, calls[0].index);
  EXPECT_EQ((std::vector<short>{3, -1, 7}), calls[0].refs);
  EXPECT_EQ(0xABCDu, calls[0].value);
  EXPECT_EQ(0u, transport.Count());  // nothing else went out

  // Init unregisters the transport and clears the count.
  sender_.Init();
  EXPECT_EQ(0, sender_.SendFir());
  EXPECT_EQ(0u, sender_.GetSndFirRequestCount());
  EXPECT_EQ(2, transport.Firs());
  sender_.RegisterSendTransport(&transport);
  EXPECT_EQ(5, sender_.SendFir());
  // The sender's count starts again from 1, although the same transport object had already seen
  // two requests.
  EXPECT_EQ(1u, sender_.GetSndFirRequestCount());
}

// --- TMMBR contents ---

TEST_F(RTCPSenderTest, OwnChannelSetsTheDefaultAndOthersGetAContent)
{
  // 7 is the sender's own channel, taken from the low 16 bits of its id. Such a registration sets
  // the default remote SSRC and creates no content, so the lookup below finds nothing and records
  // an error.
  ASSERT_EQ(0, sender_.SetRemoteSSRC(0xAA, kOwnChannel));
  uint32_t remote = 0;
  sender_.GetRemoteSSRC(remote, 0);
  EXPECT_EQ(0xAAu, remote);
  EXPECT_EQ(nullptr, sender_.GetTmmbrContent(kOwnChannel));
  EXPECT_EQ(1, Records("Could not found TmmbrContent"));
  // A second argument of 1 reads the value and then clears it: this call still gets 0xAA, the next
  // one gets 0.
  sender_.GetRemoteSSRC(remote, 1);
  EXPECT_EQ(0xAAu, remote);
  sender_.GetRemoteSSRC(remote, 0);
  EXPECT_EQ(0u, remote);

  sender_.SetLocalSSRC(0x1234);
  ASSERT_EQ(0, sender_.SetRemoteSSRC(0xBB, 3));
  TmmbrContent *content = sender_.GetTmmbrContent(3);
  ASSERT_NE(nullptr, content);
  EXPECT_EQ(0xBBu, content->remoteSsrc);
  EXPECT_EQ(1, Records("register remote ssrc(0xbb) channel id(3), local ssrc(0x1234) size:1"));
  // The default remote SSRC is another thing.
  sender_.GetRemoteSSRC(remote, 0);
  EXPECT_EQ(0u, remote);

  // A second registration replaces the content with a fresh one.
  sender_.SetTMMBRStatus(1);
  ASSERT_EQ(0, sender_.RequestTMMBR(300, 40, 3));
  EXPECT_EQ(300u, sender_.GetTmmbrContent(3)->estimatedBW);
  ASSERT_EQ(0, sender_.SetRemoteSSRC(0xCC, 3));
  // The content was replaced, so the pointer taken before the second registration must not be used
  // any more and is looked up again.
  content = sender_.GetTmmbrContent(3);
  ASSERT_NE(nullptr, content);
  EXPECT_EQ(0xCCu, content->remoteSsrc);
  EXPECT_EQ(0u, content->estimatedBW);
  // Both registrations report size 1, so the second replaced the entry for channel 3 and did not
  // add another.
  EXPECT_EQ(2, Records("size:1"));
}

TEST_F(RTCPSenderTest, RequestTmmbrNeedsTmmbrOnAndAKnownChannel)
{
  EXPECT_EQ(-1, sender_.RequestTMMBR(500, 30, 0));
  EXPECT_EQ(1, Records("Failed. estimatedBW:500 packetOH:30"));
  sender_.SetTMMBRStatus(1);
  EXPECT_TRUE(sender_.TMMBR());
  // While no channel is registered the channel id does not matter.
  EXPECT_EQ(0, sender_.RequestTMMBR(500, 30, 0));
  EXPECT_EQ(0, sender_.RequestTMMBR(500, 30, 1234));

  // From here on the ids matter: a request changes only its own channel's content. Channel 0,
  // accepted a moment ago, is now refused like the unknown 9, and these two refusals make the two
  // records counted below.
  sender_.SetRemoteSSRC(0x10, 2);
  sender_.SetRemoteSSRC(0x11, 4);
  ASSERT_EQ(0, sender_.RequestTMMBR(800, 28, 4));
  EXPECT_EQ(800u, sender_.GetTmmbrContent(4)->estimatedBW);
  EXPECT_EQ(28u, sender_.GetTmmbrContent(4)->packetOH);
  EXPECT_EQ(0u, sender_.GetTmmbrContent(2)->estimatedBW);
  EXPECT_EQ(-1, sender_.RequestTMMBR(800, 28, 9));
  EXPECT_EQ(-1, sender_.RequestTMMBR(800, 28, 0));
  EXPECT_EQ(2, Records("Could not found TmmbrContent"));
}

// Room must be allocated before the arrays are written, and the length is set last to the number
// of entries filled. {300000, 900000} gives the SSRCs 0x100 and 0x101, each with an overhead of
// 40.
void FillSet(TMMBRSet &set, std::initializer_list<uint32_t> bitrates)
{
  set.VerifyAndAllocateSet(static_cast<uint32_t>(bitrates.size()));
  uint32_t i = 0;
  for (uint32_t bitrate : bitrates) {
    set.ptrTmmbrSet[i] = bitrate;
    set.ptrPacketOHSet[i] = 40;
    set.ptrSsrcSet[i] = 0x100 + i;
    ++i;
  }
  set.lengthOfSet = i;
}

TEST_F(RTCPSenderTest, BoundingSetGoesToTheDefaultOrTheChannel)
{
  TMMBRSet set;
  FillSet(set, {300000, 900000});
  // The defaults refuse a missing set; a channel content takes it quietly.
  EXPECT_EQ(-1, sender_.SetTMMBN(nullptr, 500, 0));
  EXPECT_EQ(1, Records("Failed. maxBitrateKbit:500"));
  EXPECT_EQ(0, sender_.SetTMMBN(&set, 500, 0));

  // Once a channel is registered, the set goes to that channel's content instead of the defaults.
  sender_.SetRemoteSSRC(0x21, 3);
  EXPECT_EQ(0, sender_.SetTMMBN(nullptr, 500, 3));
  EXPECT_FALSE(sender_.GetTmmbrContent(3)->sendTMMBN);
  EXPECT_EQ(0, sender_.SetTMMBN(&set, 500, 3));
  TmmbrContent *content = sender_.GetTmmbrContent(3);
  EXPECT_TRUE(content->sendTMMBN);
  const TMMBRSet *toSend = content->tmmbrHelp.BoundingSetToSend();
  ASSERT_EQ(2u, toSend->lengthOfSet);
  EXPECT_EQ(300000u, toSend->ptrTmmbrSet[0]);
  // The maximum is given in kbit/s and the set holds bit/s: 500 becomes 500000, so 900000 is cut
  // down while 300000 stays as it is.
  EXPECT_EQ(500000u, toSend->ptrTmmbrSet[1]);  // capped at the maximum
  EXPECT_EQ(0x101u, toSend->ptrSsrcSet[1]);

  EXPECT_EQ(-1, sender_.SetTMMBN(&set, 500, 8));
  EXPECT_EQ(1, Records("Could not found TmmbrContent"));
}

// --- Over-use through the rate controls ---

const RateControlInput kOverusing(kBwOverusing, 600000, 1.0);
const RateControlInput kNormal(kBwNormal, 600000, 1.0);

struct OverUseStep {
  int32_t channel;
  // Points at one of the two constants above, which differ only in the bandwidth state and outlive
  // every step list.
  const RateControlInput *input;
  uint32_t result;
  int firstOverUse;
};

// Steps run in order on one sender, so each expectation depends on the state the earlier steps
// left behind. The index in the message tells which step failed.
void RunSteps(RTCPSender &sender, std::initializer_list<OverUseStep> steps)
{
  int i = 0;
  for (const OverUseStep &step : steps) {
    // 7 is neither of the expected values, so a step passes only if the call wrote the flag, even
    // when it failed.
    int first = 7;
    EXPECT_EQ(step.result, sender.UpdateOverUseState(*step.input, first, step.channel)) << i;
    EXPECT_EQ(step.firstOverUse, first) << i;
    ++i;
  }
}

const uint32_t kUnknown = static_cast<uint32_t>(kRcMaxUnknown);
// This is -1 seen through the unsigned return type.
const uint32_t kFailed = 0xFFFFFFFFu;

TEST_F(RTCPSenderTest, DefaultRateControlSeesFirstOverUseOnceUntilReset)
{
  // No channel is registered yet, so the id 99 reaches the same default rate control as 0 and
  // finds the first over-use already reported. A normal step in between does not bring the flag
  // back.
  RunSteps(sender_, {{0, &kOverusing, kUnknown, 1},
                     {99, &kOverusing, kUnknown, 0},
                     {0, &kNormal, kUnknown, 0},
                     {0, &kOverusing, kUnknown, 0}});
  // Setting the own channel's remote SSRC resets the default rate control.
  sender_.SetRemoteSSRC(0x44, kOwnChannel);
  RunSteps(sender_, {{0, &kOverusing, kUnknown, 1}});
}

TEST_F(RTCPSenderTest, EachChannelHasItsOwnRateControl)
{
  RunSteps(sender_, {{0, &kOverusing, kUnknown, 1}});
  sender_.SetRemoteSSRC(0x31, 3);
  sender_.SetRemoteSSRC(0x41, 4);
  // Channels 3 and 4 each report a first over-use although the default control has already had
  // one. Channel 0 now fails like the unknown 5, because the default is no longer used once
  // channels exist.
  RunSteps(sender_, {{3, &kOverusing, kUnknown, 1},
                     {4, &kOverusing, kUnknown, 1},
                     {3, &kOverusing, kUnknown, 0},
                     {5, &kOverusing, kFailed, 0},
                     {0, &kOverusing, kFailed, 0}});
  EXPECT_EQ(2, Records("Could not found TmmbrContent"));
  // A fresh content of channel 3 starts over; channel 4 keeps its state.
  sender_.SetRemoteSSRC(0x32, 3);
  RunSteps(sender_, {{3, &kOverusing, kUnknown, 1}, {4, &kOverusing, kUnknown, 0}});
}

}  // namespace
}  // namespace lvx_engine
