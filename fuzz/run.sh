#!/usr/bin/env bash
# Builds the extension for the fuzzer (clang: libFuzzer coverage counters,
# AddressSanitizer, UndefinedBehaviorSanitizer) into a virtual environment of
# its own and fuzzes it for a bounded time, starting from fuzz/corpus.
#
#   fuzz/run.sh [seconds] [libFuzzer flags...]
#
# Environment:
#   DORVANEL_FUZZ_TIME   seconds of fuzzing when no argument gives them (default 180)
#   DORVANEL_FUZZ_AVOID  families of known faults to leave out (see fuzz/program.py)
#   DORVANEL_FUZZ_VENV   the fuzzing environment (default: /tmp/dorvanel-fuzz-venv);
#                        it keeps the build directory and the corpus grown so far
#   PYTHON               interpreter to build for (default: python, else python3)
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: 2)
#
# Exits non-zero when the build fails or the fuzzer finds a crash, a hang, a
# sanitizer report or a broken module; then prints each input it saved and the
# program that input stands for.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${DORVANEL_FUZZ_TIME:-180}}
shift || true
venv=${DORVANEL_FUZZ_VENV:-/tmp/dorvanel-fuzz-venv}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
say() { echo "fuzz/run.sh: $*"; }

# clang with libFuzzer's coverage instrumentation; Debian's, installed when missing.
clang_works() {
    command -v clang++ >/dev/null &&
        echo 'int f(int x) { return x ? 1 : 2; }' |
        clang++ -x c++ -shared -fPIC -fsanitize=fuzzer-no-link,address,undefined - -o /dev/null 2>/dev/null
}
if ! clang_works; then
    say "installing clang"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang >/dev/null
    clang_works || { say "clang++ cannot build with -fsanitize=fuzzer-no-link" >&2; exit 2; }
fi

# The interpreter binary itself, never a version manager's shim: the sanitizer
# runtime is preloaded into it.
python=$("${PYTHON:-$(command -v python || command -v python3)}" -c \
    'import os, sys; print(os.path.realpath(getattr(sys, "_base_executable", None) or sys.executable))')
if [ ! -x "$venv/bin/python" ] || [ "$(readlink -f "$venv/bin/python")" != "$python" ]; then
    say "creating $venv with $python"
    rm -rf "$venv"
    "$python" -m venv "$venv"
fi
vpython=$venv/bin/python

# A build directory kept from another source tree cannot be reused.
if [ -f "$venv/build/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$venv/build/CMakeCache.txt"; then
    rm -rf "$venv/build"
fi
say "building in $venv/build"
start=$(date +%s)
# Without build isolation, so that a rerun recompiles only what changed.
"$vpython" -m pip install --quiet atheris scikit-build-core "pybind11==2.13.6"
mkdir -p "$venv/othermod"
backend_requires=$("$vpython" -c '
from scikit_build_core.build import get_requires_for_build_wheel
print(" ".join(get_requires_for_build_wheel()))')
if [ -n "$backend_requires" ]; then
    # shellcheck disable=SC2086  # one word per requirement
    "$vpython" -m pip install --quiet $backend_requires
fi
# The fuzzing build also looks for signals every 16 steps in every long loop
# (CMakeLists.txt), so that the small grids of the programs run signal
# handlers inside them.
CXX=clang++ nice -n 10 "$vpython" -m pip install --quiet --no-build-isolation --force-reinstall --no-deps \
    -C cmake.define.DORVANEL_FUZZ=ON -C cmake.build-type=RelWithDebInfo -C build-dir="$venv/build" .
# The other pybind11 module that programs use beside ours (same compiler, so
# that both share the binding library's internals).
CXX=clang++ nice -n 10 "$vpython" tests/othermodule/build_othermod.py "$venv/othermod" \
    -fsanitize=address -fno-omit-frame-pointer -g
say "build took $(($(date +%s) - start)) s"

# atheris's libFuzzer+ASan runtime goes first into the interpreter; the C++
# runtime with it, or the sanitizer finds no real __cxa_throw at start-up and
# the module's first C++ exception aborts the process.
module=$("$vpython" -c 'import importlib.util as u; print(u.find_spec("dorvanel").origin)')
runtime=$("$vpython" -c 'import atheris, os; print(os.path.join(atheris.path(), "asan_with_fuzzer.so"))')
cxxrt=$(ldd "$module" | awk '/libstdc\+\+\.so/ {print $3; exit}')
[ -f "$runtime" ] || { say "atheris has no $runtime" >&2; exit 2; }

# detect_leaks=0: the interpreter's own allocations would be reported.
# allocator_may_return_null=1: a refused huge allocation is std::bad_alloc
# (MemoryError), as without the sanitizer. PYTHONMALLOC=malloc: every Python
# object goes through the sanitizer's allocator. A fixed hash seed makes set
# order, and so a replay, repeatable.
fuzz_env=(env LD_PRELOAD="$runtime${cxxrt:+ $cxxrt}"
          ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
          UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
          PYTHONMALLOC=malloc PYTHONHASHSEED=0 PYTHONPATH="$venv/othermod")
corpus=$venv/corpus
artifacts=$venv/artifacts
current=$venv/current-input
mkdir -p "$corpus"
rm -rf "$artifacts" "$current" && mkdir -p "$artifacts"

say "fuzzing for $seconds s (avoiding: ${DORVANEL_FUZZ_AVOID:-nothing})"
status=0
# New inputs go into the first corpus directory, never into fuzz/corpus. The
# outer timeout is the last resort against a hang that nothing inside catches.
DORVANEL_FUZZ_CURRENT=$current timeout --kill-after=30 $((seconds + 600)) \
    "${fuzz_env[@]}" nice -n 10 "$vpython" fuzz/fuzz_dorvanel.py \
    -max_total_time="$seconds" -timeout=20 -max_len=1024 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus" fuzz/corpus || status=$?

if [ "$status" -ne 0 ]; then
    say "the fuzzer failed (exit status $status)" >&2
    # The inputs libFuzzer saved; if it saved none (a hang ended by the
    # watchdog or the timeout), the input that was running.
    saved=("$artifacts"/*)
    [ -f "${saved[0]}" ] || saved=("$current")
    for input in "${saved[@]}"; do
        [ -f "$input" ] || continue
        say "input $input, the program it stands for:"
        "${fuzz_env[@]}" "$vpython" fuzz/fuzz_dorvanel.py --print "$input" || true
        say "replay: $(printf "%q " "${fuzz_env[@]}" "$vpython" fuzz/fuzz_dorvanel.py --replay "$input")"
    done
fi
exit "$status"
