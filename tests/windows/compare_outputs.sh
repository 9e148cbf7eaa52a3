#!/usr/bin/env bash
# compare_outputs.sh LINUX_BUILD WINDOWS_BUILD: converts every model of the
# corpus with the Linux tool and with the Windows tool under wine, with the
# default options, --triangulate, --material-per-group, to .json and to .dae, and
# through the Windows plug-in DLL (the tool as its host, LoadLibraryW) with
# the defaults; then a model whose folder, OBJ, MTL and texture names are not
# ASCII, given as a plain, a backslash and a drive-letter path. Every file
# must equal the Linux one byte for byte (a COLLADA file but for its
# created and modified times, with its image folder), and every exit status
# the Linux one. Prints one summary line; exits 1 on any difference.
set -euo pipefail
linux=$(realpath "$1")/bin/orvane-import
windows=$(realpath "$2")/bin/orvane-import.exe
corpus=$(realpath "$(dirname "$0")/../../../shared/corpus")
work=$(realpath "$2")/compare
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"

compared=0
differences=()
# The image folder of a COLLADA file: its name without the extension, each
# character but ASCII letters, digits, '-', '_' and '.' as '_'.
image_folder() {
  local name=${1##*/}
  printf '%s/%s' "${1%/*}" "$(printf '%s' "${name%.dae}" | LC_ALL=C.UTF-8 sed 's/[^A-Za-z0-9._-]/_/g')"
}
# same FILE_A FILE_B: whether the two outputs are the same. A COLLADA file
# is compared without the times it was made at, and with its image folder.
same() {
  case $1 in
    *.dae)
      local times='s|<created>[^<]*</created><modified>[^<]*</modified>||'
      cmp -s <(sed "$times" "$1") <(sed "$times" "$2") || return 1
      local a b
      a=$(image_folder "$1") b=$(image_folder "$2")
      if [ -e "$a" ] || [ -e "$b" ]; then diff -r -q "$a" "$b" >/dev/null || return 1; fi
      ;;
    *) cmp -s "$1" "$2" ;;
  esac
}
# check NAME LINUX_STATUS WINDOWS_STATUS LINUX_FILE WINDOWS_FILE
check() {
  compared=$((compared + 1))
  if [ "$2" != "$3" ]; then
    differences+=("$1: exit status $2 on Linux, $3 on Windows")
  elif [ "$2" = 0 ] && ! same "$4" "$5"; then
    differences+=("$1: the files differ ($4, $5)")
  fi
}
# status COMMAND...: the command's exit status, its output discarded.
status() {
  local code=0
  "$@" >/dev/null 2>&1 </dev/null || code=$?
  echo "$code"
}

models=0
while IFS= read -r -d '' obj; do
  models=$((models + 1))
  name=$(echo "${obj#"$corpus"/}" | tr '/ ' '__')
  name=${name%.obj}
  for variant in default triangulate material-per-group json dae; do
    options=()
    extension=glb
    case $variant in
      triangulate) options=(--triangulate) ;;
      material-per-group) options=(--material-per-group) ;;
      json) extension=json ;;
      dae) extension=dae ;;
    esac
    out_linux=$work/linux/$name.$variant.$extension
    out_windows=$work/windows/$name.$variant.$extension
    a=$(status "$linux" -q "${options[@]}" "$obj" "$out_linux")
    b=$(status wine "$windows" -q "${options[@]}" "$obj" "$out_windows")
    check "$name ($variant)" "$a" "$b" "$out_linux" "$out_windows"
  done
  # Through the plug-in: the same bytes as the Linux tool's.
  out_plugin=$work/windows/$name.plugin.glb
  b=$(status wine "$windows" -q --plugin "$obj" "$out_plugin")
  check "$name (through the plug-in DLL)" "$(status "$linux" -q "$obj" "$work/linux/$name.plugin.glb")" "$b" \
    "$work/linux/$name.plugin.glb" "$out_plugin"
done < <(find "$corpus" -name '*.obj' -print0 | sort -z)

# Names that are not ASCII, and the paths that Windows users write.
source_dir=$(realpath "$(dirname "$0")/../../examples/cottage")
model_dir="$work/maison été"
mkdir -p "$model_dir/textures été"
cp "$source_dir/textures/wood.png" "$model_dir/textures été/bois été.png"
sed 's/^mtllib .*/mtllib matériaux été.mtl/' "$source_dir/cottage.obj" >"$model_dir/maison été.obj"
sed 's|^map_Kd .*|map_Kd textures été\\bois été.png|' "$source_dir/cottage.mtl" >"$model_dir/matériaux été.mtl"
"$linux" -q "$model_dir/maison été.obj" "$work/linux/maison été.glb"
windows_dir="Z:$(echo "$model_dir" | tr '/' '\\')"
for spelling in plain backslash drive-letter; do
  case $spelling in
    plain) input="maison été/maison été.obj" ;;
    backslash) input='maison été\maison été.obj' ;;
    drive-letter) input="$windows_dir\\maison été.obj" ;;
  esac
  output="$work/windows/maison été $spelling.glb"
  b=$(cd "$work" && status wine "$windows" -q "$input" "$output")
  check "maison été.obj ($spelling path: $input)" 0 "$b" "$work/linux/maison été.glb" "$output"
done
# COLLADA beside non-ASCII names: the image folder is named after the file.
"$linux" -q "$model_dir/maison été.obj" "$work/linux/maison été.dae"
b=$(cd "$work" && status wine "$windows" -q "$windows_dir\\maison été.obj" "$work/windows/maison été.dae")
check "maison été.obj (to COLLADA, drive-letter path)" 0 "$b" "$work/linux/maison été.dae" "$work/windows/maison été.dae"
# Saving over an existing output.
output="$work/windows/maison été drive-letter.glb"
b=$(cd "$work" && status wine "$windows" -q "$windows_dir\\maison été.obj" "$output")
check "maison été.obj (saved over its earlier output)" 0 "$b" "$work/linux/maison été.glb" "$output"

if ((${#differences[@]})); then
  printf 'DIFFERENT: %s\n' "${differences[@]}"
  echo "Windows against Linux: ${#differences[@]} of $compared outputs differ ($models corpus models)"
  exit 1
fi
echo "Windows against Linux: all $compared outputs equal byte for byte, COLLADA files but for their times ($models corpus models x 5 option sets, through the plug-in DLL, non-ASCII, backslash and drive-letter paths)"
