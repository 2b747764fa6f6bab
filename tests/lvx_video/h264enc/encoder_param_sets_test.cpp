// Parameter sets from a handle and from the stand-alone call, read back by ffmpeg's
// header tracer; the stand-alone call's checks and its memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>

#include <unistd.h>

#include "encoder_test_util.h"
#include "test_support.h"
#include "xj264e_context.h"

namespace {

using namespace xj264e_test;
using Fields = std::map<std::string, int>;

// Field names are traced without the set they belong to, so each set needs its own map.
struct Trace {
  Fields sps;
  Fields pps;
};

// A traced field; a missing one fails the test and reads as -999.
int Get(const Fields &f, const std::string &name)
{
  const auto it = f.find(name);
  if (it == f.end()) {
    ADD_FAILURE() << "field " << name << " not traced";
    return -999;
  }
  return it->second;
}

// The first SPS and PPS that ffmpeg's header tracer prints for an Annex-B stream.
Trace TraceHeaders(const std::vector<uint8_t> &stream)
{
  // One file per process: ctest runs the tests of this binary in parallel processes.
  const std::string path =
      testing::TempDir() + "xj264e_param_sets_" + std::to_string(getpid()) + ".264";
  // The stream is a temporary, closed at the end of this statement, so the data is on disk before
  // ffmpeg opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(stream.data()),
             static_cast<std::streamsize>(stream.size()));
  // ffmpeg writes the trace to its log on stderr, hence the redirect; copying the stream runs the
  // filter without re-encoding.
  const std::string cmd =
      "ffmpeg -hide_banner -f h264 -i " + path + " -c copy -bsf:v trace_headers -f null - 2>&1";
  std::istringstream lines(corvane_test::Shell(cmd));
  Trace t;
  Fields *cur = nullptr;
  std::set<std::string> done;
  std::string s;
  while (std::getline(lines, s)) {
    if (s.find("Sequence Parameter Set") != std::string::npos) {
      // The insert succeeds only for the first heading of a kind. A repeated set turns cur null,
      // so its fields are dropped instead of overwriting the first ones.
      cur = done.insert("sps").second ? &t.sps : nullptr;
      continue;
    }
    if (s.find("Picture Parameter Set") != std::string::npos) {
      cur = done.insert("pps").second ? &t.pps : nullptr;
      continue;
    }
    // "[trace_headers @ 0x...] <bit position> <name> <bits> = <value>"
    const size_t close = s.find("] ");
    // Lines ahead of the first heading, and lines without the log prefix, hold no field to store.
    if (cur == nullptr || close == std::string::npos) {
      continue;
    }
    std::istringstream in(s.substr(close + 2));
    long position = 0;
    std::string name, bits, equals;
    int value = 0;
    // A line such as "24 level_idc 00110011 = 51" gives position 24, the name, the bit string and
    // value 51. Lines of another shape fail the extraction or the check for the equals sign and
    // are ignored.
    if (in >> position >> name >> bits >> equals >> value && equals == "=") {
      (*cur)[name] = value;
    }
  }
  std::remove(path.c_str());
  return t;
}

// The stand-alone call logs and allocates with its fixed user data.
struct Fixed {
  // Static, because the stand-alone call passes a fixed number as user data and a callback cannot
  // reach a test object through it.
  static Callbacks cb;
  // Collects the differing bits of each user data value received. The XOR gives 0 for the expected
  // value and the OR keeps any mismatch, so one wrong call leaves it nonzero until Reset.
  static uint64_t seen;
  static void *Malloc(uint64_t u, uint32_t n)
  {
    seen |= u ^ 0xAF001AB0u;
    // The shared helper finds its Callbacks through the user data, so it is handed that of cb and
    // not the fixed value that came in.
    return TestMalloc(cb.userData(), n);
  }
  static void Free(uint64_t u, void *p)
  {
    seen |= u ^ 0xAF001AB0u;
    TestFree(cb.userData(), p);
  }
  static void Log(uint64_t u, int32_t level, const char *fmt, ...)
  {
    seen |= u ^ 0xAF001AB0u;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Longer messages are cut to 511 characters and stay terminated.
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    cb.logs.push_back({level, buf});
  }
  static void Reset()
  {
    // This also forgets blocks that are still live, so a loop that resets between cases has to
    // check live at the end of each case and cannot leave it to TearDown.
    cb = Callbacks();
    seen = 0;
  }
  static tagIXJ264E_SPSPPS_PARAM Request(int32_t profile, int32_t w, int32_t h, int32_t refs = 1,
                                         int32_t level = 51)
  {
    // Zero-filled first, so fields not set below, cabac among them, start as 0.
    tagIXJ264E_SPSPPS_PARAM r{};
    r.eProfile = profile;
    r.level_id = level;
    r.iMaxWidth = w;
    r.iMaxHeight = h;
    r.iRefNum = refs;
    r.MallocFxn = Malloc;
    r.FreeFxn = Free;
    r.LogFxn = Log;
    return r;
  }
};
Callbacks Fixed::cb;
uint64_t Fixed::seen = 0;

