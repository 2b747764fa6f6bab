// CI runs the tests as root: no thread of a test binary may become a real-time
// thread on the machine. The nice values are still applied and checked.
#include "thread_wrapper.h"

namespace {

const bool kKept = (lvx_engine::ThreadWrapper::KeepSchedulingPolicy(true), true);

}  // namespace
