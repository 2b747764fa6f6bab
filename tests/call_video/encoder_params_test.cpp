// The encoder parameter builders against the real engine: each case sets an
// instance's fields, runs a builder on a real encoder channel and reads back
// what the engine took (or finds the engine's own refusal in its log).
#include <dirent.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "encoder_engine_fixture.h"
#include "mmv_encoder.h"
#include "mmv_state.h"

namespace mmv_test {
namespace {

using Mutate = std::function<void(MMV_INSTANCE &)>;
using Check = std::function<void(const _LVX_V_ENC_PARAMS &, const MMV_INSTANCE &)>;

// Each row gives width, height, highest and lowest frame rate, then highest and lowest bit rate.
// The lowest rates, 800, 500, 150 and 60, differ from rung to rung, so a test can tell from the
// minimum which rung was the last one used.
void Ladder(MMV_INSTANCE &mmv, uint32_t count)
{
  // Largest rung first, as a caller lists them.
  const MMV_RESOLUTION rungs[4] = {{1280, 720, 30, 10, 2000, 800},
                                   {960, 540, 25, 8, 1200, 500},
                                   {640, 360, 20, 5, 700, 150},
                                   {320, 180, 15, 5, 300, 60}};
  mmv.uiResolutionAdjNum = count;
  // All four rungs are filled whatever count says. A count of 2 leaves valid rungs beyond the
  // count, and a count of 9 tests the builder's own bound without writing past the array here.
  for (uint32_t i = 0; i < 4; ++i) {
    mmv.astResolution[i] = rungs[i];
  }
  mmv.bEnableArs = 1;
  mmv.bArsCtrlFrameSize = 1;
}

// Gives each test one real encoder channel, held in mmv_. The table tests build a fresh instance
// per row and copy only the handle, so instance fields never carry over from row to row, while the
// channel in the engine stays the same one.
class EncoderParamsTest : public EncoderEngineTest {
 protected:
  void SetUp() override
  {
    EncoderEngineTest::SetUp();
    mmv_ = NewInstance();
    ASSERT_EQ(LVX_V_Encoder_Create(&mmv_.hEncChannel, 1, LVX_V_DATATYPE_RTP_RTCP), 0);
    ASSERT_EQ(LVX_V_Engine_SetNetATEMode(1), 0);
  }
  void TearDown() override
  {
    // These globals belong to the process and outlive a test. They are cleared here as well as in
    // the loops because a failed ASSERT leaves the test body before its own reset runs.
    g_bH264HwEncoder = 0;
    g_bShutDownCabac = 0;
    g_uiConfState = 0;
    // The channel has to go before the base TearDown, which exits the engine that holds it.
    LVX_V_Encoder_Delete(mmv_.hEncChannel);
    EncoderEngineTest::TearDown();
  }
  // Every engine log file that holds text.
  bool EngineLogged(const std::string &text) const
  {
    // The files are read whole on each call, so a line once logged is found for the rest of the
    // test. A file that can't be opened counts as empty and the search goes on with the next one.
    for (const char *name : {"/lvx_v_log_api.txt", "/lvx_v_log_error.txt", "/lvx_v_log_all.txt"}) {
      std::ifstream in(dir_.path() + name, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      if (content.str().find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // Owns the channel handle. Copies of the handle in the table rows are borrowed and must not be
  // deleted there, since TearDown deletes this one.
  MMV_INSTANCE mmv_;
};

// A row expects either result 0 with a check or result 1 with a refusal. The other member is null
// and its step is skipped; a Mutate or Check made from nullptr tests as false.
struct BasicCase {
  const char *name;
  Mutate setup;
  uint32_t result;
  Check check;          // on the engine's record, when it took it
  const char *refusal;  // the engine's line, when it refused
};

// Each row starts from NewInstance, air-aux at 640x480 with profile 66, and changes only what its
// setup names, so values not mentioned in a row come from there.
TEST_F(EncoderParamsTest, BasicRecordReachesTheEngine)
{
  const BasicCase cases[] = {
      {"software codec", [](MMV_INSTANCE &) {}, 0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         EXPECT_EQ(p.eCodecType, LVX_V_ENCODER_H264_SW);
         EXPECT_EQ(p.eChannelPriority, 2);
         EXPECT_EQ(p.bDataChannel, 1);
         EXPECT_EQ(p.eRCType, 1);
         EXPECT_EQ(p.eEffectPriority, 1);
         EXPECT_EQ(p.uiWidth, 640u);
         EXPECT_EQ(p.uiHeight, 480u);
         EXPECT_FLOAT_EQ(p.fFrameRate, 30.0f);
         EXPECT_EQ(p.uiMaxPktLen, 1500u);
       },
       nullptr},
      {"hardware codec for HD high profile on a hardware device",
       [](MMV_INSTANCE &m) {
         // 321x241 is one pixel over both bounds. The next two rows keep the flags and the profile
         // but drop to 320x480 and 640x240, and one side at its bound is enough to give the
         // software codec.
         g_bH264HwEncoder = 1;
         m.bHDEncoder = 1;
         m.uiProfile = 100;
         m.uiEncWidth = 321;
         m.uiEncHeight = 241;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         EXPECT_EQ(p.eCodecType, LVX_V_ENCODER_H264_HW);
       },
       nullptr},
      {"software below 321 wide",
       [](MMV_INSTANCE &m) {
         g_bH264HwEncoder = 1;
         m.bHDEncoder = 1;
         m.uiProfile = 100;
         m.uiEncWidth = 320;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         EXPECT_EQ(p.eCodecType, LVX_V_ENCODER_H264_SW);
       },
       nullptr},
      {"software below 241 high",
       [](MMV_INSTANCE &m) {
         g_bH264HwEncoder = 1;
         m.bHDEncoder = 1;
         m.uiProfile = 100;
         m.uiEncHeight = 240;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         EXPECT_EQ(p.eCodecType, LVX_V_ENCODER_H264_SW);
       },
       nullptr},
      {"software without the device's hardware encoder",
       [](MMV_INSTANCE &m) {
         // The device flag is still 0 here because the loop clears it after every row. Size and
         // profile would qualify, so the flag alone decides.
         m.bHDEncoder = 1;
         m.uiProfile = 100;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         EXPECT_EQ(p.eCodecType, LVX_V_ENCODER_H264_SW);
       },
       nullptr},
      {"hardware codec by name", [](MMV_INSTANCE &m) { m.iEncCodNo = 4; }, 0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         // Codec number 4 is enough by itself: the device flag is 0, bHDEncoder is 0 and the
         // profile is still 66, so the automatic choice would have given software.
         EXPECT_EQ(p.eCodecType, LVX_V_ENCODER_H264_HW);
       },
       nullptr},
      {"an unknown codec name names no codec", [](MMV_INSTANCE &m) { m.iEncCodNo = -1; }, 1,
       nullptr, "CodecType(0) is invalid"},
      {"picture capture is no data channel",
       [](MMV_INSTANCE &m) { m.enCaptureType = MMV_CAPTURE_TYPE_PICTURE; }, 0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         // Rate control 0 is accepted here because the channel is no data channel. The camera row
         // below has the same rate control on a data channel and is refused.
         EXPECT_EQ(p.bDataChannel, 0);
         EXPECT_EQ(p.eRCType, 0);
       },
       nullptr},
      // A data channel with rate control 0: the engine takes only VBR.
      {"camera capture with the software codec",
       [](MMV_INSTANCE &m) { m.enCaptureType = MMV_CAPTURE_TYPE_CAMERA; }, 1, nullptr,
       "DataChannel is only support VBR"},
      {"air-aux key interval and quality",
       [](MMV_INSTANCE &m) {
         m.uiKeyFrameInterval = 50;
         m.uiAirAuxEncQuality = 0;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         // Air-aux ignores the caller's interval of 50 and sends the largest 32-bit value. Its
         // quality comes from uiAirAuxEncQuality, where 0 is a valid choice and is not replaced by
         // a default.
         EXPECT_EQ(p.uiKeyInterval, 0xFFFFFFFFu);
         EXPECT_EQ(p.uiEncQuality, 0u);
         // A failed ASSERT leaves only this lambda, so the remaining rows still run. It guards the
         // reads of entry 0 below.
         ASSERT_EQ(p.uiResolutionLevel, 1u);
         EXPECT_EQ(p.stResolutionArch[0].uiWidth, 640u);
         // Without a ladder the single rung is the encoder's own picture. For air-aux its lowest
         // frame rate is the full 30, not the instance's uiMinFramerate of 5.
         EXPECT_EQ(p.stResolutionArch[0].uiMinFrameRate, 30u);
         EXPECT_EQ(p.stResolutionArch[0].uiMaxFrameRate, 30u);
       },
       nullptr},
      {"other captures keep their key interval and take quality 2",
       [](MMV_INSTANCE &m) {
         m.enCaptureType = MMV_CAPTURE_TYPE_DEFAULT;
         m.uiKeyFrameInterval = 50;
         m.uiMinFramerate = 0;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         EXPECT_EQ(p.uiKeyInterval, 50u);
         EXPECT_EQ(p.uiEncQuality, 2u);
         // A minimum frame rate of 0 is raised to 1 in the rung.
         EXPECT_EQ(p.stResolutionArch[0].uiMinFrameRate, 1u);
       },
       nullptr},
      {"MTU 0 becomes 1200", [](MMV_INSTANCE &m) { m.uiMtu = 0; }, 0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &m) {
         EXPECT_EQ(p.uiMaxPktLen, 1200u);
         // The builder writes the replacement MTU back into the instance, which is why a check is
         // given the instance as well as the engine's record.
         EXPECT_EQ(m.uiMtu, 1200u);
       },
       nullptr},
      {"bit rate 5 is raised to 12", [](MMV_INSTANCE &m) { m.uiBitRate = 5; }, 0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         EXPECT_EQ(p.uiBitRate, 12u);
         EXPECT_EQ(p.uiSendBitRate, 12u);
       },
       nullptr},
      {"maximum 40000 is limited to 30000, the rate to 10000",
       [](MMV_INSTANCE &m) {
         m.uiEncMaxBitrate = 40000;
         m.uiBitRate = 20000;
         m.uiEncWidth = 1920;
         m.uiEncHeight = 1080;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         EXPECT_EQ(p.uiMaxBitRate, 30000u);
         EXPECT_EQ(p.uiBitRate, 10000u);
         // Only the encoder's rate is cut to 10000. The send rate keeps the 20000 the instance
         // asked for.
         EXPECT_EQ(p.uiSendBitRate, 20000u);
       },
       nullptr},
      {"data capture sends at its maximum",
       [](MMV_INSTANCE &m) {
         m.enCaptureType = MMV_CAPTURE_TYPE_DATA;
         m.uiBitRate = 500;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         // The two rates part here: uiBitRate takes the instance's maximum of 2000, while
         // uiSendBitRate keeps its rate of 500.
         EXPECT_EQ(p.uiBitRate, 2000u);
         EXPECT_EQ(p.uiSendBitRate, 500u);
       },
       nullptr},
      {"a smaller data picture is encoded at its own size, larger side first",
       [](MMV_INSTANCE &m) {
         m.enCaptureType = MMV_CAPTURE_TYPE_DATA;
         m.uiCaptureWidth = 360;
         m.uiCaptureHeight = 480;
       },
       0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) {
         // The 360x480 capture is smaller than the 640x480 encoder size, so its own size is used,
         // with the sides swapped to 480x360.
         EXPECT_EQ(p.uiWidth, 480u);
         EXPECT_EQ(p.uiHeight, 360u);
       },
       nullptr},
      {"conference state", [](MMV_INSTANCE &) { g_uiConfState = 1; }, 0,
       [](const _LVX_V_ENC_PARAMS &p, const MMV_INSTANCE &) { EXPECT_EQ(p.isInConf, 1); }, nullptr},
  };
  for (const BasicCase &c : cases) {
    SCOPED_TRACE(c.name);
    MMV_INSTANCE mmv = NewInstance();
    mmv.hEncChannel = mmv_.hEncChannel;
    c.setup(mmv);
    EXPECT_EQ(mmv::EncoderSetBasicParams(&mmv), c.result);
    if (c.check) {
      _LVX_V_ENC_PARAMS read = {};
      ASSERT_EQ(LVX_V_Encoder_GetParams(mmv.hEncChannel, &read), 0);
      c.check(read, mmv);
    }
    if (c.refusal != nullptr) {
      EXPECT_TRUE(EngineLogged(c.refusal)) << c.refusal;
    }
    // Setups may switch these on, and later rows count on 0.
    g_bH264HwEncoder = 0;
    g_uiConfState = 0;
  }
}

