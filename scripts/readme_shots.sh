#!/usr/bin/env bash
# Remakes the README's pictures from the program's own test-mode screenshots:
# each picture is one headless run of ringora in a view, on a synthetic
# struck tone, whose PPM screenshot is converted to PNG into docs/.
#
#   bash scripts/readme_shots.sh [BUILD_DIR]      (default: build)
#
# Needs a built ringora and netpbm's pnmtopng (apt-get install netpbm), or
# ImageMagick's convert in its place.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build}")"
ringora="$build/ringora"
out="$here/docs"

# One line per picture: the PNG's name in docs/, the view (RG_TEST_VIEW: 0
# Single tone, 1 Multi-tone, ...), the struck tone in Hz (RG_TEST_INPUT) and
# the passes to run (RG_TEST_FRAMES; about 300 bring the first reading, and
# about 470 end the run while the second tap, struck 1.5 s after the first,
# still rings and shows its early value; in
# Sustained tune 150 end the run while the first strike still sounds; in
# Timpani tune the tone's partials make a drum's D3 and 190 passes end the
# run while its first ring is followed), and optionally one more test-mode
# setting (Reference tones plays its note with RG_TEST_TONE, pressing Play as
# a user would).
# Add a line here when a view lands, and the picture to README.md.
shots=(
  "bar-tune-single 0 523.9 300"
  "bar-tune-in-progress 0 523.9 470"
  "bar-tune-multi 1 523.9 300"
  "resonator-tune 2 523.9 300"
  "sustained-tune 3 523.9 150"
  "timpani-tune 4 146.83,220.83,290.72,358.27 190"
  "drum-head-tune 6 400 500"
  "reference-tones 7 0 150 RG_TEST_TONE=C#5"
)

[ -x "$ringora" ] || {
  echo "readme_shots: no $ringora; build first (cmake --build $build)" >&2
  exit 1
}
if command -v pnmtopng >/dev/null; then
  to_png() { pnmtopng -compression 9 "$1" >"$2" 2>/dev/null; }
elif command -v convert >/dev/null; then
  to_png() { convert "$1" "png:$2"; }
else
  echo "readme_shots: no PPM to PNG converter: apt-get install netpbm" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
for line in "${shots[@]}"; do
  read -r name view hz frames more <<<"$line"
  # every run starts from the default settings, in a data folder of its own
  if ! env ${more:+"$more"} SDL_VIDEODRIVER=dummy RG_AUDIO_NULL=1 RG_HOME="$work/$name" RG_TEST_VIEW="$view" \
    RG_TEST_INPUT="$hz" RG_TEST_FRAMES="$frames" RG_TEST_SHOT="$work/$name.ppm" "$ringora" 2>"$work/$name.err"; then
    echo "readme_shots: $name: ringora failed: $(cat "$work/$name.err")" >&2
    exit 1
  fi
  reading="$(grep '^Ringora test: reading' "$work/$name.err" || true)"
  # the test line's reading is the Bar tune views' (0 and 1) reading of taps
  if [ "$view" -le 1 ] && { [ -z "$reading" ] || [[ "$reading" == *"reading 0.000 Hz"* ]]; }; then
    echo "readme_shots: $name: no reading after $frames passes; give it more" >&2
    exit 1
  fi
  to_png "$work/$name.ppm" "$out/$name.png"
  echo "readme_shots: docs/$name.png ($reading)"
done
