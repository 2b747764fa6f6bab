/*
 * Resolves paths to their canonical form for a caller's buffer and sets the length of open files,
 * with 0 for success and -1 for failure.
 */
#include <android/log.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "lvx_v_frame.h"

int LVX_RealPath(char *destination, size_t size, const char *path)
{
  char resolved[PATH_MAX + 1] = {};
  // The logged errno belongs to realpath only when both pointers are non-null.
  if (destination == nullptr || path == nullptr || realpath(path, resolved) == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_WARN,
                    "#LOG# errno(%d) getRealPath failed(src:%s)", errno,
                    path != nullptr ? path : "");
    return -1;
  }
  size_t length = strlen(resolved);
  // The terminator counts: ten characters need a size of 11.
  if (length + 1 > size) {
    LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_WARN,
                    "#LOG# canonicalized path size bigger than dstsize(%d)",
                    static_cast<int>(size));
    return -1;
  }
  memcpy(destination, resolved, length + 1);
  return 0;
}

int LVX_Ftruncate(int descriptor, off_t length)
{
  return ftruncate(descriptor, length);
}
