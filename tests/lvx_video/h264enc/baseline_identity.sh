#!/usr/bin/env bash
# The kernels' baseline copies, picked on a processor without AVX2 (qemu's Nehalem),
# write the very stream of this machine's run. Without qemu the test is skipped,
# except under CI.
#
# usage: baseline_identity.sh WORKDIR ENCODER ENCODER_OPTION...
set -euo pipefail

work=$1 encoder=$2
shift 2
if ! command -v qemu-x86_64 >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL qemu-x86_64 is missing"
    exit 1
  fi
  echo "SKIP qemu-x86_64 is missing"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../arm/stream_identity.sh" "$work" "$encoder" "$encoder" qemu-x86_64 -cpu Nehalem -- "$@"
