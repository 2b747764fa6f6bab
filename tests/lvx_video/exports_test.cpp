// libcorvane_LVX_Video exports the globals of its installed headers and the string
// functions; the engine's objects, the raw-image and RESIZE code and the encoder stay
// inside.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheInstalledHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::StringFunctions(CHECKED_STRING_H);
  for (const std::string &name : exports_test::DeclaredNames(
           {LVX_VIDEO_SRC "/c_api/lvx_v_globals.h", LVX_VIDEO_SRC "/c_api/lvx_v_frame.h",
            LVX_VIDEO_SRC "/c_api/include/lvx_v_engine_api.h",
            LVX_VIDEO_SRC "/common_video/include/lvx_export.h",
            LVX_VIDEO_SRC "/system_wrappers/include/jvm_handle.h",
            LVX_VIDEO_SRC "/c_api/include/lvx_v_engine_api.h",
            LVX_VIDEO_SRC "/c_api/lvx_v_send_sessions.h"},
           "LVX_API")) {
    expected.insert(name);
  }
  for (const char *name : {"g_bOpenLogcat", "iGetCapChrStateTime", "g_JavaVM"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  exports_test::ExpectExactly(
      LVX_VIDEO_SO, {LVX_VIDEO_SRC "/lvx_video.exports", CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
