#!/bin/sh
# Starts or stops the X servers the GUI tests share (ctest's fixture zr_xvfb):
#   xvfb.sh start <folder> [count]   count servers (default: one per CPU), each in
#                                    <folder>/<n>/ with its display number in "display"
#   xvfb.sh stop <folder>
# tests/run_test.sh runs each GUI test on a server no other test holds: keyboard
# focus belongs to the whole X server, so two tests on one display would take it
# from each other.
set -u
dir=$2
stop() {
  for pidfile in "$dir"/*/pid; do
    [ -s "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  rm -rf "$dir"/*/
}
start_one() {
  slot="$dir/$1"
  mkdir -p "$slot"
  # -displayfd picks a free display and writes its number once the server is ready.
  setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp \
    3>"$slot/display.tmp" >"$slot/xvfb.log" 2>&1 </dev/null &
  echo $! >"$slot/pid"
  waited=0
  until [ "$(wc -l <"$slot/display.tmp")" -ge 1 ]; do
    if ! kill -0 "$(cat "$slot/pid")" 2>/dev/null || [ $waited -ge 600 ]; then
      echo "Xvfb did not start"; cat "$slot/xvfb.log"; return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  mv "$slot/display.tmp" "$slot/display"
  echo "Xvfb on :$(cat "$slot/display")"
}
case $1 in
  start)
    mkdir -p "$dir"
    stop
    count=${3:-$(nproc)}
    n=0
    while [ $n -lt "$count" ]; do
      start_one $n || { stop; exit 1; }
      n=$((n + 1))
    done ;;
  stop) stop ;;
  *) echo "usage: xvfb.sh start|stop <folder> [count]" >&2; exit 2 ;;
esac
