"""The report of bench/run.py: the formatting of every row, the description of
the machine, and results.md itself."""

import math
import os
import platform
import shutil
import subprocess

REL_TOL = 1e-12

# --- formatting -------------------------------------------------------------

def fmt_t(s):
    if s is None:
        return "-"
    if s < 1e-3:
        return f"{s * 1e6:.0f} us"
    if s < 1:
        return f"{s * 1e3:.2f} ms" if s < 0.01 else f"{s * 1e3:.1f} ms"
    return f"{s:.2f} s"


def fmt_x(r):
    return f"{r:.2f}x" if r < 10 else f"{r:.1f}x" if r < 100 else f"{r:.0f}x"


def fmt_mb(b):
    return "-" if b is None else f"{b / 2**20:.1f} MB"


def cost_ok(ours, peer):
    return peer is not None and math.isclose(peer, ours, rel_tol=REL_TOL)


def label(n):
    return ("75x75 docstring" if n == 75 else f"{n}x{n} corner")


def query_rows(rec, rss):
    n, ours = rec["n"], rec["ours"]
    name = label(n)
    rows = []
    r = ours / rec["pass"]
    rows.append([name, "call end to end vs one pass over the cost dict", fmt_t(ours),
                 f"dict pass {fmt_t(rec['pass'])}", f"ours = {fmt_x(r)} the pass"])

    def peer_row(key, title, peer_time, detail):
        c = rec.get(key + "_cost")
        if rec.get(key + "_missing"):
            rows.append([name, title, fmt_t(ours), "not installed", "-"])
            return
        if not cost_ok(rec["cost"], c):
            rows.append([name, title, fmt_t(ours), f"{detail} COST MISMATCH ({c!r})",
                         "-"])
            return
        r = peer_time / ours
        speed = f"{fmt_x(r)} faster" if r >= 1 else f"{fmt_x(1 / r)} slower"
        # A call that reads its whole cost dict costs at least about one
        # C-level pass over it: peer / that pass is the ratio a call would
        # show if reading the dict were all it did.
        speed += f" (ceiling {fmt_x(peer_time / rec['c_pass'])})"
        rows.append([name, title, fmt_t(ours), detail + ", cost ok", speed])

    peer_row("heapq", "vs textbook heapq Dijkstra (adjacency prebuilt)", rec["heapq"],
             f"{fmt_t(rec['heapq'])}; adjacency build {fmt_t(rec['heapq_build'])} not counted")
    if "networkx" in rec or rec.get("networkx_missing"):
        t = rec.get("networkx", 0) + rec.get("networkx_build", 0)
        peer_row("networkx", "vs networkx: build the state graph + Dijkstra", t,
                 f"{fmt_t(t)} = build {fmt_t(rec.get('networkx_build'))} + "
                 f"Dijkstra {fmt_t(rec.get('networkx'))}")
    else:
        rows.append([name, "vs networkx", fmt_t(ours), "skipped (about 10 GB here)", "-"])
    for key in ("igraph", "rustworkx"):
        peer_row(key, f"vs {key}: query alone", rec.get(key, 0),
                 f"query {fmt_t(rec.get(key))}; build {fmt_t(rec.get(key + '_build'))}")
    if rss:
        call = fmt_mb(rss["call_peak"])
        per_edge = "" if rss["call_peak"] is None else f", {rss['call_peak'] / rss['edges']:.1f} B/edge"
        rows.append([name, "peak RSS of a fresh process running one query", fmt_mb(rss["peak"]),
                     f"arguments alone {fmt_mb(rss['args_rss'])}", f"call adds {call}{per_edge}"])
    return rows


