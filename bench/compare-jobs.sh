#!/usr/bin/env bash
# Compares two builds of morvane-cli on the M workload (2,000 small drawings)
# with one job and with two: ROUNDS rounds of (both builds in turns first,
# each with --jobs 1 and --jobs 2), every command into a new folder. The
# outputs stay until the end: deleting thousands of files makes creating the
# next ones slow for minutes on these machines (ext4 without a journal), so
# each command would pay for the one before it. That also means the file
# system slows down through the rounds; compare the builds round by round.
# Prints each command's median and all its times.
#
#   bash bench/compare-jobs.sh OLD_CLI NEW_CLI [ROUNDS] [cold]
#
# ROUNDS defaults to 8; run bash bench/run.sh M once first. With `cold` the
# page cache is dropped before each command (root only), so that every
# source comes from the disk: how far reading overlaps converting.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${MORVANE_BENCH_DIR:-$root/bench/work}"
old="$1" new="$2"
rounds="${3:-8}"
cold="${4:-}"
if [ -n "$cold" ]; then
  [ "$cold" = cold ] || { echo "the fourth argument is cold or nothing" >&2; exit 2; }
  [ -w /proc/sys/vm/drop_caches ] || { echo "cold needs root (/proc/sys/vm/drop_caches)" >&2; exit 2; }
fi
src="$work/src-M" settings="$work/bench.dat"
[ -f "$src/.done" ] && [ -f "$settings" ] || { echo "run bash bench/run.sh M first (no $src or $settings)" >&2; exit 2; }
files=("$src"/*.jww)

out=$(mktemp -d "${TMPDIR:-/tmp}/morvane-compare-jobs.XXXXXX")
trap 'rm -rf "$out"' EXIT
declare -A times=()
n=0
timed() {  # label cli jobs
  n=$((n + 1))
  mkdir "$out/$n"; sync
  [ -n "$cold" ] && echo 3 > /proc/sys/vm/drop_caches
  sleep 0.3
  local t0=$EPOCHREALTIME
  "$2" --jobs "$3" --settings "$settings" --dest "$out/$n" "${files[@]}" >/dev/null
  local t1=$EPOCHREALTIME
  times[$1]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", b - a}') "
}
for ((i = 0; i < rounds; ++i)); do
  if ((i % 2 == 0)); then order=(old new); else order=(new old); fi
  for b in "${order[@]}"; do
    cli="$old"; [ "$b" = new ] && cli="$new"
    timed "$b-1" "$cli" 1
    timed "$b-2" "$cli" 2
  done
done
for label in old-1 old-2 new-1 new-2; do
  printf '%s\n' ${times[$label]} | sort -g | awk -v l="$label" -v all="${times[$label]}" '{a[NR] = $1}
    END {printf "%-5s median %.4f s  (%s)\n", l, a[int((NR + 1) / 2)], all}'
done
