// Address masking of the log lines: the shapes that are masked, and everything else
// leaving the destination empty.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "keb_mask_keyword.h"

namespace {

struct Case {
  const char *text;
  int result;
  const char *masked;  // what the destination holds afterwards
};

TEST(KebMaskKeyword, MasksTheMiddleOfAddresses)
{
  const Case cases[] = {
      {"192.168.10.25", 0, "192.**.**.25"},
      {"10.1.2.3", 0, "10.**.**.3"},
      {"1.2.3.4.5", 0, "1.**.**.4"},  // the first four pieces
      {"1..2.3.4", 0, "1.**.**.4"},   // empty pieces are skipped
      {"1234.1.1.1", -1, ""},         // a piece of four characters
      {"1.2.3", -1, ""},              // three pieces: too short as well
      {"1.2.3.", -1, ""},             // three pieces
      {"1.2.34.567.8", 0, "1.**.**.567"},
      {"255.255.255.2555", -1, ""},  // 16 characters: not IPv4, no ':'
      {"123456", -1, ""},            // 6 characters
      {"abcdefgh", -1, ""},          // neither '.' nor ':'
      {"fe80:0:0:0:1:2:3:4", 0, "fe80:0:****:****:****:****:3:4"},
      {"fe80::1234:5678:9abc:def0", -1, ""},  // five pieces
      {"1:2:3:4:5:6:7:8:9:10", 0, "1:2:****:****:****:****:7:8:9:10"},
      {"1:2:3:4:5:6:7:8:9:10:11", 0, "1:2:****:****:****:****:7:8:9:10"},
      {"1:2:3:4:5:6:7:8:9", -1, ""},       // nine pieces
      {"fe80:0:0:0:1:2:3:45678", -1, ""},  // a group of five characters
      {"1:2:3:4:5:6:7", -1, ""},           // 13 characters: too short for IPv6
      {"::ffff:192.168.1.1", -1, ""},      // a dotted group is longer than four
      {"0000:1111:2222:3333:4444:5555:6666:7777:8888", -1, ""},    // 9 groups, 44 characters
      {"0000:1111:2222:3333:4444:5555:6666:7777:8888:9", -1, ""},  // 46 characters
  };
  for (const Case &c : cases) {
    char dest[46];
    memset(dest, 'x', sizeof(dest));
    EXPECT_EQ(keb_mask_keyword(c.text, dest, sizeof(dest)), c.result) << c.text;
    EXPECT_EQ(std::string(dest, strnlen(dest, sizeof(dest))), c.masked) << c.text;
    if (c.result != 0) {
      // Cleared whole, not only at its start.
      for (char byte : dest)
        EXPECT_EQ(byte, '\0') << c.text;
    }
  }
}

TEST(KebMaskKeyword, RefusedArgumentsLeaveTheDestinationAlone)
{
  char dest[64];
  memset(dest, 'x', sizeof(dest));
  EXPECT_EQ(keb_mask_keyword("10.1.2.3", dest, 45), -1);
  EXPECT_EQ(keb_mask_keyword(nullptr, dest, sizeof(dest)), -1);
  EXPECT_EQ(keb_mask_keyword("10.1.2.3", nullptr, sizeof(dest)), -1);
  for (char byte : dest)
    EXPECT_EQ(byte, 'x');
  // Short middle groups make the result longer than the text: it is written only when it
  // fits the destination.
  const char *text = "ffff:ffff:0:0:0:0:ffff:ffff:ffff:ffff";
  EXPECT_EQ(keb_mask_keyword(text, dest, 46), -1);
  EXPECT_STREQ(dest, "");
  EXPECT_EQ(keb_mask_keyword(text, dest, sizeof(dest)), 0);
  EXPECT_STREQ(dest, "ffff:ffff:****:****:****:****:ffff:ffff:ffff:ffff");
}

}  // namespace
