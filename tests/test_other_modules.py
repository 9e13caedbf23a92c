"""Other modules built with the same pybind11 share its process-wide internals
with dorvanel: importing dorvanel, before them or after, must change nothing
in how they behave.

The other module (othermodule/othermod.cpp) is built at test time, with the
compiler that built dorvanel, and exercised in three child interpreters:
without dorvanel, with dorvanel imported before it, and after it.
"""

import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).with_name("othermodule")))
import build_othermod as othermodule  # noqa: E402

SCRIPT = textwrap.dedent("""
    import copy, gc, pickle, sys, weakref
    if sys.argv[1] == "before":
        import dorvanel
    import othermod
    if sys.argv[1] == "after":
        import dorvanel

    def show(what, make):
        try:
            print(what, "->", make())
        except Exception as e:
            print(what, "->", type(e).__name__, e)

    class Sub(othermod.Plain):
        def __init__(self, v):
            super().__init__(v + 1)

    for batch in range(3):
        kept = []
        def keep(x):
            kept.append(x)
            return x
        show("Plain", lambda: keep(othermod.Plain(1)).value)
        show("Plain.twin", lambda: keep(keep(othermod.Plain(2)).twin()).value)
        show("Shared", lambda: keep(othermod.Shared(3)).value)
        show("Shared.same", lambda: keep(keep(othermod.Shared(4)).same()) is kept[-1])
        show("subclass", lambda: (keep(Sub(5)).value, type(kept[-1]).__name__))
        show("pickle", lambda: [keep(pickle.loads(pickle.dumps(othermod.Pickled("p"), protocol))).text
                                for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1)])
        show("copy", lambda: keep(copy.copy(othermod.Plain(6))).value)
        show("deepcopy", lambda: keep(copy.deepcopy(othermod.Plain(7))).value)
        def dynamic():
            d = keep(othermod.Dynamic())
            d.extra = [d]
            return d.value, d.extra[0] is d, sorted(vars(d))
        show("dynamic_attr", dynamic)
        show("alive while kept", othermod.live)
        probes = [weakref.ref(x) for x in kept]
        del kept
        gc.collect()
        show("alive after", lambda: (othermod.live(), [p() for p in probes if p() is not None]))
""")


@pytest.fixture(scope="module")
def othermod_dir(tmp_path_factory):
    if othermodule.compiler() is None:
        pytest.skip("expected: no working C++ compiler to build the other pybind11 module")
    pytest.importorskip("pybind11", reason="expected: pybind11 is installed with the test extra")
    directory = tmp_path_factory.mktemp("othermod")
    othermodule.build(directory)
    return directory


def run(directory, order, code=SCRIPT):
    proc = subprocess.run([sys.executable, "-c", code, order], capture_output=True, text=True,
                          cwd=directory, timeout=120)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


def test_the_other_module_shares_the_internals(othermod_dir):
    # Else the comparison below would show nothing.
    code = "import dorvanel, othermod; print(othermod.Plain.__base__ is dorvanel.workspace.Vertex.__base__)"
    assert run(othermod_dir, "", code) == "True\n"


def test_importing_dorvanel_changes_nothing_in_the_other_module(othermod_dir):
    alone = run(othermod_dir, "without")
    assert "Plain -> 1\n" in alone and "alive after -> (0, [])\n" in alone, alone
    assert run(othermod_dir, "before") == alone
    assert run(othermod_dir, "after") == alone


def test_our_classes_cannot_be_combined_with_another_modules(othermod_dir):
    # An object of such a class would need the library's layout for several
    # values, which ours do not have: making one is refused.
    code = textwrap.dedent("""
        import othermod
        from dorvanel.workspace import Vertex

        class Both(Vertex, othermod.Plain):
            pass

        try:
            Both(1)
        except TypeError as e:
            print(e)
    """)
    assert run(othermod_dir, "", code) == (
        "cannot create 'Both' instances: dorvanel.workspace.Vertex cannot be combined with other "
        "bound classes\n")
