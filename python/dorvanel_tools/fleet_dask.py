"""The fleet's routes planned on a Dask cluster: a local one, or one that already runs elsewhere.

Every worker builds the floor once, from its plain description, in a worker
plugin; the routes then go to the workers in batches of start/goal cells and
come back as plain numbers. The module's objects never cross the wire, so the
same code serves a laptop and a cluster of many machines.

The scheduler and the workers import this module from the installed
package: every machine of a cluster needs dorvanel and distributed
installed (``pip install 'dorvanel[tools]'``), as every Dask cluster needs
the packages its tasks use.
"""

# distributed leaves Client, LocalCluster and as_completed unannotated.
# mypy: disable-error-code="no-untyped-call"

from __future__ import annotations

import logging
import os
import signal
import uuid
from contextlib import ExitStack, contextmanager
from itertools import islice
from typing import Dict, Generator, Hashable, Iterator, List, Optional, Sequence, Tuple, cast

from dorvanel_tools._optional import require
from dorvanel_tools.workers import FleetFloor, floor_planner, sheltered_from_ctrl_c
from dorvanel_tools.layout import Job, Outcome, Planner

require("distributed", "planning on Dask (dorvanel_tools.fleet_dask)")
from distributed import Client, Future, LocalCluster, Nanny, Worker, WorkerPlugin, as_completed, get_worker  # noqa: E402

# Seconds to wait for the scheduler of a cluster that runs elsewhere.
CONNECT_TIMEOUT = 30
# Batches handed to the cluster at a time, per worker thread.
IN_FLIGHT_PER_THREAD = 4


class FloorOnWorker(WorkerPlugin):
    """Builds the floor's planner once on every worker, when the plugin is registered or the worker joins."""

    def __init__(self, floor: FleetFloor, penalty: float) -> None:
        self.floor = floor
        self.penalty = penalty
        self.planner: Optional[Planner] = None

    def setup(self, worker: Worker) -> None:
        self.planner = floor_planner(self.floor, self.penalty)

    def teardown(self, worker: Worker) -> None:
        self.planner = None


def plan_on_worker(jobs: Sequence[Job], plugin: str) -> List[Outcome]:
    """A task: plan one batch with the planner that the plugin named ``plugin`` built on this worker."""
    planner = cast(FloorOnWorker, get_worker().plugins[plugin]).planner
    assert planner is not None, "the plugin's setup runs before any task"
    return planner.plan(jobs)


def connect(scheduler: str) -> Client:
    """A client of the scheduler at ``scheduler``; ``ConnectionError`` naming it when it cannot be reached."""
    try:
        return Client(scheduler, timeout=CONNECT_TIMEOUT)
    except (OSError, ValueError) as exc:
        raise ConnectionError(f"cannot reach the Dask scheduler at {scheduler}: {exc}") from None


@contextmanager
def local_cluster(workers: int) -> Iterator[Client]:
    """A client of a new Dask cluster of ``workers`` processes on this machine, shut down when the block ends.

    Its processes never receive Ctrl-C: this process does. When the block
    ends with an exception (Ctrl-C included), the workers are killed at once:
    their batches are lost anyway, and stopping them one by one takes
    seconds.
    """
    with ExitStack() as stack:
        with sheltered_from_ctrl_c():
            # One thread per worker: every call into the module holds the
            # interpreter lock, so more threads in one process would only
            # wait. Its log stays quiet: what goes wrong reaches this process
            # as an exception, and an interrupted run's shutdown is no fault.
            # Its scheduler's web server takes a free port: a fixed one may
            # be taken (another cluster), which distributed warns about.
            cluster = stack.enter_context(LocalCluster(
                n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0",
                silence_logs=logging.CRITICAL,
            ))
            client = stack.enter_context(Client(cluster))

            def on_exit(kind: Optional[type], *_: object) -> bool:
                if kind is not None:
                    stop_workers_at_once(cluster)
                return False  # the exception goes on

            stack.push(on_exit)
        yield client


def stop_workers_at_once(cluster: LocalCluster) -> None:
    """Kill the cluster's worker processes, and have their nannies start no new ones."""
    for nanny in list(cluster.workers.values()):
        pid = getattr(nanny, "pid", None)
        if isinstance(nanny, Nanny):
            nanny.close_gracefully()
        if pid:
            try:
                os.kill(pid, getattr(signal, "SIGKILL", signal.SIGTERM))
            except OSError:
                pass  # gone already


def plan_on_dask(
    batches: Sequence[Sequence[Job]],
    floor: FleetFloor,
    penalty: float,
    *,
    workers: int = 2,
    scheduler: Optional[str] = None,
) -> Generator[Tuple[int, List[Outcome]], None, None]:
    """Plan every batch on Dask; yields (batch index, outcomes) as batches finish.

    Without ``scheduler`` a local cluster of ``workers`` processes is started
    and shut down again (``local_cluster``); with it, the cluster at that
    address is used and left running.
    """
    with ExitStack() as stack:
        if scheduler is None:
            client = stack.enter_context(local_cluster(workers))
        else:
            client = stack.enter_context(connect(scheduler))
        # A name of its own, so that runs on one shared cluster keep their floors apart.
        plugin = f"dorvanel-floor-{uuid.uuid4().hex}"
        client.register_plugin(FloorOnWorker(floor, penalty), name=plugin)
        if scheduler is not None:  # a cluster of our own goes away with its plugin
            stack.callback(client.unregister_worker_plugin, plugin)

        # A few batches per worker thread at a time, each finished one
        # replaced by the next: the scheduler holds no more than that, and an
        # interrupted run has only those to cancel.
        window = IN_FLIGHT_PER_THREAD * max(1, sum(client.nthreads().values()))
        waiting = iter(enumerate(batches))
        in_flight: Dict[Hashable, Tuple[int, "Future[List[Outcome]]"]] = {}

        def submit(k: int, batch: Sequence[Job]) -> "Future[List[Outcome]]":
            future = client.submit(plan_on_worker, batch, plugin=plugin, pure=False)
            in_flight[future.key] = (k, future)
            return future

        finished = as_completed([submit(k, batch) for k, batch in islice(waiting, window)], with_results=True)
        try:
            for future, outcomes in finished:
                k, _ = in_flight.pop(future.key)
                following = next(waiting, None)
                if following is not None:
                    finished.add(submit(*following))
                yield k, outcomes
        finally:
            # Interrupted or failed: drop the batches being planned.
            client.cancel([future for _, future in in_flight.values()])
