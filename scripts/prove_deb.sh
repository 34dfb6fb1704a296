#!/usr/bin/env bash
# Proves the Debian package on a fresh Debian 12:
#   1. builds it (cpack -G DEB) in its own build folder and checks what it
#      holds: only the installed files, no test file, no build path; lintian
#      must find no error or warning, and both programs must carry Debian's
#      hardening (scripts/hardening_check.sh);
#   2. makes a Debian 12 minbase with debootstrap in a temporary folder;
#   3. installs the package there with `apt-get install ./ringora_*.deb`,
#      which may take only the archive's packages;
#   4. runs `ringora-analyze --version` and a headless test-mode run of
#      `ringora` as a plain user;
#   5. removes it with `apt-get remove` and checks that nothing of the
#      package is left while the user's data folder stays.
#
#   bash scripts/prove_deb.sh [BUILD_DIR]      (default: build-deb)
#
# RG_MINBASE=DIR  start from a copy of an existing Debian 12 minbase folder
#                 instead of running debootstrap (the folder is only read)
# RG_KEEP=1       keep the temporary folder and say where it is
#
# RG_WORK=DIR     make the temporary folder in DIR (default /tmp)
#
# Runs as root (debootstrap, chroot, mounting /proc, /sys and /dev). Needs debootstrap
# unless RG_MINBASE is given, and what scripts/setup.sh installs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-deb}")"

