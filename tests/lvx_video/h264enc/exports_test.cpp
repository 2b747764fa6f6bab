// The encoder's objects, linked alone into a shared object, export the interface of
// ixj264e.h, the routines of xj264e_exports.h and the string functions, and none of the
// core's or the kernels' other names.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyThePublicHeaderAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::StringFunctions(CHECKED_STRING_H);
  const std::set<std::string> declared = exports_test::DeclaredNames(
      {XJ264E_INCLUDE "/ixj264e.h", XJ264E_INCLUDE "/xj264e_exports.h"}, "IXJ264E_EXPORT");
  for (const char *name :
       {"IXJ264E_Create", "IXJ264E_Encode", "IXJ264_PreAnalyse", "CalculateMBPSNRFunc",
        "XJ264E_PixelAvg2x2", "PixelSSD", "coeff_last", "ReorderList", "XJ264E_LoopFilterMB",
        "xj264_sync_frame_list_pop", "xj264_Free"}) {
    EXPECT_EQ(declared.count(name), 1u) << name;
  }
  expected.insert(declared.begin(), declared.end());
  exports_test::ExpectExactly(XJ264E_PROBE_SO, {XJ264E_EXPORTS, CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
