#!/usr/bin/env bash
# Idempotent set-up: system packages, the project venv, configure and build.
# A second run on a prepared machine only re-runs the incremental build.
#
#   scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
BUILD_DIR=${1:-build}
shift || true

log() { printf '[setup] %s\n' "$*" >&2; }

# ---------------------------------------------------------------- packages
APT_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libarmadillo-dev libopenblas-dev libsuitesparse-dev
  rapidjson-dev zlib1g-dev robin-map-dev libgtest-dev
  libzip-dev
)
missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  log "installing Debian packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---------------------------------------------------------------- python
find_python310() {
  local c
  for c in "${PYTHON310:-}" python3.10 /usr/bin/python3.10 /usr/local/bin/python3.10 \
           "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.10*/bin/python3.10; do
    [ -n "$c" ] || continue
    if command -v "$c" >/dev/null 2>&1 && "$c" -c 'import sys; assert sys.version_info[:2] == (3, 10)' 2>/dev/null; then
      command -v "$c"
      return 0
    fi
  done
  return 1
}

VENV="$ROOT/.venv"
if [ ! -x "$VENV/bin/python" ]; then
  PY=$(find_python310) || { log "python3.10 not found (set PYTHON310=/path/to/python3.10)"; exit 1; }
  log "creating $VENV with $PY"
  "$PY" -m venv "$VENV"
fi
# A requirements file is installed again only when its contents changed.
install_requirements() {
  local file=$1 marker="$VENV/.$1.sha256" hash
  hash=$(sha256sum "$file" | cut -d' ' -f1)
  if [ "$(cat "$marker" 2>/dev/null || true)" != "$hash" ]; then
    log "installing the packages of $file"
    "$VENV/bin/python" -m pip install -q --disable-pip-version-check -r "$file"
    echo "$hash" > "$marker"
  fi
}
install_requirements requirements.txt
# Test-only packages (make test): MIVO_TEST_DEPS=1; bench-only ones (make bench): MIVO_BENCH_DEPS=1.
if [ "${MIVO_TEST_DEPS:-0}" = 1 ]; then install_requirements requirements-test.txt; fi
if [ "${MIVO_BENCH_DEPS:-0}" = 1 ]; then install_requirements requirements-bench.txt; fi

# ---------------------------------------------------------------- HiGHS
# Built once per machine into ${MIVO_CACHE:-$HOME/.cache/mivo}/highs-1.14.0.
HIGHS_PREFIX=$(PYTHON="$VENV/bin/python" scripts/build_highs.sh)

# ---------------------------------------------------------------- build
CMAKE=/usr/bin/cmake
[ -x "$CMAKE" ] || CMAKE=$(command -v cmake)
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  log "configuring $BUILD_DIR"
  "$CMAKE" -S . -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" \
    -DPython_EXECUTABLE="$VENV/bin/python" \
    -DCMAKE_PREFIX_PATH="$HIGHS_PREFIX" \
    "$@"
fi
"$CMAKE" --build "$BUILD_DIR"