class EncoderSpsPps : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Fixed::Reset();
  }
  void TearDown() override
  {
    EXPECT_TRUE(Fixed::cb.live.empty());
    EXPECT_EQ(Fixed::cb.badFrees, 0);
    EXPECT_EQ(Fixed::seen, 0u) << "every callback gets the fixed user data";
  }
};

TEST_F(EncoderSpsPps, StandAloneSetsAsTheDecoderReadsThem)
{
  REQUIRE_TOOL("ffmpeg");
  struct Case {
    int32_t profile, w, h, refs, level;
  };
  // The sizes cover no cropping, cropping in height alone (360 and 1080 lines) and cropping both
  // ways (100x100). The reference counts include the upper limit of 16.
  const Case cases[] = {
      {66, 1280, 720, 1, 51}, {77, 640, 360, 4, 31}, {100, 1920, 1080, 16, 9},
      {66, 100, 100, 2, 40},  {100, 64, 64, 1, 13},  {77, 2560, 1440, 3, 51},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.profile) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    const tagIXJ264E_SPSPPS_PARAM r = Fixed::Request(c.profile, c.w, c.h, c.refs, c.level);
    uint8_t buf[IXJ264E_SPSPPS_BUF_SIZE];
    int32_t len = 0;
    ASSERT_EQ(IXJ264E_GetSpsPps(&r, buf, &len), IXJ264E_OK);
    ASSERT_GT(len, 8);
    // A four-byte start code, then 0x67: reference priority 3 in bits 5 and 6 and unit type 7, the
    // SPS, in the low five bits.
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), (std::vector<uint8_t>{0, 0, 0, 1, 0x67}));
    const Trace t = TraceHeaders(std::vector<uint8_t>(buf, buf + len));
    const Fields &s = t.sps;
    // Rounded up to whole macroblocks: 1080 lines give 68 rows, 100 samples give 7.
    const int mbw = (c.w + 15) / 16, mbh = (c.h + 15) / 16;
    int log2 = 4;
    // Finds the smallest width, at least 4 bits, whose range exceeds both values. For 1280x720
    // with one reference the larger is 79, so 64 is too small, 128 fits, and the SPS carries 7 - 4
    // = 3.
    while ((1 << log2) <= std::max(c.refs + 1, mbw - 1)) {
      log2++;
    }
    EXPECT_EQ(Get(s, "profile_idc"), c.profile);
    EXPECT_EQ(Get(s, "constraint_set0_flag"), c.profile == 66 ? 1 : 0);
    // The requested level does not reach the stream: requests for 9, 13, 31 and 40 are written as
    // 51 too.
    EXPECT_EQ(Get(s, "level_idc"), 51);
    // The SPS syntax has the chroma format only for the High family of profiles, so for 66 and 77
    // the field must be absent, not zero.
    EXPECT_EQ(s.count("chroma_format_idc"), c.profile == 100 ? 1u : 0u);
    EXPECT_EQ(Get(s, "log2_max_frame_num_minus4"), log2 - 4);
    EXPECT_EQ(Get(s, "log2_max_pic_order_cnt_lsb_minus4"), 12);
    EXPECT_EQ(Get(s, "max_num_ref_frames"), c.refs);
    EXPECT_EQ(Get(s, "gaps_in_frame_num_allowed_flag"), 0);
    EXPECT_EQ(Get(s, "pic_width_in_mbs_minus1"), mbw - 1);
    EXPECT_EQ(Get(s, "pic_height_in_map_units_minus1"), mbh - 1);
    EXPECT_EQ(Get(s, "frame_cropping_flag"), (c.w % 16 || c.h % 16) ? 1 : 0);
    if (Get(s, "frame_cropping_flag")) {
      // Offsets count units of two luma samples, as the video is 4:2:0. For 100x100 the coded size
      // is 112x112, so 12 surplus samples give an offset of 6.
      EXPECT_EQ(Get(s, "frame_crop_right_offset"), (16 * mbw - c.w) / 2);
      EXPECT_EQ(Get(s, "frame_crop_bottom_offset"), (16 * mbh - c.h) / 2);
      EXPECT_EQ(Get(s, "frame_crop_left_offset"), 0);
    }
    EXPECT_EQ(Get(s, "vui_parameters_present_flag"), 1);
    EXPECT_EQ(Get(s, "timing_info_present_flag"), 0);
    EXPECT_EQ(Get(s, "bitstream_restriction_flag"), 1);
    // One frame more than the references, capped at 16: one reference gives 2, and 16 references
    // stay at 16.
    EXPECT_EQ(Get(s, "max_dec_frame_buffering"), std::min(c.refs + 1, 16));
    EXPECT_EQ(Get(s, "max_num_reorder_frames"), 0);
    EXPECT_EQ(Get(s, "log2_max_mv_length_horizontal"), 16);
    const Fields &p = t.pps;
    // Zero selects CAVLC, here also for profiles 77 and 100, because the request leaves cabac at
    // 0.
    EXPECT_EQ(Get(p, "entropy_coding_mode_flag"), 0);
    EXPECT_EQ(Get(p, "num_ref_idx_l0_default_active_minus1"), c.refs - 1);
    EXPECT_EQ(Get(p, "pic_init_qp_minus26"), 0);
    EXPECT_EQ(Get(p, "chroma_qp_index_offset"), 4);
    EXPECT_EQ(Get(p, "deblocking_filter_control_present_flag"), 1);
    // The optional tail of the PPS is left out even for profile 100, so the field does not appear
    // at all.
    EXPECT_EQ(p.count("transform_8x8_mode_flag"), 0u);
  }
}

