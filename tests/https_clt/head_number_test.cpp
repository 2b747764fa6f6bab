// The numbers of a head: the status code and the Content-Length, and where a body without
// either length or chunks ends.
#include <gtest/gtest.h>

#include <string>

#include "packet_text.h"

namespace {

using https_test::Receive;

// For a head that is refused there is no packet to look at, so the last two numbers of those rows
// are not compared.
struct NumberCase {
  const char *name;
  std::string head;
  int32_t result;
  int64_t status;
  int64_t contentLength;
};

class HeadNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(HeadNumber, ReadOrRefused)
{
  const NumberCase &c = GetParam();
  // The head already ends its last line, so the added line break closes it, and "ab" is a body of
  // two bytes. A length of 2 is therefore complete (result 2), and a larger one still waits for
  // data (result 1).
  Receive r(c.head + "\r\nab");
  ASSERT_EQ(r.Read(), c.result);
  if (c.result == HTTP_READ_MALFORMED) {
    EXPECT_EQ(r.packet, nullptr);
    return;
  }
  ASSERT_NE(r.packet, nullptr);
  EXPECT_EQ(r.packet->llStatus, c.status);
  EXPECT_EQ(r.packet->llContentLength, c.contentLength);
}

std::string Length(const std::string &value)
{
  return "HTTP/1.1 200 OK\r\nContent-Length: " + value + "\r\n";
}

// The length matches the two bytes of body, so a good status code gives a complete message and a
// refusal can only come from the code.
std::string Status(const std::string &code)
{
  return "HTTP/1.1 " + code + " X\r\nContent-Length: 2\r\n";
}

// 4294967298 is 2^32 + 2: cut to 32 bits it would be 2 and "ab" would pass for the whole body.
// 9223372036854775807 is the largest signed 64-bit value, and one more is refused;
// 18446744073709551616 is 2^64 and would wrap to 0. The limit is on the value and not on the
// digits, as 25 digits with leading zeros still give 2. "+20" and "-01" have the three characters
// of a status code, so counting characters is not enough.
INSTANTIATE_TEST_SUITE_P(
    Numbers, HeadNumber,
    testing::Values(
        // Lengths beyond 32 bits are lengths, not their remainders.
        NumberCase{"LengthTwoPast32Bits", Length("4294967298"), 1, 200, 4294967298LL},
        NumberCase{"LengthHundredGigabytes", Length("100000000000"), 1, 200, 100000000000LL},
        NumberCase{"LengthLargestSigned", Length("9223372036854775807"), 1, 200,
                   9223372036854775807LL},
        NumberCase{"LengthLeadingZeros", Length("0000000000000000000000002"), 2, 200, 2},
        NumberCase{"LengthPastSigned", Length("9223372036854775808"), 3, 0, 0},
        NumberCase{"LengthPast64Bits", Length("18446744073709551616"), 3, 0, 0},
        NumberCase{"LengthTwentyNines", Length("99999999999999999999"), 3, 0, 0},
        NumberCase{"LengthTrailingLetters", Length("2abc"), 3, 0, 0},
        NumberCase{"LengthSigned", Length("+2"), 3, 0, 0},
        NumberCase{"LengthEmpty", Length(""), 3, 0, 0},
        NumberCase{"LengthInnerBlank", Length("1 2"), 3, 0, 0},
        NumberCase{"StatusThreeDigits", Status("404"), 2, 404, 2},
        NumberCase{"StatusTwentyDigits", Status("99999999999999999999"), 3, 0, 0},
        NumberCase{"StatusFourDigits", Status("2000"), 3, 0, 0},
        NumberCase{"StatusTwoDigits", Status("20"), 3, 0, 0},
        NumberCase{"StatusSigned", Status("+20"), 3, 0, 0},
        NumberCase{"StatusLetters", Status("2x0"), 3, 0, 0},
        NumberCase{"StatusNegative", Status("-01"), 3, 0, 0}),
    [](const testing::TestParamInfo<NumberCase> &info) { return info.param.name; });

struct EndCase {
  const char *name;
  std::string head;
  const char *method;
  int32_t result;
  int32_t toClose;
};

class BodyEnd : public testing::TestWithParam<EndCase> {};

TEST_P(BodyEnd, ToTheCloseOrWithTheHead)
{
  const EndCase &c = GetParam();
  Receive r(c.head + "\r\nbody");
  // The method is that of the request being answered; the same head can end differently for GET,
  // HEAD and CONNECT.
  ASSERT_EQ(r.Read(c.method), c.result);
  ASSERT_NE(r.packet, nullptr);
  EXPECT_EQ(r.packet->iToClose, c.toClose);
  // The 2 is the blank line added to the head. The four bytes of "body" have arrived but are not
  // taken, since only the close can tell where the body ends.
  if (c.toClose) {
    // Waiting at the body start, with no length known yet.
    EXPECT_EQ(r.offset, static_cast<int64_t>(c.head.size() + 2));
    EXPECT_EQ(r.packet->pcBody, nullptr);
    EXPECT_EQ(r.packet->llContentLength, 0);
  }
}

// Without a length or chunks a response runs to the close, except where no body can follow: the
// 1xx, 204 and 304 codes, the answer to HEAD and a successful CONNECT. A refused CONNECT has a
// body like other errors, and a request without a length has none.
INSTANTIATE_TEST_SUITE_P(
    Ends, BodyEnd,
    testing::Values(
        EndCase{"Http11NoHeaders", "HTTP/1.1 200 OK\r\n", "GET", 1, 1},
        EndCase{"Http10Close", "HTTP/1.0 200 OK\r\nConnection: close\r\n", "GET", 1, 1},
        EndCase{"NotFound", "HTTP/1.1 404 Not Found\r\nServer: x\r\n", "POST", 1, 1},
        EndCase{"NoContent", "HTTP/1.1 204 No Content\r\nServer: x\r\n", "GET", 2, 0},
        EndCase{"NotModified", "HTTP/1.1 304 Not Modified\r\n", "GET", 2, 0},
        EndCase{"Informational", "HTTP/1.1 100 Continue\r\n", "GET", 2, 0},
        EndCase{"HeadMethod", "HTTP/1.1 200 OK\r\nServer: x\r\n", "HEAD", 2, 0},
        EndCase{"TunnelEstablished", "HTTP/1.1 200 Connection established\r\n", "CONNECT", 2, 0},
        EndCase{"TunnelRefused", "HTTP/1.1 403 Forbidden\r\nServer: x\r\n", "CONNECT", 1, 1},
        EndCase{"Request", "GET / HTTP/1.1\r\nHost: h\r\n", "GET", 2, 0}),
    [](const testing::TestParamInfo<EndCase> &info) { return info.param.name; });

}  // namespace
