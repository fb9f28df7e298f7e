#!/bin/sh
# run-isolated.sh offscreen|xvfb <program> [args...]
# Runs one test program in a throw-away home so it cannot read or write the
# user's real settings, documents or session folder.
set -u
mode=$1
shift
root=$(mktemp -d "${TMPDIR:-/tmp}/korvane-test.XXXXXX") || exit 1
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export TMPDIR="$root/tmp"
export LANG=C.UTF-8
export LC_ALL=C.UTF-8
# A library to preload into the test program alone (a sanitizer build's
# helper), not into this shell or the X server.
if [ -n "${KORVANE_TEST_PRELOAD:-}" ]; then
  set -- env "LD_PRELOAD=$KORVANE_TEST_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}" "$@"
fi
# Tests that share something global to the machine (a named shared-memory
# block) hold this file lock, so that test runs of other build trees wait
# instead of meeting them (CTest's resource locks cover one run only).
if [ -n "${KORVANE_TEST_MACHINE_LOCK:-}" ]; then
  set -- flock "$KORVANE_TEST_MACHINE_LOCK" "$@"
fi
if [ "$mode" = xvfb ]; then
  export QT_QPA_PLATFORM=xcb
  export LIBGL_ALWAYS_SOFTWARE=1
  # A test that measures the window on a screen of a given size names it.
  xvfb-run -a -s "-screen 0 ${KORVANE_TEST_SCREEN:-1600x1200}x24" "$@"
else
  export QT_QPA_PLATFORM=offscreen
  "$@"
fi
rc=$?
rm -rf "$root"
exit $rc
