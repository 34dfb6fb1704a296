#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build folder of their own and
# runs each for a bounded time with the address and undefined-behaviour
# sanitizers on. A crash, a sanitizer report or a broken check (a NaN or an
# infinity in a valid result, ...) stops that target, leaves the input that
# caused it in the work folder and makes the script fail.
#
#   scripts/fuzz.sh                    # every target, 80 s each, two at a time
#   FUZZ_SECONDS=600 scripts/fuzz.sh wav analyze
#
# FUZZ_SECONDS: time per target (default 80); FUZZ_JOBS: targets run at once
# (default 2); FUZZ_BUILD: the build folder (default build-fuzz); FUZZ_WORK:
# corpora, logs and findings (default $FUZZ_BUILD/work, kept between runs, so
# a later run starts from what an earlier one found).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD:-$here/build-fuzz}"
work="${FUZZ_WORK:-$build/work}"
seconds="${FUZZ_SECONDS:-80}"
jobs="${FUZZ_JOBS:-2}"
all=(settings stretch wav analyze modes metal)
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=("${all[@]}")

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRG_FUZZ=ON \
  -DRG_BUILD_TESTS=OFF -DRG_BUILD_BENCH=OFF "-DRG_SKIP=kit;ui;app;tools" >/dev/null
cmake --build "$build" -j "$jobs" $(printf -- '--target rg_fuzz_%s ' "${targets[@]}") >/dev/null

# Small seed corpora, made here so that nothing binary is committed.
seeds() {
  local t="$1" d="$work/seed/$1"
  rm -rf "$d" && mkdir -p "$d"
  case "$t" in
    settings)
      printf 'threshold_db=-30.0\ngain_db=6.0\nview=multi\na4_hz=442.0\ninput_name=USB mic\n' >"$d/basic"
      printf 'taps_per_reading=99999\na4_hz=1e400\nstretch_file=/x/y.csv\r\nauto_pick=strongest\n' >"$d/edges"
      printf 'metal_floor_db=-nan\nlock_midi=-2147483649\noutput_name=\xe2\x88\x92\xff\n' >"$d/odd" ;;
    stretch)
      printf 'Note,Cents\nC4,-3\nC#4,5\n"Db5";12\nbb2\t-60\na10=7 extra\n' >"$d/table"
      printf 'C0,50\nC10,-50\nB9,+1.5\n' >"$d/ends" ;;
    wav)
      # 16-bit mono PCM, 4 frames at 44100 Hz; 32-bit float stereo with a fact chunk.
      printf 'RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x00\x00\xff\x7f\x00\x80\x01\x00' >"$d/pcm16"
      printf 'RIFF\x3c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x03\x00\x02\x00\x80\xbb\x00\x00\x00\xdc\x05\x00\x08\x00\x20\x00fact\x04\x00\x00\x00\x02\x00\x00\x00data\x10\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x80\xbf\x00\x00\xc0\x7f\x00\x00\x00\x00' >"$d/float" ;;
    *)
      # Parameter bytes then payload: a few fixed-seed random buffers of a few sizes.
      local n
      for n in 16 64 256 2048; do head -c "$n" </dev/zero | tr '\0' '\125' >"$d/flat$n"; done
      for n in 32 128 1024 4096; do openssl enc -aes-128-ctr -pass pass:"$n" -nosalt -pbkdf2 </dev/zero 2>/dev/null | head -c "$n" >"$d/noise$n" || head -c "$n" /dev/urandom >"$d/noise$n"; done ;;
  esac
}

dict() {  # the settings file's keys and words
  grep -oE 'RG_(INT|FLAG|FLOAT|DOUBLE|TEXT|CHOICE)\([a-z_0-9]+' "$here/files/settings_file.cpp" | sed 's/.*(\(.*\)/"\1="/'
  for w in single multi resonator sustained timpani metals drum reference ringing strongest fast steady sweep tap lowest; do
    echo "\"$w\""
  done
}

run_one() {
  local t="$1" corpus="$work/corpus/$1" log="$work/$1.log"
  mkdir -p "$corpus" "$work/found/$1"
  local extra=()
  if [ "$t" = settings ]; then dict >"$work/settings.dict"; extra+=(-dict="$work/settings.dict"); fi
  case "$t" in analyze|modes|metal) extra+=(-max_len=16384 -timeout=20 -rss_limit_mb=2048) ;; *) extra+=(-max_len=4096 -timeout=10) ;; esac
  local start=$SECONDS
  if "$build/fuzz/rg_fuzz_$t" "$corpus" "$work/seed/$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/found/$t/" "${extra[@]}" >"$log" 2>&1; then
    echo "fuzz $t: clean in $((SECONDS - start)) s, $(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$') runs, corpus $(ls "$corpus" | wc -l)"
  else
    echo "fuzz $t: FOUND a fault after $((SECONDS - start)) s; input in $work/found/$t/, log $log"
    grep -E 'ERROR|runtime error|broken promise|not a finite|SUMMARY' "$log" | head -5 | sed 's/^/  /'
    return 1
  fi
}

mkdir -p "$work"
for t in "${targets[@]}"; do seeds "$t"; done
export -f run_one dict
export build work seconds here
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
