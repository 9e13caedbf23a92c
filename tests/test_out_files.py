"""The files the commands write: replaced whole once complete, or left byte for byte as they were.

Each case runs the command as a user does, in a child process of its own
process group, with a file of an earlier run already at the target: a
refused path (before any planning), a run that fails, and Ctrl-C sent to the
whole group while routes are being planned on each engine (one line, exit
130, no traceback from any process, none of the command's processes left
2 s later).
"""

import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

pytest.importorskip("numpy")
pytest.importorskip("tqdm", reason="expected without the tools extra: the progress bar tells when planning runs")

import dorvanel_tools  # noqa: E402
from dorvanel_tools.output import replacing  # noqa: E402

MAP = Path(dorvanel_tools.__file__).parent / "maps" / "warehouse-32x64.map"
EARLIER = b"0\t1,1\t2,2\t0x1.0000000000000p+1\t2\n"
# A progress bar that has counted at least one route (or optimum): planning runs.
PLANNING = re.compile(r"\b[1-9]\d*/\d+ \[")
# Any state of a progress bar, the first (0/N) included: the engine is starting.
BAR = re.compile(r"\d+/\d+ \[")


@pytest.fixture
def earlier(tmp_path):
    """A file of an earlier run, where the command is told to write."""
    folder = tmp_path / "out"
    folder.mkdir()
    path = folder / "results.tsv"
    path.write_bytes(EARLIER)
    return path


def left_as_it_was(path):
    assert path.read_bytes() == EARLIER
    assert sorted(os.listdir(path.parent)) == [path.name], "a temporary file was left behind"


