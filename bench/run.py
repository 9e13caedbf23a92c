"""The benchmark suite in one command: python bench/run.py

Times get_path_gbrs end to end on the docstring query (75x75, int costs, served
in the converting pass) and on corner queries at 300x300 and 1000x1000 (start
(0, 0), heading (0, 1), unit float costs, penalty 1, goal the edge from
(n-2, n-1) into (n-1, n-1)), and in the same run:

- the floor: one plain Python pass over the same cost dict;
- the peers of bench/peers.py over the same turn-aware state graph: a textbook
  heapq Dijkstra, networkx (75 and 300 only), python-igraph and rustworkx;
  each peer's cost is checked against ours (relative tolerance 1e-12) before
  its time counts;
- peak RSS of one query in a fresh subprocess, and RSS over 1,000 docstring
  queries in a row;
- the search core alone, timed inside C++ (bench/core, built with CMake into
  /tmp/dorvanel-bench-core), against the CSR yardstick;
- the grid build against networkx, from bench/bench_workspace.py;
- the fleet loop (many routes with one Planner on the shipped map and on
  warehouse floors of the sizes run), single calls with the same or a fresh
  cost dict, and rustworkx, scipy.sparse.csgraph and igraph on a state graph
  built once per floor, from bench/bench_fleet.py;
- how many routes the search returns above the optimum, and by how much,
  from bench/bench_exact.py (its own table; README.md quotes it);
- the native grid planner (dorvanel_tools.GridPlanner) against the module's
  search and the graph libraries, from bench/bench_grid.py (its own table);
- fleets that do not collide (dorvanel_tools.mapf) on the published map and a
  warehouse floor with 1-cell aisles, from bench/bench_mapf.py (with --quick,
  5 scenario files per floor instead of 25).

The results show this code's figures against its peers. A comparison with
an earlier version of the code belongs in the note of the change that made
the difference: bench/bench_fleet.py --baseline PYTHON prints one.

It prints one table and writes it to bench/results.md with a description of
the machine. Medians of several repeats (fewer at 1000x1000). The whole run
takes several minutes and a few GB of memory at 1000x1000.

Times are the process's CPU time unless --clock wall is given: the machine
these figures come from is shared, and CPU time is what such sharing disturbs
least (every timed piece runs on one thread).

Options: --quick (75 and 300 only), --sizes 75,300,1000, --no-core,
--no-workspace, --no-fleet, --no-exact, --no-grid, --no-mapf, --clock cpu|wall,
--output PATH.
"""

import argparse
import gc
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

from report import (core_rows, fleet_notes, fleet_rows, floor_rows, fmt_mb, fmt_t, grid_rows, label,
                    markdown_table, query_rows, repeat_row, results_document, workflow_rows)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORE_SOURCE = os.path.join(HERE, "core")
CORE_BUILD = "/tmp/dorvanel-bench-core"

SIZES = [75, 300, 1000]
CALL_REPEATS = {75: 51, 300: 15, 1000: 5}   # our call and the dict pass
PEER_REPEATS = {75: 5, 300: 3, 1000: 1}     # each peer's build and query
NETWORKX_MAX = 300                          # about 10 GB at 1000x1000
WORKFLOW_REPEATS = 3


# --- the query of one size --------------------------------------------------

def make_query(n):
    """Workspace, arguments and description of the query of size n."""
    from dorvanel.workspace import Edge, Vector2d, Workspace

    w = Workspace(n, n, 0.6)
    if n == 75:  # the docstring example, exactly as written there
        vs = w[0, 0]
        goal = Edge(w[11, 12], w[12, 12])
        cost = {e: 1 for e in w.graph.edges}
        penalty = 1
    else:
        vs = w[0, 0]
        goal = Edge(w[n - 2, n - 1], w[n - 1, n - 1])
        cost = {e: 1.0 for e in w.graph.edges}
        penalty = 1.0
    return w, Vector2d(0, 1), vs, goal, cost, penalty


# The clock of every timing: the process's CPU time by default, which a busy
# shared machine disturbs far less than wall time (every timed piece here runs
# on one thread); --clock wall for elapsed time.
CLOCKS = {"cpu": time.process_time, "wall": time.perf_counter}
clock = CLOCKS["cpu"]
CLOCK_NAME = "cpu"


def timed(fn, *args):
    t = clock()
    result = fn(*args)
    return clock() - t, result


