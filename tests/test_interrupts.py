"""Ctrl-C and signal handlers during long calls.

Every call that can run long (the search, reading a large graph's edges, the
grid constructor, converting a large cost dict) looks for pending signals as it
goes: a real SIGINT stops it within a fraction of a second with
KeyboardInterrupt, its arguments and the workspace unchanged. A signal handler
may call into the module while a search is paused for it, but not change the
workspace being searched.

Each case runs in a child interpreter, so that a hang or a crash fails the test
instead of ending the session. The signal is timed from the call's own duration,
measured first in the same child, so that it lands inside the phase under test
on a fast machine and a slow one alike; latencies are checked with bounds far
above what the calls need (about 0.1 s).
"""

import json
import subprocess
import sys
import textwrap

import pytest

from conftest import not_under_sanitizers

PRELUDE = textwrap.dedent("""
    import json, os, signal, subprocess, threading, time
    from dorvanel.workspace import Edge, Vector2d, Vertex, Workspace
    from dorvanel.algorithms import get_path_gbrs

    # A Python started with SIGINT ignored (as a shell's background jobs are)
    # keeps it ignored; here Ctrl-C must raise KeyboardInterrupt.
    signal.signal(signal.SIGINT, signal.default_int_handler)

    def send_sigint_after(delay):
        # Another process sends it: a thread of this one could not run
        # while the call holds the interpreter lock.
        return subprocess.Popen(["sh", "-c", "sleep %s; kill -INT %d" % (delay, os.getpid())])

    def interrupted(call, delay):
        # SIGINT arrives `delay` seconds after the call starts; returns the
        # seconds from then to the KeyboardInterrupt, or None if the call
        # ended first.
        sender = send_sigint_after(delay)
        start = time.perf_counter()
        try:
            call()
        except KeyboardInterrupt:
            return time.perf_counter() - (start + delay)
        finally:
            sender.wait()
        return None

    def duration(call):
        start = time.perf_counter()
        call()
        return time.perf_counter() - start

    def interrupted_halfway(call):
        # The call once undisturbed, then again with SIGINT halfway through.
        return interrupted(call, duration(call) / 2)

    def corner_query(w, n, cost):
        goal = {Edge(w[n - 2, n - 1], w[n - 1, n - 1])}
        return get_path_gbrs(w, Vector2d(0, 1), w[0, 0], goal, cost, 1.0)

    def mid_search(w, n, cost):
        # Seconds into a corner query at which its search is halfway: the
        # call converts its cost dict first (a query whose start is its goal
        # does only that), then searches.
        converting = duration(lambda: get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[0, 0]}, cost, 1.0))
        return (converting + duration(lambda: corner_query(w, n, cost))) / 2

    def small_route_ok():
        w = Workspace(4, 4, 1.0)
        p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[3, 3]}, {e: 1.0 for e in w.graph.edges}, 0.0)
        return p.cost == 6.0 and len(p.path) == 6
""")

CASES = {
    "search": """
        n = 1000
        w = Workspace(n, n, 1.0)
        cost = {e: 1.0 for e in w.graph.edges}
        edges_before = len(cost)
        latency = interrupted(lambda: corner_query(w, n, cost), mid_search(w, n, cost))
        unchanged = len(w.graph.edges) == edges_before and len(cost) == edges_before
    """,
    "reading graph.edges": """
        w = Workspace(1000, 1000, 1.0)
        latency = interrupted_halfway(lambda: w.graph.edges)
        unchanged = len(w.graph.vertices) == 1000 * 1000
    """,
    "grid constructor": """
        latency = interrupted_halfway(lambda: Workspace(1500, 1500, 1.0))
        unchanged = True
    """,
    "converting a cost dict": """
        # Int costs: the first pass refuses the dict at its first value, the
        # converting pass then reads three million entries in one C loop.
        w = Workspace(3, 3, 1.0)
        cost = {Edge(Vertex(i), Vertex(i + 1)): 1 for i in range(3_000_000)}
        cost.update({e: 1 for e in w.graph.edges})
        size = len(cost)
        latency = interrupted_halfway(lambda: get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[2, 2]}, cost, 1))
        unchanged = len(cost) == size
    """,
}

