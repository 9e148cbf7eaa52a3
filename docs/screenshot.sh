#!/usr/bin/env bash
# Retakes docs/options-dialog.png: the plug-in's options dialog as a host
# shows it, on a virtual display. Run after ./build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
xvfb-run -a -s "-screen 0 1024x768x24" build/bin/orvane_dialog_screenshot docs/options-dialog.png