// NACK comes first: with FEC type 4 and ARQ also set the mode is 30, not 33. Codec 4 ignores NACK,
// giving 0, but still takes FEC type 4 as mode 12. FEC type 3 is refused with codec 0 and gives
// mode 0 with codec 4.
TEST_F(EncoderParamsTest, ProtectionModeFollowsFecArqAndNack)
{
  struct Case {
    uint32_t fecType;
    uint32_t arq;
    uint32_t nack;
    int32_t codNo;
    int32_t mode;  // -1: the engine refuses the mode
  } cases[] = {
      {0, 0, 0, 0, 0},  {4, 0, 0, 0, 12}, {4, 1, 0, 0, 33}, {0, 1, 0, 0, 20},
      {0, 0, 1, 0, 30}, {4, 1, 1, 0, 30}, {0, 0, 1, 4, 0},  {4, 0, 0, 4, 12},
      {1, 0, 0, 0, -1}, {1, 1, 0, 0, -1}, {3, 0, 0, 0, -1}, {3, 0, 0, 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "fec " << c.fecType << " arq " << c.arq << " nack "
                                      << c.nack << " codec " << c.codNo);
    MMV_INSTANCE mmv = NewInstance();
    mmv.hEncChannel = mmv_.hEncChannel;
    mmv.uiSendFecType = c.fecType;
    mmv.bIsEnableARQ = c.arq;
    mmv.bSupportNack = c.nack;
    mmv.iEncCodNo = c.codNo;
    // The engine took no record for such a row, so there is no mode to read back.
    if (c.mode < 0) {
      EXPECT_EQ(mmv::EncoderSetBasicParams(&mmv), 1u);
      EXPECT_TRUE(EngineLogged("Not Support LVX_V_ANTI_PACKET_LOSS_STND"));
      continue;
    }
    ASSERT_EQ(mmv::EncoderSetBasicParams(&mmv), 0u);
    _LVX_V_ENC_PARAMS read = {};
    ASSERT_EQ(LVX_V_Encoder_GetParams(mmv.hEncChannel, &read), 0);
    EXPECT_EQ(read.eAntiPktLoss, c.mode);
  }
}

