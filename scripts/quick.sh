#!/usr/bin/env bash
# The quick loop while working: one build (RelWithDebInfo, no sanitizers,
# without the window) of the tests and the command line, then every test but
# the slow ones (those labelled "slow" in CMakeLists.txt: the hostile drawings
# on the whole road of a batch and through the command line under its memory
# bound). The full run, window and sanitizers included, is scripts/test.sh.
# Usage: scripts/quick.sh [ctest arguments, e.g. -R Header]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh build
jobs=$(nproc)
cmake -S . -B build-quick -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_GUI=OFF -DMORVANE_TESTS=ON \
  -DMORVANE_SANITIZE=OFF -DMORVANE_TSAN=OFF -DMORVANE_FUZZ=OFF >/dev/null
cmake --build build-quick --target morvane_tests morvane-cli -j "$jobs"
ctest --test-dir build-quick --output-on-failure -j "$jobs" -LE slow "$@"