// One fault put into an otherwise valid request, with the code and the level 0 message it must
// produce.
struct SpsPpsCase {
  std::function<void(tagIXJ264E_SPSPPS_PARAM *)> breakIt;
  uint32_t code;
  const char *message;  // null: nothing logged at level 0
};

TEST_F(EncoderSpsPps, ChecksOfTheStandAloneCall)
{
  const SpsPpsCase cases[] = {
      {[](tagIXJ264E_SPSPPS_PARAM *r) {
         // Both callbacks are missing, yet the log code is returned, which fixes the order of the
         // checks. Without a log function there is nothing to record.
         r->LogFxn = nullptr;
         r->MallocFxn = nullptr;
       },
       IXJ264E_ERR_LOG_FXN, nullptr},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->MallocFxn = nullptr; }, IXJ264E_ERR_MALLOC_FXN,
       "CheckInitParam : MallocFxn is null!\n"},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->FreeFxn = nullptr; }, IXJ264E_ERR_FREE_FXN,
       "CheckInitParam : FreeFxn is null!\n"},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->iMaxWidth = 66 - 3; }, IXJ264E_ERR_MAX_WIDTH,
       "CheckInitParam : Invalid iMaxWidth : 63, it must be divided by 2!\n"},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->iMaxHeight = 9000; }, IXJ264E_ERR_MAX_HEIGHT,
       "CheckInitParam : Invalid resolution 640 x 9000!\n"},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->iRefNum = 0; }, IXJ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid iRefNum : 0!\n"},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->iRefNum = 17; }, IXJ264E_ERR_REF_NUM,
       "CheckInitParam : Invalid iRefNum : 17!\n"},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->eProfile = 88; }, IXJ264E_ERR_PROFILE,
       "Invalid eProfile : 88!\n"},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->cabac = 1; }, IXJ264E_ERR_CABAC, "Invalid cabac!\n"},
      {[](tagIXJ264E_SPSPPS_PARAM *r) { r->level_id = 14; }, IXJ264E_ERR_ARG,
       "IXJ264E_GetSpsPps : level_id is 14 ,exceeds the scale!\n"},
  };
  for (const SpsPpsCase &c : cases) {
    Fixed::Reset();
    tagIXJ264E_SPSPPS_PARAM r = Fixed::Request(66, 640, 480);
    c.breakIt(&r);
    uint8_t buf[IXJ264E_SPSPPS_BUF_SIZE];
    // An arbitrary value that no successful call could leave, so the check below shows that a
    // failed call does not write the length.
    int32_t len = -5;
    EXPECT_EQ(IXJ264E_GetSpsPps(&r, buf, &len), c.code) << (c.message ? c.message : "");
    EXPECT_EQ(len, -5);
    if (c.message == nullptr) {
      EXPECT_TRUE(Fixed::cb.logs.empty());
    } else {
      EXPECT_EQ(Fixed::cb.lastError(), c.message);
    }
    EXPECT_TRUE(Fixed::cb.live.empty());
  }
  tagIXJ264E_SPSPPS_PARAM r = Fixed::Request(66, 640, 480);
  uint8_t buf[IXJ264E_SPSPPS_BUF_SIZE];
  int32_t len = 0;
  EXPECT_EQ(IXJ264E_GetSpsPps(nullptr, buf, &len), IXJ264E_ERR_ARG);
  EXPECT_EQ(IXJ264E_GetSpsPps(&r, nullptr, &len), IXJ264E_ERR_ARG);
  EXPECT_EQ(IXJ264E_GetSpsPps(&r, buf, nullptr), IXJ264E_ERR_ARG);
  // The call logs the temporary context's set-up and its parameter dump.
  Fixed::Reset();
  ASSERT_EQ(IXJ264E_GetSpsPps(&r, buf, &len), IXJ264E_OK);
  const std::vector<std::string> info = Fixed::cb.at(2);
  // Five lines of set-up come first and the 28 lines of the dump follow, so index 5 + 4 is the
  // fifth line of the dump.
  ASSERT_EQ(info.size(), 5u + 28u);
  EXPECT_EQ(info[0], "CPU             : 0x0\n");
  EXPECT_EQ(info[4], "RefNum          : 1\n");
  EXPECT_EQ(info[5 + 4], "BitRate(kbps)   : 921\n");
}

