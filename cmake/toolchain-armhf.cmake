# Cross build for armhf Linux with Debian's cross compiler; the tests run
# under qemu-user through CTest's emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /usr/lib/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# -Wno-psabi: the notes on a parameter-passing change of GCC 7.1 concern only objects
# built by older compilers, which these builds never link.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -Wno-psabi")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -Wno-psabi")
# The multiarch loader and C library (libc6:<arch>, pulled in by the gtest packages):
# with -L at the cross sysroot, the cross loader takes the multiarch libc of another
# Debian revision from the host's loader cache, and threads crash or hang. A program
# under the emulator cannot start another program of the target (no binfmt handler),
# so death tests fork without exec.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L / -E GTEST_DEATH_TEST_STYLE=fast)
