// Utilities of the RTP stack: wrap-aware arithmetic, averages, text, addresses, ports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "rtp_util.h"
#include "udp_peer.h"

namespace {

// Checks the utility functions against worked results, with weight on the edges: counter wrap,
// full buffers, null handles and text that is no address. The RTT and NTP cases read the live
// clock, so they accept a range instead of one value. The port case opens a real socket and
// consults /proc/net/tcp for its TCP expectation. The memory case swaps in counting hooks, frees
// what it allocated while they are active, and ends by passing null for both.
struct SeqCase {
  // An extended index: the cycle count in the upper 16 bits, the sequence number in the lower 16.
  uint32_t last;
  uint16_t seq;
  uint32_t expected;
};

TEST(RtpUtilSeq2Idx, ExtendsAcrossTheWrap)
{
  // The nearer cycle wins. From 65520 to 5 is 21 steps forward across the wrap but 65515 back, so
  // the cycle goes up; 40000 to 30000 is only 10000 back, so it stays.
  const SeqCase cases[] = {
      {1u << 16 | 65520, 5, 2u << 16 | 5},      // wrapped forward
      {2u << 16 | 5, 65520, 1u << 16 | 65520},  // late packet of the previous cycle
      {0u << 16 | 5, 65520, 0u << 16 | 65520},  // no cycle below 0
      {3u << 16 | 100, 200, 3u << 16 | 200},   {3u << 16 | 40000, 30000, 3u << 16 | 30000},
  };
  for (const SeqCase &c : cases) {
    EXPECT_EQ(RtpUtilSeq2Idx(c.last, c.seq), c.expected) << c.last << " " << c.seq;
  }
}

TEST(RtpUtilDif, WrapAware)
{
  EXPECT_EQ(RtpUtilU32Dif(10, 3), 7u);
  EXPECT_EQ(RtpUtilU32Dif(3, 10), static_cast<uint32_t>(-7));
  // With b below a the result is one less than the modular distance: 0 - 0xFFFFFFF0 is 16, and 15
  // is expected.
  EXPECT_EQ(RtpUtilU32Dif(0xFFFFFFF0u, 0), 15u);  // b - a - 1
  EXPECT_EQ(RtpUtilUsecDif(10, 3), 7u);
  // The unsigned subtraction wraps to 2^63, one more than INT64_MAX.
  EXPECT_EQ(RtpUtilUsecDif(~0ull, 0), (uint64_t)INT64_MAX - ~0ull);
}

TEST(RtpUtilCheckSortedArray, FindsInBothOrders)
{
  const uint32_t up[] = {1, 3, 5, 7, 9, 11};
  const uint32_t down[] = {11, 9, 7, 5, 3, 1};
  // Odd values are present and even ones absent; 0 and 12 also probe beyond both ends. The result
  // is a found flag, not a position.
  for (uint32_t v = 0; v <= 12; v++) {
    const uint32_t expected = (v % 2 == 1) ? 1u : 0u;
    EXPECT_EQ(RtpUtilCheckSortedArray(up, 6, v), expected) << v;
    EXPECT_EQ(RtpUtilCheckSortedArray(down, 6, v), expected) << v;
  }
  EXPECT_EQ(RtpUtilCheckSortedArray(up, 0, 1), 0u);
}

TEST(RtpUtilCalcRTT, KeepsOnlyPlausibleTimes)
{
  uint32_t sec = 0, frac = 0;
  RtpUtilGetNTPTime(&sec, &frac);
  // The middle 32 bits of the NTP time, the form LSR and DLSR use, so 65536 units are one second
  // and 6554 about 100 ms.
  const uint32_t now = sec << 16 | frac >> 16;
  struct Case {
    uint32_t lsr, dlsr;
    bool written;
  } cases[] = {
      {0, 0, false},                         // no SR yet
      {now - 65536u, 65536u - 6554u, true},  // about 100 ms
      {now - 3 * 65536u, 0, false},          // 3000 ms is discarded
      {now + 65536u, 0, false},              // LSR in the future
      {now - 6554u, 10 * 65536u, false},     // DLSR beyond the time since the SR
  };
  for (const Case &c : cases) {
    RtcpReportBlock block{};
    block.uiLsr = c.lsr;
    block.uiDlsr = c.dlsr;
    // A marker that no accepted case yields, so finding it afterwards proves the output was left
    // unwritten.
    uint32_t rtt = 77777;
    RtpUtilCalcRTT(&block, &rtt);
    if (c.written) {
      // The time is taken once before the loop, so the nominal 100 ms grows by however long the
      // test has run; the upper bound leaves room for that.
      EXPECT_GE(rtt, 95u);
      EXPECT_LE(rtt, 200u);
    } else {
      EXPECT_EQ(rtt, 77777u) << c.lsr;
    }
  }
}

// The SR's NTP time is the wall clock that glibc's time() gives, counted from 1900.
TEST(RtpUtilGetNTPTime, WallClockSecondsFrom1900)
{
  uint32_t sec = 0, frac = 0;
  const time_t before = time(nullptr);
  RtpUtilGetNTPTime(&sec, &frac);
  const time_t after = time(nullptr);
  // Reading time() on both sides brackets the call, so a second ticking over in between does not
  // fail the test.
  EXPECT_GE(sec - 2208988800u, static_cast<uint32_t>(before));
  EXPECT_LE(sec - 2208988800u, static_cast<uint32_t>(after));
}

TEST(RtpUtilAvg, WindowRestartsFromTheAverage)
{
  RtpAvg *avg = RtpUtilInitAvg(3);
  ASSERT_NE(avg, nullptr);
  EXPECT_EQ(RtpUtilAddAvgVal(avg, 3), 0u);
  EXPECT_EQ(RtpUtilAddAvgVal(avg, 6), 0u);
  // The return value turns 1 when the third sample completes the window: (3 + 6 + 9) / 3 = 6.
  EXPECT_EQ(RtpUtilAddAvgVal(avg, 9), 1u);
  EXPECT_EQ(RtpUtilAvgVal(avg), 6);
  EXPECT_EQ(RtpUtilAvgHistoryMax(avg), 9);
  EXPECT_EQ(RtpUtilAvgHistoryMin(avg), 3);
  EXPECT_EQ(RtpUtilAddAvgVal(avg, 12), 0u);
  // The full window collapses into one sample holding its average, so the sum is 6 + 12 = 18 over
  // 2 samples. The history maximum and minimum restart from the new value alone, hence 12 for
  // both.
  EXPECT_EQ(avg->llSum, 18);
  EXPECT_EQ(avg->llCount, 2);
  EXPECT_EQ(RtpUtilAvgVal(avg), 9);
  EXPECT_EQ(RtpUtilAvgHistoryMax(avg), 12);
  EXPECT_EQ(RtpUtilAvgHistoryMin(avg), 12);
  EXPECT_EQ(RtpUtilAvgVal(RtpUtilAvgRest(avg)), 0);
  // Takes the address of the handle so that it can null it; the calls below show that a null
  // handle is tolerated.
  RtpUtilAvgFree(&avg);
  EXPECT_EQ(avg, nullptr);
  EXPECT_EQ(RtpUtilAddAvgVal(nullptr, 1), 0u);
  EXPECT_EQ(RtpUtilAvgVal(nullptr), 0);
  EXPECT_EQ(RtpUtilAvgRest(nullptr), nullptr);
  RtpUtilAvgFree(nullptr);
}

// Blocks currently held through the hooks: up on allocation, down on free.
int g_allocs = 0;
void *CountingMalloc(uint32_t size, const char *file, const char *func, uint32_t line)
{
  EXPECT_NE(file, nullptr);
  EXPECT_NE(func, nullptr);
  EXPECT_GT(line, 0u);
  g_allocs++;
  return malloc(size);
}
void CountingFree(void *p)
{
  g_allocs--;
  free(p);
}

TEST(RtpUtilMem, OutsideHooksTakeEveryAllocation)
{
  RtpUtilUseExternalMem(CountingMalloc, CountingFree);
  RtpAvg *avg = RtpUtilInitAvg(2);
  EXPECT_EQ(g_allocs, 1);
  // Must come before the hooks are replaced, or the release would not be counted.
  RtpUtilAvgFree(&avg);
  EXPECT_EQ(g_allocs, 0);
  RtpUtilUseExternalMem(nullptr, nullptr);
}

TEST(RtpUtilStringCat, AppendsWholeTextsOnly)
{
  char buf[8] = "abc";
  // The size includes the terminator: 8 - 1 - 3 leaves room for 4 characters. Text that does not
  // fit is dropped whole, with 0 returned and the buffer unchanged.
  EXPECT_EQ(RtpUtilStringCat(buf, sizeof buf, "%s", "defg"), 4u);  // exactly the room left
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(RtpUtilStringCat(buf, sizeof buf, "x"), 0u);  // size - 1 characters held
  EXPECT_STREQ(buf, "abcdefg");
  char small[8] = "abc";
  EXPECT_EQ(RtpUtilStringCat(small, sizeof small, "%d", 12345), 0u);  // one too long
  EXPECT_STREQ(small, "abc");
}

TEST(RtpUtilStringCatFmtString, AlignsColumnsAcrossRows)
{
  const RtpFmtItem pool2k[] = {{RTP_FMT_UNSIGNED, "Total", 12000, nullptr},
                               {RTP_FMT_UNSIGNED, "Free", 7, nullptr}};
  const RtpFmtItem pool24k[] = {{RTP_FMT_UNSIGNED, "Total", 128, nullptr},
                                {RTP_FMT_UNSIGNED, "Free", 128, nullptr}};
  // Each column is padded to its widest entry, so "128" gets two spaces to match "12000". A row
  // without items prints nothing, not even its name.
  const RtpFmtRow rows[] = {
      {"Pool 2K", pool2k, 2}, {"Pool 24K", pool24k, 2}, {"Empty", nullptr, 0}};
  char buf[256] = "";
  const uint32_t n = RtpUtilStringCatFmtString(buf, sizeof buf, rows, 3);
  EXPECT_STREQ(buf,
               " Pool 2K : Total = 12000 Free = 7   \r\n"
               " Pool 24K: Total = 128   Free = 128 \r\n");
  EXPECT_EQ(n, strlen(buf));
}

TEST(RtpUtilStringCatFmtString, ValueKinds)
{
  // The value field is an integer, so text travels as a pointer cast and -4 as its unsigned bit
  // pattern. The unit follows the number directly, but is not printed for text.
  const RtpFmtItem items[] = {
      {RTP_FMT_TEXT, "a", reinterpret_cast<uintptr_t>("txt"), "ignored"},
      {RTP_FMT_UNSIGNED, "b", 5, "ms"},
      {RTP_FMT_HEX, "c", 255, nullptr},
      {RTP_FMT_REAL, "d", 3, "%"},
      {RTP_FMT_BOOL, "e", 1, nullptr},
      {RTP_FMT_BOOL, "f", 0, nullptr},
      {RTP_FMT_SIGNED, "g", static_cast<uint64_t>(-4), nullptr},
      {99, "h", 1, nullptr},  // unknown kinds print nothing
  };
  // A null row name drops the leading label and colon.
  const RtpFmtRow row = {nullptr, items, 8};
  char buf[256] = "";
  RtpUtilStringCatFmtString(buf, sizeof buf, &row, 1);
  EXPECT_STREQ(buf, "a = txt b = 5ms c = 0xff d = 3.0% e = ture f = false g = -4 \r\n");
}

TEST(RtpUtilAddress, FillAndText)
{
  static_assert(sizeof(TransportSocketAddress) == 28, "socket-address layout");
  TransportSocketAddress addr{};
  char text[64] = "";
  RtpUtilFillNwAddress(&addr, "192.0.2.7", 5004);
  // The family holds Linux's numbers, 2 for AF_INET and 10 for AF_INET6, while the port is in
  // network byte order.
  EXPECT_EQ(addr.usFamily, 2u);
  EXPECT_EQ(addr.usPort, htons(5004));
  RtpUtilNwAddressString(&addr, text, sizeof text);
  EXPECT_STREQ(text, "192.0.2.7");
  RtpUtilFillNwAddress(&addr, "2001:db8::1", 6000);
  EXPECT_EQ(addr.usFamily, 10u);
  RtpUtilNwAddressString(&addr, text, sizeof text);
  EXPECT_STREQ(text, "2001:db8::1");
  RtpUtilFillNwAddress(&addr, "not an address", 7000);  // family kept, port stored
  EXPECT_EQ(addr.usFamily, 10u);
  EXPECT_EQ(addr.usPort, htons(7000));
}

// Whether any TCP socket of the machine has this local port, as glibc's
// scanner reads /proc/net/tcp: another program may hold it by chance.
bool TcpLocalPortInUse(uint16_t port)
{
  FILE *file = fopen("/proc/net/tcp", "r");
  if (file == nullptr) {
    return false;
  }
  char line[512];
  bool found = false;
  while (!found && fgets(line, sizeof line, file) != nullptr) {
    unsigned int local = 0;
    // Suppressed fields do not count, so 1 means the local port was read: "0: 0100007F:1F90" gives
    // 0x1F90, or 8080. The header line fails at the first number and is skipped.
    found = sscanf(line, " %*u: %*x:%x", &local) == 1 && local == port;
  }
  fclose(file);
  return found;
}

TEST(RtpUtilCheckLocalPort, SeesOnlyBoundLocalPorts)
{
  uint16_t port = 0;
  {
    rtp_test::UdpPeer bound;
    port = bound.port();
    // Connected to a port nobody binds: that port shows up only as the remote column.
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Switches to 65001 if the system handed out 65000, since the remote port must differ from the
    // bound one.
    peer.sin_port = htons(port == 65000 ? 65001 : 65000);
    // Connecting a UDP socket sends nothing; it only records the remote address.
    ASSERT_EQ(connect(bound.fd(), reinterpret_cast<sockaddr *>(&peer), sizeof peer), 0);
    // 2 is AF_INET, 17 is UDP and, further down, 6 is TCP.
    EXPECT_EQ(RtpUtilCheckLocalPort(2, 17, port), 1u);
    EXPECT_EQ(RtpUtilCheckLocalPort(2, 17, ntohs(peer.sin_port)), 0u);
    // The UDP binding is not seen as TCP (unless some TCP socket has the number).
    EXPECT_EQ(RtpUtilCheckLocalPort(2, 6, port), TcpLocalPortInUse(port) ? 1u : 0u);
  }
  // The inner block has ended and its destructor closed the socket, so the same port must now read
  // as unused.
  EXPECT_EQ(RtpUtilCheckLocalPort(2, 17, port), 0u);
}

}  // namespace
