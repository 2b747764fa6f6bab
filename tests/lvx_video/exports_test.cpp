// libcorvane_LVX_Video exports the names of its installed headers (the C interface, its
// globals and state records, the engine core's plain C names, the exported converters,
// the encoder's and the RESIZE scaler's C interfaces) and the string functions; the
// engine's objects and the encoder's inner functions stay inside.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheInstalledHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::StringFunctions(CHECKED_STRING_H);
  for (const std::string &name :
       exports_test::DeclaredNames({LVX_VIDEO_SRC "/c_api/lvx_v_globals.h",
                                    LVX_VIDEO_SRC "/c_api/include/lvx_v_engine_api.h",
                                    LVX_VIDEO_SRC "/c_api/include/lvx_v_engine_state.h",
                                    LVX_VIDEO_SRC "/common_video/include/lvx_export.h",
                                    LVX_VIDEO_SRC "/common_video/include/lvx_engine_exports.h",
                                    LVX_VIDEO_SRC "/image_convert/include/lvx_image_exports.h",
                                    LVX_VIDEO_SRC "/system_wrappers/include/jvm_handle.h",
                                    LVX_VIDEO_SRC "/resize/include/resize_api.h",
                                    LVX_VIDEO_SRC "/resize/include/nedi_upsizer.h"},
                                   "LVX_API")) {
    expected.insert(name);
  }
  for (const std::string &name :
       exports_test::DeclaredNames({LVX_VIDEO_SRC "/h264enc/include/ixj264e.h",
                                    LVX_VIDEO_SRC "/h264enc/include/xj264e_exports.h"},
                                   "IXJ264E_EXPORT")) {
    expected.insert(name);
  }
  for (const char *name :
       {"g_bOpenLogcat", "iGetCapChrStateTime", "g_JavaVM", "IXJ264E_Encode", "IXJ264_PreAnalyse",
        "RESIZE_Zoom", "g_ResampleLog", "nEDI_8x8", "gstGlobalInfo", "g_sessionInfo",
        "GetVideoEngine", "Lvx_GetCPUInfo", "RTPFILE_VERSION", "ConvertRGB24ToI420",
        "ConvertARGBMacToI420", "ConvertRGB24ToARGB", "XJ264E_WriteSEI", "coeff_last",
        "xj264_frame_shift"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  exports_test::ExpectExactly(LVX_VIDEO_SO,
                              {LVX_VIDEO_SRC "/lvx_video.exports",
                               LVX_VIDEO_SRC "/h264enc/xj264e.exports", CHECKED_STRING_EXPORTS},
                              expected);
}

}  // namespace
