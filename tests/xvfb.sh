#!/bin/sh
# Starts or stops the X server the GUI tests share (ctest's fixture zr_xvfb):
#   xvfb.sh start <folder>   the display number lands in <folder>/display
#   xvfb.sh stop <folder>
# tests/run_test.sh reads the folder.
set -u
dir=$2
stop() {
  if [ -s "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null
  fi
  rm -f "$dir/pid" "$dir/display"
}
case $1 in
  start)
    mkdir -p "$dir"
    stop
    # -displayfd picks a free display and writes its number once the server is ready.
    setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp \
      3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
    echo $! >"$dir/pid"
    waited=0
    until [ "$(wc -l <"$dir/display")" -ge 1 ]; do
      if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null || [ $waited -ge 600 ]; then
        echo "Xvfb did not start"; cat "$dir/xvfb.log"; stop; exit 1
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
    echo "Xvfb on :$(cat "$dir/display")" ;;
  stop) stop ;;
  *) echo "usage: xvfb.sh start|stop <folder>" >&2; exit 2 ;;
esac
