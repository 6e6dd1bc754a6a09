#!/usr/bin/env bash
# Builds everything and runs every test once: a test that fails fails the run. BLITMARK_SANITIZE=1
# builds with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its own.
# BLITMARK_COMPILER=clang builds with clang (Debian's) instead of GCC, the default, in folders of
# its own too: build-clang, build-clang-sanitize. A folder keeps the compiler it was made with.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies
case "${BLITMARK_COMPILER:-gcc}" in
  gcc)
    compiler=g++
    build=build
    ;;
  clang)
    compiler=clang++
    build=build-clang
    ;;
  *)
    echo "test.sh: BLITMARK_COMPILER is gcc or clang, not '${BLITMARK_COMPILER}'" >&2
    exit 2
    ;;
esac
sanitize=OFF
if [ "${BLITMARK_SANITIZE:-0}" = 1 ]; then
  build=$build-sanitize
  sanitize=ON
fi
CXX=$compiler cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLITMARK_SANITIZE="$sanitize" \
  -DBLITMARK_DOS_BUILD=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
