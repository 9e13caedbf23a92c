"""The native grid planner (dorvanel_tools.GridPlanner) against the module's search and the graph libraries.

On each floor, with each cost kind, the same random routes (distinct free start
and goal cells drawn with a fixed seed, heading east, the goal a cell, turn
penalty 1) are planned:

- by the grid planner: the exact optimum, one ``route`` call per route;
- by the module's ``get_path_gbrs`` with the same cost dict every call (from
  Python 3.12 the module keeps a dict's conversion between such calls);
- by rustworkx, scipy.sparse.csgraph and igraph on the turn-aware state graph
  of bench_fleet.py, built once per floor (build time shown apart), one
  single-source query per route; their costs must equal the planner's (they
  find the optimum too) to 1e-9 relative before their times count; the
  first 50 routes are also checked against ``exact_route``'s reference
  (``ExactRouter``), except at 1000 x 1000.

Floors: the published MovingAI map random-32-32-10 (32 x 32, 10% blocked),
the shipped warehouse map (32 x 64), and 300 x 300 and 1000 x 1000 warehouse
floors (``warehouse_floor``), all with 4 moves. Costs: every move 1 ("unit"),
or the entered cell's cost, drawn from 1 to 3 ("random"). Times are process
CPU time per route. Also:

- expanded: states the planner expands per route, and the nodes the module's
  search expands on the same routes (counted by the plain Python model of that
  search in tests/gbrs_reference.py, on the first 20 routes; not at
  1000 x 1000);
- memory: bytes per move of the floor, the planner's (the floor, one search
  space) and each peer's graph, as growth of the process's resident memory;
- a distance field (``distances``) of each floor, its time and memory, beside
  the module's corner-to-corner route on that floor;
- threads: ``routes(..., threads=2)`` against one thread on the same routes, in
  routes per second of wall-clock time (the only wall-clock figure here).

Every floor and cost kind runs in a process of its own. Nothing passes or
fails: the script prints figures and ratios.

Usage:  python bench/bench_grid.py [--quick] [--write] [--no-peers] [--no-expanded]
        --quick      without the 1000 x 1000 floor
        --write      replace its section of bench/results.md

``bench/run.py`` runs it too (``--no-grid`` skips it).
"""

import argparse
import gc
import json
import math
import os
import random
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RESULTS = os.path.join(HERE, "results.md")
SECTION = "Grid planner (bench/bench_grid.py)"

sys.path.insert(0, HERE)
from report import fmt_t, markdown_table, replace_section  # noqa: E402

# name: (label, routes)
FLOORS = {
    "random-32-32-10": ("random-32-32-10 map", 300),
    "warehouse-32x64": ("warehouse map 32x64", 300),
    "300": ("300x300 warehouse", 60),
    "1000": ("1000x1000 warehouse", 6),
}
KINDS = ("unit", "random")
SEED = 11
PENALTY = 1.0
HEADING = (0, 1)
THREAD_ROUTES = 400     # routes of the threads row, on the 300 x 300 floor
EXPANDED_ROUTES = 20    # routes counted through the Python model of the module's search
REFERENCE_ROUTES = 50   # routes checked against exact_route's scipy reference


def free_array(name):
    import numpy as np

    if name in ("random-32-32-10", "warehouse-32x64"):
        import dorvanel_tools
        from dorvanel_tools.floors import read_map

        return read_map(os.path.join(os.path.dirname(dorvanel_tools.__file__), "maps", name + ".map")).free
    from dorvanel_tools.layout import warehouse_floor

    floor = warehouse_floor(int(name), int(name))
    free = np.ones((floor.rows, floor.cols), dtype=bool)
    for i, j in floor.shelf_cells():
        free[i, j] = False
    return free


def resident():
    """Bytes of resident memory of this process, once the C allocator has returned what it can."""
    import ctypes

    gc.collect()
    try:
        ctypes.CDLL(None).malloc_trim(0)
    except (OSError, AttributeError):  # not glibc
        pass
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def cpu_per(count, call):
    began = time.process_time()
    out = [call(k) for k in range(count)]
    return (time.process_time() - began) / max(count, 1), out


