// The process's one Java VM for tests of the JNI paths, with the
// application's Java classes (java/) on its class path.
#pragma once

#include <jni.h>

#include <string>

namespace corvane_test {

// Starts the VM on first use, with the class path the fixture target was
// built for (corvane_test_jvm: the project's classes; corvane_test_jvm_bare: none).
JavaVM *Jvm();

// The calling thread's environment; attaches the thread when it has none.
JNIEnv *Env();

// A new android.content.Context of the Java doubles as a global reference,
// the application's context as the engine is handed it; null on failure.
jobject NewContext();

// The application's context handed to the SDK's JNI entry
// (CorvaneSdkJni.corvaneSetAndroidObject) as an application hands it: loading the
// class loads the video call library from the library path. The entry's result, or
// -1 (and the Java exception described) when the class does not load.
int CallJniEntry();

// Static int fields of a class, for tests that steer the Java doubles.
int GetStaticInt(const char *className, const char *field);
void SetStaticInt(const char *className, const char *field, int value);

}  // namespace corvane_test
