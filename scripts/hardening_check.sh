#!/usr/bin/env bash
# Checks that each program given was built with Debian's hardening, as
# dpkg-buildflags asks (cmake/hardening.cmake): a position-independent
# executable, read-only relocations (RELRO) bound at start (bind-now), the
# stack protector and the C library's checked (fortified) functions. Reads
# the ELF headers with readelf (binutils); prints one line per program and
# exits 1 when any program lacks any of them.
#
#   bash scripts/hardening_check.sh PROGRAM...
set -euo pipefail

[ "$#" -gt 0 ] || { echo "usage: hardening_check.sh PROGRAM..." >&2; exit 2; }
failed=0
for f in "$@"; do
  if [ ! -f "$f" ]; then
    echo "hardening_check: $f: no such file" >&2
    failed=1
    continue
  fi
  missing=()
  header="$(readelf -hW "$f")"
  dynamic="$(readelf -dW "$f")"
  segments="$(readelf -lW "$f")"
  symbols="$(readelf --dyn-syms -W "$f" | awk '$8 { sub(/@.*/, "", $8); print $8 }')"
  grep -q 'Type:[[:space:]]*DYN' <<<"$header" && grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || missing+=(PIE)
  grep -q 'GNU_RELRO' <<<"$segments" || missing+=(RELRO)
  grep -Eq '\(BIND_NOW\)|FLAGS_1.*NOW' <<<"$dynamic" || missing+=(bind-now)
  grep -qx '__stack_chk_fail' <<<"$symbols" || missing+=("stack protector")
  grep -Eqx '__[a-z0-9_]+_chk' <<<"$(grep -vx '__stack_chk_fail' <<<"$symbols")" || missing+=(fortify)
  if [ "${#missing[@]}" -eq 0 ]; then
    echo "hardening_check: $f: PIE, RELRO, bind-now, stack protector, fortify"
  else
    echo "hardening_check: $f: missing $(IFS=,; echo "${missing[*]}" | sed 's/,/, /g')" >&2
    failed=1
  fi
done
exit "$failed"
