#!/usr/bin/env bash
# The real-time Bridge's figures for both builds of the host plug-in: the
# fake workstation (x86-64 natively, i386 under qemu-i386, whose figures are
# only indicative) calls the Bridge 1000 times back to back while the fake
# device answers every request at once. Prints one "stats" line per build
# and buffer size: wait plus copy per call as a fraction of the buffer
# period, and the reaction from the device's store to the end of the copy
# against one nanosleep(1 ms). Run by hand from the repo root after a build:
#   bench/hostbridge_figures.sh [build folder]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
calls=1000

run() {
  local bits=$1 frames=$2 name=x86-64
  local workstation=("$build/tests/fake_workstation64" "$build/stage/AAXPlugin/plugin.so")
  if [ "$bits" = 32 ]; then
    name=i386
    workstation=(qemu-i386 -L / "$build/tests/fake_workstation32" "$build/stage/AAXPlugin/vantle.so")
  fi
  coproc DEVICE { "$build/tests/fake_bridge_device"; }
  local device=$DEVICE_PID line
  read -r line <&"${DEVICE[0]}"            # ready
  echo "serve 2 0" >&"${DEVICE[1]}"
  read -r line <&"${DEVICE[0]}"            # ok
  printf 'describe\nstats Ster 48000 %d %d\nquit\n' "$frames" "$calls" \
    | "${workstation[@]}" | grep '^stats' | sed "s/^/$name /"
  echo quit >&"${DEVICE[1]}"
  cat <&"${DEVICE[0]}" >/dev/null
  wait "$device" 2>/dev/null || true
}

for bits in 64 32; do
  for frames in 64 256 1024; do
    run "$bits" "$frames"
  done
done
