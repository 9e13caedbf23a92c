"""What every fuzzed program runs against.

A program (see program.py) is a list of Python statements executed one by one
in a namespace made by `namespace()`: the module's names, a few slots of
values of each kind that statements read and overwrite, and the hostile
objects below. A hostile object runs an *act*, itself a statement of the
program's language, whenever the interpreter or the module asks it anything,
so hooks can raise, edit what is being converted, drop the workspace or call
back into the module while a native call is under way.
"""

# copy, copyreg, pickle and weakref are here for the programs to use.
import copy  # noqa: F401
import copyreg  # noqa: F401
import gc
import pickle  # noqa: F401
import signal
import weakref  # noqa: F401

from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace
from program import SLOTS

try:
    # The other pybind11 module of tests/othermodule, which run.sh builds.
    import othermod
except ImportError:
    othermod = None

inf = float("inf")
nan = float("nan")
INT_MIN, INT_MAX = -(2**31), 2**31 - 1
CLASSES = (Vector2d, Vertex, Edge, Graph, Workspace, PathInfo)
# The binding library's common base of every bound class; other extension
# modules in the process may share it.
BASE = Vertex.__base__
collect = gc.collect

# Hooks may call back into the module, whose calls may run hooks again: beyond
# this depth, or once a statement has run this many hooks, a hook does
# nothing, so that nesting stays cheap (a hooked Edge.__init__ whose act
# builds edges would otherwise fan out without end). `recurse()` alone ignores
# both; it recurses until the interpreter stops it.
MAX_HOOK_DEPTH = 3
HOOKS_PER_STATEMENT = 100
_depth = 0
_hooks_left = HOOKS_PER_STATEMENT
_namespace = {}
_compiled = {}
# BaseExceptions that are not Exceptions raised by hooks during the current
# statement: the harness checks whether they came out of the statement.
raised_in_hooks = []
# Acts run so far, and calls whose cost dict, reused, gave what a fresh read
# of a copy did not (see compared_search).
acts_run = 0
stale_reuses = []


def compiled(source):
    code = _compiled.get(source)
    if code is None:
        if len(_compiled) > 4096:
            _compiled.clear()
        code = _compiled[source] = compile(source, "<fuzz>", "exec")
    return code


def run(act):
    """Runs a hook's act in the program's namespace."""
    global _depth, _hooks_left
    if act is None:
        return
    if not act.startswith("recurse"):
        if _depth >= MAX_HOOK_DEPTH or _hooks_left <= 0:
            return
        _hooks_left -= 1
    global acts_run
    acts_run += 1
    _depth += 1
    try:
        exec(compiled(act), _namespace)
    except BaseException as e:
        if not isinstance(e, Exception):
            raised_in_hooks.append(type(e))
        raise
    finally:
        _depth -= 1


def begin_statement():
    global _hooks_left
    _hooks_left = HOOKS_PER_STATEMENT
    del raised_in_hooks[:]


def recurse():
    """A conversion hook that fails by converting itself again."""
    return Vector2d(Num(0.0, "recurse()"), 0.0).x


def E(a, b):
    return Edge(Vertex(a), Vertex(b))


def grow(g, n=200):
    """Enough insertions to move every container of the graph."""
    for k in range(1000, 1000 + n):
        g.insert(E(k, k + 1))


def empty(g):
    for k in range(64):
        g.remove(Vertex(k))


def _inside_program(frame):
    while frame is not None:
        if frame.f_code.co_filename == "<fuzz>":
            return True
        frame = frame.f_back
    return False


def alarm(act, seconds):
    """Runs `act` from a signal handler after `seconds` of CPU time, wherever
    the program then is (a native call may be under way); ignored once the
    program is over. Timing makes this the one nondeterministic statement.
    SIGVTALRM, because libFuzzer's own timeout runs on SIGALRM."""

    def handler(signum, frame):
        if _inside_program(frame):
            run(act)

    signal.signal(signal.SIGVTALRM, handler)
    signal.setitimer(signal.ITIMER_VIRTUAL, seconds)


# What reinit() constructs each class with.
REINIT_ARGS = {Vector2d: (1.0, 2.0), Vertex: (5,), Edge: (Vertex(1), Vertex(2)), Graph: (),
               Workspace: (2, 2, 1.0), PathInfo: ()}


def reinit(i):
    """Runs __init__ again on U[i], whose own construction may be under way
    (a hook or a handler running inside it)."""
    x = _namespace["U"][i]
    for cls in CLASSES:
        if isinstance(x, cls):
            cls.__init__(x, *REINIT_ARGS[cls])