def child(name, kind, peers, expanded):
    """Every measurement of one floor and cost kind; one JSON record on stdout."""
    import numpy as np
    from dorvanel.algorithms import get_path_gbrs
    from dorvanel.workspace import Vector2d

    from dorvanel_tools.floors import occupancy_workspace
    from dorvanel_tools.grid import GridPlanner

    free = free_array(name)
    rng = random.Random(SEED)
    cells = [tuple(c) for c in np.argwhere(free).tolist()]
    routes = [tuple(rng.sample(cells, 2)) for _ in range(FLOORS[name][1])]
    cell_costs = np.random.default_rng(SEED).uniform(1, 3, free.shape) if kind == "random" else np.ones(free.shape)
    rec = {"floor": name, "kind": kind, "routes": len(routes), "cells": int(free.sum())}

    before = resident()
    began = time.process_time()
    planner = GridPlanner(free, costs=cell_costs)
    rec["planner build"] = time.process_time() - began
    planner.route(routes[0][0], HEADING, routes[0][1], PENALTY)  # makes the search space
    rec["planner bytes"] = resident() - before

    rec["ours"], planned = cpu_per(len(routes), lambda k: planner.route(routes[k][0], HEADING, routes[k][1], PENALTY))
    ours = [r.cost for r in planned]
    rec["ours expanded"] = sum(r.expanded for r in planned) / len(planned)

    began = time.process_time()
    w = occupancy_workspace(free)
    costs = {e: float(cell_costs[int(w[e.endPointY].x), int(w[e.endPointY].y)]) for e in w.graph.edges}
    rec["module build"] = time.process_time() - began
    rec["moves"] = len(costs)
    heading = Vector2d(*HEADING)
    get_path_gbrs(w, heading, w[routes[0][0]], {w[routes[0][1]]}, costs, PENALTY)  # the dict is read once
    rec["module"], module = cpu_per(
        len(routes), lambda k: get_path_gbrs(w, heading, w[routes[k][0]], {w[routes[k][1]]}, costs, PENALTY).cost)
    rec["above"] = sum(m > o * (1 + 1e-9) for m, o in zip(module, ours))
    rec["below"] = sum(m < o * (1 - 1e-9) for m, o in zip(module, ours))
    if name != "1000":
        from dorvanel_tools.exact import ExactRouter

        reference = ExactRouter(w, costs, PENALTY)
        checked = routes[:REFERENCE_ROUTES]
        rec["reference agrees"] = sum(
            math.isclose(reference.route(heading, w[s], {w[g]}).cost, o, rel_tol=1e-9)
            for (s, g), o in zip(checked, ours))
        rec["reference routes"] = len(checked)

    if expanded and name != "1000":
        sys.path.insert(0, os.path.join(ROOT, "tests"))
        from gbrs_reference import reference_path

        counts = {}
        for s, g in routes[:EXPANDED_ROUTES]:
            reference_path(w, heading, w[s], {w[g]}, costs, PENALTY, counts=counts)
        rec["module expanded"] = counts["expanded"] / min(EXPANDED_ROUTES, len(routes))
        rec["ours expanded (same routes)"] = sum(r.expanded for r in planned[:EXPANDED_ROUTES]) / min(
            EXPANDED_ROUTES, len(routes))

    # The distance field to the far corner's cell, and the module's corner-to-corner route.
    corner, far = cells[0], cells[-1]
    began = time.process_time()
    field = planner.distances(far, PENALTY)
    rec["field"] = time.process_time() - began
    rec["field bytes"] = field.nbytes
    rec["corner"] = cpu_per(1, lambda _: get_path_gbrs(w, heading, w[corner], {w[far]}, costs, PENALTY))[0]
    rec["corner exact"] = cpu_per(1, lambda _: planner.route(corner, HEADING, far, PENALTY))[0]
    assert math.isclose(float(field[corner + (0,)]), planner.route(corner, HEADING, far, PENALTY).cost,
                        rel_tol=1e-12)
    del field

    if name == "300" and kind == "random":
        many = [tuple(rng.sample(cells, 2)) for _ in range(THREAD_ROUTES)]
        starts, goals = [s for s, _ in many], [g for _, g in many]
        headings = [HEADING] * len(many)
        for threads in (1, 2):
            planner.routes(starts[:8], headings[:8], goals[:8], PENALTY, threads=threads)  # search spaces made
            began = time.perf_counter()
            batch = planner.routes(starts, headings, goals, PENALTY, threads=threads)
            rec[f"threads {threads}"] = len(many) / (time.perf_counter() - began)
            rec[f"threads {threads} costs"] = [r.cost for r in batch]
        rec["threads same"] = rec.pop("threads 1 costs") == rec.pop("threads 2 costs")

    if peers:
        from bench_fleet import PEERS, FloorStates

        jobs = [(*s, *HEADING, *g) for s, g in routes]
        began = time.process_time()
        sg = FloorStates(w, costs)
        rec["derive"] = time.process_time() - began
        rec["transitions"] = len(sg.src)
        ends = [sg.endpoints(job) for job in jobs]
        weights = sg.weights(PENALTY)
        for peer, make in PEERS.items():
            try:
                build, query = make()
            except ImportError:
                continue
            before = resident()
            began = time.process_time()
            g = build(sg, weights)
            got = {"build": time.process_time() - began, "bytes": resident() - before}
            got["time"], found = cpu_per(len(ends), lambda k: query(g, *ends[k]))
            got["agrees"] = all(math.isclose(a, b, rel_tol=1e-9) or (math.isinf(a) and math.isinf(b))
                                for a, b in zip(found, ours))
            rec[peer] = got
            del g
    print(json.dumps(rec))


