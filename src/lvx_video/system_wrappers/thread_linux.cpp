/*
 * Calls a given function over and over on a detached pthread until it returns 0 or the thread is
 * told to stop. Start launches the thread and waits for the event that Run sets; Stop clears the
 * alive flag and polls the dead flag, since a detached thread cannot be joined. What both sides
 * touch sits in a State held by shared_ptr. Deleting the ThreadLinux does not end the thread, so
 * Stop has to succeed before the object behind obj goes away.
 */
#include "thread_linux.h"

#include <errno.h>
#include <jni.h>
#include <sched.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "checked_string.h"
#include "jvm_handle.h"
#include "trace.h"

namespace lvx_engine {

namespace {

constexpr size_t kStackSize = 0x100000;
constexpr int kRealtimeSchedPriority = 40;
constexpr unsigned long kStartTimeoutMs = 10000;
// With the 2 ms pause in Stop this makes a wait of about 10 seconds.
constexpr int kStopPolls = 5000;
constexpr jint kJniVersion = 0x00010004;

std::atomic<bool> g_keepSchedulingPolicy{false};

// Must run on the ending thread itself, because GetEnv and DetachCurrentThread act on the caller.
// GetEnv serves as the test for being attached; a thread attached through JNI has to detach before
// it exits.
void DetachFromJava(const char *name)
{
  JavaVM *vm = g_JavaVM;
  if (vm == nullptr) {
    return;
  }
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), kJniVersion) != JNI_OK) {
    LVX_TRACE(kTraceInfo, -1, "Thread with name:%s hasn't attached", name);
    return;
  }
  LVX_TRACE(kTraceError, -1, "Thread with name:%s has attached,should be detached", name);
  if (vm->DetachCurrentThread() < 0) {
    LVX_TRACE(kTraceError, -1, "Thread with name:%s Could not detach thread from JVM", name);
  }
}

}  // namespace

ThreadWrapper *ThreadWrapper::CreateThread(ThreadRunFunction func, void *obj, ThreadPriority prio,
                                           const char *threadName)
{
  return ThreadLinux::Create(func, obj, prio, threadName);
}

void ThreadWrapper::KeepSchedulingPolicy(bool keep)
{
  g_keepSchedulingPolicy.store(keep);
}

ThreadLinux::ThreadLinux(ThreadRunFunction func, void *obj, ThreadPriority prio)
    : state_(std::make_shared<State>()), prio_(prio)
{
  state_->runFunction.store(func);
  state_->obj = obj;
  // When no event results, construction still goes on; Start finds the empty pointer and returns
  // false.
  state_->startEvent.reset(EventWrapper::Create());
  memset(&attr_, 0, sizeof(attr_));
}

ThreadWrapper *ThreadLinux::Create(ThreadRunFunction func, void *obj, ThreadPriority prio,
                                   const char *threadName)
{
  ThreadLinux *thread = new ThreadLinux(func, obj, prio);
  if (threadName != nullptr) {
    thread->state_->named = true;
    int err = strncpy_s(thread->state_->name, sizeof(thread->state_->name), threadName,
                        sizeof(thread->state_->name));
    // A failed name copy is only logged: the thread is still created and still counts as named.
    if (err != 0) {
      LVX_TRACE(kTraceError, -1, "strncpy_s failed, err = %d\n", err);
    }
  }
  if (pthread_attr_init(&thread->attr_) != 0) {
    LVX_TRACE(kTraceError, -1, "Thread attribute initial failed");
    delete thread;
    return nullptr;
  }
  return thread;
}

ThreadLinux::~ThreadLinux()
{
  pthread_attr_destroy(&attr_);
}

// Only a request: the loop ends once the current call of the run function has returned. Stop makes
// the same request and also waits.
void ThreadLinux::SetNotAlive()
{
  state_->alive.store(0);
}

bool ThreadLinux::SetAffinity(const int *, unsigned int)
{
  return false;
}

bool ThreadLinux::Shutdown()
{
  return false;
}

bool ThreadLinux::Start(unsigned int &id)
{
  State &state = *state_;
  if (state.runFunction.load() == nullptr || !state.startEvent) {
    return false;
  }
  // The pthread calls return 0 or an error number, so the OR stays 0 only while all of them
  // succeed. Otherwise the logged number may mix several codes.
  int result = pthread_attr_setdetachstate(&attr_, PTHREAD_CREATE_DETACHED);
  result |= pthread_attr_setstacksize(&attr_, kStackSize);
  LVX_TRACE(kTraceInfo, -1, "pthread_attr_setstacksize result1=%d", result);
  result |= pthread_attr_setscope(&attr_, PTHREAD_SCOPE_SYSTEM);
  LVX_TRACE(kTraceInfo, -1, "pthread_attr_setscope result=%d", result);
  LVX_TRACE(kTraceInfo, -1, "set thread attr policy name=%s policy=%d", state.name, SCHED_RR);

  // Reset comes before the thread exists, so that a signal left from an earlier start cannot end
  // the wait below too soon.
  state.startEvent->Reset();
  // The new thread gets a share of its own through the void pointer. StartThread frees it; when
  // pthread_create fails nobody receives it, so it is deleted here.
  auto *share = new std::shared_ptr<State>(state_);
  int created = pthread_create(&thread_, &attr_, StartThread, share);
  if (created != 0) {
    delete share;
  }
  result |= created;
  if (result != 0) {
    LVX_TRACE(kTraceError, -1, "pthread_create failed name=%s result=%d ", state.name, result);
    return false;
  }
  if (state.startEvent->Wait(kStartTimeoutMs) != kEventSignaled) {
    state.runFunction.store(nullptr);  // a late thread ends without calling it
    return false;
  }
  id = static_cast<unsigned int>(thread_);

  const int minPrio = sched_get_priority_min(SCHED_RR);
  const int maxPrio = sched_get_priority_max(SCHED_RR);
  if (minPrio == -1 || maxPrio == -1) {
    return false;
  }
  if (!g_keepSchedulingPolicy.load()) {
    sched_param param;
    param.sched_priority = kRealtimeSchedPriority;
    // Realtime scheduling needs a privilege that ordinary processes lack, so a refusal such as
    // EPERM is accepted and the thread keeps its policy; only EINVAL fails the start.
    if (pthread_setschedparam(thread_, SCHED_RR, &param) == EINVAL) {
      return false;
    }
  }
  // Possible only after the wait above, because Run stores the tid just before it signals.
  setThreadPriority(prio_);
  LogSchedulingInfo(minPrio, maxPrio);
  return true;
}

