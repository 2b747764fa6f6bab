/*
 * Answers questions about the system's cameras through the device-info object, and creates, finds
 * and destroys the capturers that feed the engine. A caller reserves an id with GetFreeCaptureId
 * and passes it to one of the create calls, which enters the new capturer in _vieFrameProviderMap
 * under that id; DestroyCaptureDevice removes it and frees the id. _mapCritsect guards the map and
 * both tables of free ids. SetModuleProcessThread must come before the first create call, because
 * the create calls dereference that pointer.
 */
#include "vie_input_manager.h"

#include <string.h>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "engine_switches.h"
#include "vie_capture_defines.h"
#include "vie_capturer.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Error codes handed back to the capture interface.
enum {
  // These are positive and are returned directly by the create calls, where 0 means success; a
  // caller that tests only for negative results would miss them.
  kViECaptureDeviceDoesNotExist = 12301,
  kViECaptureDeviceAlreadyAllocated = 12306,
  kViECaptureDeviceRefused = 12311,
  kViECaptureDeviceUnknownError = 12313
};

// The capture ids the managers hand to capturers, and the wider block the
// already-allocated check walks.
constexpr int kCaptureIdLast = kViECaptureIdBase + kViEMaxCaptureDevices - 1;
constexpr int kCameraIdLast = 4351;
constexpr uint32_t kDeviceNameLength = 256;
constexpr uint32_t kDeviceUniqueIdLength = 1024;

// Both ends belong to the range: kViECaptureIdBase is the first id and kCaptureIdLast the last,
// which gives kViEMaxCaptureDevices ids in total.
bool IsCaptureId(int captureId)
{
  return captureId >= kViECaptureIdBase && captureId <= kCaptureIdLast;
}

const char *Utf8(const uint8_t *text)
{
  return reinterpret_cast<const char *>(text);
}

// Accepts null, so the result of Find can be passed in directly. Entries must be inserted as
// ViECapturer pointers, since the cast back from the stored pointer cannot correct for a different
// base class.
ViECapturer *Capturer(MapItem *item)
{
  return item == nullptr ? nullptr : static_cast<ViECapturer *>(item->GetItem());
}

// A device orientation code as degrees; false for a code that is none.
bool OrientationDegrees(int code, int &degrees)
{
  static const int kCodes[4] = {kCameraRotate0, kCameraRotate90, kCameraRotate180,
                                kCameraRotate270};
  // The position in kCodes gives the angle, so the order of the table matters: kCameraRotate180 is
  // found at step 2 and yields 90 * 2 = 180. If nothing matches, degrees is left unwritten.
  for (int step = 0; step < 4; ++step) {
    if (code == kCodes[step]) {
      degrees = 90 * step;
      return true;
    }
  }
  return false;
}

}  // namespace

ViEInputManager::ViEInputManager(int engineId)
    : ViEInputManager(engineId, VideoCaptureModule::CreateDeviceInfo(ViEId(engineId)))
{
}

// Takes ownership of deviceInfo, which the destructor gives to DestroyDeviceInfo. The process
// thread stays null until SetModuleProcessThread is called.
ViEInputManager::ViEInputManager(int engineId, VideoCaptureModule::DeviceInfo *deviceInfo)
    : _engineId(engineId),
      // Re-entered: CreateCaptureDevice and DestroyCaptureDevice hold it and hand the id back
      // through ReturnCaptureId.
      _mapCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _ptrCaptureDeviceInfo(deviceInfo),
      _moduleProcessThread(nullptr)
{
  LVX_TRACE(kTraceDebug, ViEId(engineId), " ");
  for (int &free : _freeCaptureDeviceId) {
    // 1 marks an id as free, so all capture ids, and below all file ids, can be handed out at the
    // start.
    free = 1;
  }
  for (int &free : _freeFileId) {
    free = 1;
  }
}

