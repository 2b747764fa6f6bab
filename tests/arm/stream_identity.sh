#!/usr/bin/env bash
# At a fixed QP the cross-built encoder, run under its emulator, writes the very
# stream of the native build for the same input; ffmpeg decodes it without an error
# to the reconstruction both builds report.
#
# usage: stream_identity.sh WORKDIR NATIVE_ENCODER CROSS_ENCODER [EMULATOR...] --
#            ENCODER_OPTION...
set -euo pipefail

work=$1 native=$2 cross=$3
shift 3
emulator=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  emulator+=("$1")
  shift
done
[ $# -gt 0 ] || { echo "usage: $0 WORKDIR NATIVE CROSS [EMULATOR...] -- OPTION..." >&2; exit 2; }
shift
for tool in ffmpeg cmp; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing"; exit 1; }
done

width=320 height=240 frames=12
mkdir -p "$work"
cd "$work"
rm -f ./*.264 ./*.yuv
# A moving test picture with text and gradients: every intra and inter path has work.
ffmpeg -v error -f lavfi -i "testsrc2=size=${width}x${height}:rate=15" -frames:v $frames \
  -pix_fmt yuv420p -y input.yuv

encode() {
  local name=$1
  shift
  "$@" --width $width --height $height --fps 15 --input input.yuv \
    --output "$name.264" --recon "$name.yuv" "${options[@]}" >/dev/null
}
options=("$@")
encode native "$native"
encode cross "${emulator[@]+"${emulator[@]}"}" "$cross"

cmp native.264 cross.264
ffmpeg -v error -err_detect explode -xerror -i cross.264 -f rawvideo -pix_fmt yuv420p -y decoded.yuv
cmp decoded.yuv cross.yuv
cmp decoded.yuv native.yuv
[ "$(stat -c %s decoded.yuv)" -eq $((width * height * 3 / 2 * frames)) ]
echo "identical streams ($(stat -c %s cross.264) bytes, $frames pictures: ${options[*]}); ffmpeg decodes them to both reconstructions"
