// SRTP choices the application makes for a channel; the values reach libsrtp2's
// policy unchanged.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// libsrtp2's authentication ids; 1 or more puts a tag on every packet.
enum AuthenticationTypes : int32_t { kAuthNull = 0, kAuthHmacSha1 = 3 };

}  // namespace lvx_engine
