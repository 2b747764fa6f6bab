#pragma once

#include "critical_section_wrapper.h"
#include "event_wrapper.h"
#include "list_wrapper.h"
#include "process_thread.h"
#include "sys_info_get_wrapper.h"
#include "thread_wrapper.h"

namespace lvx_engine {

class ProcessThreadImpl : public ProcessThread {
 public:
  ProcessThreadImpl();
  ~ProcessThreadImpl() override;

  int32_t Start() override;
  int32_t Stop() override;
  int32_t RegisterModule(const Module *module) override;
  int32_t DeRegisterModule(const Module *module) override;

 protected:
  static int Run(void *obj);
  bool Process();

 private:
  // Lowers waitMs to the earliest due time of the modules; false for a null module.
  bool EarliestWait(int32_t &waitMs);
  // Calls the due modules; false for a null module.
  bool ProcessDueModules();
  bool Stopped();

  EventWrapper *_timeEvent;
  CriticalSectionWrapper *_critSectModules;
  ListWrapper _modules;
  ThreadWrapper *_thread;
  SysInfoGetWrapper *_sysInfo;
};

}  // namespace lvx_engine
