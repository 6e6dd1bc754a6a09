#!/usr/bin/env bash
# Builds blitmark and runs it on the simulated PC, passing the arguments on: ./run.sh -r100 -w100
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-dependencies >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target blitmark -j "$(nproc)" >/dev/null
exec build/utility/blitmark "$@"
