# JNI: the JDK's jni.h for the libraries (corvane_jni_headers); libjvm only for
# the test binaries that start a VM (corvane_jvm). The JDK is the one of javac.
find_package(Java 17 REQUIRED COMPONENTS Development)
get_filename_component(_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
get_filename_component(JAVA_HOME "${_javac}/../.." ABSOLUTE)
# Cross builds take the host JDK's headers, the same on every Linux target, and
# build no test that starts a VM: no VM of the target runs under the emulator.
if(CMAKE_CROSSCOMPILING)
  set(JNI_INCLUDE_DIRS ${JAVA_HOME}/include ${JAVA_HOME}/include/linux)
  set(CORVANE_JVM_TESTS OFF)
  add_library(corvane_jni_headers INTERFACE)
  target_include_directories(corvane_jni_headers INTERFACE ${JNI_INCLUDE_DIRS})
  return()
endif()
set(CORVANE_JVM_TESTS ON)
find_package(JNI REQUIRED COMPONENTS JVM)
add_library(corvane_jni_headers INTERFACE)
target_include_directories(corvane_jni_headers INTERFACE ${JNI_INCLUDE_DIRS})
add_library(corvane_jvm INTERFACE)
target_link_libraries(corvane_jvm INTERFACE corvane_jni_headers ${JAVA_JVM_LIBRARY})
get_filename_component(_jvm_dir "${JAVA_JVM_LIBRARY}" DIRECTORY)
target_link_options(corvane_jvm INTERFACE "-Wl,-rpath,${_jvm_dir}")