def core_rows(recs):
    rows = []
    for c in recs:
        n = c["n"]
        r = c["ours_ms"] / c["yardstick_ms"] if c["yardstick_ms"] else None
        same = "same cost and path" if c["same"] else "RESULTS DIFFER"
        rows.append([f"{n}x{n} corner", "search core in C++ (costs laid out beforehand) vs CSR yardstick",
                     f"{c['ours_ms']:.1f} ms, {c['ours_ns_per_state']:.0f} ns/state; "
                     f"layout {c['layout_ms']:.1f} ms apart",
                     f"{c['yardstick_ms']:.1f} ms, {c['yardstick_ns_per_state']:.0f} ns/state; "
                     f"CSR build {c['csr_ms']:.1f} ms apart ({same})",
                     f"ours = {fmt_x(r)} the yardstick" if r else "-"])
    return rows


def floor_rows(query_recs, core_recs):
    """Each corner call against the least that any implementation of this
    interface could spend: one C-level pass over its cost dict plus the
    search of the CSR yardstick, measured in the same run."""
    yardstick = {c["n"]: c["yardstick_ms"] / 1e3 for c in core_recs if c["same"]}
    rows = []
    for rec in query_recs:
        n = rec["n"]
        if n not in yardstick or "c_pass" not in rec:
            continue
        floor = rec["c_pass"] + yardstick[n]
        r = rec["ours"] / floor
        rows.append([label(n), "call end to end vs C-level dict pass + CSR yardstick search",
                     fmt_t(rec["ours"]),
                     f"{fmt_t(floor)} = pass {fmt_t(rec['c_pass'])} + search {fmt_t(yardstick[n])}",
                     f"ours = {fmt_x(r)}"])
    return rows


def workflow_rows(rec):
    n = rec["n"]
    r = rec["ours"] / rec["tuples"]
    rows = [[f"{n}x{n} workflow", "build, read edges, cost dict, corner query, drop; vs the "
             "same with 2-tuples of ints", fmt_t(rec["ours"]), f"tuples {fmt_t(rec['tuples'])}",
             f"ours = {fmt_x(r)}"]]
    if "read_edges" in rec:
        r = rec["read_edges"] / rec["tuple_set"]
        rows.append([f"{n}x{n} workflow", f"read graph.edges and drop it vs a set of "
                     f"{rec['edges']:,} 2-tuples of ints", fmt_t(rec["read_edges"]),
                     f"tuple set {fmt_t(rec['tuple_set'])}", f"ours = {fmt_x(r)}"])
    return rows


def grid_rows(rows_by_size):
    rows = []
    for n, rec in rows_by_size.items():
        ours, nx_ = rec["ours"], rec.get("networkx")
        if nx_ is None:
            rows.append([f"{n}x{n} grid", "Workspace(n, n, 0.6) build", fmt_t(ours["build"]),
                         "networkx not installed", "-"])
            continue
        r = nx_["build"] / ours["build"]
        rows.append([f"{n}x{n} grid", "Workspace(n, n, 0.6) vs networkx grid_2d_graph().to_directed()",
                     f"{fmt_t(ours['build'])}, {ours['bpe']:.0f} B/edge",
                     f"{fmt_t(nx_['build'])}, {nx_['bpe']:.0f} B/edge", f"{fmt_x(r)} faster"])
        rows.append([f"{n}x{n} grid", "memory of the workspace (peak RSS of a fresh process)",
                     f"{ours['bpe']:.1f} B/edge", "", ""])
        occupancy = rec.get("occupancy")
        if occupancy and "networkx" in occupancy:
            o, x = occupancy["ours"], occupancy["networkx"]
            r = x["build"] / o["build"]
            rows.append([f"{n}x{n} grid", "occupancy grid, 30% blocked, loaded into a floor vs "
                         "networkx grid_2d_graph minus the blocked nodes", fmt_t(o["build"]),
                         fmt_t(x["build"]), f"{fmt_x(r)} faster"])
    return rows


def repeat_row(rep):
    a, b = rep["rss_at_checkpoint"], rep["rss_at_end"]
    return ["75x75 docstring", f"{rep['calls']:,} queries in a row: RSS after "
            f"{rep['checkpoint']} vs after {rep['calls']}",
            f"{fmt_mb(a)} -> {fmt_mb(b)}", f"peak {fmt_mb(rep['hwm_at_checkpoint'])} -> "
            f"{fmt_mb(rep['hwm_at_end'])}", f"{(b - a) / 1024:+.0f} KB"]


