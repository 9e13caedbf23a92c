"""The fleet loop: many routes on one floor with one Planner, and the single calls under it.

A user plans thousands of routes on one floor with one cost dict. On three
floors, with the same routes in every run (random free start and goal cells
drawn with a fixed seed, heading east, the goal a cell):

- the shipped warehouse map (dorvanel_tools/maps/warehouse-32x64.map),
  1,000 routes;
- a 300 x 300 warehouse floor (``warehouse_floor``), 100 routes;
- a 1000 x 1000 warehouse floor, 10 routes (about 1 GB per process);

it times:

- the fleet loop: ``Planner.plan`` over all the routes, penalty 1.0 and 0.0
  (routes per second per core: process CPU time, one thread);
- single calls of ``get_path_gbrs`` on the first route (shipped map and
  300 x 300 only): with the same cost dict every time; with a fresh copy every
  time (copied outside the timed region); with penalty ``0`` (an int) against
  ``0.0`` (a float);
- peers on a turn-aware state graph built once per floor (build time shown
  apart): rustworkx, scipy.sparse.csgraph and igraph, one single-source query
  per route from the start state to the goal cell; their costs must equal
  the Planner's at penalty 0, where its route is the optimum. At penalty 1
  only their times are shown.

``--baseline PYTHON`` runs the same measurements under another interpreter
(a venv with another version of dorvanel, e.g. the code before a change),
round by round interleaved with this one, and prints the ratio (before /
after). Each side keeps one process per floor that builds the floor once and
runs one round per request, so both sides see the same load. Figures are the
minimum (and median) over the rounds.

Usage:  python bench/bench_fleet.py [--baseline PYTHON] [--rounds N] [--quick] [--no-peers]
        --quick      the shipped map and 300 x 300 only
"""

import argparse
import gc
import json
import math
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (label, routes)
FLOORS = {
    "map": ("warehouse map 32x64", 1000),
    "300": ("300x300 warehouse", 100),
    "1000": ("1000x1000 warehouse", 10),
}
SEED = 7
PENALTIES = (1.0, 0.0)
# Single calls per round on the first route; none at 1000x1000, where one call
# takes most of a second.
CALLS = {"map": 40, "300": 4}
ROUNDS = 5


# --- one floor, in a child process -----------------------------------------

def load_floor(name):
    """(workspace, free cells) of the named floor, built with the installed dorvanel_tools."""
    if name == "map":
        import dorvanel_tools
        from dorvanel_tools.floors import free_cells, occupancy_workspace, read_map

        grid = read_map(os.path.join(os.path.dirname(dorvanel_tools.__file__), "maps", "warehouse-32x64.map"))
        return occupancy_workspace(grid.free), free_cells(grid)
    from dorvanel_tools.layout import build_workspace, warehouse_floor

    floor = warehouse_floor(int(name), int(name))
    return build_workspace(floor), floor.free_cells()


def fleet_setup(name):
    from dorvanel_tools.layout import Planner
    from dorvanel_tools.movingai import random_jobs

    began = time.process_time()
    w, free = load_floor(name)
    planner = Planner(w, PENALTIES[0])
    jobs = random_jobs(free, FLOORS[name][1], SEED)
    return planner, jobs, time.process_time() - began


def timed_calls(count, call, fresh_costs=None):
    """CPU time of ``count`` calls; ``fresh_costs`` makes each call's cost dict outside the timing.

    One untimed call comes first: the calls timed before had another cost
    dict, so the first call with this one reads it.
    """
    call(fresh_costs() if fresh_costs else None)
    total = 0.0
    for _ in range(count):
        costs = fresh_costs() if fresh_costs else None
        began = time.process_time()
        call(costs)
        total += time.process_time() - began
        del costs
    return total / count