def measure(names, peers=True, expanded=True, progress=print):
    recs = []
    for name in names:
        for kind in KINDS:
            args = [sys.executable, os.path.abspath(__file__), "--child", name, kind]
            args += [] if peers else ["--no-peers"]
            args += [] if expanded else ["--no-expanded"]
            out = subprocess.run(args, check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
            recs.append(json.loads(out.strip().splitlines()[-1]))
            progress(f"grid planner: {name}, {kind} costs done")
    return recs


def grid_rows(recs):
    """Rows of (floor, costs, measure, planner, other, ratio)."""
    rows = []
    for r in recs:
        where = (FLOORS[r["floor"]][0], r["kind"])
        rows.append(where + ("per route, module's search", fmt_t(r["ours"]), fmt_t(r["module"]),
                             f"{r['module'] / r['ours']:.1f}x"))
        for peer in ("rustworkx", "scipy.sparse.csgraph", "igraph"):
            p = r.get(peer)
            if p is None:
                continue
            if not p["agrees"]:
                rows.append(where + (f"per route, {peer}", fmt_t(r["ours"]), "costs disagree", ""))
                continue
            rows.append(where + (f"per route, {peer} (build {fmt_t(p['build'])})", fmt_t(r["ours"]),
                                 fmt_t(p["time"]), f"{p['time'] / r['ours']:.1f}x"))
        if "module expanded" in r:
            rows.append(where + ("states expanded per route, module's search",
                                 f"{r['ours expanded (same routes)']:.0f}", f"{r['module expanded']:.0f}",
                                 f"{r['module expanded'] / r['ours expanded (same routes)']:.1f}x"))
        rows.append(where + ("distance field, module's corner route", fmt_t(r["field"]), fmt_t(r["corner"]),
                             f"{r['field'] / r['corner']:.2f}x the route"))
        if "threads 1" in r:
            rows.append(where + ("routes per second (wall), 2 threads vs 1", f"{r['threads 2']:.0f}",
                                 f"{r['threads 1']:.0f}", f"{r['threads 2'] / r['threads 1']:.2f}x"
                                 + ("" if r["threads same"] else ", routes differ")))
    return rows


def grid_notes(recs):
    notes = []
    for r in recs:
        label = f"{FLOORS[r['floor']][0]}, {r['kind']} costs"
        mem = [f"planner {r['planner bytes'] / r['moves']:.0f}"]
        mem += [f"{peer} {r[peer]['bytes'] / r['moves']:.0f}" for peer in ("rustworkx", "scipy.sparse.csgraph", "igraph")
                if peer in r]
        notes.append(f"{label}: {r['routes']} routes, {r['cells']} free cells, {r['moves']} moves; planner built "
                     f"in {fmt_t(r['planner build'])}, the module's workspace and cost dict in "
                     f"{fmt_t(r['module build'])}; the module's routes above the optimum: {r['above']} "
                     f"(below it: {r['below']})"
                     + (f"; equal to exact_route's scipy reference (1e-9 relative): {r['reference agrees']} of "
                        f"{r['reference routes']}" if "reference agrees" in r else "")
                     + f"; distance field {r['field bytes'] / 2**20:.1f} MiB; memory in bytes "
                     f"per move of the floor: {', '.join(mem)}"
                     + (f"; state graph ({r['transitions']} transitions) derived in {fmt_t(r['derive'])}"
                        if "derive" in r else ""))
    return notes


HEADER = ["floor", "costs", "measure", "grid planner", "other", "ratio"]


def section_text(quick=False, peers=True, expanded=True, progress=print):
    """The table and notes of every floor (without the 1000 x 1000 floor when ``quick``), with the load."""
    names = [n for n in FLOORS if not (quick and n == "1000")]
    load_before = os.getloadavg()
    started = time.time()
    recs = measure(names, peers, expanded, progress)
    load_after = os.getloadavg()
    notes = grid_notes(recs) + [
        f"Load average {load_before[0]:.2f} at the start and {load_after[0]:.2f} at the end of a "
        f"{(time.time() - started) / 60:.1f}-minute run on CPython {'.'.join(map(str, sys.version_info[:3]))}: "
        "the machine is shared, times are noisy."]
    return "\n".join([markdown_table(HEADER, grid_rows(recs)), ""] + ["- " + note for note in notes])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true", help="without the 1000 x 1000 floor")
    parser.add_argument("--write", action="store_true", help="replace this table's section of bench/results.md")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--no-expanded", action="store_true")
    parser.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        return child(*args.child, peers=not args.no_peers, expanded=not args.no_expanded)
    text = section_text(args.quick, not args.no_peers, not args.no_expanded,
                        lambda text: print("  " + text, file=sys.stderr, flush=True))
    print(text)
    if args.write:
        replace_section(RESULTS, SECTION, text)
        print(f"written to {os.path.relpath(RESULTS)}", file=sys.stderr)


if __name__ == "__main__":
    main()