def fmt_rate(r):
    return f"{r:,.0f}" if r >= 100 else f"{r:.1f}"


def fleet_rows(recs):
    """The fleet rows of bench/bench_fleet.py, per floor: single calls and the loop against its peers.

    With a baseline (``bench_fleet.py --baseline``, for a change's note) the
    loop and the single calls are shown against the other version instead.
    """
    rows = []
    for rec in recs:
        name, routes, after, before = rec["label"], rec["routes"], rec["after"], rec.get("before")

        def against_before(key, what, show):
            low, mid = after[key]
            b_low, b_mid = before[key]
            rows.append([name, what, show(low, mid), "before " + show(b_low, b_mid),
                         f"{fmt_x(b_low / low)} (median {fmt_x(b_mid / mid)}) before / after"])

        def per_second(low, mid):
            return f"{fmt_rate(routes / low)} routes/s (median {fmt_rate(routes / mid)})"

        def per_call(low, mid):
            return f"{fmt_t(low)} (median {fmt_t(mid)})"

        if before is not None:
            for penalty in (1.0, 0.0):
                against_before(f"loop {penalty}", f"fleet loop, penalty {penalty:g}: {routes:,} routes, one Planner",
                               per_second)
            if "same dict" in after:
                against_before("same dict", "one call, the same cost dict every time", per_call)
                against_before("fresh dict", "one call, a fresh copy of the cost dict every time", per_call)
            if not rec["same_outcomes"]:
                rows.append([name, "routes planned before and after", "-", "-", "OUTCOMES DIFFER"])
            continue
        if "same dict" in after:
            same, fresh = after["same dict"][0], after["fresh dict"][0]
            rows.append([name, "one call: the same cost dict every time vs a fresh copy every time",
                         fmt_t(same), f"fresh copy {fmt_t(fresh)}", f"same = {fmt_x(same / fresh)} the fresh"])
            int_low, float_low = after["penalty 0"][0], after["penalty 0.0"][0]
            rows.append([name, "one call, penalty 0 (int) vs 0.0 (float)", fmt_t(int_low),
                         f"float {fmt_t(float_low)}", f"int = {fmt_x(int_low / float_low)} the float"])
        peers = rec.get("peers")
        if not peers:
            for penalty in (1.0, 0.0):
                low, mid = after[f"loop {penalty}"]
                rows.append([name, f"fleet loop, penalty {penalty:g}: {routes:,} routes, one Planner",
                             per_second(low, mid), "-", "-"])
            continue
        for peer in ("rustworkx", "scipy.sparse.csgraph", "igraph"):
            got = peers.get(peer)
            for penalty in (1.0, 0.0):
                what = f"fleet loop vs {peer}, penalty {penalty:g}: one query per route on a state graph built once"
                ours = after[f"loop {penalty}"][0]
                if got is None:
                    rows.append([name, what, per_second(ours, ours), "not installed", "-"])
                    continue
                theirs = got[f"loop {penalty}"]
                detail = f"{fmt_rate(routes / theirs)} routes/s; build {fmt_t(got[f'build {penalty}'])} not counted"
                if penalty == 0.0:
                    ok = same_fleet_costs([o[0] for o in rec["costs"]], got[f"costs {penalty}"])
                    if not ok:
                        rows.append([name, what, per_second(ours, ours), detail + ", COST MISMATCH", "-"])
                        continue
                    detail += ", costs ok"
                r = theirs / ours
                rows.append([name, what, f"{fmt_rate(routes / ours)} routes/s", detail,
                             f"{fmt_x(r)} faster" if r >= 1 else f"{fmt_x(1 / r)} slower"])
    return rows


