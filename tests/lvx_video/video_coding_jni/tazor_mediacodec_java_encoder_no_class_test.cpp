// The hardware encoder on a VM without the application's Java encoder class:
// the binding fails, and no adapter starts.
#include <gtest/gtest.h>

#include "android_log_sink.h"
#include "jvm_fixture.h"
#include "tazor_mediacodec_java_encoder.h"
#include "trace_sink.h"

namespace {

using lvx_engine::TazorMediacodecJavaEncoder;

// On a VM that lacks the Java encoder class the binding fails, the static queries fall back to
// fixed answers, and an adapter refuses to start but can still be released.
class HardwareEncoderNoClassTest : public lvx_test::TracedTest {};

TEST_F(HardwareEncoderNoClassTest, AMissingClassFailsTheBindingAndEveryStart)
{
  ASSERT_NE(corvane_test::Jvm(), nullptr);
  lvx_test::AndroidLog log;
  // The version must be 24 or higher, or the binding would answer 0 before looking for the class.
  CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
  EXPECT_EQ(TazorMediacodecJavaEncoder::SetJavaObjects(corvane_test::Jvm(), nullptr), -1);
  EXPECT_EQ(log.Count("find class com/corvane/videoengine/TazorMediaCodecEncoder failed"), 1);
  // Nothing stayed bound.
  EXPECT_EQ(TazorMediacodecJavaEncoder::SetJavaObjects(nullptr, nullptr), 0);
  int first = 0, second = 0;
  EXPECT_EQ(TazorMediacodecJavaEncoder::getDisplaySize(first, second), -1);
  EXPECT_EQ(TazorMediacodecJavaEncoder::SupportLowBitRateFeature(1), 0);
  // One line comes from each of the two queries above, which answer -1 and 0 without a VM.
  EXPECT_EQ(log.Count("_jvm is null"), 2);

  TazorMediacodecJavaEncoder encoder(1);
  lvx_engine::VideoCodec codec{};
  codec.codecType = lvx_engine::kVideoCodecH264Hardware;
  codec.width = 64;
  codec.height = 48;
  EXPECT_EQ(encoder.InitEncode(&codec, 1, 1200, 0), -1);
  // Releasing an adapter that never started is allowed and answers 0.
  EXPECT_EQ(encoder.Release(), 0);
  Flush();
  EXPECT_EQ(sink_.Count("Attach failed", 1), 1);
  EXPECT_EQ(sink_.Count("Start encode failed", 1), 1);
  CorvanePlatform_ClearProperties();
}

}  // namespace