# Converting a cost dict, one case per kind of value: exact floats and float
# subclasses are read directly; ints and bools in the converting pass; other
# numbers through their conversion hooks, in C (numpy, Decimal) or in Python.
# And a large set of goals. These calls take a second or less, so the bound is
# tighter than above.
CONVERSION = """
    n = 2_000_000
    w = Workspace(3, 3, 1.0)
    value = {value}
    cost = {{Edge(Vertex(i), Vertex(i + 1)): value for i in range(n)}}
    cost.update({{e: value for e in w.graph.edges}})
    size = len(cost)
    latency = interrupted_halfway(lambda: get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {{w[2, 2]}}, cost, 1))
    unchanged = len(cost) == size
"""
CONVERSION_VALUES = {
    "float": "1.0",
    "int": "1",
    "bool": "True",
    "float subclass": "type('F', (float,), {})(1.0)",
    "numpy float32": "__import__('numpy').float32(1.0)",
    "numpy int64": "__import__('numpy').int64(1)",
    "Decimal": "__import__('decimal').Decimal(1)",
    "__float__": "type('F', (), {'__float__': lambda self: 1.0})()",
    "__index__": "type('I', (), {'__index__': lambda self: 1})()",
}
CONVERSION_CASES = {f"cost dict of {name}": CONVERSION.format(value=value)
                    for name, value in CONVERSION_VALUES.items()}
CONVERSION_CASES["set of goals"] = """
    w = Workspace(3, 3, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    goals = {Vertex(i) for i in range(100, 3_000_000)}
    latency = interrupted_halfway(lambda: get_path_gbrs(w, Vector2d(0, 1), w[0, 0], goals, cost, 1.0))
    unchanged = len(goals) == 3_000_000 - 100
"""


def run_child(body):
    code = PRELUDE + textwrap.dedent(body) + textwrap.dedent("""
        print(json.dumps({"latency": latency, "unchanged": unchanged, "after": small_route_ok()}))
    """)
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=300)
    assert proc.returncode == 0, proc.stderr
    return json.loads(proc.stdout.strip().splitlines()[-1])


@not_under_sanitizers
@pytest.mark.parametrize("case", sorted(CASES))
def test_sigint_stops_a_long_call_at_once(case):
    result = run_child(CASES[case])
    assert result["latency"] is not None, "the call ended before the signal"
    assert result["latency"] < 1.0, result
    assert result["unchanged"] and result["after"]


HANDLER_CASES = {
    # A handler that searches again while a search is paused for it.
    "a search from the handler": ("""
        w = Workspace(600, 600, 1.0)
        cost = {e: 1.0 for e in w.graph.edges}
        inner = []
        def handler(signum, frame):
            inner.append(corner_query(w, 600, cost).cost)
        signal.signal(signal.SIGINT, handler)
        expected = corner_query(w, 600, cost).cost
        sender = send_sigint_after(mid_search(w, 600, cost))
        outer = corner_query(w, 600, cost).cost
        sender.wait()
        result = {"outer": outer == expected, "inner": inner == [expected]}
    """, {"outer": True, "inner": True}),
    # A handler that edits the workspace being searched.
    "an edit from the handler": ("""
        w = Workspace(600, 600, 1.0)
        cost = {e: 1.0 for e in w.graph.edges}
        def handler(signum, frame):
            w.graph.remove(w[300, 300])
        delay = mid_search(w, 600, cost)
        signal.signal(signal.SIGINT, handler)
        sender = send_sigint_after(delay)
        try:
            corner_query(w, 600, cost)
            raised = None
        except RuntimeError as e:
            raised = str(e)
        sender.wait()
        result = {"raised": raised, "kept": w.graph.exists(w[300, 300])}
    """, {"raised": "cannot change a workspace while a search reads it", "kept": True}),
}


@not_under_sanitizers
@pytest.mark.parametrize("case", sorted(CONVERSION_CASES))
def test_sigint_stops_an_argument_conversion_at_once(case):
    result = run_child(CONVERSION_CASES[case])
    assert result["latency"] is not None, "the call ended before the signal"
    assert result["latency"] < 0.25, result
    assert result["unchanged"] and result["after"]


@not_under_sanitizers
@pytest.mark.parametrize("case", sorted(HANDLER_CASES))
def test_signal_handler_during_a_search(case):
    body, expected = HANDLER_CASES[case]
    code = PRELUDE + textwrap.dedent(body) + "\nprint(json.dumps(result))\nassert small_route_ok()\n"
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert json.loads(proc.stdout.strip().splitlines()[-1]) == expected
