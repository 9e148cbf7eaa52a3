#!/usr/bin/env bash
# Many small groups against one big surface, as building models have them.
# Generates (once) a 50 MB surface, 100,000 groups of 2 x 2 quads and a
# million bare one-face groups (positions only), then measures, RUNS times
# each, in turns:
#   read   orvane-import --scene-stats (the reader alone)
#   conv   the whole conversion to .glb
#   conv-dae the whole conversion to .dae (COLLADA)
#   tinyobj  tinyobjloader's read (bench_read, when built with it)
#   assimp   assimp export to .glb (Debian's assimp-utils, when installed)
# and prints per file and tool the median wall seconds with their min-max,
# MB/s, the peak memory against the file, and the cost per MB against the
# surface's under the same tool. With a baseline build folder, its reader and
# conversion are measured in the same turns, so that before and after see
# the same machine.
#
#   bench/convert/groups.sh [BUILD_DIR] [BASELINE_BUILD_DIR] [DATA_DIR] [RUNS]
set -uo pipefail
build=${1:-build}
baseline=${2:-}
data=${3:-$build/bench-data}
runs=${4:-5}
limit=${LIMIT_SECONDS:-120}
mkdir -p "$data/out"

generate() {
  [ -f "$data/surface-50.obj" ] || "$build/bin/generate_obj" surface 50 "$data/surface-50.obj"
  [ -f "$data/groups-100000.obj" ] || "$build/bin/generate_obj" groups 100000 "$data/groups-100000.obj" 2
  [ -f "$data/bare-1000000.obj" ] || "$build/bin/generate_obj" groups 1000000 "$data/bare-1000000.obj" 1 bare
}
generate
files=(surface-50 groups-100000 bare-1000000)
# bench_read answers 2 for a reader it was built without.
have_tinyobj=no
empty=$(mktemp --suffix=.obj)
"$build/bin/bench_read" tinyobj "$empty" >/dev/null 2>&1
[ $? -ne 2 ] && have_tinyobj=yes
rm -f "$empty"

# The commands of one tool for one file; empty when the tool is missing.
command_for() {
  local tool=$1 file=$data/$2.obj
  case $tool in
    read) echo "$build/bin/orvane-import --scene-stats $file" ;;
    conv) echo "$build/bin/orvane-import -q $file $data/out/$2.glb" ;;
    conv-dae) echo "$build/bin/orvane-import -q $file $data/out/$2.dae" ;;
    base-read) [ -n "$baseline" ] && echo "$baseline/bin/orvane-import --scene-stats $file" ;;
    base-conv) [ -n "$baseline" ] && echo "$baseline/bin/orvane-import -q $file $data/out/$2-base.glb" ;;
    tinyobj) [ "$have_tinyobj" = yes ] && echo "$build/bin/bench_read tinyobj $file" ;;
    assimp) command -v assimp >/dev/null && echo "assimp export $file $data/out/$2-assimp.glb" ;;
  esac
}
tools=(base-read read base-conv conv conv-dae tinyobj assimp)

declare -A seconds peaks
for file in "${files[@]}"; do
  cat "$data/$file.obj" >/dev/null  # into the page cache
  for ((run = 0; run < runs; run++)); do
    for tool in "${tools[@]}"; do
      cmd=$(command_for "$tool" "$file") || continue
      [ -n "$cmd" ] || continue
      [ "${seconds[$file/$tool]:-}" = "timeout" ] && continue
      figures=$(mktemp)
      # shellcheck disable=SC2086
      timeout "$limit" /usr/bin/time -f '%e %M' -o "$figures" $cmd >/dev/null 2>&1
      status=$?
      if [ "$status" -eq 124 ]; then
        seconds[$file/$tool]=timeout
      elif [ "$status" -eq 0 ]; then
        read -r s kb <"$figures"
        seconds[$file/$tool]+="$s "
        peaks[$file/$tool]+="$kb "
      fi
      rm -f "$figures"
    done
  done
done

stat_of() {  # median min max of a list of numbers
  tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }'
}

printf '%-14s %8s  %-9s %22s %9s %17s %14s\n' file MB tool "seconds (min-max)" "MB/s" "peak (x file)" "per MB x surface"
for file in "${files[@]}"; do
  megabytes=$(awk '{ printf "%.1f", $1 / 1e6 }' <<<"$(stat -c %s "$data/$file.obj")")
  for tool in "${tools[@]}"; do
    list=${seconds[$file/$tool]:-}
    [ -n "$list" ] || continue
    if [ "$list" = "timeout" ]; then
      printf '%-14s %8s  %-9s %22s\n' "$file" "$megabytes" "$tool" "not done in $limit s"
      continue
    fi
    read -r s low high <<<"$(stat_of "$list")"
    read -r kb _ _ <<<"$(stat_of "${peaks[$file/$tool]}")"
    surface_list=${seconds[surface-50/$tool]:-}
    ratio="-"
    if [ -n "$surface_list" ] && [ "$surface_list" != "timeout" ]; then
      read -r surface_s _ _ <<<"$(stat_of "$surface_list")"
      surface_mb=$(awk '{ printf "%.1f", $1 / 1e6 }' <<<"$(stat -c %s "$data/surface-50.obj")")
      ratio=$(awk -v s="$s" -v mb="$megabytes" -v ss="$surface_s" -v smb="$surface_mb" \
        'BEGIN { printf "%.2f", (s / mb) / (ss / smb) }')
    fi
    awk -v f="$file" -v mb="$megabytes" -v t="$tool" -v s="$s" -v lo="$low" -v hi="$high" -v kb="$kb" -v r="$ratio" \
      'BEGIN { peak = kb * 1024 / 1e6
               printf "%-14s %8s  %-9s %8.3f (%.3f-%.3f) %9.1f %8.0f MB (%.2f) %14s\n", f, mb, t, s, lo, hi, mb / s, peak, peak / mb, r }'
  done
done
