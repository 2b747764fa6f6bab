// libcorvane_platform exports the Android stand-ins and its own switches, as its
// headers declare them, and nothing else.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeaders)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected = exports_test::DeclaredNames(
      {PLATFORM_INCLUDE "/android/log.h", PLATFORM_INCLUDE "/android/native_window.h",
       PLATFORM_INCLUDE "/android/native_window_jni.h", PLATFORM_INCLUDE "/sys/system_properties.h",
       PLATFORM_INCLUDE "/corvane_platform.h"},
      "CORVANE_PLATFORM_API");
  for (const char *name :
       {"__android_log_print", "ANativeWindow_fromSurface", "CorvanePlatform_SetProperty"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  exports_test::ExpectExactly(PLATFORM_SO, {PLATFORM_EXPORTS}, expected);
}

}  // namespace
