// The camera queries over the engine's camera list, which the Java doubles
// answer: the camera's name, device ID and orientation, its capability count
// (at most 60) and one capability. The library is up for the whole program
// (open_fixture.cpp).
#include <gtest/gtest.h>
#include <jni.h>
#include <zlib.h>

#include <string.h>

#include <string>
#include <vector>

#include "jvm_fixture.h"
#include "log_events.h"
#include "lvx_v_engine_api.h"
#include "mmv_api.h"

namespace {

// JNI's FindClass takes the class name with slashes instead of dots. SetStaticInt below is given
// the same constant.
const char kDeviceInfoClass[] = "com/corvane/videoengine/VideoCaptureDeviceInfoAndroid";

// Camera n of the doubles is named name; the engine takes the name as its ID too,
// and a new ID makes it ask for the formats again.
void NameCamera(int n, const std::string &name)
{
  // A failed assertion in this helper returns from the helper alone; the test that called it runs
  // on.
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(kDeviceInfoClass);
  ASSERT_NE(cls, nullptr);
  jstring text = env->NewStringUTF(name.c_str());
  env->CallStaticVoidMethod(cls,
                            env->GetStaticMethodID(cls, "setDeviceName", "(ILjava/lang/String;)V"),
                            static_cast<jint>(n), text);
  // The callers run this in loops without returning to Java, which is what would free local
  // references, so each call drops its own.
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(cls);
}

// count formats (width, height, rate, raw type) with sizes that tell them apart.
void SetFormats(int count)
{
  // Four ints per format, laid end to end. Format 59 is 160+944=1104 wide, 90+531=621 high, at
  // 5+7=12 frames, while the rate wraps after 26 formats and so cannot identify one alone.
  std::vector<jint> values;
  for (int i = 0; i < count; ++i) {
    values.insert(values.end(), {160 + 16 * i, 90 + 9 * i, 5 + i % 26, 17});
  }
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(kDeviceInfoClass);
  ASSERT_NE(cls, nullptr);
  jintArray array = env->NewIntArray(static_cast<jsize>(values.size()));
  // With count 0 the Java array is empty, not null, and this copies nothing.
  env->SetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "setCapabilities", "([I)V"), array);
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(cls);
}

// Works out the expected device ID independently. zlib inverts its CRC at the end, so the
// complement undoes that, and the mask clears bit 31: "abc" gives 0x352441C2, inverted 0xCADBBE3D,
// masked 0x4ADBBE3D.
uint32_t ZlibDeviceId(const std::string &id)
{
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef *>(id.data()), static_cast<uInt>(id.size())));
  return ~crc & 0x7FFFFFFFu;
}

