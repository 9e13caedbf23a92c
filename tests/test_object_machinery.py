"""The interpreter's own object machinery on objects of ours: `__class__`
assignment, weak references and finalizers, the cycle collector.

Each case runs in a child interpreter with PYTHONMALLOC=debug, whose allocator
checks every block it frees and fills freed memory, so that a crash or a
stale object fails the test instead of the run (under the sanitizers the
child keeps their allocator, which checks every access).
"""

import os
import subprocess
import sys
import textwrap

import pytest

from conftest import SANITIZED

PRELUDE = textwrap.dedent("""
    import gc, weakref
    from dorvanel.algorithms import PathInfo, get_path_gbrs
    from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

    def route():
        w = Workspace(2, 2, 1.0)
        return get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[1, 1]}, {e: 1.0 for e in w.graph.edges}, 1.0)

    # Constructor arguments of each class, and a member reference of it where
    # one exists: a plain object with the collector's header.
    ARGS = {Vector2d: (1.0, 2.0), Vertex: (1,), Edge: (Vertex(1), Vertex(2)), Graph: (),
            Workspace: (2, 2, 1.0), PathInfo: ()}
    MEMBER = {Vertex: lambda: Edge(Vertex(1), Vertex(2)).endPointX,
              Edge: lambda: route().path[0], Graph: lambda: Workspace(2, 2, 1.0).graph}

    # What an object of ours holds, whatever its class.
    def value(obj):
        if isinstance(obj, Vector2d):
            return obj.x, obj.y
        if isinstance(obj, Graph):
            return sorted(map(repr, obj.edges))
        if isinstance(obj, Workspace):
            return value(obj.graph)
        if isinstance(obj, PathInfo):
            return [repr(e) for e in obj.path], obj.cost
        return repr(obj)

    def churn():
        junk = [Workspace(2, 2, 1.0) for _ in range(10)] + [Edge(Vertex(i), Vertex(i)) for i in range(200)]
        del junk
        gc.collect()
""")


def run_child(body):
    """The lines that `body` prints in a child interpreter, which must exit
    normally."""
    env = dict(os.environ, PYTHONMALLOC="malloc" if SANITIZED else "debug")
    proc = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, f"status {proc.returncode}:\n{proc.stdout[-2000:]}\n{proc.stderr[-3000:]}"
    return proc.stdout.splitlines()


# Python subclasses of each kind. The base already has a weak-reference slot,
# so a class asking for one cannot be made, and is refused by the interpreter
# at its definition.
SUBCLASS_KINDS = {
    "__slots__ = ()": "{'__slots__': ()}",
    "slots with fields": "{'__slots__': ('a', 'b')}",
    "__dict__": "{}",
    "__weakref__": "{'__slots__': ('__weakref__',)}",
}


# In both directions between each class of ours and its subclass, and between
# two subclasses of the same kind: the interpreter refuses the assignment, or
# the object keeps its value, its collector tracking and its life. (The child
# exits normally only if every case ran.)
@pytest.mark.parametrize("kind", sorted(SUBCLASS_KINDS))
def test_class_assignment_is_refused_or_sound(kind):
    lines = run_child(f"""
        def try_assign(obj, new):
            tracked, held = gc.is_tracked(obj), value(obj)
            try:
                obj.__class__ = new
            except TypeError:
                return "refused"
            works = type(obj) is new and gc.is_tracked(obj) == tracked and value(obj) == held
            del obj
            churn()
            return "sound" if works else "accepted, then tracked %s" % (not tracked)

        import sys
        for cls, args in ARGS.items():
            try:
                sub = type("Sub", (cls,), {SUBCLASS_KINDS[kind]})
                sibling = type("Sibling", (cls,), {SUBCLASS_KINDS[kind]})
            except TypeError:
                print(cls.__name__, "cannot be subclassed so")
                continue
            pairs = [("plain -> sub", cls(*args), sub), ("sub -> plain", sub(*args), cls),
                     ("sub -> sibling", sub(*args), sibling)]
            if cls in MEMBER:
                pairs.append(("member reference -> sub", MEMBER[cls](), sub))
            for name, obj, new in pairs:
                # Names the case if it crashes.
                print(cls.__name__, name, file=sys.stderr, flush=True)
                print(cls.__name__, name, "=", try_assign(obj, new))
                del obj
                churn()
    """)
    outcomes = dict(line.split(" = ") for line in lines if " = " in line)
    # Only a subclass's object may take another subclass: whether an object
    # has the collector's header is answered from its class, and a plain
    # object has none (a member reference has one), a subclass's always.
    for case, outcome in outcomes.items():
        allowed = ("sound", "refused") if case.endswith("sub -> sibling") else ("refused",)
        assert outcome in allowed, (case, outcome)


# While a member reference is being freed, code may run that reads the same
# member again: a weak reference's callback, a finalizer, or the __del__ of
# an object that only the callback held. It must get a new reference, which
# then works like any other.
REVIVAL_ROUTES = {
    "weakref callback": "kept.append(weakref.ref(x, lambda _: got.append(READ)))",
    "weakref.finalize": "weakref.finalize(x, lambda: got.append(READ))",
    "__del__ of a holder": "kept.append(weakref.ref(x, Holder().ignore))",
}
MEMBERS = {
    "Edge.endPointX": ("Edge(Vertex(1), Vertex(2))", "owner.endPointX"),
    "Workspace.graph": ("Workspace(2, 2, 1.0)", "owner.graph"),
    "PathInfo.path[0]": ("route()", "owner.path[0]"),
}


@pytest.mark.parametrize("member", sorted(MEMBERS))
@pytest.mark.parametrize("route", sorted(REVIVAL_ROUTES))
def test_code_run_while_a_member_reference_dies_cannot_revive_it(route, member):
    make, read = MEMBERS[member]
    lines = run_child(f"""
        got, kept = [], []

        class Holder:
            def ignore(self, _):
                pass

            def __del__(self):
                got.append({read})

        owner = {make}
        x = {read}
        expected = value(x)
        {REVIVAL_ROUTES[route].replace("READ", read)}
        del x
        churn()
        again = got[0]
        churn()
        print(len(got), value(again) == expected, again is {read})
    """)
    assert lines == ["1 True True"]


# A Python subclass whose class attribute holds one of its own objects is a
# cycle through the object's reference to its class, which only the class of
# ours can show the collector (a subclass leaves it to its base).
def test_a_subclass_held_by_its_own_object_is_collected():
    lines = run_child("""
        classes = []
        for cls, args in ARGS.items():
            for body in ({}, {"__slots__": ()}):
                sub = type("Sub", (cls,), dict(body))
                sub.instance = sub(*args)
                classes.append(weakref.ref(sub))
                del sub
        gc.collect()
        print(sum(c() is not None for c in classes), "of", len(classes))
    """)
    assert lines == ["0 of 12"]
