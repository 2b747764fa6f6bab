#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks the libraries' names and run paths, and
# builds and runs the consumer against it twice: with find_package(Corvane) and with
# pkg-config.
#
# usage: install_test.sh BUILD_DIR WORK_DIR "CXX FLAGS" LIBRARY...
# A cross build sets INSTALL_TOOLCHAIN, INSTALL_CXX, INSTALL_RUN (the emulator) and
# INSTALL_PKG_CONFIG_LIBDIR (the target's own .pc files).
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
  -DCMAKE_CXX_FLAGS="$flags" -DCORVANE_LIBRARIES="$(IFS=\;; echo "${libraries[*]}")" >/dev/null
cmake --build "$work/cmake" >/dev/null
# shellcheck disable=SC2086
${INSTALL_RUN:-} "$work/cmake/consumer" "${libraries[@]}" || status=1

echo "== pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
if [[ -n ${INSTALL_PKG_CONFIG_LIBDIR:-} ]]; then
  export PKG_CONFIG_LIBDIR=$INSTALL_PKG_CONFIG_LIBDIR
fi
# shellcheck disable=SC2046,SC2086
${INSTALL_CXX:-c++} -std=c++17 $flags "$here/consumer/consumer.cpp" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs "${libraries[@]}") -Wl,-rpath,"$(pkg-config --variable=libdir corvane_os_adapter)"
# shellcheck disable=SC2086
${INSTALL_RUN:-} "$work/consumer-pc" "${libraries[@]}" || status=1
exit $status
