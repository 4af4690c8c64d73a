#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test.
#   ./test.sh              one build in build/, all tests
#   ./test.sh --sanitize   the same with address and undefined-behaviour sanitizers in build-asan/
set -euo pipefail
cd "$(dirname "$0")"

build=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  extra+=(-DARDENVALE_SANITIZE=ON)
  shift
fi

./scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest -j "$jobs" --output-on-failure --timeout 300 "$@"
