"""Settings and helpers shared by the test modules (imported as ``conftest``)."""

import os
import platform
import shutil
import struct
import subprocess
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