def fleet_notes(recs):
    notes = ["Routes per second per core: process CPU time of one thread."]
    for rec in recs:
        note = f"{rec['label']}: {rec['edges']:,} edges, Planner built in {fmt_t(rec['setup'])}"
        if rec.get("same_outcomes"):
            note += "; before and after planned the same routes (costs, moves and turns)"
        notes.append(note + ".")
        peers = rec.get("peers")
        if peers:
            notes.append(f"{rec['label']}: the peers' state graph ({peers['states']:,} "
                         f"states, {peers['transitions']:,} transitions) derived once in "
                         f"{fmt_t(peers['derive'])} with numpy, counted for no one.")
    return notes


def same_fleet_costs(ours, theirs):
    """Route by route: both unreachable, or equal to REL_TOL."""
    return len(ours) == len(theirs) and all(
        (math.isinf(a) and math.isinf(b)) or math.isclose(a, b, rel_tol=REL_TOL) for a, b in zip(ours, theirs))


def markdown_table(header, rows):
    widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(header)]
    out = ["| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |",
           "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    out += ["| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |" for r in rows]
    return "\n".join(out)


def replace_section(path, heading, text):
    """Replace (or add at the end) the section '## heading' of the results file at ``path`` with ``text``."""
    with open(path) as f:
        document = f.read()
    title = f"## {heading}"
    block = f"{title}\n\n{text}\n"
    if title in document:
        before, after = document.split(title, 1)
        rest = after.split("\n## ", 1)
        document = before + block + ("\n## " + rest[1] if len(rest) > 1 else "")
    else:
        document = document.rstrip("\n") + "\n\n" + block
    with open(path, "w") as f:
        f.write(document)


# --- the machine ------------------------------------------------------------

def machine_description():
    def first(path, key):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(key):
                        return line.split(":", 1)[1].strip()
        except OSError:
            pass
        return "unknown"

    mem = first("/proc/meminfo", "MemTotal")
    try:
        mem = f"{int(mem.split()[0]) / 2**20:.1f} GiB"
    except ValueError:
        pass
    cxx = os.environ.get("CXX") or shutil.which("c++") or "c++"
    try:
        compiler = subprocess.run([cxx, "--version"], stdout=subprocess.PIPE,
                                  universal_newlines=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        compiler = "unknown"
    versions = []
    for mod in ("networkx", "igraph", "rustworkx", "scipy"):
        try:
            versions.append(f"{mod} {__import__(mod).__version__}")
        except ImportError:
            versions.append(f"{mod} not installed")
    return [
        f"CPU: {first('/proc/cpuinfo', 'model name')}, {os.cpu_count()} logical cores",
        f"RAM: {mem}",
        f"OS: {platform.system()} {platform.release()}",
        f"Python: {platform.python_implementation()} {platform.python_version()}",
        f"Compiler: {compiler} (module and bench/core: Release -O3, LTO, -ffp-contract=off)",
        "Peers: " + ", ".join(versions),
    ]


# --- results.md -------------------------------------------------------------

def results_document(text, notes, workspace_text, fleet_text=None, exact_text=None, options=(), grid_text=None,
                     mapf_text=None):
    command = " ".join(["python bench/run.py", *options])
    doc = ["# Benchmark results", "", f"Command: `{command}`", "", "## Machine", ""]
    doc += ["- " + line for line in machine_description()]
    doc += ["", "## Results", "", text, ""]
    doc += ["- " + note for note in notes]
    if fleet_text:
        doc += ["", "## Fleet (bench/bench_fleet.py)", "", fleet_text]
    if exact_text:
        doc += ["", "## Optimum (bench/bench_exact.py)", "", exact_text]
    if grid_text:
        doc += ["", "## Grid planner (bench/bench_grid.py)", "", grid_text]
    if mapf_text:
        doc += ["", "## Fleets (bench/bench_mapf.py)", "", mapf_text]
    if workspace_text:
        doc += ["", "## Grid build (bench/bench_workspace.py)", "", "```", workspace_text.rstrip(), "```"]
    doc.append("")
    return "\n".join(doc)