def fleet_round(name, planner, jobs):
    """One round of every measurement of the floor: {measure: seconds}."""
    from dorvanel.algorithms import get_path_gbrs
    from dorvanel.workspace import Vector2d

    times, outcomes = {}, {}
    for penalty in PENALTIES:
        planner.penalty = penalty
        gc.collect()
        began = time.process_time()
        outcomes[penalty] = planner.plan(jobs)
        times[f"loop {penalty}"] = time.process_time() - began
    calls = CALLS.get(name)
    if calls:
        w, costs = planner.workspace, planner.costs
        si, sj, hi, hj, gi, gj = jobs[0]
        args = (w, Vector2d(hi, hj), w[si, sj], {w[gi, gj]})
        times["same dict"] = timed_calls(calls, lambda _: get_path_gbrs(*args, costs, 1.0))
        times["fresh dict"] = timed_calls(calls, lambda fresh: get_path_gbrs(*args, fresh, 1.0), lambda: dict(costs))
        times["penalty 0"] = timed_calls(calls, lambda _: get_path_gbrs(*args, costs, 0))
        times["penalty 0.0"] = timed_calls(calls, lambda _: get_path_gbrs(*args, costs, 0.0))
    return times, outcomes


def child(name):
    """Builds the floor, then runs one round for every line read, printing one JSON record each."""
    planner, jobs, setup = fleet_setup(name)
    print(json.dumps({"setup": setup, "routes": len(jobs), "edges": len(planner.costs)}), flush=True)
    for _ in sys.stdin:
        times, outcomes = fleet_round(name, planner, jobs)
        # The outcomes go along, so that two versions can be checked to plan the same routes.
        print(json.dumps({"times": times, "outcomes": {str(p): o for p, o in outcomes.items()}}), flush=True)


# --- rounds, interleaved ----------------------------------------------------

