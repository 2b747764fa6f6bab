// Encoder handles of every kind a settings export meets, on the real engine,
// and a table runner that reads each refusal's line in the api file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "encoder_export_fixture.h"

namespace lvx_capi {

struct Refusal {
  const char *name;
  std::function<int()> call;
  int code;
  const char *line;  // null: nothing is written
};

class EncoderSettingsTest : public EncoderExportTest {
 protected:
  explicit EncoderSettingsTest(int32_t liveProtection) : liveProtection_(liveProtection) {}
  void SetUp() override;

  void ExpectRefusals(const std::vector<Refusal> &cases);
  // The codes only: the log writer drops every line before init.
  void ExpectCodesBeforeInit(const std::vector<Refusal> &cases);

  LVX_V_HANDLE live_ = nullptr;      // RTP and RTCP, parameters set
  LVX_V_HANDLE rtpOnly_ = nullptr;   // media only, no parameters
  LVX_V_HANDLE rtcpOnly_ = nullptr;  // refused by the media calls
  LVX_V_HANDLE internal_ = nullptr;  // the engine sends itself
  LVX_V_HANDLE freed_ = nullptr;     // deleted: no longer in the table

 private:
  int32_t liveProtection_;
};

}  // namespace lvx_capi
