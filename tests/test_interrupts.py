"""Ctrl-C and signal handlers during long calls.

Every call that can run long (the search, reading a large graph's edges, the
grid constructor, converting a large cost dict or set of goals) looks for
pending signals as it goes: a real SIGINT from another process runs its
handler within 0.1 s of the process's CPU time, and the call ends with
KeyboardInterrupt, its arguments and the workspace unchanged. A signal handler
may call into the module while a search is paused for it, but not change the
workspace being searched.

Each case runs in a child interpreter, so that a hang or a crash fails the test
instead of ending the session. Signals are timed in the child's CPU time, from
the call's own duration measured first in the same child, so that they land
inside the phase under test on an idle machine and a busy one alike; latencies
are judged in the CPU time that the child ran after the signal was sent, which
the other processes of a busy machine do not lengthen.
"""

import json
import subprocess
import sys
import textwrap

import pytest

from conftest import not_under_sanitizers

# Seconds of CPU that a process has run, in the kernel's account of it, which
# another process reads alike; on a system without that account, wall-clock
# seconds. Latencies are judged in the CPU seconds that the interrupted
# process ran: on a busy machine its wall-clock latency also counts the time
# others ran.
CLOCK = textwrap.dedent("""
    def clock(pid):
        try:
            with open("/proc/%d/schedstat" % pid) as f:
                return int(f.read().split()[0]) / 1e9
        except OSError:
            return time.monotonic()
""")

# The sender of SIGINT: started with the pid and a delay in CPU seconds, it
# reads the process's CPU clock at the start of the call from stdin, sends the
# signal once the process has run `delay` seconds from then, and prints the
# process's CPU clock just before and just after sending (far apart if the
# sender was kept waiting in between) and the wall clock. It sends nothing
# once its stdin is closed (the call is over).
SENDER = "import os, select, signal, sys, time\n" + CLOCK + textwrap.dedent("""
    pid, delay = int(sys.argv[1]), float(sys.argv[2])
    print("ready", flush=True)
    due = float(sys.stdin.readline()) + delay
    while clock(pid) < due:
        if select.select([sys.stdin], [], [], 0.001)[0]:
            sys.exit()
    before = clock(pid)
    os.kill(pid, signal.SIGINT)
    print(before, clock(pid), time.monotonic())
""")

PRELUDE = textwrap.dedent("""
    import json, os, signal, subprocess, sys, time
    from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace
    from dorvanel.algorithms import get_path_gbrs

""") + CLOCK + "SENDER = %r\n" % SENDER + textwrap.dedent("""
    # Ctrl-C raises KeyboardInterrupt, as Python's own handler does (which a
    # Python started with SIGINT ignored, as a shell's background jobs are,
    # does not install), and notes when the module let it run.
    noticed = []
    def on_sigint(signum, frame):
        noticed.append(clock(os.getpid()))
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, on_sigint)

    def start_sigint(delay):
        # Another process sends SIGINT once this one has run `delay` more CPU
        # seconds (a thread of this one could not run while a call holds the
        # interpreter lock). The sender is started first: its start-up, slow
        # on a busy machine, is not part of the call.
        sender = subprocess.Popen([sys.executable, "-c", SENDER, str(os.getpid()), repr(delay)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        sender.stdout.readline()
        sender.stdin.write("%r\\n" % clock(os.getpid()))
        sender.stdin.flush()
        return sender

    def finish_sigint(sender):
        # Tells the sender the call is over and waits for it; a SIGINT that it
        # sent just after the call returned is dropped here, and never reaches
        # later code. Returns the clocks at sending (see SENDER), or None.
        sender.stdin.close()
        while True:
            try:
                sender.wait()
                os.getpid()  # a call: a pending handler runs by its end
                break
            except KeyboardInterrupt:
                pass
        sent = sender.stdout.read().split()
        return tuple(map(float, sent)) if sent else None

    def interrupted(call, delay):
        # The latency of Ctrl-C sent once `call` has run `delay` CPU seconds:
        # the CPU seconds this process ran from the sending until the handler
        # ran ("noticed") and until the KeyboardInterrupt reached the caller
        # ("cpu"), and the wall seconds until then ("wall"). None if the call
        # ended first; "unsure" if this process ran on while the sender was
        # kept from sending.
        del noticed[:]
        sender = start_sigint(delay)
        caught = None
        try:
            call()
        except KeyboardInterrupt:
            caught = clock(os.getpid()), time.monotonic()
        sent = finish_sigint(sender)
        if caught is None or sent is None:
            return None
        before, after, wall = sent
        if after - before > 0.01:
            return "unsure"
        return {"noticed": noticed[0] - before, "cpu": caught[0] - before, "wall": caught[1] - wall}

    def duration(call):
        # The CPU seconds that `call` runs.
        start = clock(os.getpid())
        call()
        return clock(os.getpid()) - start

    def interrupted_at(call, delay):
        # As interrupted(), tried again when unsure, and with the signal
        # sooner when the call ended before it (a call may run faster than
        # when it was timed).
        for attempt in range(5):
            latency = interrupted(call, delay)
            if latency is None:
                delay /= 2
            elif latency != "unsure":
                return latency
        return latency

    def corner_query(w, n, cost, rotation_penalty=1.0):
        goal = {Edge(w[n - 2, n - 1], w[n - 1, n - 1])}
        return get_path_gbrs(w, Vector2d(0, 1), w[0, 0], goal, cost, rotation_penalty)

    def mid_search(w, n, cost):
        # CPU seconds into a corner query at which its search is halfway: the
        # call converts its cost dict first (a query whose start is its goal
        # does only that), then searches.
        converting = duration(lambda: get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[0, 0]}, cost, 1.0))
        return (converting + duration(lambda: corner_query(w, n, cost))) / 2

    def small_route_ok():
        w = Workspace(4, 4, 1.0)
        p = get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[3, 3]}, {e: 1.0 for e in w.graph.edges}, 0.0)
        return p.cost == 6.0 and len(p.path) == 6
""")

