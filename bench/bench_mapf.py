"""Fleets that do not collide (dorvanel_tools.mapf) on the published map and on a warehouse floor.

Floors: the published MAPF benchmark map random-32-32-10 (32 x 32, 10% of its
cells blocked, shipped with the tools) and a warehouse floor of 63 x 161 cells
(``warehouse_floor(63, 161, shelf_depth=2, aisle=1)``: shelf blocks 2 cells
deep and 8 long, 1-cell aisles between them, 3-cell cross aisles; 5,663 free
cells, so 1,000 robots cover 18% of them), written as a MovingAI map.
Scenario files: 25 per floor, made by the tools as the benchmark's random
scenarios are made (``random_scenarios``: distinct random starts and distinct
random goals in the floor's largest part), written as .scen files and read
back; the first k routes of each are a fleet of k robots, facing east.

For every floor, model (with turns, without) and number of robots, the 25
fleets are planned with a time limit of 10 s, the first plan only
(``improve=False``): how many are solved, the median and largest time to the
first plan (the planner's own clock, wall time, distances included; and the
process's CPU time, which a busy machine disturbs less), and the mean sum of
costs over the lower bound. Every plan is checked by the independent checker
before it counts. Once no fleet of a size is solved, larger sizes are not run.
Then 50 robots on the published map again, each given 1 s in all to improve
its plan: the mean sum of costs over the lower bound, first and after.

Usage:  python bench/bench_mapf.py [--quick] [--write]
        --quick   5 scenario files instead of 25
        --write   replace this table's section of bench/results.md
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RESULTS = os.path.join(HERE, "results.md")
SECTION = "Fleets (bench/bench_mapf.py)"

SCENARIOS = 25
TIME_LIMIT = 10.0
IMPROVE_ROBOTS, IMPROVE_SECONDS = 50, 1.0
# floor: (label, {turns: robot counts})
COUNTS = {
    "random-32-32-10": ("random-32-32-10 (32 x 32)", {False: [50, 100, 200, 300, 400], True: [50, 100, 150, 200]}),
    "warehouse": ("warehouse 63 x 161, 1-cell aisles",
                  {False: [100, 200, 400, 600, 800, 1000], True: [100, 200, 300, 400, 500]}),
}


def progress(text):
    print("  " + text, file=sys.stderr, flush=True)


def floor_files(folder, scenarios):
    """{floor: (GridMap, [scenario paths])}, the files written into ``folder``."""
    import numpy as np

    import dorvanel_tools
    from dorvanel_tools.floors import map_text, random_scenarios, read_map, scenario_text
    from dorvanel_tools.layout import warehouse_floor

    shelves = warehouse_floor(63, 161, shelf_depth=2, aisle=1)
    free = np.ones((shelves.rows, shelves.cols), dtype=bool)
    for cell in shelves.shelf_cells():
        free[cell] = False
    with open(os.path.join(folder, "warehouse-63-161.map"), "w") as f:
        f.write(map_text(free))
    maps = {
        "random-32-32-10": read_map(os.path.join(os.path.dirname(dorvanel_tools.__file__), "maps",
                                                 "random-32-32-10.map")),
        "warehouse": read_map(os.path.join(folder, "warehouse-63-161.map")),
    }
    files = {}
    for name, grid in maps.items():
        most = max(max(c) for c in COUNTS[name][1].values())
        paths = []
        for k in range(1, scenarios + 1):
            path = os.path.join(folder, f"{name}-random-{k}.scen")
            with open(path, "w") as f:
                f.write(scenario_text(grid, random_scenarios(grid, most, seed=k)))
            paths.append(path)
        files[name] = (grid, paths)
    return files


def solve(grid, scen, robots, turns, time_limit, improve):
    """(plan, CPU seconds) of one fleet; the plan checked."""
    from dorvanel_tools.mapf import plan_fleet, read_agents
    from dorvanel_tools.mapf_check import check_plan

    starts, goals = read_agents(scen, grid, robots)
    began = time.process_time()
    plan = plan_fleet(grid, starts, goals, turns=turns, time_limit=time_limit, improve=improve)
    cpu = time.process_time() - began
    if plan.solved:
        report = check_plan(grid, starts, goals, plan.states, turns=turns)
        assert report.ok and report.sum_of_costs == plan.sum_of_costs, (scen, robots, report.first)
    return plan, cpu


def measure(scenarios=SCENARIOS):
    """The table's rows, and notes."""
    rows, failed = [], []
    with tempfile.TemporaryDirectory() as folder:
        files = floor_files(folder, scenarios)
        for name, (label, by_model) in COUNTS.items():
            grid, scens = files[name]
            for turns, counts in sorted(by_model.items(), reverse=True):
                model = "turns" if turns else "no turns"
                stopped = None
                for robots in counts:
                    if stopped is not None:
                        rows.append([label, model, str(robots), "not run", "-", "-", "-", "-"])
                        continue
                    plans = [solve(grid, scen, robots, turns, TIME_LIMIT, False) for scen in scens]
                    solved = [(p, cpu) for p, cpu in plans if p.solved]
                    missed = [str(k) for k, (p, _) in enumerate(plans, start=1) if not p.solved]
                    if missed:
                        failed.append(f"{label}, {model}, {robots} robots: scenario files "
                                      f"{', '.join(missed)}")
                    progress(f"{name} {model} {robots}: {len(solved)}/{len(plans)} solved")
                    if not solved:
                        rows.append([label, model, str(robots), f"0/{len(plans)}", "-", "-", "-", "-"])
                        stopped = robots
                        continue
                    first = [p.first_seconds for p, _ in solved]
                    rows.append([label, model, str(robots), f"{len(solved)}/{len(plans)}",
                                 f"{statistics.median(first):.3f}", f"{max(first):.3f}",
                                 f"{statistics.median(cpu for _, cpu in solved):.3f}",
                                 f"{statistics.mean(p.sum_of_costs / p.lower_bound for p, _ in solved):.3f}"])
        improved = []
        grid, scens = files["random-32-32-10"]
        for turns in (False, True):
            plans = [solve(grid, scen, IMPROVE_ROBOTS, turns, IMPROVE_SECONDS, True)[0] for scen in scens]
            improved.append((turns, plans))
    notes = [
        f"Each row: {scenarios} scenario files, the first k routes of each; time limit {TIME_LIMIT:g} s, the "
        "first plan only; times are medians and maxima over the solved fleets, to the first plan, distances "
        "included (wall: the planner's clock; CPU: the process's); sum of costs over the lower bound (each "
        "robot's own shortest time) is a mean over the solved fleets. Every plan passed the independent check.",
    ]
    for turns, plans in improved:
        ok = [p for p in plans if p.solved]
        notes.append(
            f"{IMPROVE_ROBOTS} robots on random-32-32-10, {'with' if turns else 'without'} turns, "
            f"{IMPROVE_SECONDS:g} s in all to plan and improve: {len(ok)}/{len(plans)} solved, sum of costs / "
            f"lower bound {statistics.mean(p.first_sum_of_costs / p.lower_bound for p in ok):.3f} for the first "
            f"plan, {statistics.mean(p.sum_of_costs / p.lower_bound for p in ok):.3f} after improving.")
    if failed:
        notes.append(f"Not solved within the time limit (scenario file k is made with seed k): "
                     + "; ".join(failed) + ".")
    return rows, notes


def section_text(scenarios=SCENARIOS):
    sys.path.insert(0, HERE)
    from report import markdown_table

    load_before = os.getloadavg()
    started = time.time()
    rows, notes = measure(scenarios)
    load_after = os.getloadavg()
    notes.append(f"Load average {load_before[0]:.2f} at the start and {load_after[0]:.2f} at the end of a "
                 f"{(time.time() - started) / 60:.1f}-minute run on CPython "
                 f"{'.'.join(map(str, sys.version_info[:3]))}: the machine is shared, times are noisy.")
    header = ["floor", "model", "robots", "solved", "median s (wall)", "max s (wall)", "median s (CPU)",
              "sum of costs / bound"]
    return "\n".join([markdown_table(header, rows), ""] + ["- " + note for note in notes])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true", help="5 scenario files instead of 25")
    parser.add_argument("--write", action="store_true", help="replace this table's section of bench/results.md")
    args = parser.parse_args()
    text = section_text(5 if args.quick else SCENARIOS)
    print(text)
    if args.write:
        sys.path.insert(0, HERE)
        from report import replace_section

        replace_section(RESULTS, SECTION, text)
        print(f"written to {os.path.relpath(RESULTS)}", file=sys.stderr)


if __name__ == "__main__":
    main()
