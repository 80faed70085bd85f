#!/bin/bash
# Starts the service double on 127.0.0.1, then the application; stops the
# double when the application exits.
#   scripts/run.sh [build folder] [port]
# WALLET_APP names another program to run in place of the application (tests).
set -u
build=${1:-build}
port=${2:-8787}
app=${WALLET_APP:-$build/src/app/velmorrant-wallet}
"$build/tools/service-double/service-double" --port "$port" --seed demo &
double=$!
trap 'kill $double 2>/dev/null; wait $double 2>/dev/null' EXIT INT TERM
# Wait until the double answers (at most 5 s).
i=0
while [ $i -lt 50 ]; do
    if (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null; then break; fi
    i=$((i + 1)); sleep 0.1
done
"$app"
