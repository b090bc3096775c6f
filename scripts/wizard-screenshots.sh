#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Walks the wizard in the demo host under Xvfb with a window manager (openbox)
# and saves a screenshot of each thing the user sees: the four steps (where the
# focus is, the review list's columns, Space on a cell of another column), Qt's
# file dialog of "&Procurar", the input box of "&Criar", the records received,
# and a second walk with a data file that does not exist (the error box).
#   scripts/wizard-screenshots.sh [OUTPUT_FOLDER]
# Run after a build; needs xvfb-run, openbox, xdotool and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
if [ -z "${QUARV_IN_XVFB:-}" ]; then
  QUARV_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$out"
fi
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
rm -f "$out/host.sqlite"
build/apps/quarv-host/quarv-host --db "$out/host.sqlite" samples &
pid=$!
trap 'kill $pid $wm 2>/dev/null || true' EXIT
sleep 3
host=$(xdotool search --name "anfitri" | head -1)
# The host stands to the right; the wizard must open centred over it.
xdotool windowmove --sync "$host" 180 160
sleep 0.5

shot() { sleep "${2:-0.8}"; import -window root "$out/$1.png"; }
wizard() { xdotool search --name "Importação de" | head -1; }
next() { xdotool windowfocus --sync "$wiz"; xdotool key alt+s; sleep 1.5; }

open_wizard() {
  xdotool windowactivate --sync "$host"
  xdotool mousemove --window "$host" 60 25 click 1
  sleep 2
  wiz=$(wizard)
}

# Walk 1: a whole import.
open_wizard
shot step1-centred-over-host
next
shot step2-focus-in-list                             # the focus is in File1, not on a button
xdotool mousemove --window "$wiz" 140 158 click 1   # the third definitions file: clientes_fixo.inf
xdotool mousemove --window "$wiz" 530 132 click 1   # "&Criar"
shot input-box-title 1.2
xdotool key Escape
sleep 0.5
next
shot step3-focus-in-text1
xdotool windowfocus --sync "$wiz"
xdotool key alt+p                                    # "&Procurar": Qt's file dialog
shot file-dialog 1.5
xdotool key Escape
sleep 0.5
xdotool windowfocus --sync "$wiz"
xdotool mousemove --window "$wiz" 250 144 click 1   # Text1
xdotool key ctrl+a
xdotool type --delay 5 "$PWD/samples/clientes_fixo.txt"
next
shot step4-columns
xdotool mousemove --window "$wiz" 160 161 click 1   # a cell of the second column, second row
xdotool key space
shot step4-space-on-second-column 0.5
xdotool mousemove --window "$wiz" 568 440 click 1   # "&Continuar"
shot received 1.5

# Walk 2: the data file does not exist.
open_wizard
next
xdotool mousemove --window "$wiz" 140 158 click 1
next
xdotool mousemove --window "$wiz" 250 144 click 1
xdotool key ctrl+a
xdotool type --delay 5 "/nao/existe/dados.txt"
xdotool key alt+s
shot missing-file-box 2
xdotool key Return
sleep 0.5
echo "screenshots in $out"