class Side:
    """One interpreter's process for one floor, kept between rounds."""

    def __init__(self, python, name):
        env = dict(os.environ)
        if python != sys.executable:
            env.pop("PYTHONPATH", None)  # the other side runs its own installed package
        self.proc = subprocess.Popen([python, os.path.abspath(__file__), "--child", name], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, universal_newlines=True)
        self.info = self.read()
        self.rounds = []

    def read(self):
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError(f"the benchmark process exited with {self.proc.wait()}")
        return json.loads(line)

    def round(self):
        self.proc.stdin.write("round\n")
        self.proc.stdin.flush()
        rec = self.read()
        self.rounds.append(rec["times"])
        self.outcomes = rec["outcomes"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()

    def summary(self):
        """{measure: (minimum, median)} over the rounds."""
        return {key: (min(r[key] for r in self.rounds), statistics.median(r[key] for r in self.rounds))
                for key in self.rounds[0]}


def measure_floor(name, rounds, baseline=None, progress=print):
    """The record of one floor: setup, this side's and the baseline's figures."""
    sides = {"after": Side(sys.executable, name)}
    if baseline:
        sides["before"] = Side(baseline, name)
    order = list(sides.values())
    for k in range(rounds):
        # Alternating who goes first cancels a drift of the machine's load.
        for side in (order if k % 2 == 0 else order[::-1]):
            side.round()
        progress(f"fleet {name}: round {k + 1} of {rounds}")
    for side in order:
        side.close()
    rec = {"floor": name, "label": FLOORS[name][0], "rounds": rounds, "routes": sides["after"].info["routes"],
           "edges": sides["after"].info["edges"], "setup": sides["after"].info["setup"],
           "after": sides["after"].summary(), "costs": sides["after"].outcomes[str(0.0)]}
    if baseline:
        rec["before"] = sides["before"].summary()
        rec["same_outcomes"] = sides["before"].outcomes == sides["after"].outcomes
    return rec


# --- peers: a turn-aware state graph built once per floor -------------------

class FloorStates:
    """The turn-aware state graph of a whole floor, as numpy arrays (the rules of peers.py).

    A state is an edge just travelled (arrived at Y through X -> Y); a
    transition from X -> Y to Y -> Z costs ``angle * penalty + cost[Y -> Z]``.
    A route starts in the state of the move into its start cell along the
    heading, or in a start state of that cell when there is no such move; it
    ends in the goal cell's sink, reached from every edge into the cell at
    cost 0.
    """

    def __init__(self, w, costs):
        import numpy as np
        from dorvanel.workspace import Vertex
        from dorvanel_tools.movingai import HEADING  # every route's, from random_jobs

        tails = np.fromiter((e.endPointX.id for e in costs), np.int64, len(costs))
        heads = np.fromiter((e.endPointY.id for e in costs), np.int64, len(costs))
        cost = np.fromiter(costs.values(), np.float64, len(costs))
        ids = np.unique(np.concatenate([tails, heads]))
        where = [w[Vertex(int(v))] for v in ids]
        vx = np.array([c.x for c in where])
        vy = np.array([c.y for c in where])
        tail = np.searchsorted(ids, tails)
        head = np.searchsorted(ids, heads)

        # Start states: the move into each vertex along the heading, else a state of its own.
        # Cells and moves are found by sorted keys; floor cells have integral coordinates.
        width = int(vy.max()) + 2
        cell_key = vx.astype(np.int64) * width + vy.astype(np.int64)
        cell_order = np.argsort(cell_key)
        behind_key = cell_key - (HEADING[0] * width + HEADING[1])
        at = np.minimum(np.searchsorted(cell_key, behind_key, sorter=cell_order), len(ids) - 1)
        behind = np.where(cell_key[cell_order[at]] == behind_key, cell_order[at], -1)
        move_key = tail * len(ids) + head
        move_order = np.argsort(move_key)
        wanted = behind * len(ids) + np.arange(len(ids))
        at = np.minimum(np.searchsorted(move_key, wanted, sorter=move_order), len(tail) - 1)
        back = np.where((behind >= 0) & (move_key[move_order[at]] == wanted), move_order[at], -1)
        lone = np.flatnonzero(back < 0)
        edges = len(costs)
        back[lone] = edges + np.arange(len(lone))

        # Every state's head vertex and unit direction: the edges, then the lone start states.
        state_head = np.concatenate([head, lone])
        dx = np.concatenate([vx[head] - vx[tail], np.full(len(lone), float(HEADING[0]))])
        dy = np.concatenate([vy[head] - vy[tail], np.full(len(lone), float(HEADING[1]))])
        with np.errstate(invalid="ignore", divide="ignore"):
            n = np.sqrt(dx * dx + dy * dy)
            ux, uy = dx / n, dy / n

        # Out-edges of each vertex, then one transition per (state, out-edge of its head).
        order = np.argsort(tail, kind="stable")
        first = np.searchsorted(tail[order], np.arange(len(ids) + 1))
        degree = (first[1:] - first[:-1])[state_head]
        src = np.repeat(np.arange(len(state_head)), degree)
        step = np.arange(len(src)) - np.repeat(np.cumsum(degree) - degree, degree)
        dst = order[first[state_head[src]] + step]
        with np.errstate(invalid="ignore"):
            self.angle = np.arccos(ux[src] * ux[dst] + uy[src] * uy[dst])
        self.cost = cost[dst]
        # Sinks: one per vertex, after the states, entered from every edge into it.
        self.sink0 = len(state_head)
        self.src = np.concatenate([src, np.arange(edges)])
        self.dst = np.concatenate([dst, self.sink0 + head])
        self.states = self.sink0 + len(ids)
        self.back = back
        self.row_of_cell = {(int(x), int(y)): k for k, (x, y) in enumerate(zip(vx.tolist(), vy.tolist()))}

    def weights(self, penalty):
        import numpy as np

        return np.concatenate([self.angle * penalty + self.cost, np.zeros(len(self.src) - len(self.cost))])

    def endpoints(self, job):
        """(start state, goal sink) of a route."""
        si, sj, _, _, gi, gj = job
        return int(self.back[self.row_of_cell[si, sj]]), self.sink0 + self.row_of_cell[gi, gj]


# Edges go to the graph libraries in slices: a list of 10^7 tuples is gigabytes.
CHUNK = 1 << 20


def peer_rustworkx():
    import rustworkx

    def build(sg, weights):
        g = rustworkx.PyDiGraph(node_count_hint=sg.states, edge_count_hint=len(sg.src))
        g.add_nodes_from(range(sg.states))
        for k in range(0, len(sg.src), CHUNK):
            g.add_edges_from(list(zip(sg.src[k:k + CHUNK].tolist(), sg.dst[k:k + CHUNK].tolist(),
                                      weights[k:k + CHUNK].tolist())))
        return g

    def query(g, start, goal):
        lengths = rustworkx.digraph_dijkstra_shortest_path_lengths(g, start, float, goal=goal)
        return lengths[goal] if goal in lengths else math.inf

    return build, query


def peer_scipy():
    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import dijkstra

    def build(sg, weights):
        return csr_matrix((weights, (sg.src, sg.dst)), shape=(sg.states, sg.states))

    def query(g, start, goal):
        # No target argument: the whole single-source search runs.
        return float(dijkstra(g, indices=start)[goal])

    return build, query


def peer_igraph():
    import igraph

    def build(sg, weights):
        g = igraph.Graph(n=sg.states, directed=True)
        for k in range(0, len(sg.src), CHUNK):
            g.add_edges(list(zip(sg.src[k:k + CHUNK].tolist(), sg.dst[k:k + CHUNK].tolist())))
        g.es["weight"] = weights.tolist()
        return g

    def query(g, start, goal):
        return g.distances(source=[start], target=[goal], weights="weight")[0][0]

    return build, query


PEERS = {"rustworkx": peer_rustworkx, "scipy.sparse.csgraph": peer_scipy, "igraph": peer_igraph}


def child_peers(name):
    """Every peer on the floor: build once per penalty, then one query per route; one JSON record."""
    planner, jobs, _ = fleet_setup(name)
    began = time.process_time()
    sg = FloorStates(planner.workspace, planner.costs)
    rec = {"derive": time.process_time() - began, "states": sg.states, "transitions": len(sg.src)}
    ends = [sg.endpoints(job) for job in jobs]
    for peer, make in PEERS.items():
        try:
            build, query = make()
        except ImportError:
            rec[peer] = None
            continue
        got = rec[peer] = {}
        for penalty in PENALTIES:
            weights = sg.weights(penalty)
            gc.collect()
            began = time.process_time()
            g = build(sg, weights)
            got[f"build {penalty}"] = time.process_time() - began
            began = time.process_time()
            costs = [query(g, start, goal) for start, goal in ends]
            got[f"loop {penalty}"] = time.process_time() - began
            got[f"costs {penalty}"] = costs
            del g, weights
    print(json.dumps(rec))


def measure_peers(name, python=sys.executable):
    out = subprocess.run([python, os.path.abspath(__file__), "--child-peers", name], check=True,
                         stdout=subprocess.PIPE, universal_newlines=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def measure(names, rounds=ROUNDS, baseline=None, peers=True, progress=print):
    """Every record of the given floors: {"floor": rec, "peers": rec or None} per floor."""
    out = []
    for name in names:
        rec = measure_floor(name, rounds, baseline, progress)
        if peers:
            rec["peers"] = measure_peers(name)
            progress(f"fleet {name}: peers done")
        out.append(rec)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--baseline", metavar="PYTHON", help="interpreter of the version to compare with")
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--quick", action="store_true", help="the shipped map and 300x300 only")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--child-peers", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        return child(args.child)
    if args.child_peers:
        return child_peers(args.child_peers)
    sys.path.insert(0, HERE)
    from report import fleet_notes, fleet_rows, markdown_table

    names = [n for n in FLOORS if not (args.quick and n == "1000")]
    recs = measure(names, args.rounds, args.baseline, not args.no_peers,
                   lambda text: print("  " + text, file=sys.stderr, flush=True))
    print(markdown_table(["floor", "measure", "dorvanel", "other", "ratio"], fleet_rows(recs)))
    for note in fleet_notes(recs):
        print("- " + note)


if __name__ == "__main__":
    main()
