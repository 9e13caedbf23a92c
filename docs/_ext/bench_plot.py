"""``.. bench-plot::``: the query times of bench/results.md, dorvanel against its peers.

The figure is drawn at every build from the results table (the conf value
``bench_results``), so it shows whatever the last ``python bench/run.py``
wrote. One panel per query; a log scale, since the peers differ by orders of
magnitude.
"""

import os
import re
from pathlib import Path

from docutils import nodes
from sphinx.util.docutils import SphinxDirective

# The rows of the table that time one query, and what each bar is called.
# The first row's "ours" column is dorvanel's own time.
MEASURES = [
    ("call end to end vs one pass", "one pass over the cost dict"),
    ("vs textbook heapq Dijkstra", "heapq Dijkstra (pure Python)"),
    ("vs networkx", "networkx (state graph + Dijkstra)"),
    ("vs igraph", "igraph (query only)"),
    ("vs rustworkx", "rustworkx (query only)"),
]
UNITS = {"ns": 1e-6, "us": 1e-3, "µs": 1e-3, "ms": 1.0, "s": 1e3}
OURS_COLOUR, FLOOR_COLOUR, PEER_COLOUR = "#1f6fb4", "#9aa5b1", "#e8a33d"


def milliseconds(cell):
    """The first time in a table cell, in ms; None when the cell holds none."""
    match = re.search(r"([\d.]+)\s*(ns|us|µs|ms|s)\b", cell)
    return float(match.group(1)) * UNITS[match.group(2)] if match else None


def queries(results_md):
    """{query: [(label, ms or None, cell text)]}, dorvanel first, in the table's order."""
    found = {}
    for line in results_md.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 4 or not line.startswith("|"):
            continue
        query, measure, ours, peer = cells[:4]
        for prefix, label in MEASURES:
            if measure.startswith(prefix):
                bars = found.setdefault(query, [])
                if not bars:
                    bars.append(("dorvanel", milliseconds(ours), ours))
                bars.append((label, milliseconds(peer), peer))
    return found


def _label(ms):
    return "%.3g ms" % ms if ms < 1000 else "%.3g s" % (ms / 1000)


def draw(results_md, target):
    from matplotlib.figure import Figure

    panels = queries(results_md)
    fig = Figure(figsize=(8, 1.0 + 1.9 * len(panels)), layout="constrained")
    for ax, (query, bars) in zip(fig.subplots(len(panels), 1, squeeze=False)[:, 0], panels.items()):
        labels = [label for label, _, _ in bars][::-1]
        times = [ms for _, ms, _ in bars][::-1]
        cells = [cell for _, _, cell in bars][::-1]
        colours = [OURS_COLOUR if l == "dorvanel" else FLOOR_COLOUR if l.startswith("one pass")
                   else PEER_COLOUR for l in labels]
        ax.barh(labels, [t or 0 for t in times], color=colours)
        ax.set_xscale("log")
        known = [t for t in times if t]
        ax.set_xlim(min(known) / 2, max(known) * 8)
        for y, (t, cell) in enumerate(zip(times, cells)):
            # A peer that was not run keeps the table's word for why.
            ax.text(t if t else min(known) / 2, y, "  " + (_label(t) if t else cell),
                    va="center", fontsize=8)
        ax.set_title(query, loc="left", fontsize=10)
        ax.tick_params(axis="y", labelsize=8)
        ax.tick_params(axis="x", labelsize=8)
    fig.supxlabel("process CPU time per query (log scale; shorter is faster)", fontsize=9)
    fig.savefig(target, format="svg")


class BenchPlot(SphinxDirective):
    def run(self):
        results = Path(self.config.bench_results)
        self.env.note_dependency(str(results))
        target = Path(self.env.app.doctreedir) / "bench-queries.svg"
        draw(results.read_text(encoding="utf-8"), target)
        # A leading slash makes the path relative to docs/.
        uri = "/" + Path(os.path.relpath(target, self.env.srcdir)).as_posix()
        image = nodes.image(uri=uri, alt="Query times of dorvanel and its peers, from "
                            "bench/results.md")
        return [image]


def setup(app):
    app.add_config_value("bench_results", None, "env")
    app.add_directive("bench-plot", BenchPlot)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
