"""The ``dorvanel`` command (also ``python -m dorvanel_tools``).

Its subcommands::

    dorvanel route                  one route on a warehouse floor, drawn in the terminal
    dorvanel movingai MAP ...       routes on a MovingAI benchmark map, checked against its scenarios
    dorvanel fleet ...              many robots' routes, in this process, a process pool or on Dask
    dorvanel mapf MAP SCEN ...      a fleet that never collides, on a MovingAI map, its plan checked

Exit status: 0 success, 1 a check failed (or no route), 2 a bad argument, a
malformed file or a missing optional package, 130 stopped by Ctrl-C; the
message says which, in one line, and no traceback is shown for any of them.
A file a command writes is replaced whole or left as it was
(``dorvanel_tools.output``).
"""

from __future__ import annotations

import argparse
import signal
import threading
from contextlib import contextmanager
from types import FrameType
from typing import Callable, Iterator, Optional, Sequence

from dorvanel_tools.arguments import BAD_INPUT, INTERRUPTED, UsageError, error


def parser() -> argparse.ArgumentParser:
    # The commands import what they need only when they run, so that
    # `dorvanel route` and every --help work on the base install.
    from dorvanel_tools import fleet, mapf_command, movingai, route

    top = argparse.ArgumentParser(
        prog="dorvanel",
        description="Turn-aware routes for robots on grid floors.",
        epilog="Run 'dorvanel COMMAND --help' for a command's options. Exit status: 0 success, "
               "1 a check failed, 2 a bad argument or a malformed file, 130 stopped by Ctrl-C.",
    )
    commands = top.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for command in (route, movingai, fleet, mapf_command):
        command.register(commands.add_parser)
    return top


def _first_interrupt(signum: int, frame: Optional[FrameType]) -> None:
    # The first Ctrl-C ends the command; another one would only cut short the
    # clean-up that follows it (stopping worker processes, removing a
    # temporary file), so from now on Ctrl-C is ignored.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    raise KeyboardInterrupt


@contextmanager
def _one_interrupt() -> Iterator[None]:
    """Ctrl-C raises KeyboardInterrupt once; the handler before is back afterwards."""
    if threading.current_thread() is not threading.main_thread() \
            or signal.getsignal(signal.SIGINT) is not signal.default_int_handler:
        yield  # started with Ctrl-C ignored (in the background), or not ours to handle
        return
    signal.signal(signal.SIGINT, _first_interrupt)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)


def main(argv: Optional[Sequence[str]] = None) -> int:
    with _one_interrupt():
        try:
            args = parser().parse_args(argv)
            run: Callable[[argparse.Namespace], int] = args.run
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
            return INTERRUPTED
