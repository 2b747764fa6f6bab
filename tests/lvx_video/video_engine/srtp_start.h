// libsrtp2 starts once per process and refuses a second srtp_init, so the
// tests of the binary share this one start; srtp_create shows a failed one.
#pragma once

#include <srtp2/srtp.h>

namespace lvx_test {

inline void StartSrtp()
{
  static const srtp_err_status_t status = srtp_init();
  (void)status;
}

}  // namespace lvx_test
