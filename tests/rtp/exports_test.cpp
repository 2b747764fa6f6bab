// libcorvane_rtp exports its headers' interface and nothing else.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeaders)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected = exports_test::ExpectedNames(RTP_INCLUDE, "RTP_API");
  // These names must be in the set read from the headers, so a scan that finds nothing fails here
  // and cannot pass as an empty interface.
  EXPECT_EQ(expected.count("RtpHdrCheckRtcphdr"), 1u);
  EXPECT_EQ(expected.count("RtpUtilStringCat"), 1u);
  EXPECT_EQ(expected.count("transSendData2Network"), 1u);
  EXPECT_EQ(expected.count("TransInsPrint"), 1u);
  exports_test::ExpectExactly(RTP_SO, {RTP_EXPORTS}, expected);
}

}  // namespace