TEST_F(EncoderSpsPps, EveryFailedAllocationReleasesAll)
{
  const tagIXJ264E_SPSPPS_PARAM r = Fixed::Request(77, 1280, 720);
  uint8_t buf[IXJ264E_SPSPPS_BUF_SIZE];
  int32_t len = 0;
  ASSERT_EQ(IXJ264E_GetSpsPps(&r, buf, &len), IXJ264E_OK);
  // A successful run gives the number of allocations, and the loop then fails each of them in
  // turn.
  const int calls = Fixed::cb.mallocCalls;
  ASSERT_EQ(calls, 3);
  for (int n = 1; n <= calls; n++) {
    Fixed::Reset();
    Fixed::cb.failAtCall = n;
    EXPECT_EQ(IXJ264E_GetSpsPps(&r, buf, &len), IXJ264E_ERR_MEMORY);
    // The first allocation is the context itself. The later two go through its memory list, where
    // a failure shows up as the list's own error.
    EXPECT_EQ(Fixed::cb.lastError(), n == 1
                                         ? "IXJ264E_GetSpsPps : Malloc encoder Context is failed!\n"
                                         : "IXJ264E_GetSpsPps : stMM is failed!\n");
    EXPECT_TRUE(Fixed::cb.live.empty());
  }
}

