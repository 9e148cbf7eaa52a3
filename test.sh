#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings are errors) and runs
# every test: the whole suite on a virtual display (the plug-in's dialog
# tests show it there), then the reader's, the model's and the conversion's
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then
# fuzzing runs of the reader and of the whole conversion.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

./build.sh -DORVANE_WERROR=ON
xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_WERROR=ON \
  -DORVANE_SANITIZE=ON -DORVANE_GUI=OFF -DORVANE_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'reader|model|convert'

# fuzz NAME SEED_DIR: runs build-fuzz/NAME for a minute (ORVANE_FUZZ_SECONDS)
# from its corpus and those seeds, and shows the end of its log either way.
fuzz() {
  mkdir -p "build-fuzz/$1-corpus"
  "build-fuzz/$1" -max_total_time="${ORVANE_FUZZ_SECONDS:-60}" -max_len=16384 -print_final_stats=1 \
    "build-fuzz/$1-corpus" "$2" 2>"build-fuzz/$1.log" || { tail -50 "build-fuzz/$1.log"; exit 1; }
  tail -3 "build-fuzz/$1.log"
}
# copy_seeds DIR FIND_ARGS...: the corpus files that match, flat in DIR.
copy_seeds() {
  local dir=$1
  shift
  mkdir -p "$dir"
  find ../shared/corpus "$@" | while read -r seed; do
    cp "$seed" "$dir/$(echo "$seed" | tr '/ ' '__')"
  done
}

# Coverage-guided fuzzing of the reader, seeded with the corpus and with the
# shapes of real exporters' files that the reader tests name.
copy_seeds build-fuzz/seeds -name '*.obj' -o -name '*.mtl'
cp tests/objlib/fuzz_seeds/* build-fuzz/seeds/
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I. \
  tests/objlib/fuzz_reader.cpp objlib/*.cpp shell/progress.cpp -o build-fuzz/fuzz_reader
fuzz fuzz_reader build-fuzz/seeds

# Fuzzing the whole conversion, OBJ to GLB and JSON, seeded with the corpus
# and textured models of our own whose library follows "#mtl".
copy_seeds build-fuzz/convert-seeds -name '*.obj'
cp tests/convert/fuzz_seeds/* build-fuzz/convert-seeds/
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I. -I/usr/include/stb \
  tests/convert/fuzz_convert.cpp convert/*.cpp sketchup/*.cpp polygon/*.cpp objlib/*.cpp shell/progress.cpp -lstb \
  -o build-fuzz/fuzz_convert
fuzz fuzz_convert build-fuzz/convert-seeds