ViEInputManager::~ViEInputManager()
{
  LVX_TRACE(kTraceDebug, ViEId(_engineId), " ");
  while (_vieFrameProviderMap.Size() != 0) {
    MapItem *item = _vieFrameProviderMap.First();
    // The capturer is fetched before Erase, because the item must not be used afterwards. Taking
    // the first entry each time avoids stepping on from an erased one.
    ViECapturer *capturer = Capturer(item);
    _vieFrameProviderMap.Erase(item);
    delete capturer;
  }
  delete _mapCritsect;
  VideoCaptureModule::DestroyDeviceInfo(_ptrCaptureDeviceInfo);
}

void ViEInputManager::SetModuleProcessThread(ProcessThread &moduleProcessThread)
{
  // Only the address is kept, so the thread object has to outlive its use by this manager and its
  // create calls.
  _moduleProcessThread = &moduleProcessThread;
}

int ViEInputManager::NumberOfCaptureDevices()
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " ");
  return static_cast<int>(_ptrCaptureDeviceInfo->NumberOfDevices());
}

int ViEInputManager::GetDeviceName(uint32_t deviceNumber, uint8_t *deviceNameUTF8,
                                   uint32_t deviceNameLength, uint8_t *deviceUniqueIdUTF8,
                                   uint32_t deviceUniqueIdUTF8Length)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), "(deviceNumber: %d)", deviceNumber);
  return _ptrCaptureDeviceInfo->GetDeviceName(
      deviceNumber, reinterpret_cast<char *>(deviceNameUTF8), deviceNameLength,
      reinterpret_cast<char *>(deviceUniqueIdUTF8), deviceUniqueIdUTF8Length, nullptr, 0);
}

int ViEInputManager::QueryCameraCapability(const uint8_t *deviceUniqueIdUTF8, unsigned &width,
                                           unsigned &height, unsigned &frameRate)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " ");
  // Cleared first, so a failed query leaves 0 rather than the caller's old value.
  frameRate = 0;
  VideoCaptureCapability requested;
  requested.width = static_cast<int32_t>(width);
  requested.height = static_cast<int32_t>(height);
  // The search asks for the given size at 30 frames per second. If the best match for 640x480 runs
  // at 15, frameRate becomes 15, while width and height stay as the caller set them, even when the
  // matched size differs.
  requested.maxFPS = 30;
  VideoCaptureCapability matched;
  // Only a negative result is a failure; 0 and above count as a match.
  if (_ptrCaptureDeviceInfo->GetBestMatchedCapability(Utf8(deviceUniqueIdUTF8), &requested,
                                                      matched) < 0) {
    return -1;
  }
  frameRate = static_cast<unsigned>(matched.maxFPS);
  return 0;
}

int ViEInputManager::NumberOfCaptureCapabilities(const uint8_t *deviceUniqueIdUTF8)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " ");
  return _ptrCaptureDeviceInfo->NumberOfCapabilities(Utf8(deviceUniqueIdUTF8));
}

int ViEInputManager::GetCaptureCapability(const uint8_t *deviceUniqueIdUTF8,
                                          uint32_t deviceCapabilityNumber,
                                          CaptureCapability &capability)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), "(deviceUniqueIdUTF8: %s, deviceCapabilityNumber: %d)",
            Utf8(deviceUniqueIdUTF8), deviceCapabilityNumber);
  VideoCaptureCapability device;
  const int result = _ptrCaptureDeviceInfo->GetCapability(Utf8(deviceUniqueIdUTF8),
                                                          deviceCapabilityNumber, device);
  // The fields are copied whatever the result was, so the caller has to check the return value
  // before relying on them.
  capability.width = device.width;
  capability.height = device.height;
  capability.maxFPS = device.maxFPS;
  capability.rawType = device.rawType;
  capability.codecType = device.codecType;
  capability.interlaced = device.interlaced;
  capability.captureSource = device.unalignedSize;
  return result;
}

