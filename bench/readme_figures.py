"""README.md's figures, taken from bench/results.md: the speed table, the table of routes above the optimum and the fleets.

    python bench/readme_figures.py            # check: prints what differs and exits 1, if anything does
    python bench/readme_figures.py --write    # rewrite these parts of README.md from bench/results.md

Each part sits between two marker comments in README.md and says which run
of which machine its figures come from. The test suite runs the check, so
README.md never shows figures that bench/results.md does not hold: after a
new `python bench/run.py`, run this with --write.
"""

import argparse
import difflib
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
RESULTS = HERE / "results.md"
README = HERE.parent / "README.md"

# The speed table's columns: (heading, the measure of results.md's row, which cell of it).
SPEED_COLUMNS = [
    ("dorvanel", "call end to end vs one pass over the cost dict", "dorvanel"),
    ("one pass over the cost dict in Python", "call end to end vs one pass over the cost dict", "peer"),
    ("heapq Dijkstra (pure Python)", "vs textbook heapq Dijkstra", "peer"),
    ("networkx (build + Dijkstra)", "vs networkx", "peer"),
    ("igraph (query only)", "vs igraph", "peer"),
    ("rustworkx (query only)", "vs rustworkx", "peer"),
]
QUERIES = [("75x75 docstring", "75 x 75, docstring query"), ("300x300 corner", "300 x 300, corner to corner"),
           ("1000x1000 corner", "1000 x 1000, corner to corner")]
OPTIMUM_COLUMNS = ["floor", "costs", "above", "worst excess"]
TIME = re.compile(r"\d[\d.,]*\s*(?:ns|us|µs|ms|s)\b")


def section(text, heading):
    """The lines of a '## heading' section of results.md."""
    match = re.search(rf"^## {re.escape(heading)}\n(.*?)(?=^## |\Z)", text, re.MULTILINE | re.DOTALL)
    if not match:
        raise SystemExit(f"{RESULTS.name} has no section '## {heading}': run bench/run.py")
    return match.group(1).splitlines()


def table(lines):
    """The rows of the first Markdown table among ``lines``, as {heading: cell}."""
    rows = [[cell.strip() for cell in line.strip().strip("|").split("|")] for line in lines if line.startswith("|")]
    header, body = rows[0], rows[2:]
    return [dict(zip(header, row)) for row in body]


def first_time(cell):
    """The first time a cell of results.md gives ('376 us' of 'query 376 us; build ...'), else the cell."""
    match = TIME.search(cell)
    return match.group(0) if match and "MISMATCH" not in cell else cell


def machine_of(text):
    """The items of results.md's '## Machine' section, as {name: value}."""
    return {line[2:].split(":", 1)[0]: line[2:].split(":", 1)[1].strip()
            for line in section(text, "Machine") if line.startswith("- ")}


def section_run(text, lines_of_section):
    """Which run a benchmark's own section reports: 'CPython 3.13.0 on <CPU>, load average ...'."""
    load = next(line[2:] for line in lines_of_section if line.startswith("- Load average"))
    run = re.search(r"Load average ([\d.]+) at the start and ([\d.]+) at the end of a [\d.]+-minute run on "
                    r"(CPython [\d.]+)", load)
    return (f"{run.group(3)} on {machine_of(text)['CPU']}, "
            f"load average {run.group(1)} at the start and {run.group(2)} at the end")


def source_line(text):
    """Which run of which machine: the command, the CPU, the Python and the load of results.md."""
    command = re.search(r"^Command: `(.*)`", text, re.MULTILINE).group(1)
    machine = machine_of(text)
    load = re.search(r"Load average ([\d.]+) at the start and ([\d.]+) at the end of a ([\d.]+)-minute run", text)
    where = f"{machine['CPU']}, {machine['RAM']}, {machine['Python']}"
    if load:
        where += f", load average {load.group(1)} at the start and {load.group(2)} at the end"
    return command, where


def speed_part(text):
    rows = table(section(text, "Results"))
    command, where = source_line(text)
    lines = [f"From `bench/results.md`, the run `{command}` on {where}: process CPU time per query, medians.",
             "", "| query | " + " | ".join(heading for heading, _, _ in SPEED_COLUMNS) + " |",
             "|---" * (len(SPEED_COLUMNS) + 1) + "|"]
    missing = []
    for query, shown in QUERIES:
        cells = []
        for _, measure, column in SPEED_COLUMNS:
            row = next((r for r in rows if r["query"] == query and r["measure"].startswith(measure)), None)
            if row is None:
                break
            cells.append(first_time(row[column]).replace("dict pass ", ""))
        if len(cells) < len(SPEED_COLUMNS):
            missing.append(shown)
            continue
        lines.append(f"| {shown} | " + " | ".join(cells) + " |")
    if missing:
        lines += ["", f"That run has no row for: {'; '.join(missing)} (a full `python bench/run.py` has)."]
    return lines