def as_a_terminal_job():
    """In the child, before the command starts: Ctrl-C acts, as for a terminal's foreground job,
    even when the suite itself runs as a background job of a shell (which ignores it)."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def command(*args):
    return [sys.executable, "-m", "dorvanel_tools", *map(str, args)]


@pytest.mark.parametrize("stop", [None, OSError(28, "No space left on device"), KeyboardInterrupt()],
                         ids=["complete", "disk-full", "ctrl-c"])
def test_a_file_is_replaced_only_once_complete(earlier, stop):
    earlier.chmod(0o640)
    try:
        with replacing(earlier) as out:
            out.write("0\t1,1\t2,2\t")
            if stop is not None:
                raise stop
            out.write("0x1.8000000000000p+1\t3\n")
    except (OSError, KeyboardInterrupt) as exc:
        assert exc is stop
        if isinstance(exc, OSError):
            assert exc.filename == str(earlier)  # what the command's message names
    if stop is not None:
        left_as_it_was(earlier)
    else:
        assert earlier.read_text() == "0\t1,1\t2,2\t0x1.8000000000000p+1\t3\n"
        assert sorted(os.listdir(earlier.parent)) == [earlier.name]
        assert earlier.stat().st_mode & 0o777 == 0o640  # the earlier file's permissions


@pytest.mark.parametrize("args, message", [
    (("movingai", MAP, "--out", ""), "--out '': an empty name is no file to write to"),
    (("movingai", MAP, "--out", "."), "--out .: is a folder"),
    (("fleet", "--out", "no-such-dir/routes.tsv"), "--out no-such-dir/routes.tsv: there is no folder no-such-dir"),
    (("fleet", "--out", "/dev/null"), "--out /dev/null: is not a regular file"),
    (("route", "--png", "no-such-dir/route.png"), "--png no-such-dir/route.png: there is no folder no-such-dir"),
    pytest.param(("movingai", MAP, "--out", "/proc/version"), "--out /proc/version: cannot write in the folder /proc",
                 marks=pytest.mark.skipif(not Path("/proc/version").is_file(), reason="expected: no /proc here")),
])
def test_an_unusable_path_is_refused_before_any_planning(tmp_path, args, message):
    result = subprocess.run(command(*args), capture_output=True, text=True, cwd=tmp_path, timeout=120)
    assert (result.returncode, result.stdout) == (2, "")
    assert result.stderr.startswith(f"error: {message}") and result.stderr.count("\n") == 1


@pytest.mark.parametrize("args, message", [
    (("fleet", "--size", 20, "--scheduler", "nowhere::"), "cannot reach the Dask scheduler at nowhere::"),
    (("fleet", "--map", "broken.map"), "broken.map, line 1: expected 'type octile'"),
])
def test_a_failed_run_leaves_the_file_as_it_was(tmp_path, earlier, args, message):
    if "--scheduler" in args:
        pytest.importorskip("distributed")
    (tmp_path / "broken.map").write_text("nonsense\n")
    result = subprocess.run(command(*args, "--out", earlier), capture_output=True, text=True, cwd=tmp_path,
                            timeout=120)
    assert result.returncode == 2 and message in result.stderr
    assert "Traceback" not in result.stderr
    left_as_it_was(earlier)


def processes_of_group(group):
    """The processes of a process group that still run (a zombie only waits to be reaped)."""
    running = []
    for entry in Path("/proc").iterdir():
        try:
            # The fields after the command's name, which may hold spaces and parentheses.
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            running.append(entry.name)
    return running


FLEET = ("fleet", "--size", 100, "--robots", 200000)


@pytest.mark.skipif(not Path("/proc/self/stat").exists(), reason="expected: the check reads /proc")
@pytest.mark.parametrize("engine, when", [
    (("movingai", MAP, "--pairs", 100000), PLANNING),
    # The native optimum is several times faster than the planning before it: enough routes
    # that it still runs when its bar has counted some.
    (("movingai", MAP, "--pairs", 20000, "--exact"), PLANNING),
    (FLEET, PLANNING),
    (FLEET + ("--workers", 2), PLANNING),
    (FLEET + ("--dask-workers", 2), PLANNING),
    # While the workers start, import and build their floors: without a
    # handler of their own yet, they would each print a traceback.
    (FLEET + ("--dask-workers", 2), BAR),
    (FLEET + ("--scheduler", "SCHEDULER"), PLANNING),
], ids=["movingai", "movingai-exact", "fleet", "fleet-workers", "fleet-dask-workers", "fleet-dask-workers-starting",
        "fleet-scheduler"])
def test_ctrl_c_stops_every_process_and_leaves_the_file_as_it_was(tmp_path, request, earlier, engine, when):
    if "--scheduler" in engine:
        engine = tuple(request.getfixturevalue("dask_scheduler") if a == "SCHEDULER" else a for a in engine)
    elif "--dask-workers" in engine:
        pytest.importorskip("distributed")
    err = tmp_path / "stderr.txt"
    with open(err, "w+") as stderr:
        child = subprocess.Popen(command(*engine, "--out", earlier), stdout=subprocess.PIPE, stderr=stderr,
                                 text=True, start_new_session=True, preexec_fn=as_a_terminal_job)
        try:
            deadline = time.monotonic() + 120
            # Wait for the last phase: with --exact, the optimum's bar.
            phase = "optimum" if "--exact" in engine else "route"
            while not any(when.search(line) and phase in line for line in re.split(r"[\r\n]", err.read_text())):
                assert child.poll() is None and time.monotonic() < deadline, err.read_text()
                time.sleep(0.05)
            if when is BAR:
                time.sleep(0.5)  # the workers are being started
            os.killpg(child.pid, signal.SIGINT)  # what Ctrl-C in a terminal does
            sent = time.monotonic()
            out, _ = child.communicate(timeout=60)
            # Held back while a local cluster starts, Ctrl-C acts once it has
            # started; then, as in every other case, at once.
            since = sent if when is PLANNING else time.monotonic()
            while processes_of_group(child.pid) and time.monotonic() < since + 2:
                time.sleep(0.05)
            assert processes_of_group(child.pid) == [] and time.monotonic() < since + 2, \
                "the command or a process of it still ran 2 s after Ctrl-C"
        finally:
            if child.poll() is None:
                os.killpg(child.pid, signal.SIGKILL)
    text = err.read_text()
    lines = [line for line in re.split(r"[\r\n]", text) if line.strip() and not BAR.search(line)]
    assert (child.returncode, lines) == (130, ["error: interrupted"]), text
    assert "Traceback" not in out + text
    left_as_it_was(earlier)