// With three rungs the caller's 1280, 960, 640 arrive as 640, 960, 1280. Data capture without
// TMMBR is cut to the first rung, so its smallest and largest are both 1280 and its minimum rate
// is 800.
TEST_F(EncoderParamsTest, LadderIsReversedAndUsesAllRungsOnlyWithTmmbr)
{
  struct Case {
    const char *name;
    uint32_t captureType;
    uint32_t count;
    uint32_t tmmbr;
    uint32_t level;
    uint32_t firstWidth;  // the engine's rung 0, the smallest
  } cases[] = {
      {"data without TMMBR uses rung 0 only", MMV_CAPTURE_TYPE_DATA, 3, 0, 1, 1280},
      {"data with TMMBR takes every rung, smallest first", MMV_CAPTURE_TYPE_DATA, 3, 1, 3, 640},
      {"air-aux takes every rung without TMMBR", MMV_CAPTURE_TYPE_AIRAUX, 3, 0, 3, 640},
      {"a count above four takes four rungs", MMV_CAPTURE_TYPE_DATA, 9, 1, 4, 320},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MMV_INSTANCE mmv = NewInstance();
    mmv.hEncChannel = mmv_.hEncChannel;
    mmv.enCaptureType = c.captureType;
    mmv.bEnableTmmbr = c.tmmbr;
    mmv.uiEncWidth = 1280;
    mmv.uiEncHeight = 720;
    Ladder(mmv, c.count);
    ASSERT_EQ(mmv::EncoderSetBasicParams(&mmv), 0u);
    _LVX_V_ENC_PARAMS read = {};
    ASSERT_EQ(LVX_V_Encoder_GetParams(mmv.hEncChannel, &read), 0);
    // Checked with ASSERT because the level picks the entries read below; entries beyond the level
    // the engine took say nothing.
    ASSERT_EQ(read.uiResolutionLevel, c.level);
    EXPECT_EQ(read.stResolutionArch[0].uiWidth, c.firstWidth);
    // The caller's rung 0 is the engine's last.
    EXPECT_EQ(read.stResolutionArch[c.level - 1].uiWidth, 1280u);
    EXPECT_EQ(read.stResolutionArch[c.level - 1].uiHeight, 720u);
    EXPECT_EQ(read.stResolutionArch[c.level - 1].uiMinFrameRate, 10u);
    EXPECT_EQ(read.stResolutionArch[c.level - 1].uiMaxFrameRate, 30u);
    // The ladder's lowest rate becomes the instance's minimum; the maximum
    // is the caller's, not the 30000 limit.
    const uint32_t lowest[] = {800, 500, 150, 60};
    // The list is in the caller's order, so level - 1 picks the last rung in use: 150 for three
    // rungs, 60 for four. The value replaces the 200 set by NewInstance, even where it is higher.
    EXPECT_EQ(mmv.uiEncMinBitrate, lowest[c.level - 1]);
    EXPECT_EQ(read.uiMaxBitRate, 2000u);
  }
}

