#!/bin/sh
# Runs every benchmark of a build folder in turn (the programs listed in
# <build>/benchmarks/benchmarks.txt) and prints their figures. make bench
# runs it under scripts/test-session.sh, for the display.
#   scripts/bench.sh <build folder>
set -u
build=${1:-build}
status=0
while IFS= read -r bench; do
    [ -n "$bench" ] || continue
    echo "== $(basename "$bench")"
    "$bench" || { echo "$(basename "$bench") failed"; status=1; }
    echo
done < "$build/benchmarks/benchmarks.txt"
exit $status
