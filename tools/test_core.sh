#!/usr/bin/env bash
# Builds the core library and its C++ tests (tests/cpp) without Python and
# runs them with ctest.
#
#   tools/test_core.sh [ctest arguments...]
#
# Environment:
#   DORVANEL_CORE_BUILD         build directory (default build/core-tests in this tree)
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: 2)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${DORVANEL_CORE_BUILD:-build/core-tests}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DDORVANEL_MODULE=OFF -DDORVANEL_TESTS=ON >/dev/null
nice -n 10 cmake --build "$build"
ctest --test-dir "$build" --output-on-failure "$@"