// The same 40000 without a ladder is cut to 30000 and accepted, as a row of
// BasicRecordReachesTheEngine expects. The call to Ladder makes the difference.
TEST_F(EncoderParamsTest, LadderMaximumAboveTheEngineLimitIsRefused)
{
  // The ladder keeps the caller's maximum unlimited; the engine takes at most 30000.
  mmv_.enCaptureType = MMV_CAPTURE_TYPE_AIRAUX;
  mmv_.uiEncMaxBitrate = 40000;
  Ladder(mmv_, 2);
  EXPECT_EQ(mmv::EncoderSetBasicParams(&mmv_), 1u);
  EXPECT_TRUE(EngineLogged("uiMaxBitRate(40000) is invalid"));
}

TEST_F(EncoderParamsTest, LadderRateBeyondSixteenBitsIsRefusedNotWrapped)
{
  // 70000 would wrap to 4464 in the engine's 16-bit table, a rate it takes.
  Ladder(mmv_, 2);
  mmv_.astResolution[0].uiMaxBitRate = 70000;
  EXPECT_EQ(mmv::EncoderSetBasicParams(&mmv_), 1u);
  // The logged 65535 is the top of the 16-bit range, which shows that 70000 was held at the limit
  // on its way into the table.
  EXPECT_TRUE(EngineLogged("uiMinQmRate:65535 is greater than MAX_ARS_BIT_RATE"));
}

