"""The ``dorvanel`` command (also ``python -m dorvanel_tools``).

    dorvanel route                  one route on a warehouse floor, drawn in the terminal
    dorvanel movingai MAP ...       routes on a MovingAI benchmark map, checked against its scenarios
    dorvanel fleet ...              many robots' routes, in this process, a process pool or on Dask
    dorvanel mapf MAP SCEN ...      a fleet that never collides, on a MovingAI map, its plan checked

Exit status: 0 success, 1 a check failed (or no route), 2 a bad argument, a
malformed file or a missing optional package; the message says which, and no
traceback is shown for any of them.
"""

from __future__ import annotations

import argparse
import math
import sys
from typing import Callable, Optional, Protocol, Sequence

from dorvanel_tools.layout import Cell

OK, CHECK_FAILED, BAD_INPUT = 0, 1, 2


class UsageError(Exception):
    """A problem with the command's input, reported as one line with exit status 2."""


def non_negative_float(text: str) -> float:
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a number, got {text!r}") from None
    if not (math.isfinite(value) and value >= 0.0):
        raise argparse.ArgumentTypeError(f"expected a finite number >= 0, got {text!r}")
    return value


def int_at_least(low: int, high: Optional[int] = None) -> Callable[[str], int]:
    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"expected a whole number, got {text!r}") from None
        if value < low or (high is not None and value > high):
            bounds = f"between {low} and {high}" if high is not None else f">= {low}"
            raise argparse.ArgumentTypeError(f"expected a whole number {bounds}, got {text!r}")
        return value

    return parse


def cell_argument(text: str) -> Cell:
    """A ``ROW,COL`` pair such as ``19,0``."""
    parts = text.split(",")
    try:
        if len(parts) != 2:
            raise ValueError
        return (int(parts[0]), int(parts[1]))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected ROW,COL such as 19,0, got {text!r}") from None


def error(message: str) -> None:
    print(f"error: {message}", file=sys.stderr)


def parser() -> argparse.ArgumentParser:
    # The commands import what they need only when they run, so that
    # `dorvanel route` and every --help work on the base install.
    from dorvanel_tools import fleet, mapf_command, movingai, route

    top = argparse.ArgumentParser(
        prog="dorvanel",
        description="Turn-aware routes for robots on grid floors.",
        epilog="Run 'dorvanel COMMAND --help' for a command's options. Exit status: 0 success, "
               "1 a check failed, 2 a bad argument or a malformed file.",
    )
    commands = top.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for command in (route, movingai, fleet, mapf_command):
        command.register(commands.add_parser)
    return top


def main(argv: Optional[Sequence[str]] = None) -> int:
    args = parser().parse_args(argv)
    run: Callable[[argparse.Namespace], int] = args.run
    try:
        return run(args)
    except UsageError as exc:
        error(str(exc))
        return BAD_INPUT
    except ImportError as exc:
        error(str(exc))
        return BAD_INPUT
    except OSError as exc:
        name = f" {exc.filename}" if exc.filename else ""
        error(f"cannot use{name}: {exc.strerror or exc}")
        return BAD_INPUT
    except KeyboardInterrupt:
        error("interrupted")
        return 130


class Progress(Protocol):
    def update(self, n: int) -> object: ...

    def close(self) -> None: ...


class _NoBar:
    """Stands in for a progress bar when tqdm is not installed."""

    def update(self, n: int) -> None:
        pass

    def close(self) -> None:
        pass


def progress(total: int, unit: str) -> Progress:
    """A progress bar on stderr (tqdm, when it is installed)."""
    try:
        from tqdm import tqdm
    except ImportError:
        print("note: tqdm is not installed, so no progress bar is shown (it comes with the 'tools' extra)",
              file=sys.stderr)
        return _NoBar()
    return tqdm(total=total, unit=unit, file=sys.stderr)
