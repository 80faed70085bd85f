#!/bin/sh
# Runs a command the way the tests need it: a throw-away HOME and XDG folders,
# a private D-Bus session with an unlocked gnome-keyring (secrets component),
# and an Xvfb display.
#   scripts/test-session.sh <command> [args...]
set -eu
if [ -z "${WALLET_TEST_SESSION_INNER:-}" ]; then
    tmp=$(mktemp -d /tmp/wallet-test.XXXXXX)
    # The session runs as a child, not through exec, so this cleanup still
    # runs when it ends: nothing of a run is left for the next one.
    trap 'rm -rf "$tmp"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mkdir -p "$tmp/home" "$tmp/config" "$tmp/cache" "$tmp/data" "$tmp/runtime"
    chmod 700 "$tmp/runtime"
    export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
        XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime"
    export WALLET_TEST_SESSION_INNER=1
    export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 QT_ACCESSIBILITY=0
    # -a picks a free display number; 24-bit colour so screenshots look right.
    # -noreset: by default the server resets whenever its last client leaves,
    # closing a connection that arrived in that moment; with tests starting
    # and ending in parallel, one was once refused so ("could not connect to
    # display"). A server that never resets has no such moment.
    set +e
    xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp -noreset" \
        dbus-run-session -- "$0" "$@"
    exit $?
fi
# Inside the D-Bus session: start the keyring daemon and unlock (create) its
# login collection with an empty password, so no prompt is ever needed.
eval "$(echo "" | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
set +e
"$@"
exit $?
