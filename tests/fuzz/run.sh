#!/usr/bin/env bash
# Builds the model-archive fuzz target with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs it.
#
#   tests/fuzz/run.sh [seconds]     (default 600)
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
OUT=build-fuzz-archive
SECONDS_TO_RUN=${1:-600}
mkdir -p "$OUT/obj" "$OUT/corpus"
FLAGS=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -Isrc
       -I/usr/include/superlu -D_GLIBCXX_USE_CXX11_ABI=1)
SOURCES=$(ls src/utils/*.cpp src/engine/devices/*.cpp src/engine/assets/*.cpp \
  src/engine/io/json_reading.cpp src/engine/io/model_*.cpp tests/fuzz/model_archive_fuzz.cpp | grep -v sparse_lu.cpp)
objects=()
for src in $SOURCES; do
  obj="$OUT/obj/$(echo "$src" | tr / _).o"
  objects+=("$obj")
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
    echo "compiling $src" >&2
    clang++ "${FLAGS[@]}" -c "$src" -o "$obj" &
    while [ "$(jobs -rp | wc -l)" -ge "${JOBS:-3}" ]; do wait -n; done
  fi
done
wait
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" -o "$OUT/model_archive_fuzz" \
  -larmadillo -lzip -lz -lopenblas -lgomp -lpthread
.venv/bin/python tests/fuzz/make_seeds.py "$OUT/corpus"
UBSAN_OPTIONS="suppressions=$ROOT/tests/fuzz/ubsan.supp:print_stacktrace=1:halt_on_error=1" \
  "$OUT/model_archive_fuzz" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$OUT/corpus"