// Parameter sets of a handle after an applied control, as the first IDR would carry them.
class EncoderHandleSets : public ::testing::Test {
 protected:
  Trace Sets(const tagIXJ264E_INIT_PARAM &init, const tagIXJ264E_CTRL_PARAM &ctrl)
  {
    Callbacks cb;
    tagIXJ264E_INIT_PARAM p = init;
    // Each call records into its own Callbacks, replacing the user data that ValidInit put in, so
    // units from earlier calls cannot mix in.
    p.ullUserData = cb.userData();
    IXJ264E_HANDLE h = nullptr;
    EXPECT_EQ(IXJ264E_Create(&h, &p), IXJ264E_OK);
    tagIXJ264E_CTRL_PARAM c = ctrl;
    EXPECT_EQ(IXJ264E_Control(h, IXJ264E_CMD_SET, &c), IXJ264E_OK);
    tagIXJ264E_OUT_ARGS out{};
    // The null picture makes the call fail, but by then the pending control has been applied and
    // stSps and stPps hold the new values. Without this step the sets would not follow ctrl.
    EXPECT_EQ(IXJ264E_Encode(h, nullptr, &out), IXJ264E_ERR_ARG);
    // The public handle is the context pointer, which lets the test write the sets without
    // encoding a picture.
    XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(h);
    int32_t bits = 0;
    // Start, write and end must run in this order for each set; the unit reaches the callback as
    // one record, so two are expected below.
    XJ264E_StartNal(&ctx->stMainSlice, XJ264E_NAL_SPS, XJ264E_NAL_PRIORITY_HIGHEST);
    XJ264E_WriteSPS(&ctx->stMainSlice.stBs, &ctx->stSps);
    XJ264E_EndNal(&ctx->stMainSlice, 0, &bits);
    XJ264E_StartNal(&ctx->stMainSlice, XJ264E_NAL_PPS, XJ264E_NAL_PRIORITY_HIGHEST);
    XJ264E_WritePPS(&ctx->stMainSlice.stBs, &ctx->stPps);
    XJ264E_EndNal(&ctx->stMainSlice, 0, &bits);
    // The context is gone after this, but cb.nals holds copies of the bytes and can still be read.
    EXPECT_EQ(IXJ264E_Delete(h), IXJ264E_OK);
    EXPECT_TRUE(cb.live.empty());
    std::vector<uint8_t> stream;
    EXPECT_EQ(cb.nals.size(), 2u);
    for (const NalCopy &n : cb.nals) {
      // Matches the highest priority given to XJ264E_StartNal.
      EXPECT_EQ(n.rec.iNalRefIdc, 3);
      stream.insert(stream.end(), n.bytes.begin(), n.bytes.end());
    }
    return TraceHeaders(stream);
  }
  // Only supplies ValidInit with an address; Sets puts its own Callbacks in place.
  Callbacks unused_;
};

