/* The native window behind a Java surface. */
#ifndef CORVANE_ANDROID_NATIVE_WINDOW_JNI_H
#define CORVANE_ANDROID_NATIVE_WINDOW_JNI_H

#include <android/native_window.h>
#include <jni.h>

#include "corvane_platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new window with one reference for a surface object, or null for a null
 * surface. On Linux the surface's size is read from its int fields "width"
 * and "height" (0 when it has none). */
CORVANE_PLATFORM_API ANativeWindow *ANativeWindow_fromSurface(JNIEnv *env, jobject surface);

#ifdef __cplusplus
}
#endif

#endif