int ViEInputManager::GetOrientation(const uint8_t *deviceUniqueIdUTF8,
                                    RotateCapturedFrame &orientation)
{
  // Only the trace is guarded: printing a null pointer with %s is undefined, while the query below
  // is made either way.
  if (deviceUniqueIdUTF8 != nullptr) {
    LVX_TRACE(kTraceInfo, ViEId(_engineId), "deviceUniqueIdUTF8:%s", Utf8(deviceUniqueIdUTF8));
  }
  // A code the device info leaves unwritten is none of the four.
  VideoCaptureRotation code = static_cast<VideoCaptureRotation>(-1);
  const int result = _ptrCaptureDeviceInfo->GetOrientation(Utf8(deviceUniqueIdUTF8), code);
  int degrees = 0;
  // A code outside the four leaves orientation as the caller passed it, while result still reports
  // what the device info answered. The cast relies on RotateCapturedFrame using the degrees as its
  // values, for example 270 for a three-quarter turn.
  if (OrientationDegrees(code, degrees)) {
    orientation = static_cast<RotateCapturedFrame>(degrees);
  }
  return result;
}

int ViEInputManager::DisplayCaptureSettingsDialogBox(const uint8_t *deviceUniqueIdUTF8,
                                                     const uint8_t *dialogTitleUTF8,
                                                     void *parentWindow, uint32_t positionX,
                                                     uint32_t positionY)
{
  return _ptrCaptureDeviceInfo->DisplayCaptureSettingsDialogBox(
      Utf8(deviceUniqueIdUTF8), Utf8(dialogTitleUTF8), parentWindow, positionX, positionY);
}

int ViEInputManager::RefreshCaptureDevices()
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " ");
  return _ptrCaptureDeviceInfo->RefreshDevices();
}

bool ViEInputManager::CaptureIdUsable(int captureId) const
{
  // Reads the map without locking. The create calls hold _mapCritsect from this check until they
  // insert, so two of them cannot both find the same id unused.
  if (IsCaptureId(captureId) && _vieFrameProviderMap.Find(captureId) == nullptr) {
    return true;
  }
  // Another capturer under the id would be lost, one outside the block
  // could never be destroyed.
  LVX_TRACE(kTraceError, ViEId(_engineId, captureId), "captureId:%d in use or out of range",
            captureId);
  return false;
}

int ViEInputManager::CameraAllocated(const char *deviceUniqueIdUTF8) const
{
  // Runs under the lock held by CreateCaptureDevice. The result is 0 when no capturer holds the
  // camera, 12306 when one does, and -1 when an entry has no capturer.
  for (MapItem *item = _vieFrameProviderMap.First(); item != nullptr;
       item = _vieFrameProviderMap.Next(item)) {
    if (item->GetId() < kViECaptureIdBase || item->GetId() > kCameraIdLast) {
      continue;
    }
    ViECapturer *capturer = Capturer(item);
    if (capturer == nullptr) {
      LVX_TRACE_CLASS(kTraceClassApi, kTraceError, ViEId(_engineId),
                      "_vieFrameProvider vieCapture is NULL!");
      return -1;
    }
    const char *name = capturer->CurrentDeviceName();
    // A capturer without a device name cannot hold a camera, so it is passed over.
    if (name != nullptr && strncmp(name, deviceUniqueIdUTF8, strlen(name)) == 0) {
      LVX_TRACE_CLASS(kTraceClassApi, kTraceWarning, ViEId(_engineId),
                      "CaptureDevice:%s AlreadyAllocated!", name);
      return kViECaptureDeviceAlreadyAllocated;
    }
  }
  return 0;
}

