// One worker thread per engine that calls Process of every registered module
// once it is due.
#pragma once

#include "module.h"

namespace lvx_engine {

class ProcessThread {
 public:
  static ProcessThread *CreateProcessThread();
  static void DestroyProcessThread(ProcessThread *module);

  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  // -1 when the module is already registered.
  virtual int32_t RegisterModule(const Module *module) = 0;
  // -1 when the module is not registered. Once it returns, the module is not
  // called again.
  virtual int32_t DeRegisterModule(const Module *module) = 0;

 protected:
  virtual ~ProcessThread() {}
};

}  // namespace lvx_engine