// Covers a count above the limit, one exactly at it, one below it and none at all. Each of them
// returns MMV_OK, so the log line is what tells a cut or empty list from a normal one.
TEST(CameraCaps, CapabilityCountIsAtMost60)
{
  const struct {
    int formats;
    uint32_t count;  // 0: the record's count stays
    const char *line;
  } cases[] = {
      {75, 60, "err>camera caps num change:75 to 60"},
      {60, 60, "MMVGetCaptureCapsCount(1, cam-60, 60)"},
      {3, 3, "LVX_V_Engine_GetCapabilityCount ret:0, count:3"},
      {0, 0, "err>LVX_V_Engine_GetCapabilityCount:ret(0), count:0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.formats);
    // The name differs per case because the engine would otherwise have no reason to drop the
    // formats of the case before.
    const std::string name = "cam-" + std::to_string(c.formats);
    NameCamera(1, name);
    SetFormats(c.formats);
    MMV_CAPTURE_INFO stInfo;
    // The filler has no zero byte, so the string comparisons pass only if the call writes both
    // names with their terminators.
    memset(&stInfo, 'x', sizeof(stInfo));
    stInfo.uiIndex = 1;
    // A marker no case can produce as a count; with 0 formats it must still be there afterwards.
    stInfo.uiCapsCount = 0xABCDu;
    open_test::LogLines log;
    ASSERT_EQ(MMVGetCaptureCapsCount(&stInfo), MMV_OK);
    EXPECT_STREQ(stInfo.acName, name.c_str());
    EXPECT_STREQ(stInfo.acCaptureId, name.c_str());
    EXPECT_EQ(stInfo.uiCapsCount, c.count != 0 ? c.count : 0xABCDu);
    EXPECT_TRUE(log.Has(c.line));
  }
  MMV_CAPTURE_INFO stInfo = {};
  // Camera indexes start at 0, so 2 is the first one past the end.
  stInfo.uiIndex = 2;
  EXPECT_EQ(MMVGetCaptureCapsCount(&stInfo), MMV_ERR_FAILED) << "the doubles list two cameras";
}

// The limit of 60 applies to the count, not to this query: index 74 of 75 formats is still
// answered.
TEST(CameraCaps, OneCapabilityOfOneCamera)
{
  NameCamera(0, "cam-enum");
  SetFormats(75);
  const struct {
    uint32_t index;
    MMV_CAPTURE_CAPS caps;
  } cases[] = {
      {0, {160, 90, 5}},
      {59, {160 + 16 * 59, 90 + 9 * 59, 5 + 59 % 26}},
      {74, {160 + 16 * 74, 90 + 9 * 74, 5 + 74 % 26}},
      {75, {0, 0, 0}},  // the engine has no such format
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    // The sevens tell a record that was overwritten from one left alone. Index 75 must turn them
    // into zeros, an unknown camera must leave them.
    MMV_CAPTURE_CAPS stCaps = {7, 7, 7};
    open_test::LogLines log;
    // A missing format is still MMV_OK; the caller sees it by the zeros and the error line.
    ASSERT_EQ(MMVEnumCaptureCaps(0, c.index, &stCaps), MMV_OK);
    EXPECT_EQ(stCaps.uiWidth, c.caps.uiWidth);
    EXPECT_EQ(stCaps.uiHeight, c.caps.uiHeight);
    EXPECT_EQ(stCaps.uiFrameRate, c.caps.uiFrameRate);
    EXPECT_EQ(log.Has("err>LVX_V_Engine_EnumCapability:ret("), c.index == 75);
    EXPECT_TRUE(
        log.Has("MMVEnumCaptureCaps(camera:0, capability:" + std::to_string(c.index) + ")"));
  }
  MMV_CAPTURE_CAPS stCaps = {7, 7, 7};
  EXPECT_EQ(MMVEnumCaptureCaps(9, 0, &stCaps), MMV_ERR_FAILED);
  EXPECT_EQ(stCaps.uiWidth, 7u);
}

// An orientation the engine refuses does not fail the whole query: name and ID are filled in, the
// orientation becomes 0 and an error line is logged.
TEST(CameraCaps, NameDeviceIdAndOrientationOfACameraByIndex)
{
  uint32_t uiCount = 5;
  ASSERT_EQ(MMVGetCaptureCount(&uiCount), MMV_OK);
  ASSERT_EQ(uiCount, 0u) << "the camera is asked for by its index all the same";
  const struct {
    int answer;
    uint32_t orientation;
    bool refused;
  } cases[] = {{270, 270, false}, {90, 90, false}, {-1, 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string name = "Camera 1, Facing front #" + std::to_string(c.answer);
    NameCamera(1, name);
    corvane_test::SetStaticInt(kDeviceInfoClass, "orientationAnswer", c.answer);
    MMV_DEVICE_CAPS stCaps;
    // Nonzero filler, so the orientation of 0 in the refused case must have been written by the
    // call.
    memset(&stCaps, 0xCC, sizeof(stCaps));
    open_test::LogLines log;
    ASSERT_EQ(MMVGetCaptureCaps(1, &stCaps), MMV_OK);
    EXPECT_STREQ(stCaps.acName, name.c_str());
    EXPECT_EQ(stCaps.uiDeviceId, ZlibDeviceId(name));
    EXPECT_EQ(stCaps.uiOrientation, c.orientation);
    EXPECT_EQ(log.Has("err>LVX_V_Engine_GetOrientation:ret("), c.refused);
    EXPECT_TRUE(
        log.Has("index(1)name(" + name + ")ID(" + std::to_string(ZlibDeviceId(name)) + ")"));
  }
  // The static field outlives this test, so it is left at 270 instead of the refused -1.
  corvane_test::SetStaticInt(kDeviceInfoClass, "orientationAnswer", 270);
  MMV_DEVICE_CAPS stCaps;
  // With 'n' in every byte, an empty name afterwards shows that the failed call cleared it.
  memset(&stCaps, 'n', sizeof(stCaps));
  open_test::LogLines log;
  EXPECT_EQ(MMVGetCaptureCaps(7, &stCaps), MMV_ERR_FAILED);
  EXPECT_EQ(stCaps.acName[0], '\0');
  EXPECT_TRUE(log.Has("LVX_V_Engine_EnumCamera fail! ret("));
}

}  // namespace