bool ViEInputManager::CameraListed(const char *deviceUniqueIdUTF8)
{
  const size_t requestedLength = strlen(deviceUniqueIdUTF8);
  const uint32_t devices = _ptrCaptureDeviceInfo->NumberOfDevices();
  for (uint32_t device = 0; device < devices; ++device) {
    // Fresh zeroed buffers for each device: the result of GetDeviceName is not looked at, so a
    // query that writes nothing leaves an empty id instead of that of the previous device.
    char name[kDeviceNameLength] = {};
    char uniqueId[kDeviceUniqueIdLength] = {};
    _ptrCaptureDeviceInfo->GetDeviceName(device, name, kDeviceNameLength, uniqueId,
                                         kDeviceUniqueIdLength, nullptr, 0);
    // An id longer than the 1024-byte buffer cannot be compared in full and is treated as not
    // listed. The test sits in the loop, so an id of 1500 characters with three devices present
    // gives three warnings and then false.
    if (requestedLength > kDeviceUniqueIdLength) {
      LVX_TRACE_CLASS(kTraceClassApi, kTraceWarning, ViEId(_engineId),
                      "Capture device uniqueName length(%u) > maxUniqueNameLen(%u)",
                      static_cast<unsigned>(requestedLength), kDeviceUniqueIdLength);
      continue;
    }
    if (strncmp(uniqueId, deviceUniqueIdUTF8, requestedLength) == 0) {
      LVX_TRACE(kTraceDebug, ViEId(_engineId), " Capture device was found by unique ID: %s",
                deviceUniqueIdUTF8);
      return true;
    }
  }
  return false;
}

int ViEInputManager::CreateCaptureDevice(const uint8_t *deviceUniqueIdUTF8,
                                         uint32_t deviceUniqueIdUTF8Length, int &captureId,
                                         int cameraMode)
{
  LVX_TRACE(kTraceDebug, ViEId(_engineId), " ");
  if (deviceUniqueIdUTF8 == nullptr) {
    LVX_TRACE_CLASS(kTraceClassApi, kTraceError, ViEId(_engineId), "deviceUniqueIdUTF8 is NULL");
    return kViECaptureDeviceDoesNotExist;
  }
  // Held until the capturer is in the map, so that a second call for the same camera waits and
  // then finds it allocated.
  CriticalSectionScoped lock(_mapCritsect);
  const char *uniqueId = Utf8(deviceUniqueIdUTF8);
  const int allocated = CameraAllocated(uniqueId);
  if (allocated != 0) {
    // Passed on as it is, so the caller can get -1 here as well as 12306.
    return allocated;
  }
  // The list is searched first in any case; a nonzero SceneMode then lets a camera through that
  // the list does not contain.
  if (!CameraListed(uniqueId) && SceneMode() == 0) {
    LVX_TRACE_CLASS(kTraceClassApi, kTraceWarning, ViEId(_engineId),
                    "Capture device NOT found by unique ID: %s", uniqueId);
    return kViECaptureDeviceDoesNotExist;
  }
  // On this failure the id is not returned to the free table: if it is in use, it still belongs to
  // the capturer in the map.
  if (!CaptureIdUsable(captureId)) {
    return kViECaptureDeviceUnknownError;
  }
  int error = 0;
  ViECapturer *capturer =
      ViECapturer::CreateViECapture(captureId, _engineId, uniqueId, deviceUniqueIdUTF8Length,
                                    *_moduleProcessThread, &error, cameraMode);
  if (capturer == nullptr) {
    // The id was reserved by the caller, and no capturer will hold it now, so it becomes free
    // again. This enters _mapCritsect a second time on the same thread.
    ReturnCaptureId(captureId);
    LVX_TRACE_CLASS(kTraceClassApi, kTraceError, ViEId(_engineId, captureId),
                    " Could not create capture module for %s", uniqueId);
    // The creator's error values -2 and 111 are reported as 12311; any other value, including an
    // error left at 0, becomes 12313.
    return error == -2 || error == 111 ? kViECaptureDeviceRefused : kViECaptureDeviceUnknownError;
  }
  _vieFrameProviderMap.Insert(captureId, capturer);
  return 0;
}

