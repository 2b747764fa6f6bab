/*
 * Checks the rules for a conversation's resolution ladder and the sort that orders its rungs.
 * CheckVtResolutionLadder is run on good and bad ladders, looking at its return code, its log
 * lines and the global bHorizontal, which it sets as a side effect. ResolutionArchSort is then
 * tested alone on plain arrays.
 */
#include <string.h>

#include <vector>

#include "enc_params_fixture.h"
#include "lvx_v_enc_vt_ladder.h"
#include "lvx_v_globals.h"

namespace lvx_capi {
namespace {

// One ladder and its outcome. The rung count also becomes the record's uiResolutionLevel.
struct VtCase {
  const char *name;
  std::vector<_LVX_V_RESOLUTION> rungs;
  int code;
  // The value of bHorizontal after the call, checked for refused ladders as well. It can be 1
  // there: a single 320 by 240 rung with a frame rate of 0 is refused but still leaves 1.
  int32_t horizontal;
  // Searched for as a substring, so an empty text matches anything. A text with \n in it requires
  // two lines logged one after the other.
  const char *line;  // an error line, or an info line when accepted
};

// With several rungs, all must share one ratio and be listed sizes: 800 by 600 is 4:3 but not
// listed, and 352 by 288 is neither 4:3 nor 16:9. A single rung skips those rules, so 100 by 100
// passes, but its width must still lie in 90 to 2160.
const VtCase kVtCases[] = {
    {"four three landscape",
     {{320, 240, 10, 30}, {640, 480, 10, 30}},
     0,
     1,
     "###ARS resolution_list[1] width:640 height:480"},
    {"portrait only", {{480, 640, 10, 30}, {240, 320, 10, 30}}, 0, 0, ""},
    // Only the landscape rungs, sorted, form the ladder.
    {"mixed orientation unsorted",
     {{1280, 720, 10, 30}, {360, 640, 10, 30}, {640, 360, 10, 30}},
     0,
     1,
     ""},
    {"two families",
     {{640, 480, 10, 30}, {1280, 720, 10, 30}},
     LVX_V_ERR_PARAM,
     0,
     "###ARS The resolution_list contain two kinds of resolution!\n"
     "###ARS resolution_list's value is wrong!"},
    {"ratio right size not listed",
     {{320, 240, 10, 30}, {800, 600, 10, 30}},
     LVX_V_ERR_PARAM,
     0,
     "###ARS The resolution in resolution_list is not supported!"},
    {"neither ratio",
     {{320, 240, 10, 30}, {352, 288, 10, 30}},
     LVX_V_ERR_PARAM,
     0,
     "###ARS The resolution_list contain wrong value!"},
    {"one rung of any size", {{100, 100, 10, 30}}, 0, 0, "###ARS width:100 height:100"},
    {"one rung too wide for portrait",
     {{2176, 2176, 10, 30}},
     LVX_V_ERR_PARAM,
     0,
     "###ARS Width([2176) is invalid !Range[90, 2160]\n"
     "###ARS CheckArsResolutionParams failed ! err -1"},
    {"one rung without frame rate",
     {{320, 240, 0, 30}},
     LVX_V_ERR_PARAM,
     1,
     "###ARS FrameSizeMinFramerate(0)  is not in the Range[1,60]!"},
    {"eight rungs", std::vector<_LVX_V_RESOLUTION>(8, _LVX_V_RESOLUTION{320, 180, 10, 30}),
     LVX_V_ERR_PARAM, 1, "###ARS CheckArsResolutionParams failed ! err -1"},
    {"no rungs", {}, LVX_V_ERR_PARAM, 0, "###ARS number (0) is invalid!"},
};

class VtLadderTest : public EncParamsTest, public ::testing::WithParamInterface<VtCase> {
 protected:
  VtLadderTest()
  {
    // Without this each case would end at the NetATE refusal tested further down.
    env_.netAteEnabled = true;
  }
};

TEST_P(VtLadderTest, ChecksTheConversationLadder)
{
  const VtCase &c = GetParam();
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.uiResolutionLevel = static_cast<uint32_t>(c.rungs.size());
  std::copy(c.rungs.begin(), c.rungs.end(), p.stResolutionArch);
  const _LVX_V_ENC_PARAMS before = p;
  // Neither 0 nor 1, so a call that never wrote the global would be caught.
  bHorizontal = 7;
  EXPECT_EQ(CheckVtResolutionLadder(env_, p), c.code);
  EXPECT_EQ(bHorizontal, c.horizontal);
  // The check must not reorder the caller's rungs, even for a ladder that it has to sort.
  EXPECT_EQ(memcmp(&before, &p, sizeof p), 0);
  const std::string lines = c.code == 0 ? Lines(EncLine::kInfo) : Lines(EncLine::kError);
  EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
  if (c.code == 0) {
    // An accepted ladder may log information but no error.
    EXPECT_EQ(Lines(EncLine::kError), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Ladders, VtLadderTest, ::testing::ValuesIn(kVtCases), CaseName);

TEST_F(EncParamsTest, ConversationLadderNeedsNetAte)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.uiResolutionLevel = 1;
  p.stResolutionArch[0] = {320, 240, 10, 30};
  // Starts at 1 so that the 0 below proves the reset happens even when the call is refused early.
  bHorizontal = 1;
  EXPECT_EQ(CheckVtResolutionLadder(env_, p), LVX_V_ERR_HANDLE);
  EXPECT_EQ(bHorizontal, 0);
  EXPECT_EQ(Lines(EncLine::kError), "###ARS NetATE is not enable while scene is VT\n");
}

// Each position is exchanged with every later, strictly narrower rung: whole
// rungs move, and rungs of one width keep the order those exchanges leave.
TEST(ResolutionArchSort, SortsByWidthExchangingWholeRungs)
{
  // In the case with one width twice, 640x360 is first compared with 640x480 and stays, then
  // changes places with 320x180. That leaves 640x480 ahead of 640x360, the reverse of the input,
  // so a stable sort would fail here.
  const struct {
    const char *name;
    std::vector<_LVX_V_RESOLUTION> in;
    std::vector<_LVX_V_RESOLUTION> out;
  } cases[] = {
      {"rising already",
       {{320, 180, 5, 15}, {640, 360, 10, 30}},
       {{320, 180, 5, 15}, {640, 360, 10, 30}}},
      {"falling",
       {{1280, 720, 15, 30}, {640, 360, 10, 25}, {320, 180, 5, 15}},
       {{320, 180, 5, 15}, {640, 360, 10, 25}, {1280, 720, 15, 30}}},
      {"one width twice",
       {{640, 360, 10, 30}, {640, 480, 12, 24}, {320, 180, 5, 15}},
       {{320, 180, 5, 15}, {640, 480, 12, 24}, {640, 360, 10, 30}}},
      // The exchange by sum and difference wraps and still swaps.
      {"values near the top",
       {{0xFFFFFFF0u, 0xFFFFFFFFu, 60, 60}, {32, 1, 0, 0xFFFFFFFEu}},
       {{32, 1, 0, 0xFFFFFFFEu}, {0xFFFFFFF0u, 0xFFFFFFFFu, 60, 60}}},
  };
  for (const auto &c : cases) {
    // The sort works in place, so it gets a copy and the case keeps its input.
    std::vector<_LVX_V_RESOLUTION> rungs = c.in;
    ResolutionArchSort(rungs.data(), static_cast<uint32_t>(rungs.size()));
    ASSERT_EQ(rungs.size(), c.out.size()) << c.name;
    // Covers the frame rates too: a sort that moved only widths and heights would fail.
    EXPECT_EQ(memcmp(rungs.data(), c.out.data(), rungs.size() * sizeof rungs[0]), 0) << c.name;
  }
}

}  // namespace
}  // namespace lvx_capi
