#!/usr/bin/env bash
# Measures what README.md and docs/index.rst say an install and the test suite take.
#
#   tools/time_install_and_suite.sh [build|suite|all]      (default: all)
#
# build: compiles the module from scratch, as a first `pip install .` does
#        (`pip wheel --no-deps` into an empty build folder, so no cache helps;
#        the packages pip fetches for the build are not counted apart).
# suite: runs the test suite as README.md says (`python -m pytest`), with the
#        interpreter of the current environment, which must have the package
#        installed with its test extra.
#
# Each prints the wall time, the CPU time of the command and all its children,
# and the load average before and after: the figures mean little without the
# load, on a machine that others share. The command's own output goes to
# ${TMPDIR:-/tmp}/dorvanel-time-build.log and dorvanel-time-suite.log. Uses CMAKE_BUILD_PARALLEL_LEVEL (2 if
# unset), as the install does.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
python=${PYTHON:-python}

measure() {
    local name=$1 log=$2
    shift 2
    local before after
    before=$(cut -d' ' -f1-3 /proc/loadavg)
    local report
    report=$(mktemp)
    local outcome=""
    /usr/bin/time -f "%e %U %S" -o "$report" "$@" >"$log" 2>&1 || outcome=" (it FAILED: see $log)"
    after=$(cut -d' ' -f1-3 /proc/loadavg)
    read -r wall user sys < <(tail -n 1 "$report")
    rm -f "$report"
    echo "$name: $(awk -v w="$wall" -v u="$user" -v s="$sys" \
        'BEGIN { printf "%.0f s of waiting, %.0f s of CPU (user %.0f, system %.0f)", w, u + s, u, s }'); " \
        "load average before ${before}, after ${after}; $(nproc) cores, $($python -V 2>&1)${outcome}"
    [[ -z $outcome ]]
}

if [[ $what == build || $what == all ]]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    measure "first build" "${TMPDIR:-/tmp}/dorvanel-time-build.log" "$python" -m pip wheel --no-deps . -w "$scratch/wheel" \
        -C "build-dir=$scratch/build"
fi
if [[ $what == suite || $what == all ]]; then
    measure "test suite" "${TMPDIR:-/tmp}/dorvanel-time-suite.log" "$python" -m pytest -q -p no:cacheprovider
fi