// On Linux, PRIO_PROCESS with a thread id changes that one thread. The result of setpriority is
// not looked at, so true means only that the priority was in range.
bool ThreadLinux::setThreadPriority(ThreadPriority priority)
{
  if (priority < kLowPriority || priority > kRealtimePriority) {
    LVX_TRACE(kTraceError, -1, "setThreadPriority policy failed!");
    return false;
  }
  // Priorities 1..5 map to nice values -2..-10.
  setpriority(PRIO_PROCESS, static_cast<id_t>(state_->tid.load()), -2 * priority);
  return true;
}

bool ThreadLinux::setIOSThreadPriority(int priority)
{
  int policy = 0;
  sched_param param;
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
    return false;
  }
  const int minPrio = sched_get_priority_min(policy);
  const int maxPrio = sched_get_priority_max(policy);
  // Clamps to the range of the current policy. SCHED_RR spans 1 to 99 on Linux, so 120 becomes 99
  // and 0 becomes 1; under SCHED_OTHER both limits are 0 and any request becomes 0.
  param.sched_priority = priority < minPrio ? minPrio : (priority > maxPrio ? maxPrio : priority);
  return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

void ThreadLinux::LogSchedulingInfo(int minPrio, int maxPrio)
{
  int policy = 0;
  sched_param param;
  if (pthread_getschedparam(thread_, &policy, &param) != EINVAL) {
    LVX_TRACE(kTraceDebug, -1, "Thread info: name=%s policy=%d prio=%d minPri=%d maxPri=%d",
              state_->name, policy, param.sched_priority, minPrio, maxPrio);
  }
  int attrPolicy = 0;
  if (pthread_attr_getschedpolicy(&attr_, &attrPolicy) == 0) {
    LVX_TRACE(kTraceDebug, -1, "THREAD:Thread with name=%s, attr policy=%d result=%d", state_->name,
              attrPolicy, 0);
  }
}

void *ThreadLinux::StartThread(void *arg)
{
  std::shared_ptr<State> *share = static_cast<std::shared_ptr<State> *>(arg);
  // The copy is taken before the delete, so the State keeps an owner until Run has returned.
  std::shared_ptr<State> state = *share;
  delete share;
  Run(state);
  return nullptr;
}

void ThreadLinux::Run(const std::shared_ptr<State> &statePtr)
{
  State &state = *statePtr;
  const int tid = static_cast<int>(syscall(SYS_gettid));
  int unset = -1;
  state.tid.compare_exchange_strong(unset, tid);
  // The flags are set before the signal. Otherwise a Stop right after Start could have its alive =
  // 0 overwritten by this store, or find dead still 1 and return while the thread runs.
  state.alive.store(1);
  state.dead.store(0);
  state.startEvent->Set();

  if (state.named) {
    LVX_TRACE(kTraceDebug, -1, "THREAD:Thread with id:%d name:%s started ", tid, state.name);
    prctl(PR_SET_NAME, state.name);
  } else {
    LVX_TRACE(kTraceDebug, -1, "THREAD:Thread with id:%d without name started", tid);
  }

  uint16_t calls = 0;
  while (state.alive.load()) {
    // Loaded anew on each pass, so the null that a timed-out Start stores ends the loop without a
    // call.
    ThreadRunFunction run = state.runFunction.load();
    if (run == nullptr || run(state.obj) == 0) {
      state.alive.store(0);
    }
    if (++calls == 1000) {
      calls = 0;
      if (state.named) {
        LVX_TRACE(kTraceInfo, -1, "THREAD:Thread with id:%d name:%s run ", tid, state.name);
        prctl(PR_SET_NAME, state.name);
      } else {
        LVX_TRACE(kTraceInfo, -1, "THREAD:Thread with id:%d without name run", tid);
      }
    }
  }

  DetachFromJava(state.name);
  if (strcmp(state.name, "Trace") == 0) {
    state.dead.store(1);  // the trace is being torn down
    return;
  }
  if (state.named) {
    LVX_TRACE(kTraceDebug, -1, "THREAD:Thread with name:%s stopped", state.name);
  } else {
    LVX_TRACE(kTraceDebug, -1, "THREAD:Thread without name stopped");
  }
  // Comes last, because a caller whose Stop sees it may free obj and the ThreadLinux at once. The
  // State itself survives through the share held in StartThread.
  state.dead.store(1);
}

// dead starts at 1, so stopping a thread that was never started returns true at once. False means
// the thread is still running, for example inside a long call of the run function.
bool ThreadLinux::Stop()
{
  state_->alive.store(0);
  const timespec pause = {0, 2 * 1000 * 1000};
  for (int i = 0; i < kStopPolls; ++i) {
    if (state_->dead.load()) {
      return true;
    }
    nanosleep(&pause, nullptr);
  }
  return state_->dead.load() != 0;
}

}  // namespace lvx_engine
