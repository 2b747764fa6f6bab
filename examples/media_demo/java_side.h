// The application's Java side as a phone would have it: one Java VM with the
// application's classes, whose SDK class loads the video call library and hands it
// the application's context through its JNI entry.
#pragma once

#include <string>

namespace demo {

// Starts the VM with the class path given and calls corvaneSetAndroidObject with a
// new context; false with the reason when the VM, the class or the entry refuse.
bool HandOverJavaObjects(const std::string &classPath, std::string *reason);

}  // namespace demo
