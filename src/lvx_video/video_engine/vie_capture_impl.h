// The engine's capture interface over the shared data: each call looks up the
// capturer or channel it needs, calls it and records the error on failure.
#pragma once

#include "vie_capture.h"
#include "vie_ref_count.h"
#include "vie_shared_data.h"

namespace lvx_engine {

// Forward declarations are enough here because this header uses both types through pointers and
// references only. A file that deletes _hookCritsect or reads a HookParams needs the full
// definition, as deleting an incomplete type is undefined.
class CriticalSectionWrapper;
struct HookParams;

// Meant as one base among others of a larger engine class. ViESharedData is a virtual base, so
// other interfaces that also inherit it virtually share one copy of its state with this one, and
// the most derived class is the one that constructs it.
class ViECaptureImpl : public ViECapture, public ViERefCount, public virtual ViESharedData {
 public:
  int Release() override;
  int RefreshCaptureDevices() override;
  int NumberOfCaptureDevices() override;
  int GetCaptureDevice(uint32_t listNumber, uint8_t *deviceNameUTF8, uint32_t deviceNameUTF8Length,
                       uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length) override;
  // The return value is a status, so the new id comes back through captureId. The overloads differ
  // in where the pictures come from: a named device here, a ready module or a pull source in the
  // other two.
  int AllocateCaptureDevice(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                            int &captureId, int cameraMode) override;
  int AllocateExternalCaptureDevice(int &captureId, ViEExternalCapture *&externalCapture) override;
  int AllocateCaptureDevice(VideoCaptureModule &captureModule, int &captureId) override;
  int AllocateScreenCaptureDevice(int &captureId) override;
  int ReleaseCaptureDevice(int captureId) override;
  int ConnectCaptureDevice(int captureId, int videoChannel) override;
  int DisconnectCaptureDevice(int videoChannel) override;
  int SetDeinterleave(int captureId, int deinterleave) override;
  int StartCapture(int captureId) override;
  int SetCaptureParams(int captureId, const CaptureCapability &capability) override;
  int GetCaptureParams(int captureId, CaptureCapability &capability) override;
  int SetCaptureProcessParams(int captureId, const CaptureProcessParams &params) override;
  int SetCaptureCursorParams(int captureId, CaptureCursorParams params) override;
  int SetCaptureScale(int captureId, float scale) override;
  // A plain function pointer without a context argument: the callback cannot carry an object, so
  // it has to find its state by other means, and a lambda passed here must capture nothing.
  int SetCaptureMoveSateCallback(int captureId, int (*callback)(unsigned int)) override;
  int SetCapturePreview(int captureId, void *view) override;
  int StopCapture(int captureId) override;
  int SetRotateCapturedFrames(int captureId, RotateCapturedFrame rotation) override;
  int RotateCamera(int captureId, int fixedLayout, int rotatePreview) override;
  int OpenFlashLight(int captureId, int on) override;
  int QueryCameraCapability(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                            unsigned width, unsigned height, unsigned &result) override;
  int NumberOfCapabilities(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length) override;
  int GetCaptureCapability(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                           uint32_t capabilityNumber, CaptureCapability &capability) override;
  int ShowCaptureSettingsDialogBox(const uint8_t *uniqueIdUTF8, uint32_t uniqueIdUTF8Length,
                                   const uint8_t *dialogTitle, void *parentWindow, uint32_t x,
                                   uint32_t y) override;
  int GetOrientation(const uint8_t *uniqueIdUTF8, RotateCapturedFrame &orientation) override;
  int RegisterObserver(int captureId, ViECaptureObserver &observer) override;
  int DeregisterObserver(int captureId) override;
  int RegisterDevChangedObserver(VideoCaptureDeviceChange &observer) override;
  int DeRegisterDevChangedObserver() override;
  // Const, unlike CheckInitialized and WithCapturer, so it cannot call those helpers and needs its
  // own way to the capturer.
  const char *CurrentDeviceName(int captureId) const override;
  int CurrentDeviceCfgCap(int captureId, CaptureCapability *capability) override;
  int CurrentCaptureState(int captureId, CaptureState *state) override;
  int GetChrCapStatistics(int captureId, LVX_V_CAP_VIE_CHR_STATISTICS *statistics) override;
  int SetChrCapStatistics(int captureId, _LVX_V_CAP_CHR_PARAMS *params) override;
  int SetCapDevCfgStatus(int captureId, int status) override;
  int AllocateCaptureDevice(VieVideoCaptureExternal *pullSource, int &captureId) override;
  int ViECaptureIncomingFrame(int captureId, const RawImage &picture) override;
  // The hook is a reference, so this call cannot express removal; that is what
  // DeregisterCapDataHook is for. The pre-record and input hooks below are pointers and have no
  // matching deregister call.
  int RegisterCapDataHook(int captureId, DataHook &hook) override;
  int RegisterCapFirFrame(int captureId, CapFirFrame &capFirFrame) override;
  int DeregisterCapFirFrame(int captureId) override;
  int DeregisterCapDataHook(int captureId) override;
  int SetCapOutPreRecord(int captureId, DataHook *hook) override;
  int SetCapInputDataHook(int captureId, DataHook *hook, int external) override;
  int SetCapInputPreRecord(int captureId, DataHook *hook, int external) override;
  int EnableCVO(int captureId, int on) override;
  int EnableMetaData(int captureId, int on) override;

 protected:
  // Protected together with the destructor: only a derived class can create this part, and outside
  // code cannot delete an object through a ViECaptureImpl pointer.
  ViECaptureImpl();
  ~ViECaptureImpl() override;

 private:
  // False, with 12000 recorded and traced with the instance id, before Init.
  bool CheckInitialized(const char *notInitialized);
  // op on the capturer under the input manager's read lock; a missing one
  // records 12301 and traces notFound with the id.
  template <class Op>
  int WithCapturer(int captureId, const char *notFound, Op op);
  // An allocation's failure code recorded, -1; 0 passes.
  int Allocated(int result);
  // A capturer's failure recorded as 12313, -1; 0 passes.
  int Refused(int32_t result);
  // Takes the code of a call that has already been made; captureId comes along as a separate
  // argument because the code alone does not name the capturer.
  int ProcessSetting(int captureId, int32_t result);
  void TraceDeviceName(const uint8_t *uniqueIdUTF8, bool named);
  // Static, so it has no object whose hook fields or lock it could use: the caller chooses the
  // hook and passes it in.
  static void CallInputHook(DataHook *hook, const HookParams &params);

  // One slot for the whole interface, not one for each capture id, although the input hook setters
  // take an id. The same goes for _inputPreRecord.
  DataHook *_inputDataHook;
  DataHook *_inputPreRecord;
  CriticalSectionWrapper *_hookCritsect;
};

}  // namespace lvx_engine
