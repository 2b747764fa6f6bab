// The capture module interface: one module per capture device, driven by the
// process thread, with device information for the platform's cameras.
#pragma once

#include <stdint.h>

#include "module.h"
#include "video_capture_defines.h"

namespace lvx_engine {

// Sets the contract between the engine core and a capture back end: pure virtual calls plus static
// factories. A caller finds a device through DeviceInfo, creates a module, registers its callbacks
// and starts capture with a VideoCaptureCapability; pictures then enter through the IncomingFrame
// calls and leave through the registered data callbacks. Results are mostly int32_t status codes.
// Some calls repeat signatures of SurfaceCallBack and VideoCaptureExternal, so that one override
// in VideoCaptureImpl serves both bases. Modules and DeviceInfo objects each have their own
// function to end them.
class VideoCaptureModule : public Module {
 public:
  // Enumeration of capture devices, their formats and the best-matching format.
  class DeviceInfo {
   public:
    // DeviceInfoImpl answers 0 without doing anything, so a platform class that caches its device
    // list has to override it.
    virtual int32_t RefreshDevices() = 0;
    virtual uint32_t NumberOfDevices() = 0;
    virtual uint32_t NumberOfDevicesMonitor() = 0;
    virtual int32_t GetDeviceName(uint32_t deviceNumber, char *deviceNameUTF8,
                                  uint32_t deviceNameLength, char *deviceUniqueIdUTF8,
                                  uint32_t deviceUniqueIdUTF8Length, char *productUniqueIdUTF8,
                                  uint32_t productUniqueIdUTF8Length) = 0;
    // The DeviceInfoImpl version returns 0 yet leaves all three buffers unwritten, so 0 alone does
    // not mean that a name was filled in.
    virtual int32_t GetDeviceNameMonitor(uint32_t deviceNumber, char *deviceNameUTF8,
                                         uint32_t deviceNameLength, char *deviceUniqueIdUTF8,
                                         uint32_t deviceUniqueIdUTF8Length,
                                         char *productUniqueIdUTF8,
                                         uint32_t productUniqueIdUTF8Length) = 0;
    // DeviceInfoImpl keeps the list of one device at a time, so asking in turn about devices A, B
    // and A again rebuilds it at each change of device.
    virtual int32_t NumberOfCapabilities(const char *deviceUniqueIdUTF8) = 0;
    virtual int32_t GetCapability(const char *deviceUniqueIdUTF8, uint32_t deviceCapabilityNumber,
                                  VideoCaptureCapability &capability) = 0;
    virtual int32_t GetOrientation(const char *deviceUniqueIdUTF8,
                                   VideoCaptureRotation &orientation) = 0;
    // Pointer form: the engine core's camera query.
    virtual int32_t GetBestMatchedCapability(const char *deviceUniqueIdUTF8,
                                             const VideoCaptureCapability *requested,
                                             VideoCaptureCapability &resulting) = 0;
    // Reference form: the Camera1 back end's start.
    virtual int32_t GetBestMatchedCapability(const char *deviceUniqueIdUTF8,
                                             const VideoCaptureCapability &requested,
                                             VideoCaptureCapability &resulting) = 0;
    // Left pure by DeviceInfoImpl, like NumberOfDevices, GetDeviceName, Init and
    // CreateCapabilityMap; a platform class must define all five before it can be instantiated.
    virtual int32_t DisplayCaptureSettingsDialogBox(const char *deviceUniqueIdUTF8,
                                                    const char *dialogTitleUTF8, void *parentWindow,
                                                    uint32_t positionX, uint32_t positionY) = 0;
    virtual ~DeviceInfo() {}
    virtual int32_t Init() = 0;
    // Rebuilds the capability list of the device: the count, or -1.
    virtual int32_t CreateCapabilityMap(const char *deviceUniqueIdUTF8) = 0;
  };

  ~VideoCaptureModule() override {}

