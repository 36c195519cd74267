#!/bin/sh
# Runs one test program for ctest (every test program's CROSSCOMPILING_EMULATOR).
# The test's environment says how:
#   ZR_TEST_QEMU, ZR_TEST_QEMU_CPU  under QEMU's user-mode emulator with that CPU model
#   ZR_TEST_XVFB=<folder>           on a display of the shared Xvfb servers
#                                   (tests/xvfb.sh) that no other test holds, or on
#                                   one of its own when they are not running
# Listing the cases (--gtest_list_tests) runs the program as it is.
for arg; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
if [ -n "${ZR_TEST_QEMU_CPU:-}" ]; then
  set -- "${ZR_TEST_QEMU:-qemu-x86_64}" -cpu "$ZR_TEST_QEMU_CPU" "$@"
fi
if [ -n "${ZR_TEST_XVFB:-}" ] && ls "$ZR_TEST_XVFB"/*/display >/dev/null 2>&1; then
  # Hold a server's lock for the whole run: the descriptor stays open across exec.
  while :; do
    for slot in "$ZR_TEST_XVFB"/*/; do
      [ -s "$slot/display" ] || continue
      exec 9>"$slot/lock"
      if flock -n 9; then
        DISPLAY=":$(cat "$slot/display")"
        export DISPLAY
        exec "$@"
      fi
      exec 9>&-
    done
    sleep 0.05
  done
fi
if [ -n "${ZR_TEST_XVFB:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
fi
exec "$@"