def optimum_part(text):
    rows = table(section(text, "Optimum (bench/bench_exact.py)"))
    command, where = source_line(text)
    routes = rows[0]["above"].split(" of ")[1]
    lines = [f"From `bench/results.md` (`bench/bench_exact.py`, in the run `{command}` on {where}): "
             f"{routes} random routes per floor, heading east, turn penalty 1; with every move costing its "
             "length (unit) or its length times a random factor from 1 to 3 (random).",
             "", "| " + " | ".join(OPTIMUM_COLUMNS) + " |", "|---" * len(OPTIMUM_COLUMNS) + "|"]
    lines += ["| " + " | ".join(row[column] for column in OPTIMUM_COLUMNS) + " |" for row in rows]
    return lines


FLEET_COLUMNS = ["floor", "model", "robots", "solved", "median s (wall)", "sum of costs / bound"]


def fleets_part(text):
    """For each floor and model: the most robots every fleet was solved with, and the most tried."""
    lines_of_section = section(text, "Fleets (bench/bench_mapf.py)")
    rows = table(lines_of_section)
    shown = []
    for kind in dict.fromkeys((row["floor"], row["model"]) for row in rows):
        of_kind = [row for row in rows if (row["floor"], row["model"]) == kind]
        all_solved = [row for row in of_kind if row["solved"].split("/")[0] == row["solved"].split("/")[1]]
        shown += [row for row in of_kind if row is of_kind[-1] or (all_solved and row is all_solved[-1])]
    per_row = re.search(r"Each row: (\d+) scenario files", "\n".join(lines_of_section)).group(1)
    lines = [f"From `bench/results.md` (`python bench/bench_mapf.py`, {section_run(text, lines_of_section)}): "
             f"{per_row} fleets per "
             "row, each made by the tools as the benchmark's random scenarios are, time limit 10 s, the first "
             "plan; for each floor and model, the most robots with which every fleet was solved and the most "
             "tried.", "", "| " + " | ".join(FLEET_COLUMNS) + " |", "|---" * len(FLEET_COLUMNS) + "|"]
    lines += ["| " + " | ".join(row[column] for column in FLEET_COLUMNS) + " |" for row in shown]
    improved = [line for line in lines_of_section if re.match(r"- \d+ robots on .*to plan and improve", line)]
    return lines + [""] + improved


def grid_part(text):
    """Per floor and cost kind: the grid planner's route against the module's search and the fastest peer."""
    lines_of_section = section(text, "Grid planner (bench/bench_grid.py)")
    rows = table(lines_of_section)
    lines = [f"From `bench/results.md` (`python bench/bench_grid.py`, {section_run(text, lines_of_section)}): "
             "process CPU time per route, the same random routes, turn penalty 1, every move costing 1 (unit) or the entered cell's "
             "cost from 1 to 3 (random); the peers run Dijkstra on the turn-aware state graph, built once per "
             "floor and not counted.", "",
             "| floor | costs | GridPlanner (exact) | module's search | fastest of rustworkx, scipy, igraph |",
             "|---|---|---|---|---|"]
    for kind in dict.fromkeys((row["floor"], row["costs"]) for row in rows):
        of_kind = [row for row in rows if (row["floor"], row["costs"]) == kind]
        module = next(row for row in of_kind if row["measure"] == "per route, module's search")
        peers = [row for row in of_kind if row["measure"].startswith("per route, ") and row is not module
                 and row["ratio"].endswith("x")]
        fastest = min(peers, key=lambda row: float(row["ratio"].rstrip("x")))
        name = fastest["measure"].split(", ", 1)[1].split(" (")[0]
        lines.append(f"| {kind[0]} | {kind[1]} | {module['grid planner']} | {module['other']} "
                     f"({module['ratio']} the planner's) | {name} {fastest['other']} ({fastest['ratio']}) |")
    return lines


PARTS = {"speed table": speed_part, "optimum table": optimum_part, "grid table": grid_part,
         "fleets table": fleets_part}


def markers(name):
    return (f"<!-- {name}: written by `python bench/readme_figures.py --write` from bench/results.md -->",
            f"<!-- end of the {name} -->")


def rewritten(readme, results):
    """README.md's text with every part as bench/results.md gives it."""
    for name, part in PARTS.items():
        begin, end = markers(name)
        pattern = re.compile(rf"^{re.escape(begin)}\n.*?^{re.escape(end)}$", re.MULTILINE | re.DOTALL)
        if not pattern.search(readme):
            raise SystemExit(f"README.md has no {name} between the lines {begin!r} and {end!r}")
        body = "\n".join([begin, *part(results), end])
        readme = pattern.sub(lambda _: body, readme)
    return readme


def differences(readme=None, results=None):
    """The lines of a diff between README.md and what results.md gives; empty when they agree."""
    readme = README.read_text(encoding="utf-8") if readme is None else readme
    results = RESULTS.read_text(encoding="utf-8") if results is None else results
    return list(difflib.unified_diff(readme.splitlines(), rewritten(readme, results).splitlines(),
                                     "README.md", "README.md from bench/results.md", lineterm=""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--write", action="store_true", help="rewrite README.md's figures from bench/results.md")
    args = parser.parse_args()
    if args.write:
        README.write_text(rewritten(README.read_text(encoding="utf-8"), RESULTS.read_text(encoding="utf-8")),
                          encoding="utf-8")
        return 0
    diff = differences()
    print("\n".join(diff) if diff else "README.md's figures are those of bench/results.md")
    return 1 if diff else 0


if __name__ == "__main__":
    sys.exit(main())
