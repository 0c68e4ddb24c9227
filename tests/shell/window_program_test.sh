#!/usr/bin/env bash
# Starts the program the way a user does, on the display in DISPLAY (see with_xvfb.sh), and checks
# what the X server sees: one window "Quillmere" of 1400 x 900 with the minimum size 900 x 600 and
# the role "main", no loopback server, a clean exit on SIGTERM. Then checks that --serve, and a
# start without a display, still serve the page over the loopback transport.
# Usage: window_program_test.sh QUILLMERE_BINARY LEVEL_DAT
set -uo pipefail
bin="$1"
level_dat="$2"
work="$(mktemp -d)"
pid=""
failures=0

cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}

start() {  # start ARGS... : the program in the background with private cache and data folders
  # The program's own redirections empty its output files only once it runs: on a busy machine the
  # waits below would read the output of the run before. Emptied here, they hold only this run's.
  : >"$work/out"
  : >"$work/err"
  XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    "$bin" "$@" >"$work/out" 2>"$work/err" &
  pid=$!
}

# Waits below poll for a state every 0.1 s (0.05 s) up to a generous bound of about two minutes
# (one for stopping), so that they hold on a busy machine.
stop() {  # stop: SIGTERM, then the exit code (137 when it had to be killed)
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  local code=$?
  pid=""
  return "$code"
}

# ---- window mode ----
start "--level-dat=$level_dat"
window=""
for _ in $(seq 1 1200); do
  window="$(timeout 10 xwininfo -root -tree 2>/dev/null | awk '/"Quillmere": \("quillmere" "Quillmere"\)/ && / 1400x900\+/ { print $1; exit }')"
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
check "a 1400 x 900 window titled Quillmere appears" test -n "$window"
if [ -n "$window" ]; then
  info="$(xwininfo -id "$window")"
  check "the window is viewable" grep -q "Map State: IsViewable" <<<"$info"
  check "its width is 1400" grep -q "Width: 1400$" <<<"$info"
  check "its height is 900" grep -q "Height: 900$" <<<"$info"
  hints="$(xprop -id "$window" WM_NORMAL_HINTS WM_WINDOW_ROLE)"
  check "its minimum size is 900 x 600" grep -q "program specified minimum size: 900 by 600" <<<"$hints"
  check "its role is main" grep -q 'WM_WINDOW_ROLE(STRING) = "main"' <<<"$hints"
  sleep 2  # the page loads in the meantime
  check "the program still runs once the page has loaded" kill -0 "$pid"
  windows="$(xwininfo -root -tree | grep -c ' 1400x900+')"
  check "exactly one such window" test "$windows" = 1
fi
check "no loopback server in window mode" bash -c "! grep -q serving '$work/out'"
check "the page loaded without errors" bash -c "! grep -q 'quillmere:' '$work/err'"
stop
code=$?
check "SIGTERM ends the program with exit code 0 (got $code)" test "$code" = 0

# ---- the loopback transport stays for --serve and without a display ----
first_line() {  # waits for the program's first line of output
  for _ in $(seq 1 2400); do
    [ -s "$work/out" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  head -n1 "$work/out"
}
start --serve --port=0
check "--serve with a display serves the page" grep -Eq '^quillmere: serving http://127\.0\.0\.1:[0-9]+/\?token=' <<<"$(first_line)"
stop
(
  unset DISPLAY WAYLAND_DISPLAY
  start
  line="$(first_line)"
  stop
  grep -q "no display found" "$work/err" && grep -Eq '^quillmere: serving http://127\.0\.0\.1:' <<<"$line"
) 
check "without a display the page is served instead" test $? = 0

[ "$failures" = 0 ] || { echo "$failures check(s) failed; the program's error output:" >&2; cat "$work/err" >&2; exit 1; }
