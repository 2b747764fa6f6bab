// The engine object's handle and the process-wide set-up calls that need no
// engine: trace filter and sink, hook parameters, log directory, Java objects.
#pragma once

#include "lvx_engine_exports.h"

namespace lvx_engine {

class TraceCallback;

class VideoEngine {
 public:
  // A new engine object, counted among the live ones.
  static VideoEngine *Create();
  // False, with nothing changed, while any interface of the engine is held;
  // otherwise deletes it and nulls the caller's pointer.
  static bool Delete(VideoEngine *&videoEngine);
  static int SetTraceFilter(unsigned int filter);
  static int SetTraceCallback(TraceCallback *callback);
  // Binds every Java-backed component in turn, stopping at the first that
  // fails (-1); two nulls release what they hold.
  static int SetAndroidObjects(void *javaVM, void *javaContext);
  static int SetHookParams(int hookParams, char *hookFilePath);
  static int SetLogFilePath(char *path);

 protected:
  VideoEngine() {}
  ~VideoEngine() {}
};

}  // namespace lvx_engine
