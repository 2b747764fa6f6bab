// Capability cache and best-match selection over a list the test gives.
#include <gtest/gtest.h>

#include <vector>

#include "device_info_impl.h"
#include "trace_sink.h"

namespace {

using lvx_engine::VideoCaptureCapability;

// Plain integers for one list entry; CreateCapabilityMap casts the last two to the engine's enums.
struct Format {
  int width, height, fps, rawType, codecType;
};

// Device information whose platform part answers from a fixed list.
class ListedDeviceInfo : public lvx_engine::DeviceInfoImpl {
 public:
  explicit ListedDeviceInfo(std::vector<Format> formats)
      : DeviceInfoImpl(-1), _formats(std::move(formats))
  {
  }
  uint32_t NumberOfDevices() override
  {
    return 1;
  }
  int32_t GetDeviceName(uint32_t, char *, uint32_t, char *, uint32_t, char *, uint32_t) override
  {
    return 0;
  }
  int32_t DisplayCaptureSettingsDialogBox(const char *, const char *, void *, uint32_t,
                                          uint32_t) override
  {
    return -1;
  }
  int32_t Init() override
  {
    return 0;
  }
  // The base class calls this when its cache does not match the device asked for. It replaces the
  // whole list, and the position in _formats becomes the capability number.
  int32_t CreateCapabilityMap(const char *deviceUniqueIdUTF8) override
  {
    // Counted before the failure check, so a failed attempt counts as a rebuild too.
    ++rebuilds;
    // The old entries go before the failure check, so a failed rebuild leaves an empty list and
    // not that of the previous device.
    ClearCapabilities();
    if (fail) {
      return -1;
    }
    for (size_t i = 0; i < _formats.size(); ++i) {
      VideoCaptureCapability *c = new VideoCaptureCapability();
      c->width = _formats[i].width;
      c->height = _formats[i].height;
      c->maxFPS = _formats[i].fps;
      c->rawType = static_cast<lvx_engine::RawVideoType>(_formats[i].rawType);
      c->codecType = static_cast<lvx_engine::VideoCodecType>(_formats[i].codecType);
      _captureCapabilities.Insert(static_cast<int64_t>(i), c);
    }
    // Reached only once the list is filled. After a failure the device is not remembered here, so
    // an empty list is not recorded as belonging to it.
    RememberDevice(deviceUniqueIdUTF8);
    return _captureCapabilities.Size();
  }

  int rebuilds = 0;
  bool fail = false;