# With a check left out, a signal is noticed only once the call returns (or at
# the next check): each case signals early enough in a long enough phase that
# this takes far longer than 0.1 s.
CASES = {
    "search": """
        n = 1000
        w = Workspace(n, n, 1.0)
        cost = {e: 1.0 for e in w.graph.edges}
        edges_before = len(cost)
        latency = interrupted_at(lambda: corner_query(w, n, cost), mid_search(w, n, cost))
        unchanged = len(w.graph.edges) == edges_before and len(cost) == edges_before
    """,
    "reading graph.edges": """
        # Two million edges; the set grows as they are added, and a growth
        # (moving a million entries) cannot be stopped halfway.
        w = Workspace(700, 700, 1.0)
        read = lambda: w.graph.edges
        latency = interrupted_at(read, duration(read) / 4)
        unchanged = len(w.graph.vertices) == 700 * 700
    """,
    # The constructor reserves its memory, places the cells (about a third of
    # its time), then joins them: each of its loops looks for signals.
    "grid constructor, placing cells": """
        build = lambda: Workspace(2000, 2000, 1.0)
        latency = interrupted_at(build, duration(build) * 0.15)
        unchanged = True
    """,
    "grid constructor, joining cells": """
        build = lambda: Workspace(2000, 2000, 1.0)
        latency = interrupted_at(build, duration(build) * 0.6)
        unchanged = True
    """,
    # Each value an object of its own, as numpy makes them: reading them
    # walks the memory of millions of objects.
    "converting a 1000 x 1000 cost dict of numpy float32": """
        import numpy
        n = 1000
        w = Workspace(n, n, 1.0)
        cost = {e: numpy.float32(1.0) for e in w.graph.edges}
        size = len(cost)
        some_key = next(iter(cost))

        def query():
            cost[some_key] = cost.pop(some_key)
            return get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[0, 0]}, cost, 1.0)

        latency = interrupted_at(query, duration(query) / 10)
        unchanged = len(cost) == size
    """,
    "converting a set of goals": """
        w = Workspace(3, 3, 1.0)
        cost = {e: 1.0 for e in w.graph.edges}
        goals = {Vertex(i) for i in range(5_000_000)}
        query = lambda: get_path_gbrs(w, Vector2d(0, 1), w[0, 0], goals, cost, 1)
        latency = interrupted_at(query, duration(query) / 10)
        unchanged = len(goals) == 5_000_000
    """,
}

