"""Out of memory: every allocation failure ends in MemoryError (never a crash,
an abort or another exception), leaves no edit half done, leaks no reference,
and the module gives correct results afterwards.

The fault-injection test fails each allocation of a set of scenarios in turn,
through the shim of faultinject/failmalloc.c preloaded into the driver
faultinject/driver.py (whose docstring tells how to rerun one point under a
debugger). The address-space tests exhaust real memory under RLIMIT_AS, one
for each way exhaustion used to abort the process.

All of them measure the process itself, which the sanitizers' own allocator
replaces: they skip under tools/sanitize.sh.
"""

import json
import os
import signal
import subprocess
import sys
import textwrap
from itertools import groupby
from pathlib import Path

import pytest

from conftest import not_under_sanitizers

pytestmark = [
    not_under_sanitizers,
    pytest.mark.skipif(not sys.platform.startswith("linux"),
                       reason="address-space limits and the allocator shim are Linux-only"),
]

FAULTINJECT = Path(__file__).parent / "faultinject"


# ---------------------------------------------------------------------------
# Fault injection


def summary(rows):
    lines = ["%-40s %-7s %7s %12s %8s %9s" % (
        "scenario", "mode", "points", "MemoryError", "correct", "failures")]
    for r in rows:
        lines.append("%-40s %-7s %7d %12d %8d %9d" % (
            r["scenario"], r["mode"], r["points"], r["memory_errors"], r["correct"],
            len({f["k"] for f in r["failures"]})))
    return "\n".join(lines)


def failure_lines(rows, width=600):
    """One line per failing point, runs of neighbouring points that failed
    alike joined into one."""
    lines = []
    for r in rows:
        runs = groupby(enumerate(r["failures"]), key=lambda item: (item[1]["what"],
                                                                     item[1]["k"] - item[0]))
        for (what, _), run in runs:
            ks = [f["k"] for _, f in run]
            where = "k=%d" % ks[0] if len(ks) == 1 else "k=%d..%d (%d points)" % (
                ks[0], ks[-1], len(ks))
            line = "%s [%s] %s: %s" % (r["scenario"], r["mode"], where, what)
            lines.append(line if len(line) <= width else line[:width - 3] + "...")
    return lines


def test_every_failed_allocation_is_a_memory_error_and_leaves_all_consistent(failmalloc):
    env = dict(os.environ, LD_PRELOAD=str(failmalloc), PYTHONMALLOC="malloc")
    # The two modes run side by side: each point is a forked child anyway.
    drivers = [subprocess.Popen([sys.executable, str(FAULTINJECT / "driver.py"), "--mode", mode],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
               for mode in ("single", "from-k")]
    rows, seconds = [], []
    for driver in drivers:
        out, err = driver.communicate(timeout=900)
        assert driver.returncode == 0, err
        report = json.loads(out)
        rows += report["rows"]
        seconds.append(report["seconds"])
    table = summary(rows)
    print(table)
    print("%d points in %.1f s" % (sum(r["points"] for r in rows), max(seconds)))
    # A scenario of no points would mean that the shim counted nothing.
    assert all(r["points"] > 0 for r in rows), table
    failures = failure_lines(rows)
    assert not failures, "%s\n\n%d failing points:\n%s" % (
        table, sum(len({f["k"] for f in r["failures"]}) for r in rows), "\n".join(failures))


# ---------------------------------------------------------------------------
# Real exhaustion under an address-space limit


EXHAUSTION = textwrap.dedent("""
    import ctypes, gc, resource, sys
    from dorvanel.algorithms import get_path_gbrs
    from dorvanel.workspace import Vector2d, Vertex, Workspace

    libc = ctypes.CDLL(None)
    malloc, free = libc.malloc, libc.free
    malloc.restype, malloc.argtypes = ctypes.c_void_p, (ctypes.c_size_t,)
    free.restype, free.argtypes = None, (ctypes.c_void_p,)

    def limit_address_space(headroom):
        gc.collect()
        with open("/proc/self/statm") as f:
            in_use = int(f.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (in_use + headroom, resource.RLIM_INFINITY))

    def lift_limit():
        resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    # Every size class of the C allocator's small blocks, down to the
    # smallest: a block that fits a request of one class does not fit another.
    SIZES = tuple([1 << 20, 1 << 16, 1 << 12] + list(range(1024, 0, -8)))

    class CHeap:
        '''Takes every block the C allocator can still give under the limit,
        and gives them back one by one, the smallest first. Nothing is freed
        in between, as anything freed would feed the allocator again.'''

        def __init__(self):
            self.blocks = (ctypes.c_void_p * 65536)()
            self.count = 0

        def exhaust(self):
            for size in SIZES:
                while self.count < len(self.blocks):
                    block = malloc(size)
                    if not block:
                        break
                    self.blocks[self.count] = block
                    self.count += 1

        def give_back_one(self):
            self.count -= 1
            free(self.blocks[self.count])

        def give_back_all(self):
            while self.count:
                self.give_back_one()

    def small_search():
        w = Workspace(5, 5, 1.0)
        p = get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(24)},
                          {e: 1.0 for e in w.graph.edges}, 1.0)
        assert len(p.path) == 8 and abs(p.cost - (8 + 3.141592653589793 / 2)) < 1e-12, p.cost
""")


def run_exhausted(script, **env):
    import resource

    if resource.getrlimit(resource.RLIMIT_AS)[1] != resource.RLIM_INFINITY:
        pytest.skip("expected under an address-space cap: the test sets and lifts limits of its own")
    proc = subprocess.run([sys.executable, "-c", EXHAUSTION + textwrap.dedent(script)],
                          capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, **env))
    if proc.returncode < 0:
        how = "killed by " + signal.Signals(-proc.returncode).name
    else:
        how = "exit status %d" % proc.returncode
    assert proc.returncode == 0 and proc.stdout.rstrip().endswith("DONE"), (
        "%s\n%s%s" % (how, proc.stdout[-3000:], proc.stderr[-3000:]))
    return proc.stdout


