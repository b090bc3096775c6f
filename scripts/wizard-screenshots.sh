#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Walks the four steps of the wizard in the demo host under Xvfb and saves a
# screenshot of each: scripts/wizard-screenshots.sh [OUTPUT_FOLDER]
# (run after a build; needs xvfb-run, xdotool and ImageMagick's import).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
if [ -z "${QUARV_IN_XVFB:-}" ]; then
  QUARV_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$out"
fi
rm -f "$out/host.sqlite"
build/apps/quarv-host/quarv-host --db "$out/host.sqlite" samples &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 3
host=$(xdotool search --name "anfitri" | head -1)
xdotool windowmove "$host" 300 250
xdotool mousemove --window "$host" 60 25 click 1
sleep 2
wiz=$(xdotool search --name "Importação de" | head -1)
xdotool windowmove "$wiz" 20 20
next() { xdotool windowfocus --sync "$wiz"; xdotool key alt+s; sleep 1.5; }
sleep 1
import -window root "$out/step1.png"
next
xdotool mousemove --window "$wiz" 140 158 click 1   # the third definitions file: clientes_fixo.inf
sleep 0.5
import -window root "$out/step2.png"
next
xdotool mousemove --window "$wiz" 250 144 click 1   # Text1
xdotool windowfocus --sync "$wiz"
xdotool type --delay 5 "$PWD/samples/clientes_fixo.txt"
sleep 0.3
import -window root "$out/step3.png"
next
import -window root "$out/step4.png"
xdotool mousemove --window "$wiz" 568 440 click 1   # "&Continuar"
sleep 1.5
import -window root "$out/received.png"
echo "screenshots in $out"
