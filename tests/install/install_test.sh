#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks the libraries' names and run paths, and
# builds and runs the consumer against it twice: with find_package(Corvane) and with
# pkg-config, warnings as errors; then compiles a C file that includes every installed C
# header before the C library's, which must see what they would see alone; last, builds
# the README's programs and runs those that need no peer.
#
# usage: install_test.sh BUILD_DIR WORK_DIR "CXX FLAGS" LIBRARY...
# INSTALL_C_HEADERS names the public C headers. A cross build sets INSTALL_TOOLCHAIN,
# INSTALL_CC, INSTALL_CXX, INSTALL_RUN (the emulator) and INSTALL_PKG_CONFIG_LIBDIR (the
# target's own .pc files).
set -euo pipefail

build=$1 work=$2 flags=$3
shift 3
libraries=("$@")
here=$(cd "$(dirname "$0")" && pwd)
command -v pkg-config >/dev/null || { echo "FAIL pkg-config is missing"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name corvane_os_adapter.pc)")/..

status=0
for l in "${libraries[@]}"; do
  so=$(readlink -f "$libdir/lib$l.so")
  soname=$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  runpath=$(readelf -d "$so" | sed -n 's/.*R\(UN\)\?PATH).*\[\(.*\)\]/\2/p')
  [[ $soname =~ ^lib$l\.so\.[0-9]+$ ]] || { echo "FAIL lib$l: SONAME '$soname'"; status=1; }
  [[ -z $runpath || $runpath == '$ORIGIN' ]] || { echo "FAIL lib$l: run path '$runpath'"; status=1; }
done

echo "== find_package(Corvane)"
cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  ${INSTALL_TOOLCHAIN:+-DCMAKE_TOOLCHAIN_FILE="$INSTALL_TOOLCHAIN"} \
  -DCMAKE_CXX_FLAGS="-Wall -Werror $flags" -DCORVANE_LIBRARIES="$(IFS=\;; echo "${libraries[*]}")" >/dev/null
cmake --build "$work/cmake" >/dev/null
# shellcheck disable=SC2086
${INSTALL_RUN:-} "$work/cmake/consumer" "${libraries[@]}" || status=1

echo "== pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
if [[ -n ${INSTALL_PKG_CONFIG_LIBDIR:-} ]]; then
  export PKG_CONFIG_LIBDIR=$INSTALL_PKG_CONFIG_LIBDIR
fi
# shellcheck disable=SC2046,SC2086
${INSTALL_CXX:-c++} -std=c++17 -Wall -Werror $flags "$here/consumer/consumer.cpp" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs "${libraries[@]}") -Wl,-rpath,"$(pkg-config --variable=libdir corvane_os_adapter)"
# shellcheck disable=SC2086
${INSTALL_RUN:-} "$work/consumer-pc" "${libraries[@]}" || status=1

echo "== the installed C headers, then the C library's"
includes=$work/includes.h
: >"$includes"
for h in ${INSTALL_C_HEADERS:-}; do
  [[ -f $prefix/include/corvane/$h ]] && echo "#include \"$h\"" >>"$includes"
done
cat >"$work/defaults.c" <<EOF
#include "$includes"
#include <math.h>
#include <unistd.h>
int main(void) { return usleep(1) == 0 && M_PI > 3 ? 0 : 1; }
EOF
cat >"$work/strict.c" <<EOF
#include "$includes"
#include <pthread.h>
#include <stdio.h>
int main(void) { return 0; }
EOF
# shellcheck disable=SC2046
cflags=$(pkg-config --cflags "${libraries[@]}")
# shellcheck disable=SC2086
${INSTALL_CC:-cc} -Wall -Werror $cflags -c "$work/defaults.c" -o "$work/defaults.o" || status=1
# Strict ISO C hides POSIX; such a program asks for it itself.
# shellcheck disable=SC2086
${INSTALL_CC:-cc} -std=c11 -D_POSIX_C_SOURCE=200809L -Wall -Werror $cflags -c "$work/strict.c" \
  -o "$work/strict.o" || status=1

# The README's programs, on the build's own machine only.
if [[ -z ${INSTALL_TOOLCHAIN:-} ]]; then
  echo "== the README's programs"
  python3 "$here/readme_snippets.py" "$here/../../README.md" "$prefix" "$work/snippets" "$flags" ||
    status=1
fi
exit $status
