#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them in turn.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS is how long each target runs (default 60); TARGET picks some of fuzz_url,
# fuzz_window_state, fuzz_local_page and fuzz_bridge (default all). Each target starts from a
# copy of its seed corpus in fuzz/corpus/<target>/, so the repository's corpus never grows; one
# process per target, so the run leaves the other core alone.
#
# Fails when any target finds a crash, a sanitizer report, a leak, a broken property, a timeout
# (one input running past 10 s) or runs out of memory. Whatever a target found is kept in
# build/fuzz/runs/<target>/ (log and the failing input); replay an input with
#   build/fuzz/fuzz/<target> build/fuzz/runs/<target>/crash-...
# The closing table gives executions, the corpus the run ended with (inputs/bytes) and the
# coverage reached (edges, features).
# Needs clang and libclang-rt-14-dev (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_url fuzz_window_state fuzz_local_page fuzz_bridge)
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi

# The fuzz preset (CMakePresets.json): clang, ORVANE_FUZZ, no unit tests.
build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Inputs longer than any real one only slow the search down.
max_len() {
  case "$1" in
    fuzz_url) echo 2048 ;;
    fuzz_window_state) echo 4096 ;;
    fuzz_local_page) echo 4096 ;;  # request URLs, and stored page streams
    fuzz_bridge) echo 2048 ;;
    *) echo "unknown target $1" >&2; return 1 ;;
  esac
}

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
summary=()
for target in "${targets[@]}"; do
  limit=$(max_len "$target")
  runs="$build/runs/$target"
  rm -rf "$runs"
  mkdir -p "$runs" "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/
  options=(-max_total_time="$seconds" -timeout=10 -max_len="$limit" -print_final_stats=1
           -artifact_prefix="$runs/")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")

  printf '\n=== %s for %s s\n' "$target" "$seconds"
  status=0
  "$build/fuzz/$target" "${options[@]}" "$work/$target" >"$runs/log" 2>&1 || status=$?

  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$runs/log" | tail -1)
  corpus=$(grep -o 'corp: [0-9]*/[0-9a-zA-Z]*' "$runs/log" | tail -1 | sed 's/corp: //')
  found=$(find "$runs" -type f ! -name log | wc -l)
  summary+=("$(printf '%-18s %11s executions  corpus %-12s %-20s  %s found' \
    "$target" "${executions:-?}" "${corpus:-?}" "${coverage:-cov: ?}" "$found")")
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed+=("$target")
    tail -n 60 "$runs/log"
    echo "FAILED: $target (exit $status); log and inputs in $runs/"
  else
    grep "^Done" "$runs/log" || true
  fi
done

printf '\n=== fuzzing summary (%s s each)\n' "$seconds"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing found nothing"
