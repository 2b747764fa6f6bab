/*
 * Sends log records to one process-wide sink, or to stderr when none is set. The printing calls
 * format into a stack buffer and end in the plain write, which picks and runs the sink under a
 * mutex.
 */
#include <android/log.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include "corvane_platform.h"

/* The Android log keeps records up to about 4 KB; longer ones are cut. */
#define LOG_RECORD_MAX 4096

static pthread_mutex_t g_sinkLock = PTHREAD_MUTEX_INITIALIZER;
static CorvaneLogSink g_sink;
static void *g_sinkUser;

static char PriorityLetter(int prio)
{
  static const char letters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? letters[prio] : '?';
}

static void WriteToStderr(int prio, const char *tag, const char *text)
{
  if (getenv("CORVANE_LOG_QUIET") != NULL) {
    return;
  }
  fprintf(stderr, "%c/%s: %s\n", PriorityLetter(prio), tag, text);
}

void CorvanePlatform_SetLogSink(CorvaneLogSink sink, void *user)
{
  pthread_mutex_lock(&g_sinkLock);
  g_sink = sink;
  g_sinkUser = user;
  pthread_mutex_unlock(&g_sinkLock);
}

int __android_log_write(int prio, const char *tag, const char *text)
{
  if (tag == NULL) {
    tag = "";
  }
  if (text == NULL) {
    text = "";
  }
  /* Held while the sink runs, so a replaced sink is idle once the setter returns. A sink must not
     log or set a sink itself: the mutex isn't recursive. */
  pthread_mutex_lock(&g_sinkLock);
  if (g_sink != NULL) {
    g_sink(prio, tag, text, g_sinkUser);
  } else {
    WriteToStderr(prio, tag, text);
  }
  pthread_mutex_unlock(&g_sinkLock);
  return 1;
}

int __android_log_vprint(int prio, const char *tag, const char *fmt, va_list ap)
{
  char text[LOG_RECORD_MAX];
  if (fmt == NULL) {
    fmt = "";
  }
  /* Text too long is cut to 4095 bytes and a NUL; only an error is negative. */
  if (vsnprintf(text, sizeof text, fmt, ap) < 0) {
    text[0] = '\0';
  }
  return __android_log_write(prio, tag, text);
}

int __android_log_print(int prio, const char *tag, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  int result = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return result;
}
