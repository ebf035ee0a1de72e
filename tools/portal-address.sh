#!/usr/bin/env bash
# Prints the address of a sample portal once it has written it:
#   tools/portal-address.sh PORT_FILE PID [SECONDS]   (default: 10)
# where PID is the portal started with --port-file PORT_FILE. Fails with a message that says why
# when the portal ends first, the time runs out, or the address is not one on 127.0.0.1: an empty
# or foreign address would send the import to the real portal on the internet.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: portal-address.sh PORT_FILE PID [SECONDS]" >&2
  exit 2
fi
file=$1
pid=$2
seconds=${3:-10}
deadline=$((SECONDS + seconds))
# The portal writes the file whole, by renaming: once it has bytes it holds the address.
while [ ! -s "$file" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "portal-address: the sample portal (pid $pid) ended without writing its address to" \
      "$file; stopping here rather than importing from the real portal" >&2
    exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "portal-address: the sample portal has not written its address to $file within" \
      "$seconds s; stopping here rather than importing from the real portal" >&2
    exit 1
  fi
  sleep 0.05
done
url=$(head -n 1 "$file")
if ! [[ $url =~ ^http://127\.0\.0\.1:[0-9]+$ ]]; then
  echo "portal-address: $file holds \"$url\", not an address on 127.0.0.1; stopping here" >&2
  exit 1
fi
printf '%s\n' "$url"
