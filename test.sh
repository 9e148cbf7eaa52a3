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

# A minute of coverage-guided fuzzing of the reader, seeded with the corpus.
mkdir -p build-fuzz/seeds build-fuzz/corpus
find ../shared/corpus -name '*.obj' -o -name '*.mtl' | while read -r seed; do
  cp "$seed" "build-fuzz/seeds/$(echo "$seed" | tr '/ ' '__')"
done
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I. \
  tests/objlib/fuzz_reader.cpp objlib/*.cpp shell/progress.cpp -o build-fuzz/fuzz_reader
build-fuzz/fuzz_reader -max_total_time="${ORVANE_FUZZ_SECONDS:-60}" -max_len=16384 -print_final_stats=1 \
  build-fuzz/corpus build-fuzz/seeds 2>build-fuzz/fuzz.log || { tail -50 build-fuzz/fuzz.log; exit 1; }
tail -3 build-fuzz/fuzz.log

# A minute of fuzzing the whole conversion, OBJ to GLB and JSON, seeded with
# the corpus and a textured model of our own whose library follows "#mtl".
mkdir -p build-fuzz/convert-seeds build-fuzz/convert-corpus
find ../shared/corpus -name '*.obj' | while read -r seed; do
  cp "$seed" "build-fuzz/convert-seeds/$(echo "$seed" | tr '/ ' '__')"
done
cp tests/convert/fuzz_seeds/* build-fuzz/convert-seeds/
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I. -I/usr/include/stb \
  tests/convert/fuzz_convert.cpp convert/*.cpp sketchup/*.cpp objlib/*.cpp shell/progress.cpp -lstb \
  -o build-fuzz/fuzz_convert
build-fuzz/fuzz_convert -max_total_time="${ORVANE_FUZZ_SECONDS:-60}" -max_len=16384 -print_final_stats=1 \
  build-fuzz/convert-corpus build-fuzz/convert-seeds 2>build-fuzz/fuzz_convert.log ||
  { tail -50 build-fuzz/fuzz_convert.log; exit 1; }
tail -3 build-fuzz/fuzz_convert.log