if othermod is not None:

    class OtherSub(othermod.Plain):
        def __init__(self, v):
            super().__init__(v + 1)


def costs(w, value=1.0):
    return {e: value for e in w.graph.edges}


def search(i=0, j=0):
    """A query on the current slots, for hooks that re-enter the search."""
    ns = _namespace
    return get_path_gbrs(ns["ws"][i], ns["vec"][j], ns["vtx"][j], ns["S"][i], ns["D"][i], 1.0)


def _outcome(args):
    try:
        p = get_path_gbrs(*args)
    except BaseException as e:  # noqa: BLE001 - compared, then raised again
        return e, (type(e), str(e))
    cost = "nan" if p.cost != p.cost else p.cost.hex()
    return p, (cost, [(e.endPointX.id, e.endPointY.id) for e in p.path])


def compared_search(*args):
    """get_path_gbrs(*args), then the same with a copy of its cost dict (which
    no earlier call read, so it is read afresh), then with the dict itself
    again. Unless a hook or handler ran meanwhile, the three must agree: a
    conversion kept from an earlier call must give what a fresh read gives."""
    acts = acts_run
    result, first = _outcome(args)
    if len(args) == 6 and type(args[4]) is dict:
        fresh = _outcome(args[:4] + (dict(args[4]),) + args[5:])[1]
        again = _outcome(args)[1]
        if acts_run == acts and not first == fresh == again:
            stale_reuses.append(f"{first} / fresh {fresh} / again {again}")
    if isinstance(result, BaseException):
        raise result
    return result


class FSub(float):
    pass


class ISub(int):
    pass


class Num:
    """A number whose every conversion runs its act first."""

    def __init__(self, value, act=None):
        self.value, self.act = value, act

    def __float__(self):
        run(self.act)
        return float(self.value)

    def __index__(self):
        run(self.act)
        return self.value

    def __int__(self):
        run(self.act)
        return int(self.value)

    def __repr__(self):
        run(self.act)
        return "Num"


class Seq:
    """A sequence (a pair of floats, say) whose length and items run its act;
    `n` makes it lie about its length."""

    def __init__(self, items, act=None, n=None):
        self.items, self.act, self.n = list(items), act, n

    def __len__(self):
        run(self.act)
        return len(self.items) if self.n is None else self.n

    def __getitem__(self, i):
        run(self.act)
        return self.items[i]


class HSet(set):
    """A set whose iteration and length run its act."""

    def __init__(self, items=(), act=None):
        super().__init__(items)
        self.act = act

    def __iter__(self):
        run(self.act)
        return set.__iter__(self)

    def __len__(self):
        run(self.act)
        return set.__len__(self)


class HDict(dict):
    """A dict whose reading methods run its act."""

    def __init__(self, items=(), act=None):
        super().__init__(items)
        self.act = act

    def __iter__(self):
        run(self.act)
        return dict.__iter__(self)

    def __len__(self):
        run(self.act)
        return dict.__len__(self)

    def __getitem__(self, key):
        run(self.act)
        return dict.__getitem__(self, key)

    def items(self):
        run(self.act)
        return dict.items(self)

    def keys(self):
        run(self.act)
        return dict.keys(self)


class Liar:
    """Equal to everything, with a chosen hash: poses as any set member or key."""

    def __init__(self, h=0, act=None):
        self.h, self.act = h, act

    def __hash__(self):
        run(self.act)
        return self.h

    def __eq__(self, other):
        run(self.act)
        return True


def _hostile_subclass(base):
    def __hash__(self):
        run(self.act)
        return base.__hash__(self)

    def __eq__(self, other):
        run(self.act)
        return base.__eq__(self, other)

    def __repr__(self):
        run(self.act)
        return base.__repr__(self)

    return type("Hostile" + base.__name__, (base,), {
        "act": None, "__hash__": __hash__, "__eq__": __eq__, "__repr__": __repr__})


HOSTILE = {cls: _hostile_subclass(cls) for cls in CLASSES}
# Subclasses without a __dict__: of the same layout as their base, and with
# slots of their own (for __class__ assignment).
SLOTTED = {cls: type("Slotted" + cls.__name__, (cls,), {"__slots__": ()}) for cls in CLASSES}
FIELDED = {cls: type("Fielded" + cls.__name__, (cls,), {"__slots__": ("a", "b")}) for cls in CLASSES}


def sub(cls, act, *args):
    """An instance of the hostile Python subclass of `cls`, made with `args`."""
    obj = HOSTILE[cls](*args)
    obj.act = act
    return obj


