#!/usr/bin/env bash
# Builds and tests the package on every CPython from 3.8 up that pyenv offers.
#
#   tools/test_pythons.sh [MAJOR.MINOR ...]
#
# For each interpreter (all of them, or only the versions named) it makes a
# fresh virtual environment, installs the package with its test extra there
# (which compiles the module for that interpreter) and runs the test suite.
#
# Afterwards it loads each built module into the other tested interpreters.
# Every one of them must refuse it with an ImportError: the module's own
# version-mismatch message, or the dynamic loader's refusal of an API function
# that the other interpreter lacks (the loader binds symbols before the module
# runs). With lazy binding the module's check always runs first, and then the
# message must be exactly the module's version-mismatch message.
#
# Prints one summary line per interpreter and one per cross-load, and exits
# non-zero if any build, test run or cross-load check fails. Each build takes
# a minute or two.
#
# Environment:
#   DORVANEL_SRC                source tree to build (default: this repository)
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: 2)
#   DORVANEL_MEMORY_LIMIT_MB    address-space limit of each test run, so that a
#                               runaway test fails instead of exhausting the
#                               machine (default: 8192; 0 for none)
#   DORVANEL_KEEP=1             keep the environments and logs even when all pass
set -uo pipefail

src=$(cd "${DORVANEL_SRC:-$(dirname "$0")/..}" && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
export PIP_DISABLE_PIP_VERSION_CHECK=1
memory_limit=${DORVANEL_MEMORY_LIMIT_MB:-8192}

pyenv_root=$(pyenv root 2>/dev/null || echo "$HOME/.pyenv")
mapfile -t available < <(pyenv versions --bare 2>/dev/null \
    | grep -E '^3\.([89]|[1-9][0-9])\.[0-9]+$' | sort -t. -k1,1n -k2,2n -k3,3n)

versions=()
for full in "${available[@]}"; do
    if [ $# -eq 0 ]; then
        versions+=("$full")
    else
        for want in "$@"; do
            [ "${full%.*}" = "$want" ] && versions+=("$full")
        done
    fi
done
if [ ${#versions[@]} -eq 0 ]; then
    echo "test_pythons.sh: no CPython >= 3.8 found${*:+ for: $*}" >&2
    exit 2
fi

work=$(mktemp -d /tmp/dorvanel-pythons.XXXXXX)
echo "test_pythons.sh: building $src for ${versions[*]} in $work"

declare -A summary module
failed=0
for full in "${versions[@]}"; do
    mm=${full%.*}
    python=$pyenv_root/versions/$full/bin/python
    venv=$work/venv-$mm
    log=$work/$mm.log
    start=$SECONDS
    echo "== $full: building and testing (log: $log)"
    if ! { "$python" -m venv "$venv" \
            && nice -n 10 "$venv/bin/python" -m pip install "$src[test]"; } >"$log" 2>&1; then
        summary[$full]="FAIL install failed after $((SECONDS - start))s, see $log"
        failed=1
        tail -n 20 "$log"
        continue
    fi
    module[$mm]=$("$venv/bin/python" -c 'import dorvanel; print(dorvanel.__file__)')
    # From a directory of its own, so that `dorvanel` is the installed module
    # and test runs leave nothing behind in the source tree.
    mkdir -p "$work/run-$mm"
    (
        cd "$work/run-$mm" || exit 1
        if [ "$memory_limit" -gt 0 ]; then ulimit -v $((memory_limit * 1024)); fi
        exec nice -n 10 "$venv/bin/python" -m pytest -q -p no:cacheprovider "$src/tests"
    ) >>"$log" 2>&1
    rc=$?
    result=$(grep -E '^(=+ )?[0-9]+ (passed|failed)|^=+ .*(passed|failed|error)' "$log" \
        | tail -n 1 | tr -d '=' | sed 's/^ *//; s/ *$//')
    if [ $rc -eq 0 ]; then
        summary[$full]="PASS  $result ($((SECONDS - start))s with the build)"
    else
        summary[$full]="FAIL  $result (pytest exit $rc), see $log"
        failed=1
        grep -E '^(FAILED|ERROR) ' "$log" | head -n 20
    fi
done

# The check run by each interpreter on a module built for another one.
cross_check='
import os
import sys

built = sys.argv[1]
sys.path.insert(0, ".")
expected = ("Python version mismatch: module was compiled for Python %s, but the "
            "interpreter version is incompatible: %s." % (built, sys.version))


def attempt():
    try:
        import dorvanel  # noqa: F401
    except ImportError as error:
        return str(error)
    finally:
        sys.modules.pop("dorvanel", None)
    return None


immediate = attempt()
sys.setdlopenflags(os.RTLD_LAZY | os.RTLD_LOCAL)
lazy = attempt()
if immediate is None or lazy is None:
    print("FAIL: imported")
elif lazy != expected:
    print("FAIL: with lazy binding: %s" % lazy)
elif immediate == expected:
    print("ok: version-mismatch message")
else:
    print("ok: refused by the loader (%s); with lazy binding: version-mismatch message"
          % immediate.splitlines()[0].rsplit(": ", 1)[-1])
'
cross=()
for built in "${!module[@]}"; do
    dir=$work/cross-$built
    mkdir -p "$dir"
    # The plain suffix, which every interpreter's loader tries.
    cp "${module[$built]}" "$dir/dorvanel.so"
    for full in "${versions[@]}"; do
        mm=${full%.*}
        [ "$mm" = "$built" ] && continue
        [ -n "${module[$mm]:-}" ] || continue
        verdict=$(cd "$dir" && "$work/venv-$mm/bin/python" -c "$cross_check" "$built" 2>&1)
        cross+=("module for $built in $full: $verdict")
        case $verdict in ok:*) ;; *) failed=1 ;; esac
    done
done

echo
echo "== summary"
for full in "${versions[@]}"; do
    printf '%-8s %s\n' "$full" "${summary[$full]}"
done
[ ${#cross[@]} -eq 0 ] || printf '%s\n' "${cross[@]}" | sort -V
if [ $failed -eq 0 ] && [ "${DORVANEL_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
else
    echo "test_pythons.sh: environments and logs kept in $work"
fi
exit $failed
