// libcorvane_call_video exports the MMV functions of its public header and the JNI
// entry; nothing else leaves it (the string functions come from the libraries it links).
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyThePublicHeaderAndTheJniEntry)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected;
  for (const std::string &name :
       exports_test::DeclaredNames({CALL_VIDEO_SRC "/include/mmv_api.h"}, "MMV_API")) {
    expected.insert(name);
  }
  expected.insert("Java_com_zelvor_mivo_corvanesdk_jni_CorvaneSdkJni_corvaneSetAndroidObject");
  for (const char *name : {"MMVInit", "MMVOpenWithSwitch"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  exports_test::ExpectExactly(CALL_VIDEO_SO, {CALL_VIDEO_SRC "/call_video.exports"}, expected);
}

}  // namespace
