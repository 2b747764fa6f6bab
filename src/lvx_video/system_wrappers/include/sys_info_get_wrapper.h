// Device questions for the rest of the engine: cores as the application's Java
// class counts them, Android properties and the application state.
#pragma once

namespace lvx_engine {

class SysInfoGetWrapper {
 public:
  static SysInfoGetWrapper *CreateSysInfoGet();

  virtual ~SysInfoGetWrapper() {}
  // 0 active .. 2 background; one process-wide value.
  virtual int SetAppState(unsigned char state) = 0;
  virtual int GetAppState(unsigned char *state) = 0;
};

class SysInfoGetAndroid : public SysInfoGetWrapper {
 public:
  // A null VM releases the Java objects. 0, or -1.
  static int SetAndroidObjects(void *javaVM, void *javaContext);
  static int NumOfCpuCores();
  static int NumOfAvailableCpuCores();
  static int SdkVersion();
  static const char *BoardPlatform();
  static const char *ProductManufacturer();
  static const char *ProductModel();

  int SetAppState(unsigned char state) override;
  int GetAppState(unsigned char *state) override;
};

}  // namespace lvx_engine