// The rates sit on both sides of each step: above 384 gives 1.2, 256 to 384 gives 1.5, 192 to 255
// gives 2.0 and anything lower 3.0. Each value is compared in the instance, where the builder
// stores it.
TEST_F(EncoderParamsTest, DataShapingOverAdjustRate)
{
  const struct {
    uint32_t maxRate;
    float rate;
  } cases[] = {{385, 1.2f}, {384, 1.5f}, {256, 1.5f}, {255, 2.0f}, {192, 2.0f}, {191, 3.0f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.maxRate);
    MMV_INSTANCE mmv = NewInstance();
    mmv.hEncChannel = mmv_.hEncChannel;
    mmv.enCaptureType = MMV_CAPTURE_TYPE_DATA;
    mmv.bArsDataShaping = 1;
    mmv.uiEncMaxBitrate = c.maxRate;
    mmv.uiBitRate = c.maxRate;
    EXPECT_EQ(mmv::EncoderSetBasicParams(&mmv), 0u);
    EXPECT_FLOAT_EQ(mmv.fDataOverAdjRate, c.rate);
  }
  // A virtual source is not shaped.
  MMV_INSTANCE mmv = NewInstance();
  mmv.hEncChannel = mmv_.hEncChannel;
  mmv.enCaptureType = MMV_CAPTURE_TYPE_DATA;
  mmv.bArsDataShaping = 1;
  mmv.bIsVirtual = 1;
  EXPECT_EQ(mmv::EncoderSetBasicParams(&mmv), 0u);
  EXPECT_FLOAT_EQ(mmv.fDataOverAdjRate, 0.0f);
}

