#!/usr/bin/env bash
# Converts the same drawings with two builds of the command line and compares
# every output drawing and log byte for byte: the check that a change of the
# code (a refactoring, a faster path) left the files written unchanged.
#
#   scripts/compare-outputs.sh OLD_CLI NEW_CLI [DRAWING...]
#
# Without drawings: samples/, fuzz/seeds/ and the real drawings of
# ../shared/corpus when that folder exists. Each set is converted four ways:
# the sample settings, the same with --unicode, an empty settings file
# (nothing ticked) and tests/data/every-option.dat (every option ticked, with
# values out of range and malformed among them). Exit 0 when all is identical.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -ge 2 ] || { echo "usage: $0 OLD_CLI NEW_CLI [DRAWING...]" >&2; exit 2; }
old=$(readlink -f "$1"); new=$(readlink -f "$2"); shift 2
if [ $# -gt 0 ]; then
  files=("$@")
else
  files=("$root"/samples/*.jww "$root"/fuzz/seeds/*.jww)
  [ -d "$root/../shared/corpus" ] && files+=("$root"/../shared/corpus/*.jww)
fi
for i in "${!files[@]}"; do files[$i]=$(readlink -f "${files[$i]}"); done

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
: > "$work/empty.dat"
convert() {  # convert CLI OUT
  local cli=$1 out=$2 variant args
  for variant in sample unicode nothing every; do
    case $variant in
      sample) args=(--settings "$root/samples/morvane.dat") ;;
      unicode) args=(--settings "$root/samples/morvane.dat" --unicode) ;;
      nothing) args=(--settings "$work/empty.dat") ;;
      every) args=(--settings "$root/tests/data/every-option.dat") ;;
    esac
    mkdir -p "$out/$variant"
    { "$cli" "${args[@]}" --dest "$out/$variant" "${files[@]}" 2>&1 || echo "exit status $?"; } |
      sed "s|$out|OUT|g" > "$out/$variant.log"
  done
}
convert "$old" "$work/old"
convert "$new" "$work/new"
if diff -r "$work/old" "$work/new"; then
  echo "identical: $(find "$work/new" -name '*.jww' | wc -l) drawings and 4 logs"
else
  echo "the outputs differ" >&2
  exit 1
fi
