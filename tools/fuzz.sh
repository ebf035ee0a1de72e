#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS, in parallel, on a scratch copy of its starting
# corpus; exits non-zero on any finding and says where the input that caused it is.
#   bash tools/fuzz.sh [SECONDS] [BUILD_DIR]   (defaults: 60, build-fuzz)
# TDWL_JOBS limits the build's parallel jobs and the targets running at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${TDWL_JOBS:-$(nproc)}
seconds=${1:-60}
build=$(realpath -m "${2:-$root/build-fuzz}")
targets=(fuzz_scanner fuzz_index_page fuzz_company_page fuzz_quote_line fuzz_jet_lookup)
# Starting inputs kept elsewhere in the repository, besides tests/fuzz/corpus/TARGET.
declare -A more_inputs=([fuzz_jet_lookup]=tests/refdata/data)

# Pages of about a megabyte that a reader with a quadratic path cannot get through in the
# time-out: companies whose cells are all missing, pages of markers without terminators, and
# ordinary pages repeated. Each holds one complete cell or value marker up front, so that the
# readers take it for a quote page and walk the rest instead of refusing it at once.
repeat() { # text, count
  R=$1 awk -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%s", ENVIRON["R"] }'
}
make_large_inputs() { # target, directory
  local dir=$2 cells='xxxxxxxxxxx<xxxxxxxxxxx<xxxxxxxxxxx<xxxxxxxxxxx<xxxxxxxxxxx<'
  case $1 in
    fuzz_company_page | fuzz_index_page | fuzz_scanner) mkdir -p "$dir" ;;
    *) return 0 ;;
  esac
  case $1 in
    fuzz_company_page)
      { printf '\0symbol=>height="18">'; repeat "symbol=>$cells" 15000; } >"$dir/cells_missing"
      { printf '\0symbol=>height="18">'; repeat 'symbol=' 150000; } >"$dir/symbols_only"
      { printf '\0'; repeat "$(tr -d '\n' <"$root/tests/fuzz/pages/all_companies.html")" 850; } \
        >"$dir/many_companies"
      ;;
    fuzz_index_page)
      { printf ' height="18" >'; repeat ' height="18" ' 80000; } >"$dir/markers_without_end"
      repeat "$(tr -d '\n' <"$root/tests/fuzz/pages/general_index.html")" 1600 >"$dir/pages"
      ;;
    fuzz_scanner)
      # 255 operations: finds of missing and present markers, reads and captures, all repeated.
      printf '\030\000\000\001\024<\002\000\000\044\014<\240\001\002' >"$dir/five"
      { printf '\377'; for _ in $(seq 51); do cat "$dir/five"; done
        repeat "symbol=>$cells" 15000; } >"$dir/operations"
      rm "$dir/five"
      ;;
  esac
}

run_target() { # target
  local t=$1 corpus=$work/$1/corpus out=$findings/$1 log=$work/$1/log
  local long=$((seconds / 4)) short
  short=$((seconds - long - 2))
  mkdir -p "$corpus" "$out"
  local from
  for from in "tests/fuzz/corpus/$t" ${more_inputs[$t]:-}; do
    if [ -d "$root/$from" ]; then
      find "$root/$from" -maxdepth 1 -type f ! -name '*.md' -exec cp {} "$corpus/" \;
    fi
  done
  # Kept with the findings, as libFuzzer names but does not copy an input given as a file.
  make_large_inputs "$t" "$out/large"
  local large=()
  [ -d "$out/large" ] && large=("$out/large")
  {
    if [ -d "$out/large" ]; then
      "$build/tests/fuzz/$t" "${flags[@]}" -artifact_prefix="$out/" "$out/large"/*
    fi
    "$build/tests/fuzz/$t" "${flags[@]}" -artifact_prefix="$out/" -max_total_time="$short" \
      "$corpus"
    # Long inputs too, so that a quadratic path shows as a time-out; the large pages start them off.
    "$build/tests/fuzz/$t" "${flags[@]}" -artifact_prefix="$out/" -max_total_time="$long" \
      -max_len=1000000 -len_control=0 "$corpus" "${large[@]}"
  } >"$log" 2>&1
}

# Read whole before it runs, so that editing the script cannot disturb a run.
main() {
  if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 4 ]; then
    echo "fuzz: SECONDS must be a whole number, 4 or more" >&2
    return 2
  fi

  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTDWL_BUILD_FUZZ=ON \
      -DTDWL_SANITIZE=address,undefined -DTDWL_BUILD_WINDOW=OFF -DTDWL_BUILD_BENCH=OFF \
      -DBUILD_TESTING=OFF >/dev/null
  fi
  if ! grep -q '^TDWL_BUILD_FUZZ:BOOL=ON$' "$build/CMakeCache.txt"; then
    echo "fuzz: $build is not a fuzz build; give another BUILD_DIR or configure it with" \
      "-DTDWL_BUILD_FUZZ=ON" >&2
    return 2
  fi
  if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz: TDWL_JOBS must be a whole number above 0" >&2
    return 2
  fi
  cmake --build "$build" --target "${targets[@]}" --parallel "$jobs"

  work=$(mktemp -d "${TMPDIR:-/tmp}/tdwl-fuzz.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  findings=$build/fuzz-findings/$(date +%Y%m%d-%H%M%S)
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
  flags=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -dict="$root/tests/fuzz/markers.dict")

  declare -A pids
  for t in "${targets[@]}"; do
    # Each target is one process: at most $jobs of them at a time.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
    run_target "$t" &
    pids[$t]=$!
  done
  failed=0
  for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then
      rm -rf "$findings/$t/large"
      echo "fuzz: $t: no finding"
      grep -E '^Executed .* in [0-9]+ ms' "$work/$t/log" |
        sed "s|$findings/$t/||; s|^|fuzz: $t: |" || true
      grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$t/log" | sed "s|^|fuzz: $t: |"
    else
      failed=1
      cp "$work/$t/log" "$findings/$t/log.txt" 2>/dev/null || true
      echo "fuzz: $t: FINDING" >&2
      grep -E 'property failed|ERROR:|SUMMARY' "$work/$t/log" | head -5 >&2 || true
      inputs=("$findings/$t"/{crash,timeout,oom,leak}-*)
      if [ ! -e "${inputs[0]}" ]; then # the failure came while running a large input file
        inputs=("$(sed -n 's/^Running: //p' "$work/$t/log" | tail -1)")
      else
        rm -rf "$findings/$t/large"
      fi
      for input in "${inputs[@]}"; do
        [ -e "$input" ] &&
          echo "fuzz: $t: input in $input (re-run: $build/tests/fuzz/$t $input)" >&2
      done
      echo "fuzz: $t: log in $findings/$t/log.txt" >&2
    fi
  done
  rmdir "$findings"/* "$findings" 2>/dev/null || true
  return "$failed"
}

main
exit
