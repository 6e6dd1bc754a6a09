#!/usr/bin/env bash
# Builds everything and runs every test once: a test that fails fails the run. BLITMARK_SANITIZE=1
# builds with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its own.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies
build=build
sanitize=OFF
if [ "${BLITMARK_SANITIZE:-0}" = 1 ]; then
  build=build-sanitize
  sanitize=ON
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLITMARK_SANITIZE="$sanitize" \
  -DBLITMARK_DOS_BUILD=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
