#!/usr/bin/env bash
# Reader benchmark: generates the large OBJ files (once) and reads each with
# the project's reader and with tinyobjloader, alternating, several times.
# Prints the median seconds, MB/s and peak memory of each reader per file.
#
#   bench/reader/run.sh [BUILD_DIR] [DATA_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
data=${2:-$build/bench-data}
runs=${3:-5}
mkdir -p "$data"
[ -f "$data/surface.obj" ] || "$build/bin/generate_obj" surface 200 "$data/surface.obj"
[ -f "$data/groups.obj" ] || "$build/bin/generate_obj" groups 100000 "$data/groups.obj"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for file in surface groups; do
  path="$data/$file.obj"
  cat "$path" >/dev/null  # into the page cache
  declare -A seconds=() peaks=()
  for ((run = 0; run < runs; run++)); do
    for reader in orvane tinyobj; do
      line=$("$build/bin/bench_read" "$reader" "$path")
      seconds[$reader]+="$(awk '{ print $4 }' <<<"$line") "
      peaks[$reader]+="$(awk '{ print $9 }' <<<"$line") "
    done
  done
  megabytes=$(awk '{ printf "%.1f", $1 / 1e6 }' <<<"$(stat -c %s "$path")")
  for reader in orvane tinyobj; do
    s=$(tr ' ' '\n' <<<"${seconds[$reader]}" | grep . | median)
    p=$(tr ' ' '\n' <<<"${peaks[$reader]}" | grep . | median)
    printf '%-8s %-8s %8s MB  %7.3f s  %7.1f MB/s  peak %7.1f MB (%.2f x file)\n' \
      "$file" "$reader" "$megabytes" "$s" "$(awk "BEGIN { print $megabytes / $s }")" "$p" \
      "$(awk "BEGIN { print $p / $megabytes }")"
  done
  unset seconds peaks
done
