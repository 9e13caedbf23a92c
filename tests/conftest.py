"""Settings and helpers shared by the test modules (imported as ``conftest``)."""

import os
import struct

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


def E(a, b):
    """The edge between the vertices with ids a and b."""
    return Edge(Vertex(a), Vertex(b))


def pairs(edges):
    """Edges as a set of (source id, target id)."""
    return {(e.endPointX.id, e.endPointY.id) for e in edges}
