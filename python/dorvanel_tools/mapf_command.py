"""``dorvanel mapf``: plan a fleet that never collides on a MovingAI map, check the plan, write it.

The robots are the first ``--agents`` routes of a scenario file (each from
its start to its goal, facing east at the start); they move with turns
(forward, a quarter turn either way, or wait: one time step each) or, with
``--no-turns``, to a side neighbour or wait (``dorvanel_tools.mapf``). The
plan found within ``--time-limit`` seconds (the first one at once, then
cheaper ones while time is left) is checked by the independent checker
(``dorvanel_tools.mapf_check``) before the command says it is solved.

    dorvanel mapf random-32-32-10.map random-32-32-10-random-1.scen --agents 50
    dorvanel mapf arena.map arena.scen --agents 100 --no-turns --out plan.txt
    dorvanel mapf arena.map arena.scen --agents 20 --actions actions.txt --gif fleet.gif

``--out`` writes the configuration list that multi-robot plan viewers read,
``--actions`` one line of actions per robot (with turns only), ``--gif`` an
animation of the fleet (matplotlib). Each file is written whole or not at
all, and only for a plan that passed the check (``--out`` also for no plan,
with ``solved=0``).

Exit status: 0 solved and checked; 1 not solved within the time limit (or a
plan that failed the check); 2 a bad argument or input file.
"""

from __future__ import annotations

import argparse
import os
from typing import TYPE_CHECKING, Callable, List, Optional, Tuple

from dorvanel_tools.arguments import CHECK_FAILED, OK, UsageError, error, int_at_least, non_negative_float
from dorvanel_tools.output import check_target, replacing

if TYPE_CHECKING:
    from dorvanel_tools.mapf import FleetPlan

OUTPUTS = (("out", "--out"), ("actions", "--actions"), ("gif", "--gif"))


def register(new_parser: Callable[..., argparse.ArgumentParser]) -> None:
    """Add this command to the ``dorvanel`` command line."""
    parser = new_parser(
        "mapf",
        help="plan a fleet that never collides on a MovingAI map, and check the plan",
        description="Plan collision-free paths for the first K robots of a MovingAI scenario file on its map, "
                    "with turns (F forward, R/C a quarter turn, W wait) or without, check the plan "
                    "independently and print its sum of costs, lower bound and makespan. Exit status 0 "
                    "solved and checked, 1 not solved within the time limit, 2 bad input.",
    )
    parser.add_argument("map", metavar="MAP", help="the .map file")
    parser.add_argument("scen", metavar="SCEN", help="the .scen file: its first K routes are the robots")
    parser.add_argument("--agents", type=int_at_least(1), required=True, metavar="K",
                        help="how many robots: the first K routes of SCEN")
    parser.add_argument("--no-turns", dest="turns", action="store_false",
                        help="robots move to a side neighbour or wait, without turning")
    parser.add_argument("--time-limit", type=non_negative_float, default=10.0, metavar="S",
                        help="seconds for planning: the first plan, then cheaper ones (default: %(default)s)")
    parser.add_argument("--seed", type=int_at_least(0, 2 ** 64 - 1), default=0, metavar="N",
                        help="seed of the planner's random choices (default: %(default)s)")
    parser.add_argument("--out", metavar="FILE",
                        help="write the plan as the configuration list that plan viewers read")
    parser.add_argument("--actions", metavar="FILE",
                        help="write one line of comma-separated actions F, R, C, W per robot (with turns only)")
    parser.add_argument("--gif", metavar="FILE", help="write an animation of the fleet (matplotlib)")
    parser.set_defaults(run=run)


def check_outputs(args: argparse.Namespace) -> None:
    """Refuse, before any work, output paths that cannot be written."""
    if args.actions and not args.turns:
        raise UsageError("--actions writes actions of the model with turns: it cannot go with --no-turns")
    seen: List[str] = []
    for attribute, option in OUTPUTS:
        path: Optional[str] = getattr(args, attribute)
        if path is None:
            continue
        check_target(path, option)
        if os.path.realpath(path) in seen:
            raise UsageError(f"{option} {path} is also given to another option")
        seen.append(os.path.realpath(path))


