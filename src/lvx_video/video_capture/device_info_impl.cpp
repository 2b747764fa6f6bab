/*
 * Answers queries about a capture device's formats from a cached map of capabilities. The count,
 * lookup and best-match calls normally go through EnsureMapFor, which has the map rebuilt by
 * CreateCapabilityMap when another device is named. One read-write lock guards the map and the
 * remembered device name: readers hold it shared, and a rebuild takes it exclusively. The
 * best-match search walks the map by index and yields both the index and a copy of the chosen
 * entry.
 */
#include "device_info_impl.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine_switches.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// clang-format off
const char kBestPointerRecord[] = "Best camera format: Width %d, Height %d, Frame rate %d, Color format %d bestCodecType %d";
// clang-format on

// The best candidate so far of a best-match search.
struct BestCapability {
  // A width of 0 means that nothing has been taken yet; BestMatch uses this to decide on its
  // second pass.
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxFPS = 0;
  int32_t rawType = kVideoUnknown;
  int32_t codecType = kVideoCodecUnknown;
  int32_t index = -1;

  void Take(const VideoCaptureCapability &c, int32_t i)
  {
    width = c.width;
    height = c.height;
    maxFPS = c.maxFPS;
    rawType = c.rawType;
    codecType = c.codecType;
    index = i;
  }
};

// The candidate's distance d is at least as good as the best's b.
bool SizeTest(int32_t d, int32_t b)
{
  // Both values are candidate minus request. While the best is below the request, a candidate no
  // lower than the best passes; after that only one between the request and the best does. With
  // 720 wanted and a best of 480, b is -240 and both 600 and 1080 pass; with a best of 1080, b is
  // 360 and 600 fails.
  return (d >= 0 && d <= abs(b)) || (b < 0 && d >= b);
}

bool RateTest(int32_t d, int32_t b)
{
  return (d >= 0 && d <= b) || (b < 0 && d >= b);
}

bool RefinableRawType(int32_t rawType)
{
  return rawType == kVideoI420 || rawType == kVideoYV12 || rawType == kVideoYUY2 ||
         rawType == kVideoNV21;
}

// The first pass wants sides that are multiples of 16 and no smaller than the request; the second
// drops the size demand and relaxes the height to a multiple of 8. So 1920x1080 fails the first,
// as 1080 % 16 = 8, but passes the second.
bool PassesFilter(const VideoCaptureCapability &c, const VideoCaptureCapability &q, int pass,
                  bool pointerForm)
{
  if (pass == 2) {
    return c.width % 16 == 0 && c.height % 8 == 0;
  }
  if (c.width % 16 != 0 || c.height % 16 != 0 || c.width < q.width || c.height < q.height) {
    return false;
  }
  return !pointerForm || (c.width >= 90 && c.width <= 3840 && c.height >= 90 && c.height <= 2160);
}

}  // namespace

DeviceInfoImpl::DeviceInfoImpl(int32_t id) : _id(id), _apiLock(*RWLockWrapper::CreateRWLock()) {}

DeviceInfoImpl::~DeviceInfoImpl()
{
  LVX_TRACE(kTraceDebug, _id, "~DeviceInfoImpl");
  _apiLock.AcquireLockExclusive();
  ClearCapabilities();
  free(_lastUsedDeviceName);
  _lastUsedDeviceName = nullptr;
  // Released before the delete, since a lock must not be destroyed while held.
  _apiLock.ReleaseLockExclusive();
  delete &_apiLock;
}

// The map owns its capabilities through plain pointers, so each is deleted before its item is
// erased. Callers need the exclusive lock.
void DeviceInfoImpl::ClearCapabilities()
{
  while (MapItem *item = _captureCapabilities.First()) {
    delete static_cast<VideoCaptureCapability *>(item->GetItem());
    _captureCapabilities.Erase(item);
  }
}

bool DeviceInfoImpl::MapIsFor(const char *deviceUniqueIdUTF8) const
{
  const size_t length = strlen(deviceUniqueIdUTF8);
  // The length test comes first because strncasecmp over this length alone would accept a
  // remembered "camera10" for "camera1".
  return _lastUsedDeviceName != nullptr && _lastUsedDeviceNameLength == length &&
         strncasecmp(_lastUsedDeviceName, deviceUniqueIdUTF8, length) == 0;
}

// The old name is freed before the new one is copied, so the argument must not be the remembered
// name itself. If the copy fails, no device is remembered.
bool DeviceInfoImpl::RememberDevice(const char *deviceUniqueIdUTF8)
{
  ForgetDevice();
  _lastUsedDeviceName = strdup(deviceUniqueIdUTF8);
  if (_lastUsedDeviceName == nullptr) {
    return false;
  }
  _lastUsedDeviceNameLength = static_cast<uint32_t>(strlen(deviceUniqueIdUTF8));
  return true;
}

void DeviceInfoImpl::ForgetDevice()
{
  free(_lastUsedDeviceName);
  _lastUsedDeviceName = nullptr;
  _lastUsedDeviceNameLength = 0;
}

