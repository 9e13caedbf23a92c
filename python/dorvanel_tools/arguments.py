"""What every ``dorvanel`` subcommand shares: exit statuses, argument parsers, the usage error and a progress bar.

The subcommand modules and ``dorvanel_tools.cli`` import this module, and it
imports none of them, so a new subcommand needs nothing from the command
line's own module.
"""

from __future__ import annotations

import argparse
import math
import sys
from typing import Callable, Optional, Protocol

from dorvanel_tools.layout import Cell

# Exit statuses: success, a check failed (or no route), a bad argument or
# input file, and the shell's status for a command stopped by Ctrl-C (128 + SIGINT).
OK, CHECK_FAILED, BAD_INPUT, INTERRUPTED = 0, 1, 2, 130


class UsageError(Exception):
    """A problem with the command's input, reported as one line with exit status 2."""


def error(message: str) -> None:
    """Report a problem as the commands do: one line on stderr."""
    print(f"error: {message}", file=sys.stderr)


def non_negative_float(text: str) -> float:
    """A finite number >= 0; ``-0`` reads as 0, so that it is also shown as 0."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected a number, got {text!r}") from None
    if not (math.isfinite(value) and value >= 0.0):
        raise argparse.ArgumentTypeError(f"expected a finite number >= 0, got {text!r}")
    return value + 0.0  # -0.0 + 0.0 is 0.0


def int_at_least(low: int, high: Optional[int] = None) -> Callable[[str], int]:
    """A parser of whole numbers from ``low`` (to ``high``, if given)."""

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


def counted(n: int, noun: str) -> str:
    """``1 free cell``, ``2 free cells``: a count with its noun in the right number."""
    return f"{n} {noun}" if n == 1 else f"{n} {noun}s"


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
