#!/bin/sh
# Prints, after a failed `make test`, what each failed test case said: the
# QtTest failure lines with their location, and the tests that crashed or
# timed out. The whole output of a failed test stands above in the run's log;
# a reader of only its last lines finds the failures here.
#   scripts/test-failures.sh <ctest output log>
log=$1
[ -f "$log" ] || exit 0
echo "---- failed cases (from $log) ----"
grep -E '\*\*\*(Failed|Timeout|Exception)|Subprocess aborted|Child aborted' "$log" | cut -c1-200
grep -E -A4 '^(FAIL!|QFATAL|XPASS)|Received a fatal error' "$log" | cut -c1-400 | head -n 120
