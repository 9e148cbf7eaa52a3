#!/usr/bin/env bash
# How soon Ctrl-C takes effect: converts a generated OBJ file of SIZE_MB
# (default 1000) and sends SIGINT a moment into each stage, then prints the
# time from the signal to the tool's exit, its exit status and whether
# anything was left behind.
#
#   bench/convert/cancel_delay.sh [BUILD_DIR] [DATA_DIR] [SIZE_MB]
set -euo pipefail
build=${1:-build}
data=${2:-$build/bench-data}
size=${3:-1000}
mkdir -p "$data/out"
file="$data/surface-$size.obj"
[ -f "$file" ] || "$build/bin/generate_obj" surface "$size" "$file"
cat "$file" >/dev/null  # into the page cache
out="$data/out/cancel.glb"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
now() { date +%s.%N; }
for stage in "Parsing obj file..." "Creating SketchUp model..." "Saving..."; do
  rm -f "$out"
  "$build/bin/orvane-import" --progress-log "$file" "$out" 2>"$log" &
  pid=$!
  until grep -qF "	$stage" "$log" || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
  sleep 0.3  # well into the stage
  if grep -qF "Wrote" "$log" || ! kill -0 "$pid" 2>/dev/null; then
    echo "$stage: over before the signal"
    wait "$pid" || true
    continue
  fi
  sent=$(now)
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  done_at=$(now)
  left=$(find "$(dirname "$out")" -name '.orvane-*' | wc -l)
  [ -e "$out" ] && left=$((left + 1))
  awk -v s="$stage" -v a="$sent" -v b="$done_at" -v st="$status" -v l="$left" 'BEGIN {
    printf "%-28s SIGINT to exit %6.3f s  exit %d  files left %d\n", s, b - a, st, l }'
done
