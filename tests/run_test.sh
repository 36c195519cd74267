#!/bin/sh
# Runs one test program for ctest (every test program's CROSSCOMPILING_EMULATOR).
# The test's environment says how:
#   ZR_TEST_QEMU, ZR_TEST_QEMU_CPU  under QEMU's user-mode emulator with that CPU model
#   ZR_TEST_XVFB=<folder>           on the X display of the shared Xvfb (tests/xvfb.sh),
#                                   or on one of its own when that one is not running
# Listing the cases (--gtest_list_tests) runs the program as it is.
for arg; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
if [ -n "${ZR_TEST_QEMU_CPU:-}" ]; then
  set -- "${ZR_TEST_QEMU:-qemu-x86_64}" -cpu "$ZR_TEST_QEMU_CPU" "$@"
fi
if [ -n "${ZR_TEST_XVFB:-}" ]; then
  if [ -s "$ZR_TEST_XVFB/display" ] && kill -0 "$(cat "$ZR_TEST_XVFB/pid" 2>/dev/null)" 2>/dev/null; then
    DISPLAY=":$(cat "$ZR_TEST_XVFB/display")"
    export DISPLAY
    exec "$@"
  fi
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
fi
exec "$@"
