#!/usr/bin/env bash
# Builds the release artifacts and proves that each installs and works.
#
#   tools/check_dist.sh
#
# 1. `python -m build` (in a virtual environment of its own) makes an sdist
#    and, from that sdist, a wheel.
# 2. The wheel must hold the module, the stub package dorvanel-stubs and the
#    companion package dorvanel_tools with its console script; the sdist must
#    hold what building and testing need.
# 3. Each artifact is installed with its test extra into a fresh virtual
#    environment, and the test suite shipped in the sdist runs against it.
#
# Exits non-zero if anything fails; the artifacts are left in the printed
# directory.
#
# Environment:
#   PYTHON                      interpreter to build and test with (default: python3)
#   CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: 2)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
python=${PYTHON:-python3}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
export PIP_DISABLE_PIP_VERSION_CHECK=1

work=$(mktemp -d /tmp/dorvanel-dist.XXXXXX)
dist=$work/dist
echo "check_dist.sh: building $src into $dist"

"$python" -m venv "$work/build-env"
"$work/build-env/bin/python" -m pip install -q build
nice -n 10 "$work/build-env/bin/python" -m build --outdir "$dist" "$src"

sdist=$(ls "$dist"/*.tar.gz)
wheel=$(ls "$dist"/*.whl)
echo "check_dist.sh: built $(basename "$sdist") and $(basename "$wheel")"

# What each artifact must carry.
"$work/build-env/bin/python" - "$sdist" "$wheel" <<'EOF'
import sys
import tarfile
import zipfile

sdist, wheel = sys.argv[1:]
wheel_names = zipfile.ZipFile(wheel).namelist()
with tarfile.open(sdist) as tar:
    sdist_names = [name.split("/", 1)[1] for name in tar.getnames() if "/" in name]

problems = []
if not any(n.startswith("dorvanel.") and n.endswith((".so", ".pyd")) for n in wheel_names):
    problems.append("wheel: no compiled module")
if not any(n.startswith("dorvanel_tools/_native.") and n.endswith((".so", ".pyd")) for n in wheel_names):
    problems.append("wheel: no compiled dorvanel_tools._native")
for stub in ("__init__.pyi", "workspace.pyi", "algorithms.pyi"):
    if "dorvanel-stubs/" + stub not in wheel_names:
        problems.append("wheel: no dorvanel-stubs/" + stub)
# The companion package, typed, with its shipped maps and the dorvanel command.
for tool in ("__init__.py", "cli.py", "exact.py", "grid.py", "mapf.py", "mapf_check.py", "_native.pyi", "py.typed",
             "maps/warehouse-32x64.map-random.scen", "maps/random-32-32-10.map"):
    if "dorvanel_tools/" + tool not in wheel_names:
        problems.append("wheel: no dorvanel_tools/" + tool)
    if "python/dorvanel_tools/" + tool not in sdist_names:
        problems.append("sdist: no python/dorvanel_tools/" + tool)
entry_points = [n for n in wheel_names if n.endswith(".dist-info/entry_points.txt")]
if not entry_points or "dorvanel = dorvanel_tools.cli:main" not in zipfile.ZipFile(wheel).read(entry_points[0]).decode():
    problems.append("wheel: no dorvanel console script")
# A stub package for the whole module is complete: no partial marker.
if "dorvanel-stubs/py.typed" in wheel_names:
    problems.append("wheel: dorvanel-stubs carries a py.typed marker")
for needed in ("pyproject.toml", "CMakeLists.txt", "README.md",
               "src/binding/module.cpp", "src/CMakeLists.txt", "cmake/pybind11.cmake",
               "src/tools_core/CMakeLists.txt", "src/tools_binding/module.cpp",
               "src/tools_core/mapf/fleet_plan.cpp",
               "stubs/dorvanel-stubs/workspace.pyi",
               "tests/conftest.py", "tests/stubtest_allowlist.txt"):
    if needed not in sdist_names:
        problems.append("sdist: no " + needed)
# The licence travels in both: in the sdist's tree and the wheel's metadata.
if "LICENSE" not in sdist_names:
    problems.append("sdist: no LICENSE")
if not any(n.endswith(".dist-info/licenses/LICENSE") for n in wheel_names):
    problems.append("wheel: no licence file in its metadata")
# Nothing built on this machine may travel in the sdist.
stray = [n for n in sdist_names if n.startswith("build/") or n.endswith((".so", ".o"))]
if stray:
    problems.append("sdist: build products %s" % stray[:5])
for problem in problems:
    print("check_dist.sh:", problem)
sys.exit(1 if problems else 0)
EOF

# The tests that ship with the sdist, run against each installed artifact.
mkdir -p "$work/sdist-tree"
tar -xzf "$sdist" -C "$work/sdist-tree" --strip-components=1

declare -A summary
failed=0
for artifact in "$wheel" "$sdist"; do
    kind=wheel
    [ "$artifact" = "$sdist" ] && kind=sdist
    venv=$work/venv-$kind
    log=$work/$kind.log
    echo "== $kind: installing and testing (log: $log)"
    if ! { "$python" -m venv "$venv" \
            && nice -n 10 "$venv/bin/python" -m pip install "$artifact[test]"; } >"$log" 2>&1; then
        summary[$kind]="FAIL install, see $log"
        failed=1
        tail -n 20 "$log"
        continue
    fi
    mkdir -p "$work/run-$kind"
    set +e
    (cd "$work/run-$kind" && "$venv/bin/python" -m pytest -q -p no:cacheprovider \
        "$work/sdist-tree/tests") >>"$log" 2>&1
    rc=$?
    set -e
    result=$(grep -E '^(=+ )?[0-9]+ (passed|failed)|^=+ .*(passed|failed|error)' "$log" | tail -n 1 | tr -d '=')
    if [ $rc -eq 0 ]; then
        summary[$kind]="PASS $result"
    else
        summary[$kind]="FAIL $result (pytest exit $rc), see $log"
        failed=1
        grep -E '^(FAILED|ERROR) ' "$log" | head -n 20 || true
    fi
done

echo
echo "== summary (artifacts in $dist)"
for kind in wheel sdist; do
    printf '%-6s %s\n' "$kind" "${summary[$kind]}"
done
exit $failed