// Must be entered with the shared lock held and returns with it held. The shared lock is given up
// before the exclusive one is requested, as waiting for exclusive access while still a reader
// would block forever. Pointers into the map from before the call may be stale afterwards.
int32_t DeviceInfoImpl::EnsureMapFor(const char *deviceUniqueIdUTF8)
{
  if (MapIsFor(deviceUniqueIdUTF8)) {
    return _captureCapabilities.Size();
  }
  _apiLock.ReleaseLockShared();
  _apiLock.AcquireLockExclusive();
  const int32_t result = CreateCapabilityMap(deviceUniqueIdUTF8);
  _apiLock.ReleaseLockExclusive();
  _apiLock.AcquireLockShared();
  return result;
}

int32_t DeviceInfoImpl::NumberOfCapabilities(const char *deviceUniqueIdUTF8)
{
  if (deviceUniqueIdUTF8 == nullptr) {
    LVX_TRACE(kTraceError, _id,
              "deviceUniqueIdUTF8 parameter not set in call to NumberOfCapabilities");
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id, "NumberOfCapabilities, uniqueID %s", deviceUniqueIdUTF8);
  // In these modes the map is rebuilt on every count, even for the same device, so the exclusive
  // lock is taken right away.
  if (SceneMode() == 3 || SceneMode() == 4 || StbTvMode() != 0) {
    _apiLock.AcquireLockExclusive();
    const int32_t result = CreateCapabilityMap(deviceUniqueIdUTF8);
    _apiLock.ReleaseLockExclusive();
    return result;
  }
  _apiLock.AcquireLockShared();
  const int32_t result = EnsureMapFor(deviceUniqueIdUTF8);
  _apiLock.ReleaseLockShared();
  return result;
}

// The entry is copied out under the lock, so the caller's copy outlives a later rebuild; on
// failure capability is left untouched.
int32_t DeviceInfoImpl::GetCapability(const char *deviceUniqueIdUTF8,
                                      uint32_t deviceCapabilityNumber,
                                      VideoCaptureCapability &capability)
{
  LVX_TRACE(kTraceDebug, _id, "uniqueID:%s deviceCapabilityNumber:%d",
            deviceUniqueIdUTF8 == nullptr ? "" : deviceUniqueIdUTF8, deviceCapabilityNumber);
  if (deviceUniqueIdUTF8 == nullptr) {
    LVX_TRACE(kTraceError, _id, "deviceUniqueIdUTF8 parameter not set in call to GetCapability");
    return -1;
  }
  _apiLock.AcquireLockShared();
  int32_t result = -1;
  if (EnsureMapFor(deviceUniqueIdUTF8) >= 0) {
    const uint32_t size = static_cast<uint32_t>(_captureCapabilities.Size());
    MapItem *item = _captureCapabilities.Find(deviceCapabilityNumber);
    if (deviceCapabilityNumber >= size) {
      LVX_TRACE(kTraceError, _id, "deviceCapabilityNumber %d is invalid in call to GetCapability",
                deviceCapabilityNumber);
    } else if (item == nullptr) {
      LVX_TRACE(kTraceError, _id, "Failed to find capability number %d of %d possible",
                deviceCapabilityNumber, size);
    } else {
      capability = *static_cast<VideoCaptureCapability *>(item->GetItem());
      result = 0;
    }
  }
  _apiLock.ReleaseLockShared();
  return result;
}

int32_t DeviceInfoImpl::GetOrientation(const char *, VideoCaptureRotation &orientation)
{
  LVX_TRACE(kTraceError, _id, "This defaule should be overridden by mobile implementations!");
  orientation = kCameraRotate0;
  return -1;
}

int32_t DeviceInfoImpl::GetBestMatchedCapability(const char *deviceUniqueIdUTF8,
                                                 const VideoCaptureCapability *requested,
                                                 VideoCaptureCapability &resulting)
{
  if (requested == nullptr) {
    return -1;
  }
  return BestMatch(deviceUniqueIdUTF8, *requested, resulting, true);
}

int32_t DeviceInfoImpl::GetBestMatchedCapability(const char *deviceUniqueIdUTF8,
                                                 const VideoCaptureCapability &requested,
                                                 VideoCaptureCapability &resulting)
{
  return BestMatch(deviceUniqueIdUTF8, requested, resulting, false);
}