# Converting a cost dict, one case per kind of value: exact floats and float
# subclasses are read directly; ints and bools in the converting pass; other
# numbers through their conversion hooks, in C (numpy, Decimal) or in Python.
# The int rotation penalty is refused in the first pass over the overloads,
# after a dict of floats was read; the second pass reuses that read. Each call
# follows a change to the dict, so that it reads the dict afresh.
CONVERTING_A_COST_DICT = """
    w = Workspace(3, 3, 1.0)
    value = {value}
    cost = {{Edge(Vertex(i), Vertex(i + 1)): value for i in range(3_000_000)}}
    cost.update({{e: value for e in w.graph.edges}})
    size = len(cost)
    some_key = next(iter(cost))

    def query():
        cost[some_key] = cost.pop(some_key)
        return get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {{w[2, 2]}}, cost, 1)

    latency = interrupted_at(query, duration(query) / 10)
    unchanged = len(cost) == size
"""
COST_VALUES = {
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
CASES.update({f"converting a cost dict of {name}": CONVERTING_A_COST_DICT.format(value=value)
              for name, value in COST_VALUES.items()})


def run_child(code):
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=300)
    assert proc.returncode == 0, proc.stderr
    return json.loads(proc.stdout.strip().splitlines()[-1])


@not_under_sanitizers
@pytest.mark.parametrize("case", sorted(CASES))
def test_sigint_stops_a_long_call_at_once(case):
    result = run_child(PRELUDE + textwrap.dedent(CASES[case]) + textwrap.dedent("""
        print(json.dumps({"latency": latency, "unchanged": unchanged, "after": small_route_ok()}))
    """))
    assert result["latency"] not in (None, "unsure"), result
    # The module looks for signals often enough; freeing what the call had
    # made before it (millions of objects or graph entries) may take longer.
    assert result["latency"]["noticed"] < 0.1, result
    assert result["latency"]["cpu"] < 0.5, result
    assert result["unchanged"] and result["after"]


# Phases of a call that end within 0.1 s at the sizes above, but grow with
# the dict: a CPU timer of 1 ms, started by the last conversion before the
# phase, runs out inside it, and its handler must run before the phase ends,
# which it tells by what it finds. After a read through conversion hooks the
# read lets go of every key and value it held (the handler finds the last
# value still held); then the costs are laid out (the handler finds the
# workspace being searched, which it may not edit).
SHORT_PHASES = PRELUDE + textwrap.dedent("""
    import numpy

    class StartsTheTimer:
        def __float__(self):
            signal.setitimer(signal.ITIMER_VIRTUAL, 0.001)
            return 1.0

    found = []
    signal.signal(signal.SIGVTALRM, lambda *_: found.append(probe()))
    n = 1000
    w = Workspace(n, n, 1.0)
    edges = w.graph.edges
    goal = {w[0, 0]}

    last = StartsTheTimer()
    cost = {e: numpy.float32(1.0) for e in edges}
    cost[Edge(Vertex(-1), Vertex(-2))] = last  # read last
    unheld = sys.getrefcount(last)
    probe = lambda: "held" if sys.getrefcount(last) > unheld else "let go of"
    get_path_gbrs(w, Vector2d(0, 1), w[0, 0], goal, cost, 1.0)
    letting_go = found[:]

    def probe():
        try:
            w.graph.insert(Vertex(0))
            return "edited"
        except RuntimeError:
            return "refused"

    del cost, last, found[:]
    get_path_gbrs(w, Vector2d(0, 1), w[0, 0], goal, {e: 1.0 for e in edges}, StartsTheTimer())
    print(json.dumps({"letting go of a read": letting_go, "laying out the costs": found}))
""")


@not_under_sanitizers
def test_a_signal_in_a_short_phase_is_handled_within_it():
    assert run_child(SHORT_PHASES) == {"letting go of a read": ["held"], "laying out the costs": ["refused"]}


