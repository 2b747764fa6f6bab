// Byte order against glibc, and the clocks on a test clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include "../video_coding/fake_clock.h"
#include "rtp_utility.h"

using namespace lvx_engine::ModuleRTPUtility;

// Byte-order helpers are checked against the C library's network-order functions and by reading
// back what they wrote, the clock functions against a FakeClock set to a known time, and the name
// comparison on codec names.
TEST(BigEndian, AgreesWithNetworkOrder)
{
  for (uint32_t v : {0u, 1u, 0x12345678u, 0xFFFFFFFFu, 0x80000001u}) {
    uint8_t buf[4];
    AssignUWord32ToBuffer(buf, v);
    uint32_t net;
    memcpy(&net, buf, 4);
    EXPECT_EQ(v, ntohl(net));
    EXPECT_EQ(v, BufferToUWord32(buf));

    const uint16_t v16 = static_cast<uint16_t>(v);
    AssignUWord16ToBuffer(buf, v16);
    uint16_t net16;
    memcpy(&net16, buf, 2);
    EXPECT_EQ(v16, ntohs(net16));
    EXPECT_EQ(v16, BufferToUWord16(buf));

    AssignUWord24ToBuffer(buf, v & 0xFFFFFF);
    // Only three bytes were written, but the read takes four; the shift drops the last one, left
    // over from the earlier writes.
    EXPECT_EQ(v & 0xFFFFFF, BufferToUWord32(buf) >> 8);
  }
}

TEST(Clocks, NtpAndRtpFromTheMonotonicClock)
{
  lvx_engine::FakeClock clock(5250);  // 5.250 s
  uint32_t secs = 0, frac = 0;
  EXPECT_EQ(0, CurrentNTP(secs, frac));
  EXPECT_EQ(5u + NTP_JAN_1970, secs);
  EXPECT_EQ(250u * NTP_FRAC_PER_MS, frac);
  // The fraction counts in units of 2^-32 s, so 0x80000000 is half a second: 1000 + 500.
  EXPECT_EQ(1500u, ConvertNTPTimeToMS(1, 0x80000000u));
  // 90 kHz: 90000 x (5 + offset) + 0.25 x 90000, modulo 2^32.
  EXPECT_EQ(static_cast<uint32_t>(90000u * (5u + NTP_JAN_1970)) + 22499u, CurrentRTP(90000));
  EXPECT_EQ(5250u, GetTimeInMS());
}

TEST(Names, CompareIgnoringCase)
{
  EXPECT_TRUE(StringCompare("h264", "H264", 4));
  // Only the first nine characters count, so the trailing x makes no difference.
  EXPECT_TRUE(StringCompare("H263-1998", "h263-1998x", 9));
  EXPECT_FALSE(StringCompare("H264", "H265", 4));
}