// Ranks by height, then width, then frame rate, then format, where a later criterion counts only
// if the earlier ones tie. For 1280x720, an entry of 1920x1088 is taken first, with a height
// distance of 368, and then gives way to 1280x720 with distance 0, given matching codec types.
// Returns the entry's index, or -1 with resulting untouched.
int32_t DeviceInfoImpl::BestMatch(const char *deviceUniqueIdUTF8, const VideoCaptureCapability &q,
                                  VideoCaptureCapability &resulting, bool pointerForm)
{
  if (deviceUniqueIdUTF8 == nullptr) {
    LVX_TRACE(kTraceError, _id,
              "deviceUniqueIdUTF8 parameter not set in call to GetBestMatchedCapability");
    return -1;
  }
  if (!pointerForm) {
    LVX_TRACE(kTraceDebug, _id, "deviceUniqueIdUTF8:%s", deviceUniqueIdUTF8);
  }
  _apiLock.AcquireLockShared();
  if (EnsureMapFor(deviceUniqueIdUTF8) < 0) {
    LVX_TRACE(kTraceError, _id, "CreateCapabilityMap fail! ");
    _apiLock.ReleaseLockShared();
    return -1;
  }
  int32_t wantedRawType = q.rawType;
  // Both sides must exceed the limits: 1920x1080 at 30 asks for MJPEG whatever raw type was
  // requested, while 1280x720 keeps the caller's choice.
  if (pointerForm && static_cast<uint32_t>(q.width) > 1280 &&
      static_cast<uint32_t>(q.height) > 720 && static_cast<uint32_t>(q.maxFPS) >= 20) {
    wantedRawType = kVideoMJPEG;
  }
  const int32_t count = _captureCapabilities.Size();
  BestCapability best;
  for (int pass = 1; pass <= 2 && !(pass == 2 && best.width != 0); ++pass) {
    // Whether a better size or rate is taken whatever its codec type.
    const bool anyCodecSize = pointerForm;
    const bool anyCodec = pointerForm && pass == 2;
    for (int32_t i = 0; i < count; ++i) {
      MapItem *item = _captureCapabilities.Find(i);
      if (item == nullptr) {
        LVX_TRACE(kTraceError, _id, "Failed to find capability number %d of %d possible", i, count);
        _apiLock.ReleaseLockShared();
        return -1;
      }
      const VideoCaptureCapability &c = *static_cast<VideoCaptureCapability *>(item->GetItem());
      if (!PassesFilter(c, q, pass, pointerForm)) {
        continue;
      }
      const bool onCodec = c.codecType == q.codecType;
      const int32_t dH = c.height - q.height, bH = best.height - q.height;
      const int32_t dW = c.width - q.width, bW = best.width - q.width;
      const int32_t dF = c.maxFPS - q.maxFPS, bF = best.maxFPS - q.maxFPS;
      if (!SizeTest(dH, bH)) {
        continue;
      }
      // A better height settles the matter without a look at width or rate; outside the pointer
      // form it still needs the requested codec type.
      if (dH != bH) {
        if (onCodec || anyCodecSize) {
          best.Take(c, i);
        }
        continue;
      }
      if (!SizeTest(dW, bW)) {
        continue;
      }
      if (dW != bW) {
        if (onCodec || anyCodec) {
          best.Take(c, i);
        }
        continue;
      }
      if (!RateTest(dF, bF)) {
        continue;
      }
      // A rate replaces the best only while the best is too slow. With 15 wanted, a best of 10
      // gives way to 30, but a best of 30 is not replaced by 15 here, and the candidate goes on to
      // the format tests.
      if (bF < 0 && dF != bF) {
        if (onCodec || anyCodec) {
          best.Take(c, i);
        }
        continue;
      }
      if (anyCodec) {
        best.rawType = c.rawType;
        best.codecType = c.codecType;
        best.index = i;
        continue;
      }
      // Refines the raw type only until the best holds the wanted one; from then on a tied
      // candidate cannot displace it here.
      if (wantedRawType != kVideoUnknown && best.rawType != wantedRawType &&
          (c.rawType == wantedRawType || RefinableRawType(c.rawType))) {
        best.codecType = c.codecType;
        best.rawType = c.rawType;
        best.index = i;
      }
      // Brings the choice back to the requested codec type at the exact size when the best so far
      // has another one.
      if (c.width == q.width && c.height == q.height &&
          static_cast<uint32_t>(c.maxFPS) >= static_cast<uint32_t>(q.maxFPS) && onCodec &&
          best.codecType != q.codecType) {
        best.codecType = c.codecType;
        best.index = i;
      }
    }
  }
  if (pointerForm) {
    LVX_TRACE(kTraceInfo, _id, kBestPointerRecord, best.width, best.height, best.maxFPS,
              best.rawType, best.codecType);
  } else {
    LVX_TRACE(kTraceInfo, _id,
              "Best camera format: Width %d, Height %d, Frame rate %d, Color format %d", best.width,
              best.height, best.maxFPS, best.rawType);
  }
  // The search record holds only some fields, so the full entry is fetched again by its index.
  MapItem *chosen = _captureCapabilities.Find(best.index);
  int32_t result = -1;
  if (chosen == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to find capability number %d ", best.index);
  } else if (chosen->GetItem() == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to transform capability type!");
  } else {
    resulting = *static_cast<VideoCaptureCapability *>(chosen->GetItem());
    result = best.index;
  }
  _apiLock.ReleaseLockShared();
  return result;
}

}  // namespace lvx_engine
