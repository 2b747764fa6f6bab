// Scene modes 1 and 2: three large buffers filled by onBufferReceived and
// handed to the capture module by the thread "YUVEncoderDeliver"; in metadata
// mode flagged buffers pass straight through.
#include <errno.h>

#include "checked_string.h"
#include "video_capture_android.h"
#include "trace.h"

namespace lvx_engine {

namespace {

const int kPoolBuffers = 3;

}  // namespace

CaptureBuffer::CaptureBuffer() : data(new uint8_t[kCapacity]) {}

CaptureBuffer::~CaptureBuffer()
{
  delete[] data;
}

// Replaces the contents with a copy of source. The sign is tested before the cast, which would
// turn a negative size into a huge one. On failure length and flag keep their old values.
bool CaptureBuffer::Fill(const void *source, int size)
{
  if (size < 0 || memcpy_s(data, kCapacity, source, static_cast<size_t>(size)) != 0) {
    LVX_TRACE(kTraceError, -1, "memcpy_s fail!");
    return false;
  }
  length = size;
  flag = 0;
  return true;
}

// Unlinks the oldest buffer under the list's lock, or gives null when the list is empty. The
// buffer is then in no list, so the taker must Append it somewhere again: TearDownPool frees only
// what the lists hold.
CaptureBuffer *VideoCaptureAndroid::TakeFirst(std::list<CaptureBuffer *> &list,
                                              CriticalSectionWrapper *cs)
{
  cs->Enter();
  CaptureBuffer *buffer = nullptr;
  if (!list.empty()) {
    buffer = list.front();
    list.pop_front();
  }
  cs->Leave();
  return buffer;
}

void VideoCaptureAndroid::Append(std::list<CaptureBuffer *> &list, CriticalSectionWrapper *cs,
                                 CaptureBuffer *buffer)
{
  cs->Enter();
  list.push_back(buffer);
  cs->Leave();
}

// Builds the semaphores, locks and free buffers before the thread starts, because
// EncoderDeliverProcess waits on _filledSem and locks _filledCs from its first pass. After a
// failure these stay allocated with _deliverThread null, a state TearDownPool can handle.
int32_t VideoCaptureAndroid::SetUpPool()
{
  sem_init(&_filledSem, 0, 0);
  sem_init(&_usedSem, 0, 0);
  _freeCs = CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone);
  _filledCs = CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone);
  _usedCs = CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone);
  for (int i = 0; i < kPoolBuffers; ++i) {
    _freeList.push_back(new CaptureBuffer());
  }
  _poolReady = true;
  _deliverThread = ThreadWrapper::CreateThread(EncoderDeliverThreadFunction, this, kHighestPriority,
                                               "YUVEncoderDeliver");
  if (_deliverThread == nullptr) {
    LVX_TRACE(kTraceError, _id, "create YUVEncoderDeliver thread failed!");
    return -1;
  }
  unsigned int threadId = 0;
  if (!_deliverThread->Start(threadId)) {
    delete _deliverThread;
    _deliverThread = nullptr;
    LVX_TRACE(kTraceError, _id, "start YUVEncoderDeliver thread failed!");
    return -1;
  }
  return 0;
}

void VideoCaptureAndroid::TearDownPool()
{
  if (_deliverThread != nullptr) {
    _deliverThread->SetNotAlive();
    // Wakes a thread blocked in sem_wait; with no frame coming in, it would otherwise never notice
    // that it is to end.
    sem_post(&_filledSem);
    if (_deliverThread->Stop()) {
      delete _deliverThread;
    }
    _deliverThread = nullptr;
  }
  for (std::list<CaptureBuffer *> *list : {&_freeList, &_filledList, &_usedList}) {
    for (CaptureBuffer *buffer : *list) {
      delete buffer;
    }
    list->clear();
  }
  delete _freeCs;
  delete _filledCs;
  delete _usedCs;
  sem_destroy(&_filledSem);
  sem_destroy(&_usedSem);
  _poolReady = false;
}

// With _metaDataMode 0, a frame goes from the free list to the filled list, and the deliver thread
// then moves it to the used list. If three frames arrive before that thread has run, both the free
// and used lists are empty and a fourth frame is dropped without waiting.
void VideoCaptureAndroid::onBufferReceived(void *buffer, int length, int flag)
{
  LVX_TRACE(kTraceDebug, _id, "onBufferReceived metaData:%d, length:%d, flag:%d", _metaDataMode,
            length, flag);
  if (!_poolReady || buffer == nullptr || length <= 0 || length > CaptureBuffer::kCapacity) {
    LVX_TRACE(kTraceError, _id, "refused buffer of length %d", length);
    return;
  }
  if (_metaDataMode != 0 && flag != 0) {
    IncomingFrame(static_cast<uint8_t *>(buffer), length, _captureCapability, 0, 0, flag);
    return;
  }
  if (flag != 0) {
    return;
  }
  CaptureBuffer *target = TakeFirst(_freeList, _freeCs);
  // Delivered buffers are recycled only in mode 0. In metadata mode the used list receives the
  // copies made below, and taking one back would overwrite a picture just put there.
  if (target == nullptr && _metaDataMode == 0) {
    target = TakeFirst(_usedList, _usedCs);
  }
  if (target == nullptr) {
    return;
  }
  if (!target->Fill(buffer, length)) {
    // Put back even after a failed copy, or the pool would shrink by one buffer.
    Append(_freeList, _freeCs, target);
    return;
  }
  if (_metaDataMode != 0) {
    Append(_usedList, _usedCs, target);
    sem_post(&_usedSem);
  } else {
    Append(_filledList, _filledCs, target);
    sem_post(&_filledSem);
  }
}

int VideoCaptureAndroid::EncoderDeliverThreadFunction(void *object)
{
  return static_cast<VideoCaptureAndroid *>(object)->EncoderDeliverProcess() ? 1 : 0;
}

bool VideoCaptureAndroid::EncoderDeliverProcess()
{
  // A signal can interrupt the wait without a post, so only that case waits again.
  while (sem_wait(&_filledSem) != 0 && errno == EINTR) {
  }
  CaptureBuffer *buffer = TakeFirst(_filledList, _filledCs);
  // The post from TearDownPool comes without a buffer, so an empty list is normal here.
  if (buffer == nullptr) {
    return true;
  }
  // Delivery comes before the Append: once on the used list, the buffer may be refilled by
  // onBufferReceived.
  IncomingFrame(buffer->data, buffer->length, _captureCapability, 0, 0, buffer->flag);
  Append(_usedList, _usedCs, buffer);
  sem_post(&_usedSem);
  return true;
}

}  // namespace lvx_engine
