/* Native windows, as the Camera2 back end reads a preview surface's size. */
#ifndef CORVANE_ANDROID_NATIVE_WINDOW_H
#define CORVANE_ANDROID_NATIVE_WINDOW_H

#include <stdint.h>

#include "corvane_platform_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ANativeWindow ANativeWindow;

/* Takes a further reference; ANativeWindow_release gives one back and frees
 * the window with the last. Both ignore a null window. */
CORVANE_PLATFORM_API void ANativeWindow_acquire(ANativeWindow *window);
CORVANE_PLATFORM_API void ANativeWindow_release(ANativeWindow *window);

/* The window's size in pixels, or -1 for a null window. */
CORVANE_PLATFORM_API int32_t ANativeWindow_getWidth(ANativeWindow *window);
CORVANE_PLATFORM_API int32_t ANativeWindow_getHeight(ANativeWindow *window);

#ifdef __cplusplus
}
#endif

#endif