# A signal handler that runs once the search has started: the search's last
# argument, read after its cost dict, starts a one-shot timer of 1 ms of the
# process's CPU time, which runs out while the search runs (for hundreds of
# milliseconds) on a busy machine as well as on an idle one.
HANDLER_PRELUDE = PRELUDE + textwrap.dedent("""
    class StartsTheTimer:
        def __float__(self):
            signal.setitimer(signal.ITIMER_VIRTUAL, 0.001)
            return 1.0

    def search_with_handler(w, n, cost, handler):
        signal.signal(signal.SIGVTALRM, handler)
        return corner_query(w, n, cost, StartsTheTimer())

    n = 400
    w = Workspace(n, n, 1.0)
    cost = {e: 1.0 for e in w.graph.edges}
    expected = corner_query(w, n, cost)

    def same_route(p):
        return p.cost == expected.cost and p.path == expected.path
""")


def run_with_handler(body):
    return run_child(HANDLER_PRELUDE + textwrap.dedent(body) + textwrap.dedent("""
        print(json.dumps(result))
        assert small_route_ok()
    """))


@not_under_sanitizers
def test_a_handler_may_search_during_a_search():
    result = run_with_handler("""
        inner = []
        outer = search_with_handler(w, n, cost, lambda *_: inner.append(same_route(corner_query(w, n, cost))))
        result = {"outer": same_route(outer), "inner": inner}
    """)
    assert result == {"outer": True, "inner": [True]}


REFUSED = "cannot change a workspace while a search reads it"

# Every way to change a workspace or its graph, each with what shows whether
# it took effect. Vertex -7 is in neither the graph nor the map.
EDITS = {
    "Graph.insert(Edge)": ("w.graph.insert(Edge(w[0, 0], w[5, 5]))",
                           "w.graph.exists(Edge(w[0, 0], w[5, 5]))"),
    "Graph.insert(Vertex)": ("w.graph.insert(Vertex(-7))", "w.graph.exists(Vertex(-7))"),
    "Graph.remove(Edge)": ("w.graph.remove(Edge(w[5, 5], w[5, 6]))",
                           "w.graph.exists(Edge(w[5, 5], w[5, 6]))"),
    "Graph.remove(Vertex)": ("w.graph.remove(w[5, 5])", "w.graph.exists(w[5, 5])"),
    "set_mapping(v=Vector2d, c=Vertex)": ("w.set_mapping(v=Vector2d(-7, -7), c=Vertex(-7))", "mapped()"),
    "set_mapping(Vertex, Vector2d)": ("w.set_mapping(Vertex(-7), Vector2d(-7, -7))", "mapped()"),
    "w[Vertex] = Vector2d": ("w[Vertex(-7)] = Vector2d(-7, -7)", "mapped()"),
    "w[Vector2d] = Vertex": ("w[Vector2d(-7, -7)] = Vertex(-7)", "mapped()"),
    "w[x, y] = Vertex": ("w[-7, -7] = Vertex(-7)", "mapped()"),
    "w[Vertex] = x, y": ("w[Vertex(-7)] = (-7, -7)", "mapped()"),
}


@not_under_sanitizers
@pytest.mark.parametrize("edit", sorted(EDITS))
def test_a_handler_cannot_edit_the_workspace_being_searched(edit):
    statement, probe = EDITS[edit]
    result = run_with_handler(f"""
        def mapped():
            try:
                return w[Vertex(-7)] is not None or w[-7, -7] is not None
            except KeyError:
                return False

        refusals = []
        def handler(signum, frame):
            try:
                {statement}
                refusals.append(None)
            except RuntimeError as e:
                refusals.append(str(e))

        before = {probe}
        found = search_with_handler(w, n, cost, handler)
        result = {{"refusals": refusals, "unchanged": {probe} == before, "route": same_route(found)}}
    """)
    assert result == {"refusals": [REFUSED], "unchanged": True, "route": True}


# Constructing again an object that the search reads is ignored, as it is at
# any other time.
@not_under_sanitizers
@pytest.mark.parametrize("statement", ["Workspace.__init__(w, 2, 2, 1.0)", "Graph.__init__(w.graph)"])
def test_a_handler_constructing_the_workspace_again_is_ignored(statement):
    result = run_with_handler(f"""
        ran = []
        found = search_with_handler(w, n, cost, lambda *_: ran.append({statement}))
        result = {{"ran": ran, "vertices": len(w.graph.vertices), "route": same_route(found)}}
    """)
    assert result == {"ran": [None], "vertices": 400 * 400, "route": True}