// Three calls on one channel, each compared with the rate the channel already holds. The frame
// rate drops to 5 with the second call, so bMultiFrm shows whether a new FEC record went in: it
// stays 1 while the record is held back and turns 0 with the third call.
TEST_F(EncoderParamsTest, FecLossRateIsSentOnlyWhenItDiffers)
{
  mmv_.uiSendFecType = 4;
  mmv_.fFecLossRate = 5.0f;
  ASSERT_EQ(mmv::EncoderSetParams(&mmv_), 0u);
  _LVX_V_FEC_PARAMS fec = {};
  ASSERT_EQ(LVX_V_Encoder_GetFecParams(mmv_.hEncChannel, &fec), 0);
  EXPECT_FLOAT_EQ(fec.fLossRate, 5.0f);
  EXPECT_EQ(fec.bMultiFrm, 1);

  // Within the epsilon the channel keeps its rate; beyond it the new one goes in.
  mmv_.fFecLossRate = 5.000001f;
  mmv_.uiEncFrameRate = 5;
  ASSERT_EQ(mmv::EncoderSetParams(&mmv_), 0u);
  ASSERT_EQ(LVX_V_Encoder_GetFecParams(mmv_.hEncChannel, &fec), 0);
  // Compared exactly, because EXPECT_FLOAT_EQ allows a difference of four float steps and 5.000001
  // is only about two steps from 5.
  EXPECT_EQ(fec.fLossRate, 5.0f);
  EXPECT_EQ(fec.bMultiFrm, 1);

  mmv_.fFecLossRate = 5.0001f;
  ASSERT_EQ(mmv::EncoderSetParams(&mmv_), 0u);
  ASSERT_EQ(LVX_V_Encoder_GetFecParams(mmv_.hEncChannel, &fec), 0);
  EXPECT_EQ(fec.fLossRate, 5.0001f);
  EXPECT_EQ(fec.bMultiFrm, 0);
}

