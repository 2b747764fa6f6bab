// libcorvane_rtp exports its headers' interface and nothing else.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeaders)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::DeclaredNames(
      {RTP_INCLUDE "/rtp.h", RTP_INCLUDE "/rtp_api.h", RTP_INCLUDE "/rtp_hdr.h",
       RTP_INCLUDE "/rtp_util.h", RTP_INCLUDE "/rtp_jb.h",
       RTP_INCLUDE "/transport.h"},
      "RTP_API");
  EXPECT_EQ(expected.count("RtpHdrCheckRtcphdr"), 1u);
  EXPECT_EQ(expected.count("RtpUtilStringCat"), 1u);
  EXPECT_EQ(expected.count("transSendData2Network"), 1u);
  exports_test::ExpectExactly(RTP_SO, expected);
}

}  // namespace