int ViEInputManager::CreateCaptureDevice(VideoCaptureModule &captureModule, int &captureId)
{
  LVX_TRACE_CLASS(kTraceClassApi, kTraceDebug, ViEId(_engineId), "Begin---- -->");
  CriticalSectionScoped lock(_mapCritsect);
  // The caller brings the capture module, so there is no device id to compare with the list or
  // with other capturers; only the capture id is checked.
  if (!CaptureIdUsable(captureId)) {
    return kViECaptureDeviceUnknownError;
  }
  ViECapturer *capturer =
      ViECapturer::CreateViECapture(captureId, _engineId, captureModule, *_moduleProcessThread);
  if (capturer == nullptr) {
    ReturnCaptureId(captureId);
    LVX_TRACE(kTraceError, ViEId(_engineId, captureId), " Could attach capture module.");
    return kViECaptureDeviceUnknownError;
  }
  _vieFrameProviderMap.Insert(captureId, capturer);
  LVX_TRACE_CLASS(kTraceClassApi, kTraceDebug, ViEId(_engineId, captureId),
                  "End------ <--(captureId:%d)", captureId);
  return 0;
}

int ViEInputManager::CreateExternalCaptureDevice(ViEExternalCapture *&externalCapture,
                                                 int &captureId)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " ");
  CriticalSectionScoped lock(_mapCritsect);
  if (!CaptureIdUsable(captureId)) {
    return kViECaptureDeviceUnknownError;
  }
  int error = 0;
  // The null device id with length 0 takes the place of a camera here. The error value is not
  // evaluated, since every failure gets the same code.
  ViECapturer *capturer = ViECapturer::CreateViECapture(captureId, _engineId, nullptr, 0,
                                                        *_moduleProcessThread, &error, 0);
  if (!InsertExternal(captureId, capturer)) {
    return kViECaptureDeviceUnknownError;
  }
  // The caller receives the very object the map owns. It must not delete it, nor use it once
  // DestroyCaptureDevice has run. After a failure externalCapture is left unwritten.
  externalCapture = capturer;
  return 0;
}

int ViEInputManager::CreateExternalCaptureDevice(VieVideoCaptureExternal *externalSource,
                                                 int &captureId)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " ");
  CriticalSectionScoped lock(_mapCritsect);
  if (!CaptureIdUsable(captureId)) {
    return kViECaptureDeviceUnknownError;
  }
  // Here the caller supplies the source, so unlike the overload above no interface is handed back.
  ViECapturer *capturer =
      ViECapturer::CreateViECapture(captureId, _engineId, externalSource, *_moduleProcessThread);
  return InsertExternal(captureId, capturer) ? 0 : kViECaptureDeviceUnknownError;
}

// Shared ending of both external create calls, entered with _mapCritsect held. It either puts the
// capturer in the map, which then owns it, or frees the reserved id, so the id is not left
// reserved without an owner.
bool ViEInputManager::InsertExternal(int captureId, ViECapturer *capturer)
{
  if (capturer == nullptr) {
    ReturnCaptureId(captureId);
    LVX_TRACE(kTraceError, ViEId(_engineId, captureId),
              " Could not create capture module for external capture.");
    return false;
  }
  _vieFrameProviderMap.Insert(captureId, capturer);
  LVX_TRACE(kTraceInfo, ViEId(_engineId, captureId), " captureId: %d)", captureId);
  return true;
}

int ViEInputManager::CreateScreenCaptureDevice(int &captureId)
{
  CriticalSectionScoped lock(_mapCritsect);
  if (!CaptureIdUsable(captureId)) {
    return kViECaptureDeviceUnknownError;
  }
  ViECapturer *capturer = ViECapturer::CreateViECapture(captureId, _engineId, *_moduleProcessThread,
                                                        static_cast<TagVideoCaptureSurfType>(0));
  // A failed creation is handled as in the other create calls: the id is freed before the error
  // goes out, so it can be reserved again.
  if (capturer == nullptr) {
    ReturnCaptureId(captureId);
    LVX_TRACE(kTraceError, ViEId(_engineId, captureId), " Could attach capture module.");
    return kViECaptureDeviceUnknownError;
  }
  _vieFrameProviderMap.Insert(captureId, capturer);
  LVX_TRACE(kTraceInfo, ViEId(_engineId, captureId), " captureId: %d", captureId);
  return 0;
}

