#!/usr/bin/env bash
# Installs everything Ringora needs to build, run and test on Debian 12.
# Safe to run again: packages already present and a header already fetched
# are left alone.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev
  libsndfile1-dev  # ringora-analyze reads FLAC, AIFF and other recordings through it
  libfreetype-dev libpng-dev fonts-inter fonts-dejavu-core
  libgtest-dev libbenchmark-dev
  desktop-file-utils appstream man-db
  pulseaudio pulseaudio-utils  # a real sound server for the device tests
  fluidsynth musescore-general-soundfont-small fluid-soundfont-gm  # sampled General MIDI instruments for the proof tests
  zenity  # the file dialog for stretch tables (kdialog serves as well)
  librsvg2-bin  # rsvg-convert: the tests render the tuning chart ringora-analyze draws
  clang libclang-rt-14-dev  # the libFuzzer targets (scripts/fuzz.sh)
  clang-format  # clang-format 14: the layout check (ctest -L style)
  xvfb xdotool x11-apps  # the real-window proof: a server, a user's hands, window dumps (xwd)
  lintian debootstrap  # the package proof (scripts/prove_deb.sh): Debian's checks, a fresh minbase
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# miniaudio is header-only and Debian 12 has no package of it. Take the
# header from the next release's libminiaudio-dev, through the mirror this
# system already uses, with a private apt state so that nothing of the next
# release enters the system's own package lists or upgrade path.
deps="$here/.deps"
if [ ! -f "$deps/include/miniaudio.h" ]; then
  mirror="$(bash "$here/scripts/apt_mirror.sh")" || { echo "setup: no Debian bookworm mirror found in the apt sources" >&2; exit 1; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  echo "deb $mirror trixie main" > "$work/sources.list"
  opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
        -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
        -o "APT::Sandbox::User=root")
  echo "setup: fetching the miniaudio header from $mirror (trixie)"
  apt-get "${opts[@]}" update -q >/dev/null
  (cd "$work" && apt-get "${opts[@]}" download libminiaudio-dev >/dev/null)
  dpkg-deb -x "$work"/libminiaudio-dev_*.deb "$work/x"
  mkdir -p "$deps/include"
  cp "$work/x/usr/include/miniaudio.h" "$deps/include/miniaudio.h"
fi
echo "setup: ready"
