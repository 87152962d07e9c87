#!/usr/bin/env bash
# Fetches and builds the pinned HiGHS release once per machine.
#
# The C++ sources come from the hash-checked source distribution of highspy on
# PyPI. Only the static, position-independent library is built (no HiGHS
# executables, tests or examples), as a unity build, which takes about 60% of
# the compiler time of a unit-by-unit build. It is installed into a cache
# prefix outside the clone; a marker file written last makes the prefix
# complete, so a later run that finds the marker does nothing.
#
#   scripts/build_highs.sh            prints the prefix on standard output
#
# Environment: MIVO_CACHE (default $HOME/.cache/mivo), PYTHON (the interpreter
# whose pip downloads the sources), HIGHS_BUILD_JOBS (default: CMAKE_BUILD_PARALLEL_LEVEL, which the set-up
# sets from JOBS, else Ninja's default).
set -euo pipefail

HIGHS_VERSION=1.14.0
HIGHS_SDIST_SHA256=b09cb5e3179a25fc615b8b0941130b0f71e19372c119f3dd620d63b54cd3ca4c

CACHE=${MIVO_CACHE:-$HOME/.cache/mivo}
PREFIX="$CACHE/highs-$HIGHS_VERSION"
MARKER="$PREFIX/.mivo-complete"

log() { printf '[build_highs] %s\n' "$*" >&2; }

if [ -f "$MARKER" ]; then
  echo "$PREFIX"
  exit 0
fi

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PY=${PYTHON:-}
if [ -z "$PY" ]; then
  if [ -x "$ROOT/.venv/bin/python" ]; then PY="$ROOT/.venv/bin/python"; else PY=$(command -v python3); fi
fi
CMAKE=/usr/bin/cmake
[ -x "$CMAKE" ] || CMAKE=$(command -v cmake)

# An incomplete prefix (interrupted build) is removed and built again.
rm -rf "$PREFIX"
mkdir -p "$CACHE"

WORK=$(mktemp -d "$CACHE/highs-build.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

log "downloading the HiGHS $HIGHS_VERSION sources (highspy sdist)"
echo "highspy==$HIGHS_VERSION --hash=sha256:$HIGHS_SDIST_SHA256" > "$WORK/requirements.txt"
"$PY" -m pip download -q --disable-pip-version-check --no-deps --no-binary highspy \
  --require-hashes -r "$WORK/requirements.txt" -d "$WORK/dl"
SDIST=$(ls "$WORK"/dl/highspy-"$HIGHS_VERSION".tar.gz)
echo "$HIGHS_SDIST_SHA256  $SDIST" | sha256sum -c --quiet -

tar -xzf "$SDIST" -C "$WORK"
SRC="$WORK/highspy-$HIGHS_VERSION"

# Files the sdist leaves out and the C++ build expects.
mkdir -p "$SRC/app"
[ -f "$SRC/app/CMakeLists.txt" ] || : > "$SRC/app/CMakeLists.txt"
[ -f "$SRC/highs.pc.in" ] || echo "Name: highs" > "$SRC/highs.pc.in"

LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$WORK"
  export CCACHE_NOHASHDIR=1
fi

log "building HiGHS $HIGHS_VERSION into $PREFIX (a few minutes, once per machine)"
"$CMAKE" -S "$SRC" -B "$WORK/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" \
  -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DBUILD_TESTING=OFF \
  -DBUILD_CXX_EXE=OFF \
  -DBUILD_EXAMPLES=OFF \
  -DPYTHON_BUILD_SETUP=OFF \
  -DZLIB=OFF \
  -DHIPO=OFF \
  -DCMAKE_UNITY_BUILD=ON \
  "${LAUNCHER[@]}" >"$WORK/configure.log" 2>&1 || { cat "$WORK/configure.log" >&2; exit 1; }
"$CMAKE" --build "$WORK/build" --target highs ${HIGHS_BUILD_JOBS:+-j "$HIGHS_BUILD_JOBS"} >"$WORK/build.log" 2>&1 \
  || { tail -n 60 "$WORK/build.log" >&2; exit 1; }
"$CMAKE" --install "$WORK/build" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log" >&2; exit 1; }

touch "$MARKER"
log "HiGHS $HIGHS_VERSION installed in $PREFIX"
echo "$PREFIX"
