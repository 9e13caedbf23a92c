"""Build time, edge-read time and peak memory of a generated grid, against networkx.

For each size n the script builds the directed n x n grid two ways:

- ours:     ``Workspace(n, n, 0.6)``, then one read of ``w.graph.edges``;
- networkx: ``grid_2d_graph(n, n).to_directed()``, then one ``set(G.edges)``.

Every (library, size) pair runs in a fresh subprocess. Its peak resident size
(``ru_maxrss``) is taken right after the first build, before the edges are
read, and a subprocess that only imports the library gives the baseline that
is subtracted (median of three); the difference divided by the number of edges is the peak
memory per edge. Python's allocation tracing cannot see the native
allocations, hence the separate processes. Times are medians over a few
builds for the small sizes and a single build for the largest.

A second table loads an occupancy grid, as a user's floor arrives: an n x n
boolean array with 30% of its cells blocked (drawn with a fixed seed), made
into a floor two ways, each in a fresh subprocess of the same run:

- ours:     ``occupancy_workspace(grid)`` from dorvanel_tools.floors (the full
            grid, then every blocked cell removed from its graph);
- networkx: ``grid_2d_graph(n, n)`` minus the blocked nodes.

Both times include finding the blocked cells in the array, and are process
CPU time (the machine is shared; elapsed time swings with its load).
networkx's graph is undirected, one edge object per pair of neighbours where
ours holds both directed moves; the two must agree on the moves before the row
is printed.

Usage:  python bench/bench_workspace.py [--quick] [--occupancy]
        --quick      skip n = 1000 (networkx needs tens of seconds and GBs there)
        --occupancy  only the occupancy-grid table
"""

import argparse
import importlib.util
import json
import os
import resource
import statistics
import subprocess
import sys
import time

SIZES = [75, 300, 1000]
REPEATS = {75: 7, 300: 5, 1000: 1}  # builds per process, for the median
NOISE_FLOOR = 1 << 20  # bytes of RSS growth below which a figure is noise
BLOCKED_SHARE = 0.3
OCCUPANCY_SEED = 13


def maxrss_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024  # Linux: KiB


def child(lib, n, repeats):
    """Runs in the subprocess; prints one JSON record."""
    if lib == "ours":
        from dorvanel.workspace import Workspace

        def build():
            return Workspace(n, n, 0.6)

        def read_edges(w):
            return w.graph.edges

    else:
        import networkx as nx

        def build():
            return nx.grid_2d_graph(n, n).to_directed()

        def read_edges(g):
            return set(g.edges)

    if n == 0:  # the baseline: imports only
        print(json.dumps({"rss": maxrss_bytes()}))
        return

    builds, reads = [], []
    t = time.perf_counter()
    obj = build()
    builds.append(time.perf_counter() - t)
    rss = maxrss_bytes()  # the peak of building one grid, nothing read yet
    for _ in range(repeats):
        t = time.perf_counter()
        edges = read_edges(obj)
        reads.append(time.perf_counter() - t)
        count = len(edges)
        del edges
    for _ in range(repeats - 1):
        del obj
        t = time.perf_counter()
        obj = build()
        builds.append(time.perf_counter() - t)
    del obj
    print(json.dumps({
        "rss": rss,
        "edges": count,
        "build": statistics.median(builds),
        "read": statistics.median(reads),
    }))


def occupancy(n):
    """The n x n occupancy grid of the benchmark: True where free, exactly 30% blocked."""
    import numpy as np

    free = np.ones(n * n, dtype=bool)
    rng = np.random.default_rng(OCCUPANCY_SEED)
    free[rng.choice(n * n, size=round(BLOCKED_SHARE * n * n), replace=False)] = False
    return free.reshape(n, n)


def occupancy_child(lib, n, repeats):
    """Runs in the subprocess: loads the occupancy grid ``repeats`` times; prints one JSON record."""
    import numpy as np

    if lib == "ours":
        from dorvanel_tools.floors import occupancy_workspace

        def build(grid):
            return occupancy_workspace(grid)

        def moves(w):
            return len(w.graph.edges)

    else:
        import networkx as nx

        def build(grid):
            g = nx.grid_2d_graph(*grid.shape)
            g.remove_nodes_from(map(tuple, np.argwhere(~grid).tolist()))
            return g

        def moves(g):
            return 2 * g.number_of_edges()  # each undirected edge is a move both ways

    grid = occupancy(n)
    builds = []
    for _ in range(repeats):
        t = time.process_time()
        floor = build(grid)
        builds.append(time.process_time() - t)
        count = moves(floor)
        del floor
    print(json.dumps({"build": statistics.median(builds), "moves": count, "free": int(grid.sum())}))


def run_child(lib, n, repeats=1):
    out = subprocess.run(
        [sys.executable, __file__, "--child", lib, str(n), str(repeats)],
        check=True, stdout=subprocess.PIPE, universal_newlines=True,
    ).stdout
    return json.loads(out.strip().splitlines()[-1])


def run_occupancy_child(lib, n, repeats):
    out = subprocess.run(
        [sys.executable, __file__, "--occupancy-child", lib, str(n), str(repeats)],
        check=True, stdout=subprocess.PIPE, universal_newlines=True,
    ).stdout
    return json.loads(out.strip().splitlines()[-1])


def have_networkx():
    return importlib.util.find_spec("networkx") is not None