def test_creating_objects_until_memory_runs_out_raises_memory_error():
    # Each limit leaves the heap's end at another point of the loop's cycle
    # of allocations (the object, its value, its registration); with the
    # interpreter's objects on the C heap as well (PYTHONMALLOC=malloc), the
    # limits between them meet each of these first.
    run_exhausted("""
        for i in range(24):
            keep = []
            limit_address_space((4 << 20) + i * 4099)
            try:
                while True:
                    keep.append(Vector2d(1.0, 2.0))
            except MemoryError:
                pass
            del keep
            lift_limit()
            small_search()
        print("DONE")
    """, PYTHONMALLOC="malloc")


def test_first_cxx_exception_under_exhausted_memory_is_a_memory_error():
    # The C++ runtime makes a thread's exception storage at its first throw;
    # here that throw comes when the C heap has nothing left.
    output = run_exhausted("""
        w = Workspace(2, 2, 1.0)
        lookup, missing = w.__getitem__, Vertex(99)  # made now: the call needs no new object
        heap = CHeap()
        limit_address_space(16 << 20)
        heap.exhaust()
        try:
            lookup(missing)
        except (KeyError, MemoryError) as exc:
            outcome = exc
        heap.give_back_all()
        lift_limit()
        print(type(outcome).__name__)
        try:
            lookup(missing)
        except KeyError as exc:
            assert str(exc) == "'<Vertex: 99>'", exc
        small_search()
        print("DONE")
    """)
    assert output.split()[0] in ("KeyError", "MemoryError")


def test_member_references_under_exhausted_memory_raise_memory_error():
    # Reading a member reference registers the new object and ties its
    # owner's lifetime to it. With the C heap exhausted and then given back
    # one block at a time, each read fails further along that path, until it
    # succeeds; the owners' reference counts must come back each time.
    run_exhausted("""
        w = Workspace(3, 3, 1.0)
        p = get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(8)},
                          {e: 1.0 for e in w.graph.edges}, 1.0)
        try:  # the thread's first C++ exception, which the test above covers
            w[Vertex(99)]
        except KeyError:
            pass
        heap = CHeap()
        owners = (w, p)
        counts = [sys.getrefcount(o) for o in owners]
        read = [None]
        for member in (lambda: w.graph, lambda: p.path, lambda: p.path[0].endPointX):
            failures = 0
            limit_address_space(16 << 20)
            heap.exhaust()
            while True:
                try:
                    read[0] = member()
                    break
                except MemoryError:
                    failures += 1
                    heap.give_back_one()
            heap.give_back_all()
            lift_limit()
            read[0] = None
            gc.collect()
            assert [sys.getrefcount(o) for o in owners] == counts
            assert failures > 0, "memory was not exhausted"
        assert len(w.graph.edges) == 24 and len(p.path) == 4
        small_search()
        print("DONE")
    """)