TEST_F(EncoderHandleSets, FieldsFollowTheAppliedParameters)
{
  REQUIRE_TOOL("ffmpeg");
  tagIXJ264E_INIT_PARAM init = ValidInit(&unused_, 1920, 1088);
  // Smaller than the size given at creation, so the fields show that the SPS follows the control:
  // 80 by 45 macroblocks, written as 79 and 44.
  tagIXJ264E_CTRL_PARAM c = ValidCtrl(1280, 720);
  Trace t = Sets(init, c);
  EXPECT_EQ(Get(t.sps, "profile_idc"), 66);
  EXPECT_EQ(Get(t.sps, "constraint_set0_flag"), 1);
  EXPECT_EQ(Get(t.sps, "level_idc"), 51);
  EXPECT_EQ(Get(t.sps, "log2_max_frame_num_minus4"), 0);
  EXPECT_EQ(Get(t.sps, "max_num_ref_frames"), 1);
  EXPECT_EQ(Get(t.sps, "pic_width_in_mbs_minus1"), 79);
  EXPECT_EQ(Get(t.sps, "pic_height_in_map_units_minus1"), 44);
  EXPECT_EQ(Get(t.sps, "frame_cropping_flag"), 0);
  EXPECT_EQ(Get(t.sps, "max_dec_frame_buffering"), 2);

  c = ValidCtrl(640, 360);
  t = Sets(init, c);
  // 360 lines need 23 rows, or 368 lines. The 8 surplus lines are cropped at the bottom as 4 units
  // of two.
  EXPECT_EQ(Get(t.sps, "pic_height_in_map_units_minus1"), 22);
  EXPECT_EQ(Get(t.sps, "frame_cropping_flag"), 1);
  EXPECT_EQ(Get(t.sps, "frame_crop_bottom_offset"), 4);
  EXPECT_EQ(Get(t.sps, "frame_crop_right_offset"), 0);
  EXPECT_EQ(Get(t.sps, "frame_crop_top_offset"), 0);

  // Long-term references take the widest frame_num.
  tagIXJ264E_INIT_PARAM lt = init;
  lt.iShortTermRefFrmCnt = 2;
  lt.iLongTermRefFrmCnt = 2;
  lt.iLongTermRefFrmInterval = 5;
  t = Sets(lt, ValidCtrl(1280, 720));
  EXPECT_EQ(Get(t.sps, "log2_max_frame_num_minus4"), 12);
  // Short-term and long-term references add up, 2 + 2, and the PPS carries that sum less one.
  EXPECT_EQ(Get(t.sps, "max_num_ref_frames"), 4);
  EXPECT_EQ(Get(t.pps, "num_ref_idx_l0_default_active_minus1"), 3);

  // No periodic IDR at 120 macroblocks wide: g = 119.
  c = ValidCtrl(1920, 1088);
  // 119 needs 7 bits, since 64 is too small and 128 is enough, and the field stores 7 - 4 = 3.
  c.iKeyInterval = 0;
  t = Sets(init, c);
  EXPECT_EQ(Get(t.sps, "log2_max_frame_num_minus4"), 3);

  // High profile with the 8x8 transform, and temporal layers.
  c = ValidCtrl(1280, 720);
  c.eProfile = 100;
  // With the 8x8 transform on, the PPS gets its optional tail, so the last three fields checked
  // below are present.
  c.dct8x8 = 1;
  // A receiver may drop the upper temporal layer and then sees jumps in frame_num, which the SPS
  // has to permit through the gaps flag.
  c.iHierarchical_flag = 1;
  c.temporallayer_num = 2;
  t = Sets(init, c);
  EXPECT_EQ(Get(t.sps, "profile_idc"), 100);
  EXPECT_EQ(Get(t.sps, "constraint_set0_flag"), 0);
  EXPECT_EQ(Get(t.sps, "chroma_format_idc"), 1);
  EXPECT_EQ(Get(t.sps, "seq_scaling_matrix_present_flag"), 0);
  EXPECT_EQ(Get(t.sps, "gaps_in_frame_num_allowed_flag"), 1);
  EXPECT_EQ(Get(t.pps, "transform_8x8_mode_flag"), 1);
  EXPECT_EQ(Get(t.pps, "pic_scaling_matrix_present_flag"), 0);
  // The second chroma offset equals the first one used at this quality.
  EXPECT_EQ(Get(t.pps, "second_chroma_qp_index_offset"), 4);
}

// Quality levels above 2 are not admitted by a control, but the offset rule has them.
TEST(EncoderPps, ChromaOffsetByQuality)
{
  // Built by hand instead of through IXJ264E_Create and a control, because the control's check
  // would reject qualities 3 and 5.
  XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(std::calloc(1, sizeof(XJ264ENCODER)));
  XJ264E_BindMainSlice(ctx);
  // The PPS field for active references is the count less one, so one reference keeps it at 0.
  ctx->stParam.iShortTermRefFrmCnt = 1;
  // The values lie on both sides of the switch: 2 is the last with offset 4, and 3 the first with
  // offset 0.
  for (int32_t q : {0, 2, 3, 5}) {
    ctx->stParam.quality = q;
    XJ264E_GeneratePPS(ctx);
    EXPECT_EQ(ctx->stPps.chroma_qp_index_offset, q < 3 ? 4 : 0);
    // Compares pointers: the context refers to the shared flat table and holds no copy, whatever
    // the quality.
    EXPECT_EQ(ctx->stPps.apScalingList[6], CQM_FLAT_8_TABLE);
  }
  std::free(ctx);
}

}  // namespace
