/* Native windows over an in-memory record: the size of the surface they came
 * from and a reference count. */
#include <android/native_window_jni.h>
#include <stdatomic.h>
#include <stdlib.h>

struct ANativeWindow {
  int32_t width;
  int32_t height;
  /* Atomic, so threads that each hold a reference can acquire and release without a lock. */
  atomic_int references;
};

static int32_t SurfaceField(JNIEnv *env, jobject surface, const char *name)
{
  jclass cls = (*env)->GetObjectClass(env, surface);
  jfieldID field = cls == NULL ? NULL : (*env)->GetFieldID(env, cls, name, "I");
  int32_t value = 0;
  /* A failed GetFieldID leaves a Java exception pending; it must be cleared before the next JNI
     lookup, and the value stays 0. */
  if (field == NULL) {
    (*env)->ExceptionClear(env);
  } else {
    value = (*env)->GetIntField(env, surface, field);
  }
  if (cls != NULL) {
    (*env)->DeleteLocalRef(env, cls);
  }
  return value;
}

ANativeWindow *ANativeWindow_fromSurface(JNIEnv *env, jobject surface)
{
  if (env == NULL || surface == NULL) {
    return NULL;
  }
  ANativeWindow *window = malloc(sizeof(*window));
  if (window == NULL) {
    return NULL;
  }
  /* The size is read once here; later changes to the surface don't reach the window. */
  window->width = SurfaceField(env, surface, "width");
  window->height = SurfaceField(env, surface, "height");
  atomic_init(&window->references, 1);
  return window;
}

void ANativeWindow_acquire(ANativeWindow *window)
{
  if (window != NULL) {
    atomic_fetch_add(&window->references, 1);
  }
}

void ANativeWindow_release(ANativeWindow *window)
{
  /* atomic_fetch_sub returns the count from before, so only the caller that saw 1 frees: with two
     holders the first release sees 2 and keeps the window, the second sees 1. */
  if (window != NULL && atomic_fetch_sub(&window->references, 1) == 1) {
    free(window);
  }
}

int32_t ANativeWindow_getWidth(ANativeWindow *window)
{
  return window == NULL ? -1 : window->width;
}

int32_t ANativeWindow_getHeight(ANativeWindow *window)
{
  return window == NULL ? -1 : window->height;
}
