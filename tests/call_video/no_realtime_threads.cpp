// CI runs the tests as root: the engine's threads ask for real-time priority,
// which must not reach the machine. The test process gives up the capability
// that grants it before main, so those requests fail as they do for an app.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool DropSysNice()
{
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
  data[CAP_TO_INDEX(CAP_SYS_NICE)].permitted &= ~CAP_TO_MASK(CAP_SYS_NICE);
  return syscall(SYS_capset, &header, data) == 0;
}

const bool kDropped = DropSysNice();

}  // namespace
