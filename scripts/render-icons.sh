#!/bin/sh
# Renders the application icon's PNG sizes into resources/icons/hicolor/
# from its two drawings: com.velmorrant.wallet-small.svg (a 16-pixel grid)
# for 16 to 32 pixels, the scalable one from 48 on. The PNGs are committed;
# run this after changing a drawing. Needs rsvg-convert (Debian: librsvg2-bin),
# which the build itself does not.
set -eu
icons=$(cd "$(dirname "$0")/../resources/icons" && pwd)
for size in 16 24 32 48 64 128 256; do
    if [ "$size" -le 32 ]; then
        drawing=$icons/com.velmorrant.wallet-small.svg
    else
        drawing=$icons/hicolor/scalable/apps/com.velmorrant.wallet.svg
    fi
    out=$icons/hicolor/${size}x${size}/apps
    mkdir -p "$out"
    rsvg-convert --width "$size" --height "$size" "$drawing" --output "$out/com.velmorrant.wallet.png"
done