int ViEInputManager::DestroyCaptureDevice(int captureId)
{
  LVX_TRACE(kTraceDebug, ViEId(_engineId, captureId), "Begin---- -->(captureId: %d)", captureId);
  ViECapturer *capturer = nullptr;
  {
    // The manager's write lock is taken before the map lock, and both are released at the end of
    // this block. Code that needs both should keep this order, or two threads could wait for each
    // other.
    ViEManagerWriteScoped writeLock(*this);
    CriticalSectionScoped lock(_mapCritsect);
    // An id outside the capture block is not even looked up and ends in the same error as an
    // unknown one.
    MapItem *item = IsCaptureId(captureId) ? _vieFrameProviderMap.Find(captureId) : nullptr;
    capturer = Capturer(item);
    if (capturer == nullptr) {
      LVX_TRACE(kTraceError, ViEId(_engineId, captureId),
                "(captureId: %d) - No such capture device id", captureId);
      return -1;
    }
    const int sinks = capturer->NumberOfRegistersFrameCallbacks();
    // Remaining sinks do not stop the destruction; they are only counted for the warning.
    if (sinks > 0) {
      LVX_TRACE(kTraceWarning, ViEId(_engineId, captureId),
                "(captureId: %d) - %u registered callbacks when destroying capture device",
                captureId, static_cast<unsigned>(sinks));
    }
    // The entry and the reservation go away under the same lock. From then on a create call can
    // use the id again, even while the old capturer is still being deleted below.
    _vieFrameProviderMap.Erase(item);
    ReturnCaptureId(captureId);
  }
  // Outside the locks: the capturer tells its remaining sinks it goes.
  delete capturer;
  LVX_TRACE(kTraceDebug, ViEId(_engineId, captureId), "End------ <--(captureId: %d)", captureId);
  return 0;
}

// Despite its name this reports how many capturers are in the map. first must not be null; the
// second argument is ignored.
void ViEInputManager::GetChannelNum(int *first, int *)
{
  CriticalSectionScoped lock(_mapCritsect);
  *first = _vieFrameProviderMap.Size();
}

bool ViEInputManager::GetFreeCaptureId(int &freecaptureId)
{
  // Logs the incoming value, so the caller should pass an initialized variable.
  LVX_TRACE(kTraceInfo, ViEId(_engineId), "freecaptureId:%d", freecaptureId);
  CriticalSectionScoped lock(_mapCritsect);
  // This only reserves the id. The map learns of it when a create call succeeds, so a caller that
  // gives up before that has to call ReturnCaptureId.
  if (!TakeFreeId(_freeCaptureDeviceId, kViEMaxCaptureDevices, kViECaptureIdBase, freecaptureId)) {
    return false;
  }
  LVX_TRACE(kTraceInfo, ViEId(_engineId), "new id:%d", freecaptureId);
  return true;
}

void ViEInputManager::ReturnCaptureId(int captureId)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), "captureId:%d", captureId);
  CriticalSectionScoped lock(_mapCritsect);
  ReturnFreeId(_freeCaptureDeviceId, kViEMaxCaptureDevices, kViECaptureIdBase, captureId);
}

bool ViEInputManager::GetFreeFileId(int &freeFileId)
{
  CriticalSectionScoped lock(_mapCritsect);
  // File ids have their own table and base but share the map's lock. No map entry is made for them
  // here.
  if (!TakeFreeId(_freeFileId, kViEMaxFilePlayers, kViEFileIdBase, freeFileId)) {
    return false;
  }
  LVX_TRACE(kTraceInfo, ViEId(_engineId), " new id: %d", freeFileId);
  return true;
}

