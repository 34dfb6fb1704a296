#!/usr/bin/env bash
# The program in a real X window, driven as a user drives it: Xvfb on a free
# display, the built program with the null sound backend and the synthetic
# struck tone, and xdotool's pointer on the window. At each state the window's
# pixels (xwd) must equal the test-mode screenshot of the same frame
# (RG_TEST_SHOT_REQUEST: the program writes the frame it has just shown and
# stops itself until the comparison is done, so nothing moves in between and
# no part of the window needs masking).
#
#   scripts/window_proof.sh build/ringora [work folder]
#
# Two states are also taken again by fresh headless test-mode runs and
# compared with the window (see fresh below).
#
# The screen is 1280 × 800, large enough that the 1024 × 634 window is not
# scaled. Each state's pictures stay in the work folder; a state whose
# pictures differ keeps both and a count of differing bytes.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ringora="$(realpath "$1")"
work="${2:-$(mktemp -d)}"
mkdir -p "$work" && work="$(realpath "$work")"
rm -rf "${work:?}"/{home,shots} && mkdir -p "$work/home" "$work/shots"
W=1024 H=634
for tool in Xvfb xdotool xwd perl; do
  command -v "$tool" >/dev/null || { echo "window proof: $tool is not installed (scripts/setup.sh)"; exit 1; }
done

xvfb_pid="" app_pid=""
finish() {
  local rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "window proof: failed (status $rc); the program said:"; sed 's/^/  /' "$work/ringora.log" 2>/dev/null | tail -20
    echo "window proof: Xvfb said:"; sed 's/^/  /' "$work/xvfb.log" 2>/dev/null | tail -10
  fi
  [ -n "$app_pid" ] && kill -CONT "$app_pid" 2>/dev/null && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
unset SDL_VIDEODRIVER

RG_AUDIO_NULL=1 RG_TEST_INPUT=440 RG_HOME="$work/home" RG_TEST_SHOT="$work/frame.ppm" \
  RG_TEST_SHOT_REQUEST="$work/request" "$ringora" >"$work/ringora.log" 2>&1 &
app_pid=$!
win=""
for _ in $(seq 200); do
  win="$(xdotool search --name '^Veldane Percussive Ringora$' 2>/dev/null | head -1)" && [ -n "$win" ] && break
  sleep 0.05
done
[ -n "$win" ] || { echo "window proof: no window"; cat "$work/ringora.log"; exit 1; }
geometry="$(xdotool getwindowgeometry "$win" | grep -oE '[0-9]+x[0-9]+')"
[ "$geometry" = "${W}x${H}" ] || { echo "window proof: the window is $geometry, not ${W}x${H}"; exit 1; }

failures=0 states=0 last=""
pixels() { tail -c $((W * H * 3)) "$1"; }

# Freezes the program on the frame it has just shown and compares the window with it.
shot() {
  local name="$1" dir="$work/shots"
  sleep "${2:-0.4}"  # a user's pause: the screen settles on what was done
  touch "$work/request"
  for _ in $(seq 200); do
    [ ! -e "$work/request" ] && [ "$(ps -o stat= -p "$app_pid" | cut -c1)" = T ] && break
    sleep 0.02
  done
  [ ! -e "$work/request" ] || { echo "window proof: $name: the program wrote no frame"; exit 1; }
  mv "$work/frame.ppm" "$dir/$name.test.ppm"
  xwd -silent -id "$win" | perl "$here/xwd_to_ppm.pl" >"$dir/$name.window.ppm"
  kill -CONT "$app_pid"
  states=$((states + 1))
  if cmp -s <(pixels "$dir/$name.test.ppm") <(pixels "$dir/$name.window.ppm"); then
    echo "window proof: $name: window = test-mode shot"
    rm -f "$dir/$name.window.ppm"  # the same pixels as the test-mode shot kept beside it
  else
    local n
    n="$(cmp -l <(pixels "$dir/$name.test.ppm") <(pixels "$dir/$name.window.ppm") | wc -l || true)"
    echo "window proof: $name: DIFFERS in $n bytes ($dir/$name.*.ppm)"
    failures=$((failures + 1))
  fi
  if [ -n "$last" ] && cmp -s "$dir/$last.test.ppm" "$dir/$name.test.ppm"; then
    echo "window proof: $name: the screen did not change from $last"
    failures=$((failures + 1))
  fi
  last="$name"
}

at() { xdotool mousemove --window "$win" "$1" "$2"; }
click() { at "$1" "$2"; sleep 0.05; xdotool click 1; }
drag() {  # x y → x2 y2 in small steps, as a hand moves
  local x="$1" y="$2" x2="$3" y2="$4" i
  at "$x" "$y"; sleep 0.05; xdotool mousedown 1
  for i in $(seq 1 10); do at $((x + (x2 - x) * i / 10)) $((y + (y2 - y) * i / 10)); sleep 0.03; done
  xdotool mouseup 1
}
hold() { at "$1" "$2"; sleep 0.05; xdotool mousedown 1; sleep "$3"; xdotool mouseup 1; }

. "$(dirname "${BASH_SOURCE[0]}")/window_proof_steps.sh"

# Quit as the desktop asks a program to (SDL turns SIGTERM into its quit
# event): the settings file then holds what the hand did.
kill -TERM "$app_pid"
wait "$app_pid" || { echo "window proof: the program ended with status $?"; failures=$((failures + 1)); }
app_pid=""
check_settings "$work/home/Ringora.ini"

# States again from a fresh start in headless test mode (SDL's dummy
# driver), as the ordinary screenshot tests take them: the pictures must
# match the real window's, except in the masked rectangles (x1,y1,x2,y2), the
# parts that change with time in a way the two runs cannot share.
fresh() {  # name home-folder state-env... -- masks...
  local name="$1" home="$2" env=() masks=()
  shift 2
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do env+=("$1"); shift; done
  [ "$#" -gt 0 ] && shift && masks=("$@")
  env SDL_VIDEODRIVER=dummy RG_AUDIO_NULL=1 RG_TEST_INPUT=440 RG_HOME="$home" RG_TEST_FRAMES=60 \
    RG_TEST_SHOT="$work/shots/$name.fresh.ppm" "${env[@]}" "$ringora" >>"$work/ringora.log" 2>&1
  local n
  if n="$(perl "$here/ppm_diff.pl" "$work/shots/$name.fresh.ppm" "$work/shots/$name.test.ppm" "${masks[@]}")"; then
    echo "window proof: $name: window = a fresh test-mode run's shot${masks:+ (masked ${masks[*]})}"
  else
    echo "window proof: $name: DIFFERS from a fresh test-mode run's shot in $n pixels ($work/shots/$name.fresh.ppm)"
    failures=$((failures + 1))
  fi
}
# The last state, from the settings the hand left: the settings panel covers
# the level meter and the readouts, so nothing in it moves and nothing is masked.
cp -r "$work/home" "$work/home_last"
fresh "$last" "$work/home_last" RG_TEST_SETTINGS=0
# Reference tones, reached with nothing but the view changed: only the
# message line differs (a fresh start says where it listens, the view change
# says how to play), so that line is masked.
mkdir -p "$work/home_fresh"
fresh view_reference "$work/home_fresh" RG_TEST_VIEW=7 -- 180,528,990,552

echo "window proof: $states states, $failures failures"
[ "$failures" -eq 0 ]
