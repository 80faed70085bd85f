#!/bin/sh
# Runs the tests of a build made with -DWALLET_SANITIZE=ON (make sanitize)
# under AddressSanitizer and UndefinedBehaviorSanitizer: the unit and
# integration tiers and the window tests that run purchases.
#   scripts/sanitize-run.sh <build folder> [jobs] [ctest args...]
# Every instrumented process (the tests, the programs they start: the
# application, the service double, the drivers) writes its reports to
# <build folder>/sanitizer-reports/; the run fails when any test fails or any
# report was written, and prints the reports.
set -eu
build=${1:?build folder}
jobs=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
root=$(cd "$(dirname "$0")/.." && pwd)
reports="$(cd "$build" && pwd)/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

# Leak reports stay off. With them on, half of the integration and window
# tests fail on reports at exit: memory Qt, OpenSSL, GLib and Mesa keep until
# the process ends, and the frames of background coroutines (the store's
# polling, the update checks, a return's polling) still waiting in
# cancellableSleep when the test ends: QCoro cannot destroy a suspended task,
# and a cancelled one resumes only on a later turn of the event loop.
# Reports are written unresolved (symbolize=0) and resolved at the end: a
# process that ends while its report is being resolved (the updater's
# relaunch through exec, a child a test kills) would leave only its first
# line.
# Options in the caller's ASAN_OPTIONS or UBSAN_OPTIONS come last and win.
# The stacks of where a block was allocated and freed are unwound through
# frame pointers, which Qt, GLib and OpenSSL are built without: a free made
# inside them (a Qt thread's, a shared Qt value's last release) shows a frame
# or two. To see them whole, unwind from the debug information:
#   ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=30 scripts/sanitize-run.sh ...
# That runs the integration tests 2 to 4 times slower, and the ones that
# wait 20 s for the application's window fail; so it is not the default.
export ASAN_OPTIONS="detect_leaks=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:symbolize=0:log_path=$reports/asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:symbolize=0:log_path=$reports/ubsan${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# QtTest ends a test function after 5 minutes with a fatal error; the
# instrumented programs run several times slower (ctest's time-outs are four
# times longer, tests/CMakeLists.txt), and a test ended that way leaves the
# service double it started running, which keeps ctest waiting on its output.
export QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-1200000}"

# The window tests that buy something: deposit and return sheets, the Steam
# top-up, the catalogue's purchase, the subscription checkout.
gui='gui_tst_(moneysheets|steamviews|cataloguesheet|plansview)'
# The checks of the sources (tools_*) run no instrumented code.

status=0
"$root/scripts/test-session.sh" ctest --test-dir "$build" --output-on-failure -j "$jobs" \
    -R "^(unit_.*|integration_.*|$gui)\$" "$@" || status=$?

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
    for report in $found; do
        echo "=== $report"
        python3 "$root/scripts/symbolize-reports.py" "$report" || cat "$report"
    done
    echo "Sanitizer reports: $(echo "$found" | wc -l) (in $reports)"
    [ "$status" -ne 0 ] || status=1
else
    echo "No sanitizer report."
fi
exit "$status"
