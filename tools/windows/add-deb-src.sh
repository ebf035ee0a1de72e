#!/usr/bin/env bash
# Makes Debian's source packages available to apt-get source: a deb-src entry for bookworm and
# bookworm-updates on the mirror (and with the keyring) of the machine's own bookworm entry.
set -euo pipefail
if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
  exit 0
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The first deb entry whose suite is bookworm: deb822 files first, then one-line lists.
mirror='' keyring=''
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  read -r mirror keyring < <(awk '
    function flush() { if (types ~ /(^| )deb( |$)/ && suites ~ /(^| )bookworm( |$)/ && uri != "") {
                         print uri, (key == "" ? "-" : key); found = 1; exit } }
    /^[ \t]*$/ { flush(); types = suites = uri = key = ""; next }
    /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
    /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
    /^URIs:/ { uri = $2 }
    /^Signed-By:/ { key = $2 }
    END { if (!found) flush() }' "$f") || true
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ]; then
  read -r mirror keyring < <(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { i = 2; key = "-"
           if ($2 ~ /^\[/) { for (; i <= NF && $i !~ /\]$/; i++) if ($i ~ /signed-by=/) key = $i
                             if ($i ~ /signed-by=/) key = $i; i++ }
           if ($(i + 1) == "bookworm") { sub(/.*signed-by=/, "", key); sub(/\]$/, "", key)
                                         print $i, key; exit } }') || true
fi
if [ -z "$mirror" ]; then
  echo "add-deb-src: no 'deb' entry for bookworm in /etc/apt; add a deb-src entry by hand" >&2
  exit 1
fi
[ "$keyring" != "-" ] || keyring=/usr/share/keyrings/debian-archive-keyring.gpg

entry=/etc/apt/sources.list.d/tdwl-deb-src.sources
echo "add-deb-src: $entry ($mirror)" >&2
printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: %s\n' \
  "$mirror" "$keyring" | "${sudo_cmd[@]}" tee "$entry" >/dev/null
"${sudo_cmd[@]}" apt-get update -qq