// For CABAC, 255 means no choice: profile 100 then gives 2, or 0 when CABAC is shut down, while an
// instance value of 1 holds even against the shutdown. The packet mode is mapped, not copied: 0
// gives RTP type 1, 1 gives 0, 2 gives 2 and 7 gives 0.
TEST_F(EncoderParamsTest, H264RecordAndCabacPrecedence)
{
  struct Case {
    const char *name;
    uint32_t captureType;
    uint32_t profile;
    uint32_t cabac;
    uint32_t shutDown;
    uint8_t packetMode;
    int32_t rtpType;
    int32_t bCabac;
    uint32_t sliceBytes;
    uint32_t peakRatio;
  } cases[] = {
      {"high profile without a choice", MMV_CAPTURE_TYPE_DEFAULT, 100, 255, 0, 0, 1, 2, 0, 3},
      {"high profile with CABAC shut down", MMV_CAPTURE_TYPE_DEFAULT, 100, 255, 1, 0, 1, 0, 0, 3},
      {"the instance's choice wins", MMV_CAPTURE_TYPE_DEFAULT, 100, 1, 1, 0, 1, 1, 0, 3},
      {"baseline keeps its packet mode", MMV_CAPTURE_TYPE_DEFAULT, 66, 255, 0, 2, 2, 0, 0, 3},
      {"an unknown packet mode gives 0", MMV_CAPTURE_TYPE_DEFAULT, 66, 255, 0, 7, 0, 0, 0, 3},
      {"air-aux baseline", MMV_CAPTURE_TYPE_AIRAUX, 66, 255, 0, 1, 0, 0, 1200, 4},
      {"air-aux main profile", MMV_CAPTURE_TYPE_AIRAUX, 77, 255, 0, 0, 1, 1, 0, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MMV_INSTANCE mmv = NewInstance();
    mmv.hEncChannel = mmv_.hEncChannel;
    mmv.enCaptureType = c.captureType;
    mmv.uiProfile = c.profile;
    mmv.uiCabac = c.cabac;
    mmv.ucPacketMode = c.packetMode;
    mmv.bEnableEmptyFrame = 1;
    // Set for every row, to 0 as well, so no row sees the value of the one before.
    g_bShutDownCabac = c.shutDown;
    // The basic record goes in first, so the channel already has its codec and picture size when
    // the H.264 settings arrive.
    ASSERT_EQ(mmv::EncoderSetBasicParams(&mmv), 0u);
    ASSERT_EQ(mmv::EncoderSetH264Params(&mmv), 0u);
    _LVX_V_H264_PARAMS read = {};
    ASSERT_EQ(LVX_V_Encoder_GetH264Params(mmv.hEncChannel, &read), 0);
    EXPECT_EQ(read.eRtpType, c.rtpType);
    EXPECT_EQ(read.eProfile, static_cast<int32_t>(c.profile));
    EXPECT_EQ(read.bCabac, c.bCabac);
    EXPECT_EQ(read.uiSliceBytes, c.sliceBytes);
    EXPECT_EQ(read.uiPeakRatio, c.peakRatio);
    EXPECT_EQ(read.uiShortTermRefFrmCnt, 1u);
    // Empty frames are an air-aux setting only.
    EXPECT_EQ(read.bEnableEmptyFrame, c.captureType == MMV_CAPTURE_TYPE_AIRAUX ? 1 : 0);
  }
}

// Rates are held between 32 and 10000 and the lowest frame rate at or below the encoder's 30. With
// a ladder of three rungs the minimum is the last rung's 150 instead of the instance's 200.
TEST_F(EncoderParamsTest, ArsRecordLimits)
{
  struct Case {
    const char *name;
    Mutate setup;
    int enable;
    uint32_t maxRate;
    uint32_t minRate;
    uint32_t minFrameRate;
    int ctrlFec;
  } cases[] = {
      {"caller's range", [](MMV_INSTANCE &m) { m.bEnableArs = 1; }, 1, 2000, 200, 5, 0},
      {"maximum limited to 10000, minimum from the ladder",
       [](MMV_INSTANCE &m) {
         Ladder(m, 3);
         m.uiEncMaxBitrate = 20000;
       },
       1, 10000, 150, 5, 0},
      {"floor of 32",
       [](MMV_INSTANCE &m) {
         m.bEnableArs = 1;
         // A maximum of 10 lies below the floor, so both ends of the range become 32.
         m.uiEncMaxBitrate = 10;
         m.uiEncMinBitrate = 0;
       },
       1, 32, 32, 5, 0},
      {"minimum frame rate at most the encoder's",
       [](MMV_INSTANCE &m) {
         m.bEnableArs = 1;
         m.uiMinFramerate = 60;
       },
       1, 2000, 200, 30, 0},
      {"FEC controlled with a FEC type",
       [](MMV_INSTANCE &m) {
         m.bEnableArs = 1;
         m.bArsCtrlFec = 1;
         m.uiSendFecType = 4;
       },
       1, 2000, 200, 5, 1},
      {"no FEC control without a FEC type",
       [](MMV_INSTANCE &m) {
         m.bEnableArs = 1;
         m.bArsCtrlFec = 1;
         // Type 6 is not zero, yet it counts as having no FEC, so the request in bArsCtrlFec is
         // dropped.
         m.uiSendFecType = 6;
       },
       1, 2000, 200, 5, 0},
      {"a virtual data source runs without ARS",
       [](MMV_INSTANCE &m) {
         m.bEnableArs = 1;
         m.enCaptureType = MMV_CAPTURE_TYPE_DATA;
         m.bIsVirtual = 1;
       },
       0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MMV_INSTANCE mmv = NewInstance();
    mmv.hEncChannel = mmv_.hEncChannel;
    // Runs before the setup, on the plain instance. The basic builder also writes a ladder's
    // minimum into the instance, so with the order swapped the 150 would no longer show that the
    // ARS builder finds it by itself.
    ASSERT_EQ(mmv::EncoderSetBasicParams(&mmv), 0u);
    c.setup(mmv);
    ASSERT_EQ(mmv::EncoderSetArsParams(&mmv), 0u);
    // Starts at neither 0 nor 1, so a getter that leaves it unwritten can't pass for either state.
    int enabled = -1;
    LVX_V_ARS_PARAMS read = {};
    ASSERT_EQ(LVX_V_Encoder_GetArsParams(mmv.hEncChannel, &enabled, &read), 0);
    EXPECT_EQ(enabled, c.enable);
    // With ARS off only the switch matters, so the zeros in that row's other columns are not
    // compared.
    if (c.enable == 0) {
      continue;
    }
    EXPECT_EQ(read.uiMaxBitRate, c.maxRate);
    EXPECT_EQ(read.uiMinBitRate, c.minRate);
    EXPECT_EQ(read.uiMaxFrameRate, 30u);
    EXPECT_EQ(read.uiMinFrameRate, c.minFrameRate);
    EXPECT_EQ(read.bCtrlFec, c.ctrlFec);
  }
}

// Null has its own result, 4, apart from the 1 that stands for a refusal by the engine. Each
// builder is called directly because each has to make the check itself.
TEST_F(EncoderParamsTest, NullInstanceGivesFour)
{
  EXPECT_EQ(mmv::EncoderSetBasicParams(nullptr), 4u);
  EXPECT_EQ(mmv::EncoderSetParams(nullptr), 4u);
  EXPECT_EQ(mmv::EncoderSetArsParams(nullptr), 4u);
  EXPECT_EQ(mmv::EncoderSetH264Params(nullptr), 4u);
}

}  // namespace
}  // namespace mmv_test
