// The trace singleton behind the static Trace operations: two record buffers
// filled by any thread and delivered to the sink by the writer thread "Trace".
#pragma once

#include <stdint.h>

#include <atomic>

#include "critical_section_wrapper.h"
#include "event_wrapper.h"
#include "thread_wrapper.h"
#include "trace.h"

namespace lvx_engine {

// kTraceReleaseUse ends a kTraceUse. Only the release of the last reference
// taken with kTraceAddRef destroys the trace, on that caller's thread and after
// the operations in flight have ended: an operation in flight may run on the
// writer thread itself, which cannot stop and delete itself.
enum TraceCount { kTraceRelease = 0, kTraceAddRef = 1, kTraceUse = 2, kTraceReleaseUse = 3 };

constexpr int kTraceMaxMessageSize = 400;
constexpr int kTraceMaxQueue = 1000;
constexpr int kTraceKeptOnOverflow = 250;

class TraceImpl : public Trace {
 public:
  static TraceImpl *StaticInstance(TraceCount op, TraceLevel level = kTraceError);
  static TraceImpl *GetTrace(TraceLevel level = kTraceError);
  static TraceImpl *CreateInstance();

  ~TraceImpl() override;

  void AddImpl(int traceClass, TraceLevel level, char *text);
  // Queues a record without immediate delivery, only while a sink is installed.
  void AddBufferedOnly(int traceClass, TraceLevel level, const char *text);
  void AddMessageToList(const char *text, uint16_t length, TraceLevel level, int traceClass);
  bool WriteToFile();
  bool TraceProcThread();
  int SetTraceCallbackImpl(TraceCallback *callback);
  static bool TraceCheck(unsigned int value);
  int SetTraceFileImpl()
  {
    return 0;
  }
  int TraceFileImpl()
  {
    return 0;
  }

  // Platform formats of the record pieces; each writes into a 400-byte buffer.
  virtual int AddThreadId(char *traceMessage) const = 0;
  virtual int AddTime(char *traceMessage, TraceLevel level) = 0;
  virtual int AddBuildInfo(char *traceMessage) const = 0;
  virtual int AddDateTimeInfo(char *traceMessage) const = 0;

 protected:
  TraceImpl();
  void StartThread();
  void StopThread();

 private:
  static int Run(void *obj);

  CriticalSectionWrapper *critsectInterface_;
  std::atomic<TraceCallback *> callback_{nullptr};
  ThreadWrapper *thread_;
  EventWrapper *event_;
  CriticalSectionWrapper *critsectArray_;
  // Keeps two deliveries (writer thread and Flush) from overlapping.
  CriticalSectionWrapper *critsectDelivery_;
  uint16_t nextFreeIdx_[2];
  int traceClass_[2][kTraceMaxQueue];
  TraceLevel level_[2][kTraceMaxQueue];
  uint16_t length_[2][kTraceMaxQueue];
  char *messageQueue_[2][kTraceMaxQueue];
  uint8_t activeQueue_;
  char *block_;
};

}  // namespace lvx_engine