 private:
  std::vector<Format> _formats;
};

// The defaults 12 and 23 equal the raw type and codec of kThreeSizes, so a case about size or rate
// need not mention them.
VideoCaptureCapability Request(int width, int height, int fps, int rawType = 12, int codecType = 23)
{
  VideoCaptureCapability q;
  q.width = width;
  q.height = height;
  q.maxFPS = fps;
  q.rawType = static_cast<lvx_engine::RawVideoType>(rawType);
  q.codecType = static_cast<lvx_engine::VideoCodecType>(codecType);
  return q;
}

// Sizes rise with the index, so the expected index 0, 1 or 2 tells directly which size was chosen.
const std::vector<Format> kThreeSizes = {
    {640, 480, 30, 12, 23}, {1280, 720, 30, 12, 23}, {1920, 1080, 30, 12, 23}};

struct MatchCase {
  const char *name;
  std::vector<Format> formats;
  VideoCaptureCapability request;
  // Picks between the two overloads, which can disagree. With formats {1280x720, codec 1} and
  // {1920x1088, codec 23} and a 1280x720 request for codec 23, the reference form returns 1 to
  // keep the codec, and the pointer form returns 0 to keep the size.
  bool pointerForm;
  // Both the expected return value and the position in formats that the copied result is checked
  // against.
  int index;  // expected result
};

class BestMatchTest : public lvx_test::TracedTest {};

TEST_F(BestMatchTest, ChoosesAsTheRulesSay)
{
  // Some rows traced: 1000x600 passes over 640x480 and takes 1280x720, index 1. Nothing covers
  // 2560x1440, so the largest size below it, 1920x1080, wins with index 2. A rate of 25 rejects 15
  // and takes 30, while a rate of 10 is already met by 15, so the first entry stays although 30 is
  // higher.
  const std::vector<MatchCase> cases = {
      {"exact size", kThreeSizes, Request(1280, 720, 30), false, 1},
      {"smallest covering size", kThreeSizes, Request(1000, 600, 30), false, 1},
      {"largest below in pass 2", kThreeSizes, Request(2560, 1440, 30), false, 2},
      {"1080 lines only in pass 2", kThreeSizes, Request(1920, 1080, 30), false, 2},
      {"rate at least the request",
       {{1280, 720, 15, 12, 23}, {1280, 720, 30, 12, 23}},
       Request(1280, 720, 25),
       false,
       1},
      {"first rate meeting the request stays",
       {{1280, 720, 15, 12, 23}, {1280, 720, 30, 12, 23}},
       Request(1280, 720, 10),
       false,
       0},
      {"728 lines in pass 2", {{1280, 728, 30, 12, 23}}, Request(1280, 720, 30), false, 0},
      {"raw type refinement",
       {{1280, 720, 30, 10, 23}, {1280, 720, 30, 12, 23}},
       Request(1280, 720, 30, 12),
       false,
       1},
      {"codec refinement",
       {{1280, 720, 30, 12, 23}, {1280, 720, 30, 99, 1}},
       Request(1280, 720, 30, 99, 1),
       false,
       1},
      {"reference form keeps the codec",
       {{1280, 720, 30, 99, 1}, {1920, 1088, 30, 12, 23}},
       Request(1280, 720, 30, 12, 23),
       false,
       1},
      {"pointer form takes any codec",
       {{1280, 720, 30, 99, 1}, {1920, 1088, 30, 12, 23}},
       Request(1280, 720, 30, 12, 23),
       true,
       0},
      {"pointer form wants MJPEG above 720p at 20 fps",
       {{1920, 1088, 30, 12, 23}, {1920, 1088, 30, 10, 23}},
       Request(1920, 1088, 30, 12),
       true,
       1},
      {"pointer form keeps the raw type at 15 fps",
       {{1920, 1088, 30, 12, 23}, {1920, 1088, 30, 10, 23}},
       Request(1920, 1088, 15, 12),
       true,
       0},
      {"pointer form filters sizes above 3840",
       {{4096, 2160, 30, 12, 23}, {1920, 1088, 30, 12, 23}},
       Request(1280, 720, 30),
       true,
       1},
  };
  for (const MatchCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for every row, because all rows use the device name "cam" and a shared cache
    // would keep the formats of the first.
    ListedDeviceInfo info(c.formats);
    VideoCaptureCapability result;
    const int index = c.pointerForm ? info.GetBestMatchedCapability("cam", &c.request, result)
                                    : info.GetBestMatchedCapability("cam", c.request, result);
    // Has to be an ASSERT: the index is used as a subscript below, and -1 would read outside the
    // list.
    ASSERT_EQ(index, c.index);
    EXPECT_EQ(result.width, c.formats[index].width);
    EXPECT_EQ(result.height, c.formats[index].height);
    EXPECT_EQ(result.maxFPS, c.formats[index].fps);
  }
}

TEST_F(BestMatchTest, FailuresWriteNothing)
{
  ListedDeviceInfo empty({});
  VideoCaptureCapability result;
  // A marker value: it must still be 42 after all three failing calls, so a failure does not touch
  // the caller's result.
  result.width = 42;
  EXPECT_EQ(empty.GetBestMatchedCapability("cam", Request(640, 480, 30), result), -1);
  EXPECT_EQ(empty.GetBestMatchedCapability(nullptr, Request(640, 480, 30), result), -1);
  // This list would have a match, so the -1 below comes from the failed rebuild and not from the
  // selection.
  ListedDeviceInfo failing(kThreeSizes);
  failing.fail = true;
  EXPECT_EQ(failing.GetBestMatchedCapability("cam", Request(640, 480, 30), result), -1);
  EXPECT_EQ(result.width, 42);
  lvx_engine::Trace::Flush();
  // The three failing calls together leave just one record of each kind, so the trace tells a
  // search without a match from a list that could not be built.
  EXPECT_EQ(sink_.Count("Failed to find capability number -1 ", 1), 1);
  EXPECT_EQ(sink_.Count("CreateCapabilityMap fail! ", 1), 1);
}

TEST_F(BestMatchTest, CapabilityQueriesUseTheCacheOfOneDevice)
{
  ListedDeviceInfo info(kThreeSizes);
  EXPECT_EQ(info.NumberOfCapabilities("cam"), 3);
  EXPECT_EQ(info.NumberOfCapabilities("CAM"), 3);  // case does not matter
  // Two queries in different case cost one rebuild, so the second was answered from the cache.
  EXPECT_EQ(info.rebuilds, 1);
  VideoCaptureCapability c;
  EXPECT_EQ(info.GetCapability("cam", 2, c), 0);
  EXPECT_EQ(c.width, 1920);
  // Three entries make 0 to 2 the valid numbers, so 3 is the first one past the end. This call
  // leaves the trace record counted at the end.
  EXPECT_EQ(info.GetCapability("cam", 3, c), -1);
  EXPECT_EQ(info.GetCapability(nullptr, 0, c), -1);
  EXPECT_EQ(info.NumberOfCapabilities(nullptr), -1);
  EXPECT_EQ(info.NumberOfCapabilities("other"), 3);
  // The cache holds one device at a time, so another name forces a second rebuild. The calls with
  // a null name before it added none.
  EXPECT_EQ(info.rebuilds, 2);
  // Starts at 90 degrees to show that the base class resets the rotation to 0 even though it
  // returns -1.
  lvx_engine::VideoCaptureRotation rotation = lvx_engine::kCameraRotate90;
  EXPECT_EQ(info.GetOrientation("cam", rotation), -1);
  EXPECT_EQ(rotation, lvx_engine::kCameraRotate0);
  lvx_engine::Trace::Flush();
  EXPECT_EQ(sink_.Count("deviceCapabilityNumber 3 is invalid in call to GetCapability", 1), 1);
}

}  // namespace
