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

import uuid
from contextlib import ExitStack
from typing import Generator, List, Optional, Sequence, Tuple, cast

from dorvanel_tools._optional import require
from dorvanel_tools.layout import Floor, Job, Outcome, Planner, build_workspace

require("distributed", "planning on Dask (dorvanel_tools.fleet_dask)")
from distributed import Client, LocalCluster, Worker, WorkerPlugin, as_completed, get_worker  # noqa: E402

# Seconds to wait for the scheduler of a cluster that runs elsewhere.
CONNECT_TIMEOUT = 30


class FloorOnWorker(WorkerPlugin):
    """Builds the floor's planner once on every worker, when the plugin is registered or the worker joins."""

    def __init__(self, floor: Floor, penalty: float) -> None:
        self.floor = floor
        self.penalty = penalty
        self.planner: Optional[Planner] = None

    def setup(self, worker: Worker) -> None:
        self.planner = Planner(build_workspace(self.floor), self.penalty)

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


def plan_on_dask(
    batches: Sequence[Sequence[Job]],
    floor: Floor,
    penalty: float,
    *,
    workers: int = 2,
    scheduler: Optional[str] = None,
) -> Generator[Tuple[int, List[Outcome]], None, None]:
    """Plan every batch on Dask; yields (batch index, outcomes) as batches finish.

    Without ``scheduler`` a local cluster of ``workers`` processes is started
    and shut down again; with it, the cluster at that address is used and
    left running.
    """
    with ExitStack() as stack:
        if scheduler is None:
            # One thread per worker: every call into the module holds the
            # interpreter lock, so more threads in one process would only wait.
            cluster = stack.enter_context(
                LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
            )
            client = stack.enter_context(Client(cluster))
        else:
            client = stack.enter_context(connect(scheduler))
        # A name of its own, so that runs on one shared cluster keep their floors apart.
        plugin = f"dorvanel-floor-{uuid.uuid4().hex}"
        client.register_plugin(FloorOnWorker(floor, penalty), name=plugin)
        stack.callback(client.unregister_worker_plugin, plugin)

        futures = client.map(plan_on_worker, batches, plugin=plugin, pure=False)
        index = {future.key: k for k, future in enumerate(futures)}
        try:
            for future, outcomes in as_completed(futures, with_results=True):
                yield index[future.key], outcomes
        finally:
            # Interrupted or failed: drop the batches not planned yet.
            client.cancel(futures)
