#!/usr/bin/env bash
# End-to-end benchmark: converts generated OBJ files to .glb with
# orvane-import and, in the same run, with assimp (Debian's assimp-utils) and
# obj2gltf (npm), where they are present. Prints wall seconds, MB/s and peak
# memory of each; a peer that runs past the time limit is stopped and shown
# as such.
#
#   bench/convert/run.sh [BUILD_DIR] [DATA_DIR] [LIMIT_SECONDS]
# Sizes and group counts: SURFACE_SIZES (MB, default "50 500"),
# GROUP_COUNTS (default "10000 40000 100000").
set -uo pipefail
build=${1:-build}
data=${2:-$build/bench-data}
limit=${3:-600}
surface_sizes=${SURFACE_SIZES:-50 500}
group_counts=${GROUP_COUNTS:-10000 40000 100000}
mkdir -p "$data/out"

tools="$build/bench-tools"
obj2gltf="$tools/node_modules/.bin/obj2gltf"
if [ ! -x "$obj2gltf" ] && command -v npm >/dev/null; then
  npm install --silent --no-save --prefix "$tools" obj2gltf >/dev/null 2>&1 || true
fi

# run NAME FILE COMMAND...: one line of figures, or why there are none.
run() {
  local name=$1 file=$2
  shift 2
  local megabytes
  megabytes=$(awk '{ printf "%.1f", $1 / 1e6 }' <<<"$(stat -c %s "$file")")
  local figures
  figures=$(mktemp)
  timeout "$limit" /usr/bin/time -f '%e %M' -o "$figures" "$@" >/dev/null 2>&1
  local status=$?
  if [ "$status" -eq 124 ]; then
    printf '  %-14s %8s MB  not done in %s s\n' "$name" "$megabytes" "$limit"
  elif [ "$status" -ne 0 ]; then
    printf '  %-14s %8s MB  failed (exit %s)\n' "$name" "$megabytes" "$status"
  else
    read -r seconds peak_kb <"$figures"
    awk -v n="$name" -v mb="$megabytes" -v s="$seconds" -v kb="$peak_kb" 'BEGIN {
      printf "  %-14s %8s MB  %8.2f s  %7.1f MB/s  peak %7.0f MB (%.2f x file)\n", n, mb, s, mb / s, kb / 1024, kb / 1024 / mb }'
  fi
  rm -f "$figures"
}

convert_all() {
  local file=$1 stem
  stem=$(basename "$file" .obj)
  cat "$file" >/dev/null  # into the page cache
  echo "$stem"
  run orvane-import "$file" "$build/bin/orvane-import" -q "$file" "$data/out/$stem-orvane.glb"
  command -v assimp >/dev/null && run assimp "$file" assimp export "$file" "$data/out/$stem-assimp.glb"
  [ -x "$obj2gltf" ] && run obj2gltf "$file" "$obj2gltf" -i "$file" -o "$data/out/$stem-obj2gltf.glb"
}

for size in $surface_sizes; do
  file="$data/surface-$size.obj"
  [ -f "$file" ] || "$build/bin/generate_obj" surface "$size" "$file"
  convert_all "$file"
done
for count in $group_counts; do
  file="$data/groups-$count.obj"
  [ -f "$file" ] || "$build/bin/generate_obj" groups "$count" "$file"
  convert_all "$file"
done
