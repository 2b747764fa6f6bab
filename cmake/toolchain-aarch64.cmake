# Cross build for aarch64 Linux with Debian's cross compiler; the tests run
# under qemu-user through CTest's emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_C_FLAGS_INIT "")
set(CMAKE_CXX_FLAGS_INIT "")
# The multiarch loader and C library (libc6:<arch>, pulled in by the gtest packages):
# with -L at the cross sysroot, the cross loader takes the multiarch libc of another
# Debian revision from the host's loader cache, and threads crash or hang. A program
# under the emulator cannot start another program of the target (no binfmt handler),
# so death tests fork without exec.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L / -E GTEST_DEATH_TEST_STYLE=fast)
