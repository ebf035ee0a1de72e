#!/usr/bin/env bash
# Checks every shell script of the repository with shellcheck: the files ending in .sh and those
# whose first line names a shell. The Windows library recipes are fragments that
# tools/windows/deps.sh sources for the variables they set, so they are read as bash and their
# variables count as used.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
scripts=()
recipes=()
while IFS= read -r -d '' file; do
  case $file in
    tools/windows/recipes/*.sh) recipes+=("$file") ;;
    *.sh) scripts+=("$file") ;;
    *)
      if [ -f "$file" ] && head -n 1 -- "$file" | grep -qE '^#!.*(/|env )(ba|da)?sh( |$)'; then
        scripts+=("$file")
      fi
      ;;
  esac
done < <(git ls-files -z)
shellcheck --external-sources "${scripts[@]}"
shellcheck --shell=bash --exclude=SC2034 "${recipes[@]}"
echo "shellcheck: ${#scripts[@]} scripts and ${#recipes[@]} recipes checked" >&2
