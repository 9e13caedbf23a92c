"""Memory: no growth over many calls, no lost blocks, and exhausted memory
reported as MemoryError with the module still usable afterwards.

All of these measure the process itself, which the sanitizers' own
bookkeeping would distort: they skip under tools/sanitize.sh.
"""

import os
import re
import shutil
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import not_under_sanitizers

pytestmark = not_under_sanitizers

# One round of mixed calls: successes and every kind of failure. The failing
# calls use a 2 x 2 floor, so that the TypeError text (which holds the repr of
# every argument) stays short. Every round makes fresh argument objects, so a
# leaked reference keeps them alive and shows up as growth.
MIXED_CALLS = textwrap.dedent("""
    import gc
    from dorvanel.algorithms import PathInfo, get_path_gbrs
    from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

    class Raising:
        def __float__(self):
            raise ValueError("no float")

    def E(a, b):
        return Edge(Vertex(a), Vertex(b))

    FLOOR = Workspace(4, 4, 1.0)
    SMALL = Workspace(2, 2, 1.0)

    def mixed_round(i):
        '''About 25 calls into the module.'''
        w = FLOOR
        cost = {e: 1.0 + (i % 3) for e in w.graph.edges}
        p = get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(15)}, cost, 1.0)  # vertex goals
        path = p.path
        first = path[0].endPointX  # member references
        assert first.id == 0 and len(path) == 6
        p = get_path_gbrs(w, Vector2d(1, 0), Vertex(5), {E(14, 15)}, {e: 2 for e in cost}, 0.5)  # converting
        assert p.path
        small = {e: 1.0 for e in SMALL.graph.edges}
        failures = 0
        for call in (
            lambda: get_path_gbrs(SMALL, Vector2d(0, 1), Vertex(9), {Vertex(3)}, small, 1.0),    # KeyError
            lambda: get_path_gbrs(SMALL, Vector2d(0, 1), Vertex(0), {Vertex(3)}, {}, 1.0),       # KeyError
            lambda: get_path_gbrs(SMALL, Vector2d(0, 1), Vertex(0), {Vertex(3)}, {**small, E(0, 1): "x"}, 1.0),
            lambda: get_path_gbrs(SMALL, Vector2d(0, 1), Vertex(0), {Vertex(3)}, {**small, E(0, 1): Raising()}, 1.0),
            lambda: get_path_gbrs(SMALL, (0, 1), Vertex(0), {Vertex(3)}, small, 1.0),            # TypeError
            lambda: get_path_gbrs(SMALL, Vector2d(0, 1), Vertex(0), {Vertex(3), E(0, 1)}, small, 1.0),
            lambda: get_path_gbrs(SMALL, Vector2d(0, 1), Vertex.__new__(Vertex), {Vertex(3)}, small, 1.0),
            lambda: SMALL[Vertex(-5)],                                                           # KeyError
            lambda: SMALL[7.5, float(i)],                                                        # KeyError
            lambda: SMALL[[1.0, 2.0, 3.0]],                                                      # TypeError
            lambda: Vertex(2 ** 40),                                                             # TypeError
            lambda: Workspace(46341, 46341, 1.0),                                                # ValueError
            lambda: Vector2d(1, 2) + 5,                                                          # TypeError
        ):
            try:
                call()
            except (KeyError, TypeError, ValueError):
                failures += 1
        assert failures == 13
        w2 = Workspace()
        w2[Vertex(i)] = (float(i), 0.5)
        w2[Vector2d(1.0, float(i))] = Vertex(i + 1)
        assert w2[Vertex(i)].x == float(i) and w2[1.0, float(i)].id == i + 1
        g = w2.graph
        g.insert(E(i, i + 1))
        g.insert(Vertex(-i - 5))
        assert len(g.edges) == 1 and len(g.vertices) == 3
        g.remove(Vertex(i))
        assert g.get_dt_predecessors(Vertex(i + 1)) == set()
        v = Vector2d(1, 2)
        v += Vector2d(0.5, 0.5)
        assert repr(v) == "<Vector2d: 1.500000, 2.500000>" and hash(E(i, 2)) == 3
        assert PathInfo().cost == 0.0
""")


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_rss_stays_flat_over_100000_mixed_calls():
    namespace = {}
    exec(MIXED_CALLS, namespace)
    mixed_round = namespace["mixed_round"]
    rounds = 100_000 // 25
    started = time.monotonic()
    for i in range(rounds // 5):  # warm-up: pool, caches and allocator arenas settle
        mixed_round(i)
    after_warm_up = rss_bytes()
    samples = []
    for i in range(rounds // 5, rounds):
        mixed_round(i)
        if i % 400 == 0:
            samples.append(rss_bytes())
    growth = rss_bytes() - after_warm_up
    print(f"{rounds * 25} calls in {time.monotonic() - started:.1f} s; RSS growth after warm-up "
          f"{growth / 1e6:.2f} MB; samples (MB): {[round(s / 1e6, 1) for s in samples]}")
    # A leak of one small object per round would be about 0.3 MB; one per
    # call, or any leaked argument (cost dicts, floors' searches), several MB.
    assert growth < 4_000_000


# ---------------------------------------------------------------------------
# valgrind


VALGRIND_SCRIPT = MIXED_CALLS + textwrap.dedent("""
    for i in range(12):
        mixed_round(i)
    # Results and member references outliving their owners.
    keep = [get_path_gbrs(FLOOR, Vector2d(0, 1), Vertex(0), {Vertex(15)},
                          {e: 1.0 for e in FLOOR.graph.edges}, 1.0).path[2] for _ in range(5)]
    graph = Workspace(3, 3, 1.0).graph
    del keep, graph
    gc.collect()
    print("DONE")
""")

MEMCHECK_ERRORS = ("Invalid ", "Conditional jump", "Use of uninitialised", "Mismatched free",
                   "Syscall param", "Source and destination")


def module_reports(text, module):
    """The blocks of a memcheck report (a headline and its stack) that are a
    definitely lost block or a memory error, and whose stack passes through
    the module; the interpreter's own reports do not count."""
    blocks, current = [], None
    for line in text.splitlines():
        body = re.sub(r"^==\d+== ?", "", line)
        if not body.strip():
            current = None
        elif current is None:
            current = [body]
            blocks.append(current)
        else:
            current.append(body)
    def ours(block):
        return any(module in line or "dorvanel::" in line for line in block[1:])

    def lost_at_import(block):
        # Made once per process while the module is imported: from 3.12 on the
        # interpreter keeps the attribute names it interns then for good, and
        # valgrind calls them lost at exit. What a call leaks is caught below
        # and by the RSS test.
        return "definitely lost" in block[0] and any(
            "PyInit_dorvanel" in l or "_PyImport_LoadDynamicModuleWithSpec" in l for l in block[1:])

    return ["\n".join(block) for block in blocks
            if (("definitely lost" in block[0] and not lost_at_import(block))
                or block[0].startswith(MEMCHECK_ERRORS))
            and ours(block)]


def test_module_reports_are_told_from_the_interpreters():
    report = textwrap.dedent("""\
        ==7== 40 bytes in 1 blocks are definitely lost in loss record 3 of 9
        ==7==    at 0x48: operator new(unsigned long) (vg_replace_malloc.c:422)
        ==7==    by 0x4F: ??? (in /venv/lib/dorvanel.cpython-311-x86_64-linux-gnu.so)
        ==7==    by 0x50: cfunction_call (methodobject.c:542)
        ==7==
        ==7== 64 bytes in 1 blocks are definitely lost in loss record 5 of 9
        ==7==    at 0x48: malloc (vg_replace_malloc.c:381)
        ==7==    by 0x51: PyObject_Malloc (obmalloc.c:801)
        ==7==
        ==7== Invalid read of size 4
        ==7==    at 0x52: dorvanel::Graph::remove(dorvanel::Vertex const&) (graph.cpp:30)
        ==7==  Address 0x0 is not stack'd, malloc'd or (recently) free'd
        ==7==
        ==7== Conditional jump or move depends on uninitialised value(s)
        ==7==    at 0x53: maybe_small_long (longobject.c:71)
        ==7==
    """)
    found = module_reports(report, "dorvanel.cpython-311-x86_64-linux-gnu.so")
    assert [r.splitlines()[0] for r in found] == [
        "40 bytes in 1 blocks are definitely lost in loss record 3 of 9", "Invalid read of size 4"]


@pytest.mark.skipif(shutil.which("valgrind") is None, reason="expected on this machine: valgrind is not installed")
def test_valgrind_finds_no_lost_block_or_bad_access_in_the_module(tmp_path):
    import dorvanel

    script = tmp_path / "mixed.py"
    script.write_text(VALGRIND_SCRIPT)
    env = dict(os.environ, PYTHONMALLOC="malloc")
    proc = subprocess.run(
        ["valgrind", "--leak-check=full", "--show-leak-kinds=definite", "--num-callers=50",
         "--error-limit=no", sys.executable, str(script)],
        capture_output=True, text=True, env=env, timeout=900)
    assert proc.returncode == 0, proc.stderr[-5000:]
    assert proc.stdout.strip().endswith("DONE")
    assert "LEAK SUMMARY" in proc.stderr or "no leaks are possible" in proc.stderr
    ours = module_reports(proc.stderr, os.path.basename(dorvanel.__file__))
    assert not ours, "\n\n".join(ours)


# ---------------------------------------------------------------------------
# Exhausted memory


OUT_OF_MEMORY = textwrap.dedent("""
    import gc, resource, sys
    from dorvanel.algorithms import get_path_gbrs
    from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace

    def small_search():
        w = Workspace(5, 5, 1.0)
        p = get_path_gbrs(w, Vector2d(0, 1), Vertex(0), {Vertex(24)},
                          {e: 1.0 for e in w.graph.edges}, 1.0)
        assert len(p.path) == 8 and abs(p.cost - (8 + 3.141592653589793 / 2)) < 1e-12, p.cost

    def expect_memory_error(what, call):
        try:
            call()
        except MemoryError:
            print("MemoryError:", what, flush=True)
        else:
            raise AssertionError(what + ": no MemoryError")
        small_search()

    small_search()
    # A search first grows the node pool to the floor's edge count, even when
    # its start (here a cell taken out of the graph) has nowhere to go: on this
    # floor that needs more memory than the limit below leaves.
    big = Workspace(500, 500, 1.0)
    big.graph.remove(Vertex(0))
    yielded = Vertex(7)

    class Endless(set):
        # yields one object again and again: its reference count must come back
        def __iter__(self):
            while True:
                yield yielded

    gc.collect()
    with open("/proc/self/statm") as f:
        in_use = int(f.read().split()[0]) * resource.getpagesize()
    limit = in_use + 16 * 2 ** 20
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    expect_memory_error("grid constructor", lambda: Workspace(40000, 40000, 1.0))
    hollow = Workspace.__new__(Workspace)
    expect_memory_error("grid constructor on a new object",
                        lambda: hollow.__init__(40000, 40000, 1.0))
    hollow.__init__(3, 3, 1.0)  # the object is still unconstructed, and can be now
    assert len(hollow.graph.edges) == 24
    expect_memory_error("search", lambda: get_path_gbrs(big, Vector2d(0, 1), Vertex(0),
                                                         {Vertex(1)}, {}, 1.0))
    before = sys.getrefcount(yielded)
    expect_memory_error("goal set conversion", lambda: get_path_gbrs(
        big, Vector2d(0, 1), Vertex(0), Endless(), {}, 1.0))
    assert sys.getrefcount(yielded) == before, (before, sys.getrefcount(yielded))
    print("DONE")
""")


def test_exhausted_memory_is_a_memory_error_and_the_module_stays_usable():
    proc = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY], capture_output=True, text=True,
                          timeout=600)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert proc.stdout.rstrip().endswith("DONE"), proc.stdout + proc.stderr