def new(cls):
    """An object of `cls` that no constructor ever ran on."""
    return cls.__new__(cls)


_mixes = {}


def mix(*bases):
    """A Python class deriving from several bound classes at once."""
    if bases not in _mixes:
        _mixes[bases] = type("Mix", bases, {})
    return _mixes[bases]


# Class-level slot assignment: (class, name) -> what the class's own
# dictionary held before (or _MISSING) and the implementation a replacement
# calls on to.
_MISSING = object()
_saved = {}

# Slots our classes do not define, with what a replacement answers.
_EXTRA_SLOTS = {
    "__float__": lambda self, *a: 1.0,
    "__index__": lambda self, *a: 1,
    "__int__": lambda self, *a: 1,
    "__len__": lambda self, *a: 2,
    "__iter__": lambda self, *a: iter((1.0, 2.0)),
    "__getitem__": lambda self, i, *a: (1.0, 2.0)[i],
    "__del__": lambda self, *a: None,
}


def setslot(cls, name, act, none=False):
    """Replaces `cls.<name>` by a function that runs `act` and then does what
    the class did before (or, with `none`, sets it to None)."""
    key = (cls, name)
    if key not in _saved:
        _saved[key] = (cls.__dict__.get(name, _MISSING), getattr(cls, name, None))
    implementation = _saved[key][1]
    if implementation is None:
        implementation = _EXTRA_SLOTS.get(name, lambda self, *a: None)

    def replacement(self, *args):
        run(act)
        return implementation(self, *args)

    setattr(cls, name, None if none else replacement)


def restore_slots():
    for (cls, name), (entry, _) in _saved.items():
        if entry is _MISSING:
            if name in cls.__dict__:
                delattr(cls, name)
        else:
            setattr(cls, name, entry)
    _saved.clear()


def namespace():
    """A new program namespace: the names above and fresh slots of values."""
    global _namespace
    ns = {name: value for name, value in globals().items() if not name.startswith("_")}
    w = Workspace(3, 3, 1.0)
    ns.update(
        vec=[Vector2d(0.0, 1.0), Vector2d(1.0, 0.0), Vector2d(-2.5, 3.0)],
        vtx=[Vertex(0), Vertex(4), Vertex(8)],
        edg=[E(0, 1), E(1, 2), E(4, 5)],
        gr=[Graph(), w.graph, Graph()],
        ws=[w, Workspace(), Workspace(2, 2, 0.5)],
        pi=[PathInfo(), PathInfo(), PathInfo()],
        S=[{Vertex(8)}, {E(7, 8)}, set()],
        D=[costs(w), costs(w, 0.5), {}],
        obj=[None] * SLOTS,
        U=[new(Workspace), new(Graph), new(Vertex)],
    )
    for g in ns["gr"][0], ns["gr"][2]:
        for e in ns["edg"]:
            g.insert(e)
    _namespace = ns
    return ns


def reset():
    """Undoes what a program did to the process: slot assignments and the
    namespace (hooks may still hold objects; they are collected here)."""
    global _depth, _namespace
    signal.setitimer(signal.ITIMER_VIRTUAL, 0)
    signal.signal(signal.SIGVTALRM, signal.SIG_IGN)
    restore_slots()
    _namespace = {}
    _depth = 0
    del raised_in_hooks[:]
    gc.collect()


def check_no_stale_reuse():
    found, stale_reuses[:] = stale_reuses[:], []
    assert not found, f"a reused cost dict gave what a fresh read did not: {found[0]}"


def check_module_works(other=True):
    """The module still plans a known route on a fresh grid; and, with
    `other`, every object of the other module is gone and it still works."""
    check_no_stale_reuse()
    w = Workspace(5, 5, 1.0)
    path = get_path_gbrs(w, Vector2d(0.0, 1.0), Vertex(0), {Vertex(24)}, costs(w), 1.0)
    ids = [(e.endPointX.id, e.endPointY.id) for e in path.path]
    assert path.cost == 8.0 + 1.5707963267948966, f"fresh 5x5 search: cost {path.cost!r}"
    assert len(ids) == 8 and ids[0][0] == 0 and ids[-1][1] == 24, f"fresh 5x5 search: {ids}"
    assert repr(Vertex(3)) == "<Vertex: 3>" and hash(Vertex(3)) == hash(Vertex(3))
    if other and othermod is not None:
        alive = othermod.live()
        assert alive == 0, f"othermod: {alive} C++ objects outlive the program"
        assert othermod.Plain(3).value == 3 and othermod.live() == 0, "othermod.Plain(3)"
