// Message heads: status and request lines, headers, where the body starts and ends.
#include <gtest/gtest.h>

#include <string>

#include "packet_text.h"
#include "test_support.h"

namespace {

using https_test::Headers;
using https_test::Receive;
using https_test::Span;

// One text and the state expected after a single read. Where the result is 0 or 3 only the offset
// and the buffer state matter, so the length and chunk columns are not compared.
struct HeadCase {
  const char *name;
  std::string text;
  const char *method;
  int32_t result;
  int64_t offsetAfter;  // -1: the whole text
  int64_t contentLength;
  int32_t chunked;
};

class HeadResult : public testing::TestWithParam<HeadCase> {};

TEST_P(HeadResult, ResultOffsetAndBody)
{
  const HeadCase &c = GetParam();
  Receive r(c.text);
  ASSERT_EQ(r.Read(c.method), c.result);
  EXPECT_EQ(r.offset, c.offsetAfter < 0 ? static_cast<int64_t>(c.text.size()) : c.offsetAfter);
  // The refused rows expect an offset of 0, so a fill equal to it means that the received bytes
  // have been dropped along with the packet.
  if (c.result == HTTP_READ_MALFORMED) {
    EXPECT_EQ(r.packet, nullptr);
    EXPECT_EQ(r.fill, r.offset);
    return;
  }
  // The head has not ended yet, so only the unmoved offset is checked and the next read can start
  // from the same place.
  if (c.result == HTTP_READ_MORE) {
    return;
  }
  ASSERT_NE(r.packet, nullptr);
  EXPECT_EQ(r.packet->llContentLength, c.contentLength);
  EXPECT_EQ(r.packet->iChunked, c.chunked);
}

// This head is 38 bytes long and the chunked one 47, which is where the offsets in the rows come
// from: 38 is the start of the body, and 38 + 5 = 43 its end.
const std::string kOk5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A body that is still short leaves the offset at its start, and a complete one moves it past the
// body but not into the next message. For chunks the offset stays at 47 even when the last chunk
// is there, so they are still to be decoded. An answer to HEAD counts as complete with length 0
// although its header says 5. A head without an end is waited for at first but refused once it
// grows past the limit, so a peer cannot make the buffer grow without end.
INSTANTIATE_TEST_SUITE_P(
    Heads, HeadResult,
    testing::Values(
        HeadCase{"BodyComplete", kOk5 + "hello", "GET", 2, -1, 5, 0},
        HeadCase{"BodyPartial", kOk5 + "hel", "GET", 1, 38, 5, 0},
        HeadCase{"BodyAndNextMessage", kOk5 + "helloHTTP/1.1", "GET", 2, 43, 5, 0},
        HeadCase{"LengthAnyCase", "HTTP/1.1 200 OK\r\nCONTENT-length: 2\r\n\r\nab", "GET", 2, -1, 2,
                 0},
        // No length: the body runs to the close.
        HeadCase{"LongerNameNotLength", "HTTP/1.1 200 OK\r\nContent-Lengthx: 2\r\n\r\nab", "GET", 1,
                 39, 0, 0},
        HeadCase{"NegativeLength", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\nab", "GET", 3, 0,
                 0, 0},
        HeadCase{"ChunkedEnded", kChunked + "5\r\nhello\r\n0\r\n\r\n", "GET", 2, 47, 0, 1},
        HeadCase{"ChunkedOpen", kChunked + "5\r\nhel", "GET", 1, 47, 0, 1},
        HeadCase{"HeadMethodNoBody", kOk5, "head", 2, -1, 0, 0},
        HeadCase{"NoHeaders", "HTTP/1.1 204 No Content\r\n\r\n", "GET", 2, 0, 0, 0},
        HeadCase{"Unterminated", "HTTP/1.1 200 OK\r\nA: b\r\n", "GET", 0, 0, 0, 0},
        HeadCase{"TooFewBytes", "\r\n\r", "GET", 0, 0, 0, 0},
        HeadCase{"UnterminatedPastLimit", "HTTP/1.1 200 OK\r\n" + std::string(4096, 'a'), "GET", 3,
                 0, 0, 0},
        HeadCase{"NoReason", "HTTP/1.1 200\r\nA: b\r\n\r\n", "GET", 3, 0, 0, 0},
        HeadCase{"RequestOneToken", "GET\r\nA: b\r\n\r\n", "GET", 3, 0, 0, 0},
        HeadCase{"HeaderWithoutColon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", "GET", 3, 0, 0, 0},
        HeadCase{"EmptyFirstLine", "\r\n\r\nxx", "GET", 3, 0, 0, 0}),
    [](const testing::TestParamInfo<HeadCase> &info) { return info.param.name; });

TEST(HeadSpans, StatusLine)
{
  Receive r("HTTP/1.1 404 Not Found\r\nServer: x\r\nContent-Length: 0\r\n\r\n");
  ASSERT_EQ(r.Read(), HTTP_READ_COMPLETE);
  EXPECT_EQ(r.packet->llStatus, 404);
  EXPECT_EQ(Span(r.packet, r.packet->stVersion), "1.1");
  EXPECT_EQ(Span(r.packet, r.packet->stReason), "Not");
  // The body is empty, so the head is the entire text; the buffer holds one byte more than the
  // text.
  EXPECT_EQ(r.packet->llHeadLength, static_cast<int64_t>(r.buffer.size() - 1));
  EXPECT_EQ(r.packet->pcBody, r.packet->pcHead + r.packet->llHeadLength);
}

TEST(HeadSpans, RequestLineAndOffsetIntoTheBuffer)
{
  // The head starts at offset 4, behind bytes that are not part of it. The packet points into the
  // buffer instead of holding a copy, so it is valid only as long as the buffer stays in place.
  Receive r("junkGET /a/b?c=1 HTTP/1.0\r\nHost: h\r\n\r\n", 4);
  ASSERT_EQ(r.Read(), HTTP_READ_COMPLETE);
  EXPECT_EQ(r.packet->pcHead, r.buffer.data() + 4);
  // A request has no status, and -1 marks it as one.
  EXPECT_EQ(r.packet->llStatus, -1);
  EXPECT_EQ(Span(r.packet, r.packet->stMethod), "GET");
  EXPECT_EQ(Span(r.packet, r.packet->stUri), "/a/b?c=1");
  EXPECT_EQ(Span(r.packet, r.packet->stVersion), "1.0");
}

TEST(HeadSpans, ValuesTrimmedOfBlanksOnly)
{
  // Only spaces are cut from a value, so the tabs around z stay, and the space before the colon
  // stays in the name "D ". A value of nothing but spaces becomes empty and the header is kept.
  Receive r("HTTP/1.1 200 OK\r\nA:   \r\nB:  x y  \r\nC:\tz\t\r\nD :v\r\n\r\n");
  ASSERT_EQ(r.Read(), HTTP_READ_HEAD);
  EXPECT_EQ(Headers(r.packet), (std::vector<std::string>{"A=", "B=x y", "C=\tz\t", "D =v"}));
}

TEST(HeadSpans, NewPacketReplacesTheOldOne)
{
  // Both messages are in the buffer from the start. The first read leaves the offset at 43, the
  // second goes on from there and ends at 86, the end of the data.
  Receive r(kOk5 + "hello" + kOk5 + "world");
  ASSERT_EQ(r.Read(), HTTP_READ_COMPLETE);
  ASSERT_EQ(r.Read(), HTTP_READ_COMPLETE);
  EXPECT_EQ(r.offset, r.fill);
  // The length is given because the body is a place in the buffer without an end mark of its own.
  EXPECT_EQ(std::string(r.packet->pcBody, 5), "world");
}

// python3's http.client reads the same heads to the same status, reason and headers.
TEST(HeadSpans, AgreesWithPythonHttpClient)
{
  REQUIRE_TOOL("python3");
  const std::string head =
      "HTTP/1.0 301 Moved\r\nLocation: http://example.com/x\r\nSet-Cookie: a=b; Path=/\r\n"
      "X-Empty: \r\nContent-Length: 3\r\n\r\nabc";
  Receive r(head);
  ASSERT_EQ(r.Read(), HTTP_READ_COMPLETE);
  // Built in the form the script prints: status and version on the first line, then one header on
  // a line, in the order received. The Location value has a colon of its own, so only the first
  // colon of a line may split it.
  std::string ours =
      std::to_string(r.packet->llStatus) + "|" + Span(r.packet, r.packet->stVersion) + "\n";
  for (const std::string &h : Headers(r.packet)) {
    ours += h + "\n";
  }
  // HTTPResponse wants a socket and calls makefile on it; the small class lets the bytes from
  // standard input take that part. Python keeps the version as 10, so dividing by 10 prints the
  // same "1.0" as the span.
  const std::string script =
      "import http.client,io,sys\n"
      "class S(io.BytesIO):\n"
      "  def makefile(self,*a,**k): return self\n"
      "r=http.client.HTTPResponse(S(sys.stdin.buffer.read())); r.begin()\n"
      "print(f'{r.status}|{r.version/10}')\n"
      "for k,v in r.getheaders(): print(f'{k}={v}')\n";
  EXPECT_EQ(ours, https_test::Python(script, head));
}

}  // namespace
