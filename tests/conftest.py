"""Settings and helpers shared by the test modules (imported as ``conftest``)."""

import os
import platform
import shutil
import struct
import subprocess
import sys
from pathlib import Path

import pytest

from dorvanel.workspace import Edge, Vertex

# Set by tools/sanitize.sh when the suite runs against the ASan/UBSan build.
SANITIZED = os.environ.get("DORVANEL_SANITIZED") == "1"

not_under_sanitizers = pytest.mark.skipif(
    SANITIZED, reason="expected under the sanitizers: measures memory or the process itself"
)


def bits(x):
    """A double's exact bit pattern, so that -0.0 differs from 0.0.

    Every NaN maps to one value: which NaN an operation on two NaN operands
    returns (the sign of a NaN cost plus a NaN turn) is decided by the
    compiler's operand order, not by the module.
    """
    return b"NaN" if x != x else struct.pack("<d", x)


class Floaty:
    """A number that converts only through its __float__, which answers `value`."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


def E(a, b):
    """The edge between the vertices with ids a and b."""
    return Edge(Vertex(a), Vertex(b))


def pairs(edges):
    """Edges as a set of (source id, target id)."""
    return {(e.endPointX.id, e.endPointY.id) for e in edges}


@pytest.fixture(scope="session")
def failmalloc(tmp_path_factory):
    """The allocation-failing and -counting shim of faultinject/failmalloc.c:
    the one DORVANEL_FAILMALLOC names, built beforehand for a run where no
    compiler is reachable (tools/build_wheel.sh does so), else built once per
    session."""
    if platform.libc_ver()[0] != "glibc":
        pytest.skip("the allocation-failing shim passes calls on to glibc's allocator")
    prebuilt = os.environ.get("DORVANEL_FAILMALLOC")
    if prebuilt:
        assert Path(prebuilt).is_file(), "DORVANEL_FAILMALLOC names no file: %s" % prebuilt
        return Path(prebuilt)
    compiler = shutil.which(os.environ.get("CC", "cc"))
    if compiler is None or subprocess.run([compiler, "--version"],
                                          capture_output=True).returncode != 0:
        pytest.skip("expected: no working C compiler to build the allocation-failing shim, "
                    "and DORVANEL_FAILMALLOC names no prebuilt one")
    library = tmp_path_factory.mktemp("failmalloc") / "failmalloc.so"
    source = Path(__file__).parent / "faultinject" / "failmalloc.c"
    subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", str(library), str(source)],
                   check=True)
    return library


@pytest.fixture(scope="session")
def dask_scheduler(tmp_path_factory):
    """The address of a Dask cluster started as on machines of its own: a scheduler and 2 worker processes.

    They run in a directory of their own and import the tools from the
    installed package, as the machines of a cluster elsewhere do. One
    cluster serves the whole session: starting one takes seconds.
    """
    pytest.importorskip("distributed")
    from distributed import Client

    tmp_path = tmp_path_factory.mktemp("dask")

    info = tmp_path / "scheduler.json"
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    launch = [
        ("scheduler", "--port", "0", "--scheduler-file", info),
        ("worker", "--scheduler-file", info, "--nworkers", "2", "--nthreads", "1"),
    ]
    processes = []
    try:
        for role, *args in launch:
            with open(tmp_path / f"{role}.log", "w") as log:
                processes.append(subprocess.Popen(
                    [sys.executable, "-m", "dask", role, "--host", "127.0.0.1", "--no-dashboard", *map(str, args)],
                    cwd=tmp_path, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                ))
        with Client(scheduler_file=str(info), timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            yield client.scheduler.address
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
