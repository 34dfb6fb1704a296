#!/usr/bin/env bash
# Prints the Debian mirror that this machine's apt sources use for bookworm
# (one-line .list files or deb822 .sources stanzas); exits 1 when there is
# none. scripts/setup.sh and the package proof both take it from here. No host is written into the project.
set -euo pipefail

mirror=""
# one-line sources: deb [options] URI suite components
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  mirror="$(awk '$1=="deb" { i=2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                 if ($(i+1)=="bookworm") { print $i; exit } }' "$f")"
  [ -n "$mirror" ] && break
done
# deb822 sources: a stanza with URIs: and Suites: holding bookworm
if [ -z "$mirror" ]; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    mirror="$(awk 'BEGIN{RS=""} /(^|\n)Suites:[^\n]*bookworm([ \n]|$)/ {
                 if (match($0, /URIs:[ \t]*[^ \t\n]+/)) { s=substr($0,RSTART,RLENGTH); sub(/URIs:[ \t]*/,"",s); print s; exit } }' "$f")"
    [ -n "$mirror" ] && break
  done
fi
if [ -z "$mirror" ]; then
  echo "apt_mirror: no Debian bookworm mirror found in the apt sources" >&2
  exit 1
fi
echo "$mirror"