say() { echo "prove_deb: $*"; }
fail() {
  echo "prove_deb: FAILED: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "run as root (debootstrap and chroot need it)"
if [ -z "${RG_MINBASE:-}" ] && ! command -v debootstrap >/dev/null; then
  fail "debootstrap is not installed (apt-get install debootstrap), or give RG_MINBASE"
fi

# 1. The package.
say "building the package in $build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRG_BUILD_TESTS=OFF -DRG_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" >/dev/null
rm -f "$build"/ringora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/ringora_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single ringora_*.deb"
deb="${debs[0]}"
name="$(basename "$deb")"
version="$(dpkg-deb -f "$deb" Version)"
depends="$(dpkg-deb -f "$deb" Depends)"
size="$(stat -c %s "$deb")"

work="$(mktemp -d "${RG_WORK:-/tmp}/prove_deb.XXXXXX")"
root="$work/root"
# The minbase's /proc, /sys and /dev while the package is installed and
# run there; all three are let go of however the script ends.
mounts=(proc sys dev)
unmount_all() {
  local m
  for m in dev sys proc; do
    if mountpoint -q "$root/$m" 2>/dev/null; then umount "$root/$m" || true; fi
  done
}
still_mounted() {
  local m
  for m in "${mounts[@]}"; do mountpoint -q "$root/$m" 2>/dev/null && return 0; done
  return 1
}
cleanup() {
  local rc=$?
  unmount_all
  if [ "${RG_KEEP:-}" = 1 ]; then
    say "kept $work"
  elif still_mounted; then
    echo "prove_deb: a folder of $root is still mounted; left $work in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit $rc
}
trap cleanup EXIT

# What the package holds: the programs, the desktop entry, its icons, the
# metainfo, the manual pages, the copyright file, the changelog and the
# lintian overrides, each under the prefix Debian expects.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
files='^/usr/(bin/(ringora|ringora-analyze)|share/applications/[^/]+\.desktop|share/metainfo/[^/]+\.metainfo\.xml|share/icons/hicolor/([0-9]+x[0-9]+/apps/[^/]+\.png|scalable/apps/[^/]+\.svg)|share/man/man1/[^/]+\.1\.gz|share/doc/ringora/(copyright|changelog\.Debian\.gz)|share/lintian/overrides/ringora)$'
dirs='^/usr/(bin/|share/(applications/|metainfo/|doc/(ringora/)?|lintian/(overrides/)?|man/(man1/)?|icons/(hicolor/(([0-9]+x[0-9]+|scalable)/(apps/)?)?)?)?)?$'
stray="$(grep -v '/$' "$work/contents" | grep -Ev "$files" || true)$(grep '/$' "$work/contents" | grep -Ev "$dirs" || true)"
[ -z "$stray" ] || fail "unexpected entries in the package:
$stray"
mkdir "$work/x"
dpkg-deb -x "$deb" "$work/x"
if grep -rlaF -e "$here" -e "$build" "$work/x"; then fail "build paths in the files above"; fi
say "$name: $size bytes, Depends: $depends"

# Debian's own checks: lintian finds no error and no warning (its notes are
# shown, not counted), and both programs carry the hardening flags.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
lint_rc=0
lintian --tag-display-limit 0 --info --fail-on error,warning "$deb" >"$work/lintian.out" 2>&1 || lint_rc=$?
grep -v 'running with root privileges' "$work/lintian.out" | sed 's/^/prove_deb: lintian: /' || true
if [ "$lint_rc" -ne 0 ] || grep -q '^[EW]: ' "$work/lintian.out"; then fail "lintian reports errors or warnings (above)"; fi
say "lintian: no error, no warning"
hard_rc=0
bash "$here/scripts/hardening_check.sh" "$work/x/usr/bin/ringora" "$work/x/usr/bin/ringora-analyze" \
  >"$work/hardening.out" 2>&1 || hard_rc=$?
sed 's/^/prove_deb: /' "$work/hardening.out"
[ "$hard_rc" -eq 0 ] || fail "the programs lack hardening (above)"

# 2. A fresh Debian 12 minbase.
if [ -n "${RG_MINBASE:-}" ]; then
  [ -x "$RG_MINBASE/usr/bin/apt-get" ] || fail "$RG_MINBASE is not a Debian minbase"
  say "copying the minbase $RG_MINBASE"
  cp -a "$RG_MINBASE" "$root"
else
  mirror="$(bash "$here/scripts/apt_mirror.sh")"
  say "debootstrap --variant=minbase bookworm from $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    fail "debootstrap failed, see $work/debootstrap.log (RG_KEEP=1 keeps it)"
fi
grep -q '^12' "$root/etc/debian_version" || fail "the minbase is not Debian 12"
if dpkg-query --admindir="$root/var/lib/dpkg" -W ringora >/dev/null 2>&1; then
  fail "the minbase already has ringora"
fi
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

# 3. Install with apt, from the archive only.
cp "$deb" "$root/tmp/$name"
say "apt-get install ./$name"
in_root apt-get update -q >"$work/apt.log" 2>&1 || fail "apt-get update failed: $(tail -5 "$work/apt.log")"
in_root sh -c "cd /tmp && apt-get install -y -q ./$name" >>"$work/apt.log" 2>&1 ||
  fail "apt-get install failed: $(tail -20 "$work/apt.log")"
status="$(in_root dpkg-query -W -f='${db:Status-Abbrev}' ringora)"
[ "$status" = "ii " ] || fail "ringora is not installed after apt-get install ($status)"
in_root dpkg -L ringora >"$work/installed"
in_root dpkg-query -W -f='${binary:Package}\n' | sort >"$work/packages"
say "installed; the system now has $(wc -l <"$work/packages") packages"

# 4. Both programs run.
got="$(in_root ringora-analyze --version)" || fail "ringora-analyze --version failed"
[ "$got" = "ringora-analyze ${version%-*}" ] || fail "ringora-analyze --version printed '$got'"
say "$got"
in_root useradd -m maker
data=/home/maker/Documents/Ringora
chroot --userspec=maker:maker "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/maker \
  SDL_VIDEODRIVER=dummy RG_AUDIO_NULL=1 RG_TEST_FRAMES=300 RG_TEST_INPUT=440 RG_HOME="$data" \
  RG_TEST_SHOT=/home/maker/shot.ppm ringora >"$work/run.out" 2>"$work/run.err" ||
  fail "the test-mode run of ringora failed: $(cat "$work/run.err")"
line="$(grep '^Ringora test: reading' "$work/run.err" || true)"
[ -n "$line" ] || fail "no test line from ringora: $(cat "$work/run.err")"
[ -f "$root$data/Ringora.ini" ] || fail "no settings file in the data folder"
[ "$(head -c 16 "$root/home/maker/shot.ppm")" = "$(printf 'P6\n1024 634\n255\n')" ] || fail "no screenshot"
say "ringora ran headless: $line"

# 5. Remove: nothing of the package is left; the user's data stays.
in_root apt-get remove -y -q ringora >>"$work/apt.log" 2>&1 || fail "apt-get remove failed: $(tail -20 "$work/apt.log")"
if in_root dpkg-query -W -f='${db:Status-Abbrev}' ringora 2>/dev/null | grep -q '^[a-z][ic]'; then
  fail "dpkg still knows ringora after apt-get remove"
fi
left=""
checked=0
while IFS= read -r p; do
  [ "$p" = /. ] && continue
  checked=$((checked + 1))
  [ -e "$root$p" ] || [ -L "$root$p" ] || continue
  # a folder that another package owns too (/usr/bin, hicolor's) stays
  if [ -d "$root$p" ] && in_root dpkg-query -S "$p" >/dev/null 2>&1; then continue; fi
  left+="$p"$'\n'
done <"$work/installed"
[ -z "$left" ] || fail "left behind by apt-get remove:
$left"
[ -f "$root$data/Ringora.ini" ] || fail "apt-get remove took the user's data folder"
say "removed: none of the package's $checked files and folders is left (but folders other packages own); $data stays"
say "PASSED: $name ($size bytes), Depends: $depends; Recommends: $(dpkg-deb -f "$deb" Recommends); Suggests: $(dpkg-deb -f "$deb" Suggests)"