  // The sink is borrowed: VideoCaptureDataCallback has a protected destructor, so the module
  // cannot delete it through this type. The caller has to keep it alive until it is deregistered.
  virtual int32_t RegisterCaptureDataCallback(VideoCaptureDataCallback &dataCallback) = 0;
  virtual int32_t DeRegisterCaptureDataCallback() = 0;
  // VideoCaptureImpl holds these sinks in a map with an int32_t key, which leaves room for one
  // sink per frameType, apart from the general sink above.
  virtual int32_t RegisterCaptureFrameCallback(VideoCaptureDataCallback &dataCallback,
                                               int frameType) = 0;
  virtual int32_t DeRegisterCaptureFrameCallback(int frameType) = 0;
  virtual int32_t RegisterCaptureCallback(VideoCaptureFeedBack &callBack) = 0;
  virtual int32_t DeRegisterCaptureCallback() = 0;
  virtual int32_t SetCaptureDSDeinterleave(int deinterleave) = 0;
  virtual int32_t SetCaptureDSInputDataHook(DataHook *hook) = 0;
  virtual int32_t SetCaptureDSInputPreRecord(DataHook *hook) = 0;
  virtual int32_t StartCapture(const VideoCaptureCapability &capability) = 0;
  virtual int32_t StopCapture() = 0;
  // A separate overload: a back end that overrides only StopCapture() inherits the -1 of
  // VideoCaptureImpl here, and hides this form from calls made through its own type.
  virtual int32_t StopCapture(VideoCodecType codecType) = 0;
  virtual int32_t SetDeviceImage(const VideoFrame &image, int frameRate) = 0;
  virtual int32_t SetCaptureSessionPreset(VideoCaptureCapability &capability) = 0;
  virtual int32_t SetCapturePreview(void *view) = 0;
  virtual int32_t DynamicSetCaptureParams(const VideoCaptureCapability &capability) = 0;
  // VideoCaptureImpl returns its own string, which is null until a name is set. The caller must
  // neither free it nor keep it beyond the module's life.
  virtual const char *CurrentDeviceName() const = 0;
  virtual const VideoCaptureCapability *CurrentDeviceCfgCap() const = 0;
  virtual void CurrentCaptureState(VideoCaptureState *state) const = 0;
  virtual int32_t GetChrCapStatistics(LVX_V_CAP_VIE_CHR_STATISTICS *statistics) const = 0;
  // Carries the threshold for long arrival intervals, in milliseconds, and not the counters that
  // GetChrCapStatistics returns.
  virtual int32_t SetChrCapStatistics(_LVX_V_CAP_CHR_PARAMS *params) = 0;
  virtual bool CaptureStarted() = 0;
  virtual int32_t CaptureSettings(VideoCaptureCapability &settings) = 0;
  virtual void UpdateCapacity(const VideoCaptureCapability &capability) = 0;
  virtual int32_t SetCaptureRotation(VideoCaptureRotation rotation, unsigned char a,
                                     unsigned char b) = 0;
  virtual int32_t RotateCamera(int fixedLayout, int rotatePreview) = 0;
  virtual int32_t GetCameraOrientation(const unsigned char *deviceName) = 0;
  virtual int32_t SetCaptureOrientation(VideoCaptureRotation rotation, int flag) = 0;
  virtual int32_t SetCaptureCursorParams(CaptureCursorParams params) = 0;
  virtual int32_t SetCaptureScale(float scale) = 0;
  virtual int32_t SetCaptureMoveSateCallback(int (*callback)(unsigned int)) = 0;
  virtual int32_t OpenFlashLight(int on) = 0;
  virtual void *GetCaptureOutCapability() = 0;
  virtual int32_t Init() = 0;
  virtual int32_t ConfigConnectEncType(VideoCodecType codecType) = 0;
  virtual VideoCaptureEncodeInterface *GetEncodeInterface(const VideoCodec &codec) = 0;
  virtual int32_t EnableFrameRateCallback(int enable) = 0;
  virtual int32_t EnableNoPictureAlarm(int enable) = 0;
  virtual int32_t EnableCVO(int enable) = 0;
  virtual int32_t EnableMetaDataMode(int enable) = 0;
  virtual int32_t InputFrame(unsigned char *data, unsigned int length, unsigned int width,
                             unsigned int height) = 0;
  virtual int32_t Release() = 0;
  virtual SpecialSourceModule *GetSpecialSourceModule() = 0;
  virtual int32_t IncomingScreenCaptureFrame(uint8_t *videoFrame, int videoFrameLength,
                                             const VideoCaptureCapability &frameInfo,
                                             int keepEvenLines, int64_t captureTime,
                                             int bMetaData) = 0;
  // The meaning of videoFrame depends on frameInfo.surfType: 0 is plain bytes, 2 and 3 a native
  // object whose ownership passes to the module, 4 an object that stays the caller's. A
  // default-constructed capability has surfType 5, so the feeder must set the field itself.
  virtual int32_t IncomingFrame(uint8_t *videoFrame, int videoFrameLength,
                                const VideoCaptureCapability &frameInfo, int keepEvenLines,
                                int64_t captureTime, int bMetaData) = 0;
  virtual int32_t IncomingFrameRemind(int &drop, int a, int b, int c, int d, int e) = 0;
  virtual int32_t capGetEncodeFrameRate(int &frameRate) = 0;
  virtual int32_t capDropFrame(int unused) = 0;
  virtual int32_t SetTargetFramerate(int id, int frameRate) = 0;
  virtual int32_t UpdateSurface(void *surface) = 0;
  virtual int32_t RemoveSurface() = 0;
  virtual void SetSurfaceEncoderJava(void *encoder) = 0;

  // A plain module fed through its external side; never fails but for memory.
  static VideoCaptureModule *Create(int32_t id, VideoCaptureExternal *&externalCapture);
  // The Android factory: the back end chosen by the engine's scene mode; null
  // when there is none or its Init fails.
  static VideoCaptureModule *Create(int32_t id, const unsigned char *deviceUniqueIdUTF8,
                                    int *errorCode, int cameraMode);
  // A Camera1 module; null on failure.
  static VideoCaptureModule *Create(int32_t id, const unsigned char *deviceUniqueIdUTF8,
                                    void *unused);
  // Ends a module from any Create form. The VideoCaptureExternal handed out by the first form has
  // a protected destructor, so it cannot be deleted by itself, and it must not be used afterwards.
  static void Destroy(VideoCaptureModule *module);
  // Binds (or, with a null VM, releases) the camera back ends' Java classes.
  static int32_t SetAndroidObjects(void *javaVM, void *javaContext);

  static DeviceInfo *CreateDeviceInfo(int32_t id);
  static void DestroyDeviceInfo(DeviceInfo *deviceInfo);
};

}  // namespace lvx_engine
