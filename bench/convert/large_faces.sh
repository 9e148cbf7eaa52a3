#!/usr/bin/env bash
# Triangulating one large face: a concave comb of 4,000 corners (cut into
# ears) and a convex disc of 100,000 corners (split as the fan, in linear
# time), each converted with and without --triangulate. Prints the median
# wall seconds and peak memory of RUNS runs.
#
#   bench/convert/large_faces.sh [BUILD_DIR] [DATA_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
data=${2:-$build/bench-data}
runs=${3:-5}
mkdir -p "$data/out"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for shape in "comb 4000" "disc 100000"; do
  set -- $shape
  file="$data/$1-$2.obj"
  [ -f "$file" ] || "$build/bin/generate_obj" "$1" "$2" "$file"
  for flags in "" "--triangulate"; do
    seconds="" peaks=""
    for ((run = 0; run < runs; run++)); do
      figures=$(mktemp)
      /usr/bin/time -f '%e %M' -o "$figures" "$build/bin/orvane-import" -q $flags "$file" "$data/out/$1.glb"
      read -r s kb <"$figures"
      rm -f "$figures"
      seconds+="$s"$'\n'
      peaks+="$kb"$'\n'
    done
    printf '%-6s %7s corners  %-14s %7.3f s  peak %6.1f MB\n' "$1" "$2" "${flags:-(as is)}" \
      "$(median <<<"$seconds")" "$(awk '{ print $1 / 1024 }' <<<"$(median <<<"$peaks")")"
  done
done