void ViEInputManager::ReturnFileId(int fileId)
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), "(%d)", fileId);
  CriticalSectionScoped lock(_mapCritsect);
  ReturnFreeId(_freeFileId, kViEMaxFilePlayers, kViEFileIdBase, fileId);
}

ViEFrameProviderBase *ViEInputManager::ViEFrameProvider(
    const ViEFrameCallback *captureObserver) const
{
  CriticalSectionScoped lock(_mapCritsect);
  for (MapItem *item = _vieFrameProviderMap.First(); item != nullptr;
       item = _vieFrameProviderMap.Next(item)) {
    ViECapturer *capturer = Capturer(item);
    // An entry without a capturer ends the whole search, even if later entries might have the
    // sink.
    if (capturer == nullptr) {
      return nullptr;
    }
    // The first capturer that has the sink wins. This takes the capturer's callback lock inside
    // the map lock. A null observer is registered nowhere, so it leads to null.
    if (capturer->IsFrameCallbackRegistered(captureObserver)) {
      return capturer;
    }
  }
  return nullptr;
}

ViEFrameProviderBase *ViEInputManager::ViEFrameProvider(int providerId) const
{
  LVX_TRACE(kTraceInfo, ViEId(_engineId), "providerId:%d", providerId);
  CriticalSectionScoped lock(_mapCritsect);
  // Takes any id without a range check, unlike ViECapturePtr. The map lock ends on return and does
  // not keep the capturer alive after that.
  ViECapturer *capturer = Capturer(_vieFrameProviderMap.Find(providerId));
  if (capturer == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_engineId), "mapItem == NULL");
  }
  return capturer;
}

ViECapturer *ViEInputManager::ViECapturePtr(int captureId) const
{
  // An id outside the capture block gives null without a trace record; only a missing id inside
  // the block is logged as an error.
  if (!IsCaptureId(captureId)) {
    return nullptr;
  }
  CriticalSectionScoped lock(_mapCritsect);
  ViECapturer *capturer = Capturer(_vieFrameProviderMap.Find(captureId));
  if (capturer == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_engineId, captureId), "(captureId: %d) not found", captureId);
  }
  return capturer;
}

void ViEInputManager::GetViECaptures(MapWrapper &vieCaptureMap)
{
  CriticalSectionScoped lock(_mapCritsect);
  for (MapItem *item = _vieFrameProviderMap.First(); item != nullptr;
       item = _vieFrameProviderMap.Next(item)) {
    // Copies pointers, not capturers: ownership stays here, and an entry in the caller's map can
    // outlive its capturer. The caller's map is not emptied first, so earlier entries remain.
    vieCaptureMap.Insert(item->GetId(), item->GetItem());
  }
}

ViEInputManagerScoped::ViEInputManagerScoped(const ViEInputManager &vieInputManager)
    : ViEManagerScopedBase(vieInputManager)
{
}

ViECapturer *ViEInputManagerScoped::Capture(int captureId) const
{
  return Manager().ViECapturePtr(captureId);
}

ViEFrameProviderBase *ViEInputManagerScoped::FrameProvider(
    const ViEFrameCallback *captureObserver) const
{
  LVX_TRACE(kTraceInfo, -1, "(captureObserver: 0x%p)", static_cast<const void *>(captureObserver));
  return Manager().ViEFrameProvider(captureObserver);
}

ViEFrameProviderBase *ViEInputManagerScoped::FrameProvider(int providerId) const
{
  LVX_TRACE(kTraceInfo, -1, "providerId:%d", providerId);
  return Manager().ViEFrameProvider(providerId);
}

const ViEInputManager &ViEInputManagerScoped::Manager() const
{
  // The constructor accepts only a ViEInputManager, which is what makes this unchecked cast from
  // the base's pointer valid.
  return *static_cast<const ViEInputManager *>(_vieManager);
}

}  // namespace lvx_engine
