#!/usr/bin/env bash
# The long run by hand: the program in test mode in every view at once, each
# struck by the synthetic tone for 200000 passes (about a quarter of an hour),
# with its resident memory, messages and results checked and tabled as CI's
# shorter run does. Usage: scripts/long_run.sh [BUILD_DIR] [PASSES]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
passes="${2:-200000}"
cmake --build "$build" --target test_proof_long_run ringora
RG_LONG_PASSES="$passes" "$build/tests/proof/test_proof_long_run"
