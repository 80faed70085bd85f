#!/bin/bash
# Starts the service double on 127.0.0.1, then the application; stops the
# double when the application exits.
#   scripts/run.sh [build folder] [port]
# WALLET_APP names another program to run in place of the application (tests).
set -u
build=${1:-build}
port=${2:-8787}
app=${WALLET_APP:-$build/src/app/velmorrant-wallet}
ready=$(mktemp)
"$build/tools/service-double/service-double" --port "$port" --seed demo > "$ready" &
double=$!
trap 'kill $double 2>/dev/null; wait $double 2>/dev/null; rm -f "$ready"' EXIT INT TERM
# The double says "listening <port>" once it holds the port. One that could
# not start (the port taken by something else) stops the run here: the
# application would talk to whatever holds the port.
until grep -q '^listening' "$ready"; do
    if ! kill -0 $double 2>/dev/null; then
        echo "The service double did not start on 127.0.0.1:$port." >&2
        exit 1
    fi
    sleep 0.1
done
"$app"
