#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target (or the ones named) for SECONDS each on
# FUZZ_JOBS workers (default: every core), one target after the other. New corpus entries and
# crash inputs stay in build/fuzz-runs/, never in the repository's seed folders. Prints one line
# per target and exits 1 when any target found a crash, leak, timeout or memory blow-up.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]        FUZZ_JOBS=4 scripts/fuzz.sh 600
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
seconds=${1:-60}
shift || true
case $seconds in '' | *[!0-9]*) echo "usage: fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;; esac
jobs=${FUZZ_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh" fuzz
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" >/dev/null
manifest=$root/build/fuzz/fuzz/targets.tsv

runs=$root/build/fuzz-runs
mkdir -p "$runs"
# The file-reading targets write their scratch files here; memory-backed when possible.
scratch=$(mktemp -d "${FUZZ_SCRATCH:-/dev/shm}/annebaba-fuzz.XXXXXX" 2>/dev/null ||
  mktemp -d /tmp/annebaba-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
export TMPDIR=$scratch
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LC_NUMERIC=C

wanted=("$@")
failed=0
echo "fuzz: $seconds s per target on $jobs workers"
printf '%-24s %14s %10s %8s\n' target runs runs/s crashes
while IFS=$'\t' read -r name exe seeds dict; do
  [ -n "$name" ] || continue
  if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$name"; then continue; fi
  corpus=$runs/corpus/$name
  crashes=$runs/crashes/$name
  logs=$runs/logs/$name
  rm -rf "$logs"
  mkdir -p "$corpus" "$crashes" "$logs"
  find "$crashes" -type f | sort >"$logs/before.txt"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -jobs="$jobs" -workers="$jobs" -artifact_prefix="$crashes/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  # Jobs write fuzz-N.log into the working folder; a job that finds a crash ends early.
  (cd "$logs" && "$exe" "${args[@]}" "$corpus" "$seeds" >"$logs/main.log" 2>&1) || true
  total=$(cat "$logs"/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ {s += $2} END {print s + 0}')
  find "$crashes" -type f | sort | comm -13 "$logs/before.txt" - >"$logs/new-crashes.txt"
  found=$(wc -l <"$logs/new-crashes.txt")
  printf '%-24s %14d %10d %8d\n' "$name" "$total" $((total / (seconds > 0 ? seconds : 1))) "$found"
  if [ "$found" -gt 0 ]; then
    failed=1
    head -3 "$logs/new-crashes.txt" | sed 's/^/    /'
  fi
done <"$manifest"
if [ "$failed" -ne 0 ]; then
  echo "fuzz: crashes found; inputs are in $runs/crashes/, logs in $runs/logs/" >&2
  exit 1
fi
