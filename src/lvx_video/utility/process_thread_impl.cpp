/*
 * Runs registered modules on one worker thread, calling each of them once it reports that it is
 * due. Start creates the thread, whose callback Run performs a Process cycle: find the shortest
 * wait, sleep on the event, then call the due modules. The module list and the thread pointer are
 * shared with callers and guarded by one lock; the event cuts the sleep short on registration and
 * on Stop. Stop has to succeed before the object is destroyed, since the worker uses the lock, the
 * event and the list.
 */
#include "process_thread_impl.h"

#include <unistd.h>

#include "trace.h"

namespace lvx_engine {

namespace {

constexpr int32_t kForegroundWaitMs = 100;
constexpr int32_t kBackgroundWaitMs = 500;
constexpr unsigned char kAppStateBackground = 2;

Module *ModuleOf(ListItem *item)
{
  return static_cast<Module *>(item->GetItem());
}

}  // namespace

ProcessThread *ProcessThread::CreateProcessThread()
{
  LVX_TRACE(kTraceDebug, -1, "CreateProcessThread()");
  return new ProcessThreadImpl();
}

void ProcessThread::DestroyProcessThread(ProcessThread *module)
{
  LVX_TRACE(kTraceDebug, -1, "DestroyProcessThread()");
  delete module;
}

ProcessThreadImpl::ProcessThreadImpl()
    : _timeEvent(EventWrapper::Create()),
      // Re-entered: a module's Process runs under it and may register or deregister modules.
      _critSectModules(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _thread(nullptr),
      _sysInfo(SysInfoGetWrapper::CreateSysInfoGet())
{
  LVX_TRACE(kTraceDebug, -1, "created");
}

ProcessThreadImpl::~ProcessThreadImpl()
{
  delete _critSectModules;
  delete _timeEvent;
  delete _sysInfo;
  // Empties the list only; nothing here deletes the modules, which remain the business of whoever
  // registered them.
  while (_modules.PopFront() == 0) {
  }
  LVX_TRACE(kTraceDebug, -1, "deleted");
}

int32_t ProcessThreadImpl::Start()
{
  _critSectModules->Enter();
  int32_t result = 0;
  if (_thread != nullptr) {
    result = -1;
  } else {
    // The lock is still held, so the first cycle of the new thread blocks in Process until Start
    // has finished with _thread.
    _thread = ThreadWrapper::CreateThread(Run, this, kNormalPriority, "ProcessThread");
    unsigned int id = 0;
    if (_thread == nullptr) {
      result = -1;
    } else if (!_thread->Start(id)) {
      delete _thread;
      _thread = nullptr;
      result = -1;
    }
  }
  _critSectModules->Leave();
  return result;
}

int32_t ProcessThreadImpl::Stop()
{
  _critSectModules->Enter();
  if (_thread == nullptr) {
    _critSectModules->Leave();
    return 0;
  }
  _thread->SetNotAlive();
  // Ends a sleep in Process early, which could otherwise last up to 500 ms.
  _timeEvent->Set();
  ThreadWrapper *thread = _thread;
  // Cleared under the lock because Stopped() reads it to tell a wake-up by Stop from one by
  // RegisterModule.
  _thread = nullptr;
  // Released before thread->Stop(), since the worker needs this lock to finish its cycle.
  _critSectModules->Leave();
  if (!thread->Stop()) {
    return -1;
  }
  delete thread;
  return 0;
}

int32_t ProcessThreadImpl::RegisterModule(const Module *module)
{
  LVX_TRACE(kTraceDebug, -1, "RegisterModule(module:0x%x)",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
  _critSectModules->Enter();
  ListItem *item = _modules.First();
  for (unsigned int i = 0; item != nullptr && i < _modules.GetSize(); ++i) {
    if (module == ModuleOf(item)) {
      _critSectModules->Leave();
      return -1;
    }
    item = _modules.Next(item);
  }
  _modules.PushFront(module);
  LVX_TRACE(kTraceInfo, -1, "number of registered modules has increased to %d",
            static_cast<int>(_modules.GetSize()));
  _timeEvent->Set();  // the new module is considered at once
  _critSectModules->Leave();
  return 0;
}

// Returns -1 for a module that is not in the list. Modules run under the same lock, so a call from
// another thread waits for the current pass to end, and the worker does not call the module after
// that.
int32_t ProcessThreadImpl::DeRegisterModule(const Module *module)
{
  LVX_TRACE(kTraceDebug, -1, "DeRegisterModule(module:0x%x)",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
  _critSectModules->Enter();
  int32_t result = -1;
  ListItem *item = _modules.First();
  for (unsigned int i = 0; item != nullptr && i < _modules.GetSize(); ++i) {
    if (module == ModuleOf(item)) {
      result = _modules.Erase(item);
      LVX_TRACE(kTraceInfo, -1, "number of registered modules has decreased to %d",
                static_cast<int>(_modules.GetSize()));
      break;
    }
    item = _modules.Next(item);
  }
  _critSectModules->Leave();
  return result;
}

int ProcessThreadImpl::Run(void *obj)
{
  return static_cast<ProcessThreadImpl *>(obj)->Process() ? 1 : 0;
}

// The caller holds the lock and passes the longest allowed sleep in waitMs. With 100 and modules
// due in 40 and 250 ms it becomes 40; a module that is overdue by 5 ms may make it -5, and Process
// then skips the sleep.
bool ProcessThreadImpl::EarliestWait(int32_t &waitMs)
{
  ListItem *item = _modules.First();
  for (unsigned int i = 0; item != nullptr && i < _modules.GetSize(); ++i) {
    Module *module = ModuleOf(item);
    if (module == nullptr) {
      return false;
    }
    const int32_t timeToNext = module->TimeUntilNextProcess();
    if (timeToNext < waitMs) {
      waitMs = timeToNext;
    }
    item = _modules.Next(item);
  }
  return true;
}

bool ProcessThreadImpl::ProcessDueModules()
{
  ListItem *item = _modules.First();
  for (unsigned int i = 0; item != nullptr && i < _modules.GetSize(); ++i) {
    Module *module = ModuleOf(item);
    if (module == nullptr) {
      return false;
    }
    // Asked afresh: after an early wake-up a module may not be due yet.
    if (module->TimeUntilNextProcess() < 1) {
      module->Process();
    }
    item = _modules.Next(item);
  }
  return true;
}

bool ProcessThreadImpl::Stopped()
{
  _critSectModules->Enter();
  const bool stopped = _thread == nullptr;
  _critSectModules->Leave();
  return stopped;
}

// One cycle: sleep until the earliest module is due (at most 100 ms, 500 ms in
// the background), then call every module that is due.
bool ProcessThreadImpl::Process()
{
  // Starts at 0 so that the foreground limit applies if the call leaves it unset.
  unsigned char appState = 0;
  _sysInfo->GetAppState(&appState);
  _critSectModules->Enter();
  int32_t waitMs = appState == kAppStateBackground ? kBackgroundWaitMs : kForegroundWaitMs;
  // Without modules there is no due time to sleep towards, so the cycle ends here after a brief
  // pause.
  if (_modules.First() == nullptr) {
    usleep(100);
    _critSectModules->Leave();
    return true;
  }
  if (!EarliestWait(waitMs)) {
    _critSectModules->Leave();
    return false;
  }
  // The sleep must happen without the lock, or RegisterModule and Stop could not get in to set the
  // event.
  _critSectModules->Leave();

  if (waitMs >= 1) {
    // A timeout and a signal both lead on to the modules; only an error gives up this cycle, and
    // the next one works out the wait again.
    if (_timeEvent->Wait(static_cast<unsigned long>(waitMs)) == kEventError) {
      return true;
    }
    if (Stopped()) {
      return false;
    }
  }

  // The list may have changed during the sleep, so ProcessDueModules walks it from the start and
  // keeps nothing from the first walk.
  _critSectModules->Enter();
  const bool carryOn = ProcessDueModules();
  _critSectModules->Leave();
  return carryOn;
}

}  // namespace lvx_engine
