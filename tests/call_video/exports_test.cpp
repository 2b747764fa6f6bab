// libcorvane_call_video exports the MMV functions of its public header, the address
// masking, the JNI entry and the string functions; nothing else leaves it.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyThePublicHeadersTheJniEntryAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::StringFunctions(CHECKED_STRING_H);
  for (const std::string &name :
       exports_test::DeclaredNames({CALL_VIDEO_SRC "/include/mmv_api.h"}, "MMV_API")) {
    expected.insert(name);
  }
  for (const std::string &name :
       exports_test::DeclaredNames({CALL_VIDEO_SRC "/keb_mask_keyword.h"}, "KEB_MASK_API")) {
    expected.insert(name);
  }
  expected.insert("Java_com_zelvor_mivo_corvanesdk_jni_CorvaneSdkJni_corvaneSetAndroidObject");
  for (const char *name : {"MMVInit", "MMVOpenWithSwitch", "keb_mask_keyword"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  exports_test::ExpectExactly(
      CALL_VIDEO_SO, {CALL_VIDEO_SRC "/call_video.exports", CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