def fmt_time(s):
    return "-" if s is None else (f"{s * 1e3:.1f} ms" if s < 1 else f"{s:.2f} s")


def fmt_ratio(a, b):
    return "-" if a is None or b is None or b == 0 else f"{a / b:.1f}x"


def fmt_bpe(r):
    if r is None:
        return "-"
    return f"<{r['floor']:.0f}" if r["bpe"] < r["floor"] else f"{r['bpe']:.0f}"


def fmt_bpe_ratio(nx_, ours):
    if nx_ is None or nx_["bpe"] < nx_["floor"]:
        return "-"
    if ours["bpe"] < ours["floor"]:
        return f">{nx_['bpe'] / ours['floor']:.0f}x"
    return fmt_ratio(nx_["bpe"], ours["bpe"])


def print_table(header, table):
    widths = [max(len(h), *(len(r[i]) for r in table)) for i, h in enumerate(header)]
    line = lambda cells: "  ".join(c.rjust(w) for c, w in zip(cells, widths))  # noqa: E731
    print(line(header))
    print(line(["-" * w for w in widths]))
    for row in table:
        print(line(row))


def grid_table(libs, sizes):
    # The import-only peak, median of three processes (it varies by a few
    # hundred KiB, as much as a whole 75 x 75 grid needs).
    base = {lib: statistics.median(run_child(lib, 0)["rss"] for _ in range(3)) for lib in libs}

    rows = []
    for n in sizes:
        rec = {}
        for lib in libs:
            r = run_child(lib, n, REPEATS[n])
            # A grid smaller than what the import-only process already peaked
            # at cannot be told from that peak: report an upper bound instead.
            r["floor"] = NOISE_FLOOR / r["edges"]
            r["bpe"] = max(r["rss"] - base[lib], 0) / r["edges"]
            rec[lib] = r
            print(f"  n={n:<5} {lib:<9} build {fmt_time(r['build'])}, "
                  f"edges read {fmt_time(r['read'])}, {fmt_bpe(r)} B/edge",
                  file=sys.stderr, flush=True)
        if "networkx" in rec:
            assert rec["networkx"]["edges"] == rec["ours"]["edges"]
        rows.append((n, rec))

    header = ["n", "edges", "build ours", "build nx", "nx/ours",
              "edges read ours", "edges read nx", "nx/ours",
              "B/edge ours", "B/edge nx", "nx/ours"]
    table = []
    for n, rec in rows:
        ours, nx_ = rec["ours"], rec.get("networkx")
        get = (lambda k: nx_[k]) if nx_ else (lambda k: None)
        table.append([
            f"{n}x{n}", str(ours["edges"]),
            fmt_time(ours["build"]), fmt_time(get("build")), fmt_ratio(get("build"), ours["build"]),
            fmt_time(ours["read"]), fmt_time(get("read")), fmt_ratio(get("read"), ours["read"]),
            fmt_bpe(ours), fmt_bpe(nx_), fmt_bpe_ratio(nx_, ours),
        ])
    print(f"Python {sys.version.split()[0]}; medians of {', '.join(f'{REPEATS[n]} (n={n})' for n in sizes)}; "
          f"memory = peak RSS after one build minus the median of 3 import-only processes")
    print_table(header, table)


def occupancy_table(libs, sizes):
    table = []
    for n in sizes:
        rec = {}
        for lib in libs:
            rec[lib] = r = run_occupancy_child(lib, n, REPEATS[n])
            print(f"  n={n:<5} {lib:<9} occupancy grid loaded in {fmt_time(r['build'])}",
                  file=sys.stderr, flush=True)
        ours, nx_ = rec["ours"], rec.get("networkx")
        if nx_:
            assert nx_["moves"] == ours["moves"], (nx_["moves"], ours["moves"])
        table.append([
            f"{n}x{n}", str(ours["free"]), str(ours["moves"]),
            fmt_time(ours["build"]), fmt_time(nx_ and nx_["build"]), fmt_ratio(nx_ and nx_["build"], ours["build"]),
        ])
    print(f"Occupancy grid, {BLOCKED_SHARE:.0%} of the cells blocked (seed {OCCUPANCY_SEED}), loaded into a floor; "
          f"process CPU time, medians of {', '.join(f'{REPEATS[n]} (n={n})' for n in sizes)}")
    print_table(["n", "free cells", "moves", "load ours", "load nx", "nx/ours"], table)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true", help="skip n = 1000")
    parser.add_argument("--occupancy", action="store_true", help="only the occupancy-grid table")
    parser.add_argument("--child", nargs=3, help=argparse.SUPPRESS)
    parser.add_argument("--occupancy-child", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        lib, n, repeats = args.child
        child(lib, int(n), int(repeats))
        return
    if args.occupancy_child:
        lib, n, repeats = args.occupancy_child
        occupancy_child(lib, int(n), int(repeats))
        return

    libs = ["ours"] + (["networkx"] if have_networkx() else [])
    if len(libs) == 1:
        print("networkx is not installed (pip install networkx): showing ours only\n")
    sizes = [n for n in SIZES if not (args.quick and n == 1000)]
    if not args.occupancy:
        grid_table(libs, sizes)
        print()
    occupancy_table(libs, [n for n in sizes if n >= 300])


if __name__ == "__main__":
    main()
