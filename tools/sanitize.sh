#!/usr/bin/env bash
# Builds the extension with AddressSanitizer and UndefinedBehaviorSanitizer
# into a virtual environment of its own and runs the whole test suite against
# that build.
#
#   tools/sanitize.sh [pytest arguments...]
#
# Environment:
#   PYTHON             interpreter to build for (default: python, else python3);
#                      a version manager's shim is resolved to the real binary
#   DORVANEL_SAN_VENV  the sanitizer environment (default: /tmp/dorvanel-asan-venv)
#   DORVANEL_SAN_BUILD its CMake build directory, kept for incremental rebuilds
#                      (default: <venv>/build)
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: 2)
#
# Exits non-zero when the build fails, a test fails, or a sanitizer reports.
set -euo pipefail
cd "$(dirname "$0")/.."

venv=${DORVANEL_SAN_VENV:-/tmp/dorvanel-asan-venv}
build_dir=${DORVANEL_SAN_BUILD:-$venv/build}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

# The interpreter binary itself: inside a virtual environment the base
# installation's, and never a version manager's shell-script shim (the
# sanitizer runtime must be preloaded into the interpreter, not into a shell).
python=$("${PYTHON:-$(command -v python || command -v python3)}" -c \
    'import os, sys; print(os.path.realpath(getattr(sys, "_base_executable", None) or sys.executable))')
is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | tr -d '\000' | tail -c 3)" = "ELF" ]; }
if ! is_elf "$python"; then
    echo "sanitize.sh: $python is not an interpreter binary" >&2
    exit 2
fi

if [ ! -x "$venv/bin/python" ] || [ "$(readlink -f "$venv/bin/python")" != "$python" ]; then
    echo "sanitize.sh: creating $venv with $python"
    rm -rf "$venv"
    "$python" -m venv "$venv"
fi
vpython=$venv/bin/python
if ! is_elf "$(readlink -f "$vpython")"; then
    echo "sanitize.sh: $vpython does not resolve to an interpreter binary" >&2
    exit 2
fi

# A build directory kept from another source tree cannot be reused.
if [ -f "$build_dir/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$build_dir/CMakeCache.txt"; then
    rm -rf "$build_dir"
fi
echo "sanitize.sh: building the sanitizer build in $build_dir"
start=$(date +%s)
# The build requirements live in the environment itself (no build isolation):
# an isolated build gets a new temporary include path for the binding library
# every time, which would make CMake rebuild everything; this way a rerun
# recompiles only what changed. CMake and Ninja are added only if the backend
# asks for them (none usable on PATH).
build_requires=$("$vpython" -c '
try:
    import tomllib
except ImportError:  # before Python 3.11: the copy that pip carries
    from pip._vendor import tomli as tomllib
with open("pyproject.toml", "rb") as f:
    print(" ".join(tomllib.load(f)["build-system"]["requires"]))')
# shellcheck disable=SC2086  # one word per requirement
"$vpython" -m pip install --quiet $build_requires
backend_requires=$("$vpython" -c '
from scikit_build_core.build import get_requires_for_build_wheel
print(" ".join(get_requires_for_build_wheel()))')
if [ -n "$backend_requires" ]; then
    # shellcheck disable=SC2086
    "$vpython" -m pip install --quiet $backend_requires
fi
# --force-reinstall --no-deps: rebuild and reinstall the project even when its
# version is unchanged; then the test extras.
san_settings=(-C cmake.define.DORVANEL_SANITIZE=ON -C cmake.build-type=RelWithDebInfo
              -C build-dir="$build_dir")
nice -n 10 "$vpython" -m pip install --quiet --no-build-isolation --force-reinstall --no-deps \
    "${san_settings[@]}" .
nice -n 10 "$vpython" -m pip install --quiet --no-build-isolation "${san_settings[@]}" '.[test]'
echo "sanitize.sh: build took $(($(date +%s) - start)) s"

# The runtime the module was linked against (the compiler's libasan.so) must be
# the first library the interpreter loads. The C++ runtime is preloaded with
# it: the interpreter itself does not link it, and without it at start-up the
# sanitizer cannot find the real __cxa_throw, so the module's first C++
# exception aborts the process ("CHECK failed ... real___cxa_throw").
module=$("$vpython" -c 'import importlib.util as u; print(u.find_spec("dorvanel").origin)')
asan=$(ldd "$module" | awk '/libasan\.so/ {print $3; exit}')
cxxrt=$(ldd "$module" | awk '/libstdc\+\+\.so/ {print $3; exit}')
if [ -z "$asan" ]; then
    echo "sanitize.sh: $module is not linked against libasan; the sanitizer option did not take" >&2
    exit 2
fi
echo "sanitize.sh: module $module"
echo "sanitize.sh: preloading $asan $cxxrt"

# detect_leaks=0: the interpreter's own allocations would be reported and
# cannot be told apart by suppressions; leaks are covered by tests/test_resources.py.
# PYTHONMALLOC=malloc: every Python object goes through the sanitizer's allocator.
# DORVANEL_SANITIZED=1 is read only by tests/conftest.py.
# --capture=sys: a sanitizer report is written to file descriptor 2 just before
# the process ends; with pytest's default capture of the descriptors it would
# be swallowed together with the run.
start=$(date +%s)
status=0
LD_PRELOAD="$asan${cxxrt:+ $cxxrt}" \
    ASAN_OPTIONS=detect_leaks=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    PYTHONMALLOC=malloc \
    DORVANEL_SANITIZED=1 \
    nice -n 10 "$vpython" -m pytest -p no:cacheprovider --capture=sys "$@" || status=$?
echo "sanitize.sh: tests took $(($(date +%s) - start)) s, exit status $status"
exit "$status"