def run(args: argparse.Namespace) -> int:
    import numpy as np

    from dorvanel_tools.floors import FloorFileError, read_map
    from dorvanel_tools.mapf import action_lines, configuration_text, plan_fleet, read_agents
    from dorvanel_tools.mapf_check import check_actions, check_plan

    check_outputs(args)
    if args.gif:
        from dorvanel_tools import plot  # before any work: it needs matplotlib
    try:
        grid = read_map(args.map)
        starts, goals = read_agents(args.scen, grid, args.agents)
    except (FloorFileError, ValueError) as exc:
        raise UsageError(str(exc)) from None
    try:
        plan = plan_fleet(grid, starts, goals, turns=args.turns, time_limit=args.time_limit, seed=args.seed)
    except ValueError as exc:
        raise UsageError(f"{args.scen}: {exc} (robot i is the route on line i + 2)") from None

    model = "with turns, starting east" if args.turns else "without turns"
    print(f"map:           {grid.path}, {grid.height} rows x {grid.width} columns, {int(grid.free.sum())} free cells")
    print(f"robots:        {args.agents}, the first routes of {args.scen}, {model}")
    problem = None
    if plan.solved:
        report = check_plan(grid, starts, goals, plan.states, turns=args.turns)
        if args.turns and report.ok:
            report = check_actions(grid, starts, goals, action_lines(plan))
        if not report.ok:
            problem = str(report.first)
        elif (report.sum_of_costs, report.makespan) != (plan.sum_of_costs, plan.makespan):
            problem = (f"the check counts sum of costs {report.sum_of_costs} and makespan {report.makespan}, "
                       f"the planner {plan.sum_of_costs} and {plan.makespan}")
    solved = plan.solved and problem is None
    print(f"solved:        {describe(plan, problem)}")
    if plan.solved:
        print(f"sum of costs:  {plan.sum_of_costs} (lower bound {plan.lower_bound}, "
              f"{plan.sum_of_costs / max(plan.lower_bound, 1):.3f}x)")
        print(f"makespan:      {plan.makespan}")
        print(f"time:          {plan.seconds:.3f} s (first plan after {plan.first_seconds:.3f} s, "
              f"sum of costs {plan.first_sum_of_costs})")
    else:
        print(f"lower bound:   {plan.lower_bound}")
        print(f"time:          {plan.seconds:.3f} s")
    if problem is not None:
        error(f"the plan failed the check: {problem}; nothing written")
        return CHECK_FAILED

    written: List[Tuple[str, str]] = []
    if args.out:
        with replacing(args.out) as f:
            f.write(configuration_text(plan, os.path.basename(args.map)))
        written.append(("plan", args.out))
    if solved and args.actions:
        with replacing(args.actions) as f:
            f.write("\n".join(action_lines(plan)) + "\n")
        written.append(("actions", args.actions))
    if solved and args.gif:
        with replacing(args.gif, "wb") as f:
            plot.animate_fleet(grid.free, plan.states, [tuple(g) for g in np.asarray(goals).tolist()], f,
                               title=f"{args.agents} robots, sum of costs {plan.sum_of_costs}")
        written.append(("animation", args.gif))
    for what, path in written:
        print(f"{what} written to {path}")
    return OK if solved else CHECK_FAILED


def describe(plan: FleetPlan, problem: Optional[str]) -> str:
    if problem is not None:
        return "no: the plan failed the check"
    if plan.solved:
        return "yes, checked: every action legal, no collision, every robot at its goal"
    if plan.search_finished:
        return "no: no plan exists (the search ran out of configurations)"
    return "no plan found within the time limit"
