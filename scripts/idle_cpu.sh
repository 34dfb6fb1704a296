#!/usr/bin/env bash
# How much of one core the program takes while idle: a headless test run of
# 2500 passes (about 10 s) with no input, user + system time over wall time.
set -euo pipefail
bin="${1:-build/ringora}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
TIMEFORMAT='%U %S %R'
t=$( { time RG_HOME="$home" SDL_VIDEODRIVER=dummy RG_AUDIO_NULL=1 RG_TEST_FRAMES=2500 RG_TEST_VIEW=0 \
        "$bin" >/dev/null 2>&1; } 2>&1 )
read -r user sys wall <<<"$t"
awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "idle: %.1f %% of one core (user %.2f s, system %.2f s, wall %.2f s)\n", 100 * (u + s) / w, u, s, w }'
