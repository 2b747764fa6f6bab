#include "trace_impl.h"

#include <string.h>

#include <new>

#include "critical_section_linux.h"
#include "tick_time.h"
#include "trace_linux.h"

namespace lvx_engine {

namespace {

constexpr char kMissingMessages[] = "WARNING MISSING TRACE MESSAGES\n";

// Made on first use and never destroyed: records may come until the process ends.
// It lives in the library's own storage, not on the heap: a service that unloads the
// library and loads it again would otherwise lose one lock each time.
CriticalSectionWrapper &StaticLock()
{
  alignas(CriticalSectionLinux) static unsigned char storage[sizeof(CriticalSectionLinux)];
  // Re-entered: CreateInstance runs under it and the thread it starts traces.
  static CriticalSectionWrapper *lock = new (storage) CriticalSectionLinux(LockReentry::kRecursive);
  return *lock;
}

int g_owners = 0;  // references of CreateTrace
int g_users = 0;   // operations in flight
TraceImpl *g_instance = nullptr;

}  // namespace

TraceImpl *TraceImpl::StaticInstance(TraceCount op, TraceLevel)
{
  CriticalSectionWrapper &lock = StaticLock();
  lock.Enter();
  TraceImpl *result = nullptr;
  switch (op) {
    case kTraceAddRef:
      if (++g_owners == 1) {
        g_instance = CreateInstance();
      }
      result = g_instance;
      break;
    case kTraceUse:
      // No use while the first reference is still creating the trace.
      if (g_instance != nullptr) {
        ++g_users;
        result = g_instance;
      }
      break;
    case kTraceReleaseUse:
      --g_users;
      break;
    case kTraceRelease:
      if (g_owners == 0) {
        break;
      }
      if (--g_owners == 0) {
        TraceImpl *old = g_instance;
        g_instance = nullptr;
        while (g_users > 0) {
          lock.Leave();
          TickTime::SleepMS(1);
          lock.Enter();
        }
        lock.Leave();
        delete old;
        return nullptr;
      }
      result = g_instance;
      break;
  }
  lock.Leave();
  return result;
}

TraceImpl *TraceImpl::GetTrace(TraceLevel level)
{
  return StaticInstance(kTraceUse, level);
}

TraceImpl *TraceImpl::CreateInstance()
{
  TraceImpl *trace = new TraceLinux();
  trace->StartThread();
  return trace;
}

TraceImpl::TraceImpl()
    // Re-entered: the sink's Print runs under it and may trace again.
    : critsectInterface_(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      thread_(ThreadWrapper::CreateThread(Run, this, kHighestPriority, "Trace")),
      event_(EventWrapper::Create()),
      critsectArray_(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      // Re-entered: the sink's Print runs under it and may call Trace::Flush.
      critsectDelivery_(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      nextFreeIdx_{0, 0},
      activeQueue_(0),
      block_(new char[2 * kTraceMaxQueue * kTraceMaxMessageSize])
{
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < kTraceMaxQueue; ++i) {
      traceClass_[b][i] = 0;
      level_[b][i] = kTraceError;
      length_[b][i] = 0;
      messageQueue_[b][i] = block_ + (b * kTraceMaxQueue + i) * kTraceMaxMessageSize;
    }
  }
}

void TraceImpl::StartThread()
{
  unsigned int id = 0;
  if (thread_ == nullptr || !thread_->Start(id)) {
    // Without the writer only immediate deliveries and Flush reach the sink.
    TickTime::SleepMS(10);
  }
}

void TraceImpl::StopThread()
{
  if (thread_ == nullptr) {
    return;
  }
  thread_->SetNotAlive();
  event_->Set();
  TickTime::SleepMS(10);
  event_->Set();
  if (thread_->Stop()) {
    delete thread_;
  }
  thread_ = nullptr;
}

TraceImpl::~TraceImpl()
{
  StopThread();
  critsectInterface_->Enter();  // a delivery in progress finishes first
  critsectInterface_->Leave();
  delete event_;
  delete critsectInterface_;
  delete critsectArray_;
  delete critsectDelivery_;
  delete[] block_;
  Trace::SetLevelFilter(0);
}

int TraceImpl::Run(void *obj)
{
  return static_cast<TraceImpl *>(obj)->TraceProcThread() ? 1 : 0;
}

bool TraceImpl::TraceProcThread()
{
  if (event_->Wait(1000) == kEventSignaled) {
    WriteToFile();
  }
  return true;
}

int TraceImpl::SetTraceCallbackImpl(TraceCallback *callback)
{
  critsectInterface_->Enter();
  callback_.store(callback);
  critsectInterface_->Leave();
  return 0;
}

void TraceImpl::AddImpl(int traceClass, TraceLevel level, char *text)
{
  critsectInterface_->Enter();
  TraceCallback *callback = callback_.load();
  if (callback == nullptr) {
    critsectInterface_->Leave();
    return;  // nothing is recorded while no sink is installed
  }
  // The length is taken before an immediate delivery, which may append its
  // line end to the text in place.
  const size_t length = strlen(text);
  if (traceClass == kTraceClassApi || level == kTraceError) {
    callback->Print(traceClass, level, text, static_cast<int>(length), 0);
  }
  critsectInterface_->Leave();
  AddMessageToList(text, static_cast<uint16_t>(length), level, traceClass);
  event_->Set();
}

void TraceImpl::AddBufferedOnly(int traceClass, TraceLevel level, const char *text)
{
  critsectInterface_->Enter();
  const bool installed = callback_.load() != nullptr;
  critsectInterface_->Leave();
  if (!installed) {
    return;
  }
  AddMessageToList(text, static_cast<uint16_t>(strlen(text)), level, traceClass);
  event_->Set();
}

void TraceImpl::AddMessageToList(const char *text, uint16_t length, TraceLevel level,
                                 int traceClass)
{
  critsectArray_->Enter();
  const uint8_t b = activeQueue_;
  uint16_t i = nextFreeIdx_[b];
  if (i >= kTraceMaxQueue) {
    if (callback_.load() != nullptr) {
      critsectArray_->Leave();
      return;  // full until the buffers are swapped
    }
    // No sink to deliver to: keep the newest records.
    const int from = kTraceMaxQueue - kTraceKeptOnOverflow;
    for (int k = 0; k < kTraceKeptOnOverflow; ++k) {
      memcpy(messageQueue_[b][k], messageQueue_[b][from + k], length_[b][from + k]);
      length_[b][k] = length_[b][from + k];
      level_[b][k] = level_[b][from + k];
      traceClass_[b][k] = traceClass_[b][from + k];
    }
    i = kTraceKeptOnOverflow;
  }
  if (length > kTraceMaxMessageSize - 2) {
    length = kTraceMaxMessageSize - 2;
  }
  traceClass_[b][i] = traceClass;
  level_[b][i] = level;
  length_[b][i] = length;
  memcpy(messageQueue_[b][i], text, length);
  nextFreeIdx_[b] = static_cast<uint16_t>(i + 1);
  if (nextFreeIdx_[b] == kTraceMaxQueue - 1) {
    const uint16_t warningLength = sizeof(kMissingMessages) - 1;
    memcpy(messageQueue_[b][kTraceMaxQueue - 1], kMissingMessages, warningLength);
    length_[b][kTraceMaxQueue - 1] = warningLength;
    level_[b][kTraceMaxQueue - 1] = kTraceWarning;
    traceClass_[b][kTraceMaxQueue - 1] = kTraceClassInternal;
    nextFreeIdx_[b] = kTraceMaxQueue;
  }
  critsectArray_->Leave();
}

bool TraceImpl::WriteToFile()
{
  critsectDelivery_->Enter();
  critsectArray_->Enter();
  const uint8_t b = activeQueue_;
  const uint16_t n = nextFreeIdx_[b];
  nextFreeIdx_[b] = 0;
  activeQueue_ = b == 0 ? 1 : 0;
  critsectArray_->Leave();
  if (n > 0) {
    critsectInterface_->Enter();
    for (uint16_t i = 0; i < n; ++i) {
      TraceCallback *callback = callback_.load();
      if (callback != nullptr) {
        callback->Print(traceClass_[b][i], level_[b][i], messageQueue_[b][i], length_[b][i], 1);
      }
    }
    critsectInterface_->Leave();
  }
  critsectDelivery_->Leave();
  return true;
}

}  // namespace lvx_engine
