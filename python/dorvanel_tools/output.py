"""Files written whole or not at all.

A command writes its results into a new temporary file in the target's
folder and moves that file over the target only once everything is written
(``os.replace``, which swaps the two in one step). Ctrl-C, a failed
connection, a full disk or any other error before that leaves the target as
it was and removes the temporary file.

``check_target`` runs before any work: a path a command could not write to
(an empty name, a folder, a missing or unwritable folder, a device or a file
of ``/proc``) is refused with its path, so that no planning time is lost to
it::

    check_target(args.out, "--out")           # first of all
    ...                                       # the long work
    with replacing(args.out) as out:          # at the end
        out.write(results)
"""

from __future__ import annotations

import os
import secrets
import stat
from contextlib import contextmanager
from typing import IO, Any, BinaryIO, ContextManager, Iterator, Literal, TextIO, Tuple, Union, overload

from dorvanel_tools.arguments import UsageError

PathName = Union[str, "os.PathLike[str]"]


def _temporary_beside(target: str) -> Tuple[int, str]:
    """A new empty file in ``target``'s folder, named after it: (descriptor, path)."""
    folder, name = os.path.split(target)
    while True:
        temporary = os.path.join(folder, f".{name}.{secrets.token_hex(4)}.tmp")
        try:
            # Mode 0o666 less the umask, as a file the command created directly would get.
            return os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666), temporary
        except FileExistsError:
            continue


def _remove(path: str) -> None:
    try:
        os.remove(path)
    except OSError:
        pass


def check_target(path: PathName, option: str) -> None:
    """Refuse, with ``UsageError`` naming ``option`` and ``path``, a path that ``replacing`` could not write."""
    name = os.fspath(path)
    shown = f"{option} {name!r}" if not name or name != name.strip() else f"{option} {name}"
    if not name:
        raise UsageError(f"{shown}: an empty name is no file to write to")
    target = os.path.realpath(name)  # a link is followed: the file it names is replaced
    folder = os.path.dirname(target)
    given_folder = os.path.dirname(name) or os.curdir
    if os.path.isdir(target):
        raise UsageError(f"{shown}: is a folder; name a file to write")
    if os.path.lexists(target):
        mode = os.stat(target).st_mode if os.path.exists(target) else 0
        if not stat.S_ISREG(mode):
            raise UsageError(f"{shown}: is not a regular file (a device or a pipe, say); "
                             "the results replace the file whole")
        if not os.access(target, os.W_OK):
            raise UsageError(f"{shown}: the file is read-only")
    elif not os.path.isdir(folder):
        raise UsageError(f"{shown}: there is no folder {given_folder} to write it in")
    try:
        descriptor, probe = _temporary_beside(target)
    except OSError as exc:
        raise UsageError(f"{shown}: cannot write in the folder {given_folder} ({exc.strerror or exc})") from None
    os.close(descriptor)
    _remove(probe)


@overload
def replacing(path: PathName, mode: Literal["w"] = "w") -> ContextManager[TextIO]: ...


@overload
def replacing(path: PathName, mode: Literal["wb"]) -> ContextManager[BinaryIO]: ...


def replacing(path: PathName, mode: str = "w") -> ContextManager[IO[Any]]:
    """A new file that replaces ``path`` when the ``with`` block ends without an exception.

    ``mode`` is ``"w"`` (text, UTF-8) or ``"wb"``. The file is written in
    ``path``'s folder (the folder of the file a link names, for a link) and
    moved over the target only when it is complete and flushed to disk; it
    keeps an existing target's permissions. On any exception, Ctrl-C
    included, the target is left as it was and the new file removed.
    """
    return _replacing(os.path.realpath(os.fspath(path)), mode)


@contextmanager
def _replacing(target: str, mode: str) -> Iterator[IO[Any]]:
    descriptor, temporary = _temporary_beside(target)
    try:
        with os.fdopen(descriptor, mode, encoding=None if "b" in mode else "utf-8") as out:
            yield out
            out.flush()
            os.fsync(out.fileno())
        if os.path.exists(target):
            os.chmod(temporary, stat.S_IMODE(os.stat(target).st_mode))
        os.replace(temporary, target)
    except BaseException as exc:
        _remove(temporary)
        if isinstance(exc, OSError) and exc.filename is None:
            exc.filename = target  # so that the message names the file that was not written
        raise
