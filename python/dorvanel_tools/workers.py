"""A fleet's worker processes: the floor they plan on, a pool of them, and keeping Ctrl-C away from them.

Each worker builds its planner once, from the floor's plain description (a
warehouse ``Floor`` or a ``GridMap``, both of which any process can be
sent), then plans batches of jobs and returns plain numbers. Ctrl-C reaches
only the process that started the workers: it drops the batches not planned
yet and stops the workers, which print nothing.
"""

from __future__ import annotations

import multiprocessing
import signal
from contextlib import ExitStack, contextmanager
from typing import TYPE_CHECKING, Generator, Iterator, List, Optional, Sequence, Tuple, Union

from dorvanel_tools.layout import Floor, Job, Outcome, Planner, build_workspace

if TYPE_CHECKING:
    from dorvanel_tools.floors import GridMap

# What the workers plan on.
FleetFloor = Union[Floor, "GridMap"]
# What an engine yields: (batch index, outcomes) as batches finish.
Finished = Generator[Tuple[int, List[Outcome]], None, None]


def floor_planner(floor: FleetFloor, penalty: float) -> Planner:
    """The planner of ``floor``: its workspace with 4 moves, every move its length, turns ``penalty`` per radian."""
    if isinstance(floor, Floor):
        return Planner(build_workspace(floor), penalty)
    from dorvanel_tools.floors import occupancy_workspace

    return Planner(occupancy_workspace(floor.free), penalty)


@contextmanager
def sheltered_from_ctrl_c() -> Iterator[None]:
    """Processes and threads started in this block never receive Ctrl-C.

    Ctrl-C in a terminal interrupts every process of the command; worker
    processes would each print a traceback and might outlive the command.
    While the block runs, this thread holds SIGINT back: threads started
    here inherit that, and so do processes started from them, for good. A
    held-back signal is not lost: this thread receives it when the block
    ends. So only this process sees Ctrl-C, and it stops the workers.
    """
    if not hasattr(signal, "pthread_sigmask"):  # Windows: setup() has the workers ignore it
        yield
        return
    # multiprocessing's resource tracker process, when a thread starts it,
    # unblocks Ctrl-C in that thread (and so in the threads and processes it
    # starts after that): started now, it is running when the workers are.
    from multiprocessing import resource_tracker

    resource_tracker.ensure_running()
    before = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, before)


# What one worker process plans with, built once by setup(), or why it could not be built.
_planner: Optional[Planner] = None
_setup_failure: Optional[Exception] = None


def setup(floor: FleetFloor, penalty: float) -> None:
    """Build this worker process's planner."""
    global _planner, _setup_failure
    # Where Ctrl-C reaches every process of a console (Windows), the parent handles it.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        _planner = floor_planner(floor, penalty)
    except Exception as exc:  # a pool would start a failing worker again and again: the first batch raises it
        _setup_failure = exc


def plan_batch(numbered: Tuple[int, Sequence[Job]]) -> Tuple[int, List[Outcome]]:
    if _setup_failure is not None:
        raise _setup_failure
    assert _planner is not None, "setup() must run first"
    k, jobs = numbered
    return k, _planner.plan(jobs)


def on_processes(batches: Sequence[Sequence[Job]], floor: FleetFloor, penalty: float, *, workers: int) -> Finished:
    """Plan the batches on a pool of ``workers`` processes of this machine."""
    with ExitStack() as stack:
        with sheltered_from_ctrl_c():
            pool = stack.enter_context(multiprocessing.Pool(workers, initializer=setup, initargs=(floor, penalty)))
        # Leaving the block, normally or not, terminates the workers: when
        # interrupted, the batches they are planning are dropped with the rest.
        yield from pool.imap_unordered(plan_batch, enumerate(batches))