def limit_memory():
    """Caps this process's address space at three quarters of the machine, so
    that a peer that runs away fails alone instead of waking the kernel's
    out-of-memory killer on a shared machine."""
    try:
        import resource

        with open("/proc/meminfo") as f:
            total = int(f.readline().split()[1]) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (total * 3 // 4, resource.RLIM_INFINITY))
    except (OSError, ValueError, ImportError):
        pass


def child_query(n):
    """Our call, the dict pass and every peer on the query of size n."""
    limit_memory()
    sys.path.insert(0, HERE)
    import peers
    from dorvanel.algorithms import get_path_gbrs

    w, init, vs, goal, cost, penalty = make_query(n)
    ends = {goal}
    rec = {"n": n, "edges": len(cost)}

    args = (w, init, vs, ends, cost, penalty)
    p = get_path_gbrs(*args)  # grows the node pool once
    rec["cost"] = p.cost
    rec["path_edges"] = len(p.path)
    calls, passes, c_passes = [], [], []
    some_key = next(iter(cost))
    gc.collect()
    for _ in range(CALL_REPEATS[n]):  # interleaved, so all see the same load
        # A change to the dict before each call, so that the call reads it: a
        # call given the same unchanged dict reuses an earlier read (from
        # 3.12), which the fleet rows measure.
        cost[some_key] = cost.pop(some_key)
        calls.append(timed(get_path_gbrs, *args)[0])
        passes.append(timed(peers.dict_pass, cost)[0])
        c_passes.append(timed(peers.dict_c_pass, cost)[0])
    rec["ours"], rec["ours_min"] = statistics.median(calls), min(calls)
    rec["pass"], rec["pass_min"] = statistics.median(passes), min(passes)
    rec["c_pass"] = statistics.median(c_passes)
    progress(f"n={n}: ours {fmt_t(rec['ours'])}, dict pass {fmt_t(rec['pass'])}")

    rec["derive"], sg = timed(peers.StateGraph, w, init, vs, goal, cost, penalty)
    rec["transitions"] = sg.transitions
    progress(f"n={n}: state graph derived in {fmt_t(rec['derive'])} "
             f"({sg.states} states, {sg.transitions} transitions)")
    del w, cost, ends, args
    gc.collect()

    reps = PEER_REPEATS[n]
    rec["heapq_build"], adj = timed(peers.heapq_adjacency, sg)
    times = []
    for _ in range(reps):
        gc.collect()
        t, c = timed(peers.heapq_dijkstra, adj, sg.start, sg.goal)
        times.append(t)
    rec["heapq"], rec["heapq_cost"] = statistics.median(times), c
    del adj
    progress(f"n={n}: heapq Dijkstra {fmt_t(rec['heapq'])}")

    libs = [("igraph", peers.igraph), ("rustworkx", peers.rustworkx)]
    if n <= NETWORKX_MAX:
        libs.insert(0, ("networkx", peers.networkx))
    for name, module in libs:
        if module is None:
            rec[name + "_missing"] = True
            continue
        build, query = getattr(peers, name + "_build"), getattr(peers, name + "_query")
        builds, queries = [], []
        for _ in range(reps):
            gc.collect()
            t, g = timed(build, sg)
            builds.append(t)
            for _ in range(reps if name == "networkx" else max(reps, 3)):
                t, c = timed(query, g, sg)
                queries.append(t)
            del g
        rec[name + "_build"] = statistics.median(builds)
        rec[name] = statistics.median(queries)
        rec[name + "_cost"] = c
        progress(f"n={n}: {name} build {fmt_t(rec[name + '_build'])}, query {fmt_t(rec[name])}")
    print(json.dumps(rec))


# --- the whole workflow -----------------------------------------------------

def child_workflow(n):
    """A user's whole workflow at size n against the same amount of work done
    with plain tuples (process CPU time, garbage collector off, minimum of
    WORKFLOW_REPEATS): build the floor, read its edges, build the cost dict
    from them, plan one corner query, drop everything. At the smaller sizes
    also reading graph.edges alone against building a set of as many 2-tuples
    of ints."""
    from dorvanel.algorithms import get_path_gbrs
    from dorvanel.workspace import Edge, Vector2d, Workspace

    def ours():
        t = time.process_time()
        w = Workspace(n, n, 0.6)
        edges = w.graph.edges
        cost = {e: 1.0 for e in edges}
        goal = {Edge(w[n - 2.0, n - 1.0], w[n - 1.0, n - 1.0])}
        p = get_path_gbrs(w, Vector2d(0, 1), w[0.0, 0.0], goal, cost, 1.0)
        del w, edges, cost, goal, p
        return time.process_time() - t

    edge_count = 2 * (n * (n - 1) + (n - 1) * n)

    def tuples():
        t = time.process_time()
        s = set(zip(range(edge_count), range(1, edge_count + 1)))
        d = {e: 1.0 for e in s}
        del s, d
        return time.process_time() - t

    gc.disable()
    rec = {"n": n, "edges": edge_count,
           "ours": min(ours() for _ in range(WORKFLOW_REPEATS)),
           "tuples": min(tuples() for _ in range(WORKFLOW_REPEATS))}
    if n <= 300:
        w = Workspace(n, n, 0.6)

        def read_edges():
            t = time.process_time()
            s = w.graph.edges
            del s
            return time.process_time() - t

        def tuple_set():
            t = time.process_time()
            s = set(zip(range(edge_count), range(1, edge_count + 1)))
            del s
            return time.process_time() - t

        rec["read_edges"] = min(read_edges() for _ in range(WORKFLOW_REPEATS))
        rec["tuple_set"] = min(tuple_set() for _ in range(WORKFLOW_REPEATS))
    print(json.dumps(rec))


# --- memory -----------------------------------------------------------------

def proc_status_kib(*fields):
    out = {}
    with open("/proc/self/status") as f:
        for line in f:
            name = line.split(":")[0]
            if name in fields:
                out[name] = int(line.split()[1])
    return out


def reset_peak_rss():
    """Resets VmHWM to the current RSS (Linux); False where not allowed."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def child_rss(n):
    """Peak RSS of a process that runs one query of size n, and how much of it
    the call itself adds above the arguments it is given."""
    from dorvanel.algorithms import get_path_gbrs

    w, init, vs, goal, cost, penalty = make_query(n)
    ends = {goal}
    gc.collect()
    before = proc_status_kib("VmHWM", "VmRSS")
    can_reset = reset_peak_rss()
    base = proc_status_kib("VmRSS")["VmRSS"]
    get_path_gbrs(w, init, vs, ends, cost, penalty)
    after = proc_status_kib("VmHWM", "VmRSS")
    print(json.dumps({
        "n": n, "edges": len(cost),
        "peak": max(before["VmHWM"], after["VmHWM"]) * 1024,
        "args_rss": base * 1024,
        "call_peak": (after["VmHWM"] - base) * 1024 if can_reset else None,
    }))


def child_repeat(calls=1000, checkpoint=100):
    """RSS after `checkpoint` and after `calls` docstring queries in a row."""
    from dorvanel.algorithms import get_path_gbrs

    w, init, vs, goal, cost, penalty = make_query(75)
    ends = {goal}
    marks = {}
    for i in range(1, calls + 1):
        get_path_gbrs(w, init, vs, ends, cost, penalty)
        if i in (checkpoint, calls):
            gc.collect()
            marks[i] = proc_status_kib("VmRSS", "VmHWM")
    print(json.dumps({
        "calls": calls, "checkpoint": checkpoint,
        "rss_at_checkpoint": marks[checkpoint]["VmRSS"] * 1024,
        "rss_at_end": marks[calls]["VmRSS"] * 1024,
        "hwm_at_checkpoint": marks[checkpoint]["VmHWM"] * 1024,
        "hwm_at_end": marks[calls]["VmHWM"] * 1024,
    }))


# --- subprocesses -----------------------------------------------------------

def progress(text):
    print("  " + text, file=sys.stderr, flush=True)


def run_child(*args):
    args = ["--clock", CLOCK_NAME] + list(args)
    out = subprocess.run([sys.executable, os.path.abspath(__file__)] + args,
                         check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def build_core():
    """Configures (once) and builds bench/core; the binary's path."""
    nice = ["nice", "-n", "10"]
    if not os.path.exists(os.path.join(CORE_BUILD, "CMakeCache.txt")):
        gen = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(nice + ["cmake", "-S", CORE_SOURCE, "-B", CORE_BUILD,
                               "-DCMAKE_BUILD_TYPE=Release"] + gen,
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(nice + ["cmake", "--build", CORE_BUILD, "-j2"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(CORE_BUILD, "bench_core")


def run_core(sizes):
    binary = build_core()
    out = subprocess.run([binary, "--clock", CLOCK_NAME] + [str(n) for n in sizes], check=False,
                         stdout=subprocess.PIPE, universal_newlines=True)
    recs = [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]
    if out.returncode != 0:
        progress(f"bench_core exited with {out.returncode}")
    return recs


def run_workspace_bench(sizes):
    """Grid-build records from bench/bench_workspace.py: {n: {lib: rec}}, or
    the script's own output when its interface is not the expected one."""
    sys.path.insert(0, HERE)
    try:
        import bench_workspace as bw

        libs = ["ours"] + (["networkx"] if bw.have_networkx() else [])
        base = {lib: bw.run_child(lib, 0)["rss"] for lib in libs}
        rows = {}
        for n in sizes:
            rows[n] = {}
            for lib in libs:
                r = bw.run_child(lib, n, bw.REPEATS.get(n, 1))
                r["bpe"] = max(r["rss"] - base[lib], 0) / r["edges"]
                rows[n][lib] = r
                progress(f"grid n={n} {lib}: build {fmt_t(r['build'])}, {r['bpe']:.0f} B/edge")
            occupancy = {lib: bw.run_occupancy_child(lib, n, bw.REPEATS.get(n, 1)) for lib in libs}
            rows[n]["occupancy"] = occupancy
            progress(f"occupancy n={n}: ours {fmt_t(occupancy['ours']['build'])}")
        return rows, None
    except (ImportError, AttributeError, KeyError, TypeError) as exc:
        progress(f"bench_workspace interface not as expected ({exc!r}): running it as a script")
        args = [sys.executable, os.path.join(HERE, "bench_workspace.py")]
        if 1000 not in sizes:
            args.append("--quick")
        out = subprocess.run(args, stdout=subprocess.PIPE, universal_newlines=True)
        return None, out.stdout


def run_fleet_bench(sizes):
    """The fleet table of bench/bench_fleet.py, on the shipped map and the warehouse floors of ``sizes``."""
    sys.path.insert(0, HERE)
    import bench_fleet

    if CLOCK_NAME != "cpu":
        progress("the fleet rows are process CPU time whatever --clock says")
    names = ["map"] + [str(n) for n in sizes if str(n) in bench_fleet.FLOORS]
    recs = bench_fleet.measure(names, bench_fleet.ROUNDS, progress=progress)
    table = markdown_table(["floor", "measure", "dorvanel", "other", "ratio"], fleet_rows(recs))
    notes = [f"Process CPU time, minimum (and median) of {bench_fleet.ROUNDS} rounds."]
    return "\n".join([table, ""] + ["- " + note for note in notes + fleet_notes(recs)])


def run_exact_bench():
    """The table of bench/bench_exact.py: routes above the optimum, and what the optimum costs."""
    sys.path.insert(0, HERE)
    import bench_exact

    table = markdown_table(bench_exact.HEADER, bench_exact.rows(progress=lambda row: progress(" | ".join(row))))
    notes = [f"Turn penalty {bench_exact.PENALTY:g}, {bench_exact.ROUTES} random routes per floor (the same "
             "in every run), heading east; process CPU time.",
             "Above: routes the search returns above the optimum beyond rounding (dorvanel_tools.optimum); "
             "excess in percent of the optimum, over those routes."]
    return "\n".join([table, ""] + ["- " + note for note in notes])


# --- main -------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true", help="75 and 300 only")
    parser.add_argument("--sizes", help="comma-separated subset of 75,300,1000")
    parser.add_argument("--no-core", action="store_true", help="skip the C++ core benchmark")
    parser.add_argument("--no-workspace", action="store_true", help="skip the grid-build rows")
    parser.add_argument("--no-fleet", action="store_true", help="skip the fleet rows")
    parser.add_argument("--no-exact", action="store_true", help="skip the table of routes above the optimum")
    parser.add_argument("--no-grid", action="store_true", help="skip the grid planner's table")
    parser.add_argument("--no-mapf", action="store_true", help="skip the table of fleets that do not collide")
    parser.add_argument("--output", default=os.path.join(HERE, "results.md"))
    parser.add_argument("--clock", choices=sorted(CLOCKS), default="cpu",
                        help="process CPU time (default) or elapsed wall time")
    parser.add_argument("--child-query", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--child-rss", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--child-repeat", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--child-workflow", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    global clock, CLOCK_NAME
    clock, CLOCK_NAME = CLOCKS[args.clock], args.clock
    if args.child_query:
        return child_query(args.child_query)
    if args.child_rss:
        return child_rss(args.child_rss)
    if args.child_repeat:
        return child_repeat()
    if args.child_workflow:
        return child_workflow(args.child_workflow)

    sizes = [int(s) for s in args.sizes.split(",")] if args.sizes else list(SIZES)
    if args.quick:
        sizes = [n for n in sizes if n != 1000]
    load_before = os.getloadavg()
    started = time.time()

    rows = []
    failed = []
    for n in sizes:
        rss = run_child("--child-rss", str(n))
        progress(f"n={n}: peak RSS {fmt_mb(rss['peak'])}, call adds {fmt_mb(rss['call_peak'])}")
        try:
            rec = run_child("--child-query", str(n))
        except subprocess.CalledProcessError as exc:
            failed.append(f"{label(n)}: the query benchmark failed ({exc}); see the messages above.")
            continue
        rec["derive_note"] = f"{label(n)}: state graph derived from the cost dict in plain " \
                             f"Python in {fmt_t(rec['derive'])} ({rec['transitions']:,} transitions)"
        rows.append((rec, rss))
    table = []
    for rec, rss in rows:
        table += query_rows(rec, rss)
    if 75 in sizes:
        rep = run_child("--child-repeat")
        table.append(repeat_row(rep))
    core = []
    if not args.no_core:
        core_sizes = [n for n in sizes if n != 75]
        if core_sizes:
            core = run_core(core_sizes)
            table += core_rows(core)
    table += floor_rows([rec for rec, _ in rows], core)
    for n in sizes:
        if n != 75:
            table += workflow_rows(run_child("--child-workflow", str(n)))
    workspace_text = None
    if not args.no_workspace:
        grid, workspace_text = run_workspace_bench([n for n in sizes if n != 75] or sizes)
        if grid:
            table += grid_rows(grid)

    fleet_text = None
    if not args.no_fleet:
        fleet_text = run_fleet_bench(sizes)
    exact_text = None
    if not args.no_exact:
        exact_text = run_exact_bench()

    grid_text = None
    if not args.no_grid:
        sys.path.insert(0, HERE)
        import bench_grid

        grid_text = bench_grid.section_text(args.quick, progress=progress)

    mapf_text = None
    if not args.no_mapf:
        sys.path.insert(0, HERE)
        import bench_mapf

        mapf_text = bench_mapf.section_text(5 if args.quick else bench_mapf.SCENARIOS)

    load_after = os.getloadavg()
    header = ["query", "measure", "dorvanel", "peer", "ratio"]
    text = markdown_table(header, table)
    notes = [
        ("Times are process CPU time" if CLOCK_NAME == "cpu" else "Times are elapsed wall time")
        + ", medians: our call and the dict pass over "
        + ", ".join(f"{CALL_REPEATS[n]} (n={n})" for n in sizes)
        + " interleaved runs; each peer over "
        + ", ".join(f"{PEER_REPEATS[n]} (n={n})" for n in sizes) + " runs.",
        "Peer costs are checked against ours with a relative tolerance of 1e-12 "
        "before their times count.",
        "The dict pass is a plain Python loop over the cost dict, for scale: a call reads every "
        "entry too, in C, and can cost less than that loop.",
        "Ceiling: the peer's time over one C-level pass over the cost dict (collections.deque(cost.items(), "
        "0)), the ratio a call would show if reading its cost dict were all it did.",
        "Grid-build rows come from bench/bench_workspace.py with its own timing (elapsed "
        "time) and memory figures (peak RSS of a fresh process, per edge).",
    ] + [rec["derive_note"] + " (shared by every graph peer, counted in none)." for rec, _ in rows] + failed + [
        f"Load average {load_before[0]:.2f} at the start and {load_after[0]:.2f} at the end of a "
        f"{(time.time() - started) / 60:.1f}-minute run: the machine is shared, figures are noisy.",
    ]
    output = results_document(text, notes, workspace_text, fleet_text, exact_text, sys.argv[1:], grid_text,
                              mapf_text)
    print(output)
    with open(args.output, "w") as f:
        f.write(output)
    print(f"written to {os.path.relpath(args.output)}", file=sys.stderr)


if __name__ == "__main__":
    main()
