/*
 * Builds one channel for each situation a settings call can meet, then runs tables of calls
 * against them. The refusal runner empties the api file before every call, so a line found there
 * belongs to that call. The other runner compares codes alone while the engine is marked as not
 * inited.
 */
#include "encoder_settings_fixture.h"

namespace lvx_capi {

void EncoderSettingsTest::SetUp()
{
  EncoderExportTest::SetUp();
  live_ = Create(LVX_V_DATATYPE_RTP_RTCP);
  SetParams(live_, liveProtection_);
  rtpOnly_ = Create(LVX_V_DATATYPE_ONLY_RTP);
  rtcpOnly_ = Create(LVX_V_DATATYPE_ONLY_RTCP);
  internal_ = Create(LVX_V_DATATYPE_RTP_RTCP, 0);
  freed_ = Create();  // made last: no later handle of the test takes its place
  ASSERT_EQ(LVX_V_Encoder_Delete(freed_), 0);
}

void EncoderSettingsTest::ExpectRefusals(const std::vector<Refusal> &cases)
{
  for (const Refusal &c : cases) {
    ClearApiFile();
    EXPECT_EQ(c.call(), c.code) << c.name;
    const std::string api = ApiFile();
    if (c.line != nullptr) {
      EXPECT_NE(api.find(c.line), std::string::npos) << c.name << "\n" << api;
    } else {
      EXPECT_EQ(api, "") << c.name;
    }
  }
}

void EncoderSettingsTest::ExpectCodesBeforeInit(const std::vector<Refusal> &cases)
{
  LVX_Video_SetInited(0);
  for (const Refusal &c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.name;
  }
  // Set back so that teardown sees an inited engine.
  LVX_Video_SetInited(1);
}

}  // namespace lvx_capi
