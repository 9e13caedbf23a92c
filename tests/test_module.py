"""The module frame: submodules, names, class surface, and the version check."""

import json
import os
import re
import shutil
import subprocess
import sys

import pytest
from conftest import not_under_sanitizers

import dorvanel
import dorvanel.algorithms
import dorvanel.workspace
from dorvanel.algorithms import PathInfo, get_path_gbrs
from dorvanel.workspace import Edge, Graph, Vector2d, Vertex, Workspace

WORKSPACE_CLASSES = ("Vector2d", "Vertex", "Edge", "Graph", "Workspace")
ALGORITHMS_NAMES = ("PathInfo", "get_path_gbrs")

# Every member each class defines of its own; Python itself always puts
# __doc__ and __module__ into a class's namespace.
CLASS_MEMBERS = {
    Vector2d: {
        "__init__", "x", "y", "get_unit_vector", "get_angle_df", "__add__", "__iadd__",
        "__sub__", "__isub__", "__eq__", "__rshift__", "__lshift__", "__repr__",
    },
    Vertex: {"id", "__init__", "__repr__", "__eq__", "__hash__"},
    Edge: {"__init__", "endPointX", "endPointY", "__repr__", "__hash__", "__eq__"},
    Graph: {
        "__init__", "insert", "remove", "exists", "vertices", "edges",
        "get_dt_predecessors", "get_dt_successors",
    },
    Workspace: {
        "__init__", "grid_length", "set_mapping", "get_cord", "get_inv_cord", "graph",
        "__getitem__", "__setitem__",
    },
    PathInfo: {"__init__", "path", "cost"},
}
ALWAYS_PRESENT = {"__doc__", "__module__"}

# What the interpreter puts into every module object by itself.
MODULE_BOOKKEEPING = {"__doc__", "__file__", "__loader__", "__name__", "__package__", "__spec__"}


def _own_names(module):
    return set(vars(module)) - MODULE_BOOKKEEPING


@pytest.mark.parametrize(
    "module, name, doc",
    [
        (dorvanel, "dorvanel", "dorvanel for Prototyping."),
        (dorvanel.workspace, "dorvanel.workspace",
         "Workspace - The Lowest-Level Environmental Layout."),
        (dorvanel.algorithms, "dorvanel.algorithms", "Fast Algorithms Collection."),
    ],
)
def test_module_names_and_docstrings(module, name, doc):
    assert module.__name__ == name
    assert module.__doc__ == doc
    assert sys.modules[name] is module


def test_submodules_are_attributes_of_the_top_level_module():
    assert dorvanel.workspace is sys.modules["dorvanel.workspace"]
    assert dorvanel.algorithms is sys.modules["dorvanel.algorithms"]
    assert _own_names(dorvanel) == {"workspace", "algorithms"}
    assert _own_names(dorvanel.workspace) == set(WORKSPACE_CLASSES)
    assert _own_names(dorvanel.algorithms) == set(ALGORITHMS_NAMES)


@pytest.mark.parametrize(
    "submodule, expected",
    [("dorvanel.workspace", WORKSPACE_CLASSES), ("dorvanel.algorithms", ALGORITHMS_NAMES)],
)
def test_star_import_in_fresh_interpreter(submodule, expected):
    code = (
        "import json\n"
        "before = set(globals())\n"
        f"from {submodule} import *\n"
        "print(json.dumps(sorted(set(globals()) - before - {'before'})))\n"
    )
    out = subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, check=True
    ).stdout
    assert json.loads(out) == sorted(expected)


REGISTRATION_FAILURE = """
import sys, types

class RefusesDocstring(types.ModuleType):
    def __setattr__(self, name, value):
        if name == "__doc__":
            raise RuntimeError("no docstring here")
        super().__setattr__(name, value)

sys.modules["dorvanel.workspace"] = RefusesDocstring("dorvanel.workspace")
try:
    import dorvanel
except ImportError as error:
    print(repr(str(error)))
    print("dorvanel" in sys.modules)
"""


DEBRIS = """
import sys, types

class RefusesDocstring(types.ModuleType):
    def __setattr__(self, name, value):
        if name == "__doc__":
            raise RuntimeError("no docstring here")
        super().__setattr__(name, value)

theirs = sys.modules["dorvanel.algorithms"] = RefusesDocstring("dorvanel.algorithms")
try:
    import dorvanel
except ImportError as error:
    print(repr(str(error)))
# What the failed import entered is gone; what was there before stays.
print("dorvanel.workspace" in sys.modules, sys.modules["dorvanel.algorithms"] is theirs)
del sys.modules["dorvanel.algorithms"]
from dorvanel.workspace import Workspace
print(len(Workspace(2, 3, 1.0).graph.edges))
"""


def test_failed_import_leaves_nothing_behind():
    out = subprocess.run(
        [sys.executable, "-c", DEBRIS], capture_output=True, text=True, check=True
    ).stdout.splitlines()
    assert out == ["'RuntimeError: no docstring here'", "False True", "14"]


SUBINTERPRETER = r"""
import sys, _testcapi
if sys.argv[1] == "main first":
    import dorvanel
code = "try:\n import dorvanel\nexcept ImportError as e:\n print('ImportError:', e)"
_testcapi.run_in_subinterp(code)
from dorvanel.workspace import Workspace, Vector2d
from dorvanel.algorithms import get_path_gbrs
w = Workspace(3, 3, 1.0)
print(get_path_gbrs(w, Vector2d(0, 1), w[0, 0], {w[2, 2]}, {e: 1.0 for e in w.graph.edges}, 0.0).cost)
"""


@pytest.mark.parametrize("order", ["sub-interpreter first", "main first"])
def test_sub_interpreters_get_an_import_error(order):
    testcapi = pytest.importorskip("_testcapi", reason="expected: this interpreter has no _testcapi")
    del testcapi
    out = subprocess.run(
        [sys.executable, "-c", SUBINTERPRETER, order], capture_output=True, text=True,
        check=True, timeout=60,
    ).stdout.splitlines()
    assert out == ["ImportError: dorvanel does not support sub-interpreters: import it in the "
                   "main interpreter only", "4.0"]


def test_registration_failure_becomes_import_error_with_its_own_text():
    # A submodule already in sys.modules is reused; one that refuses its
    # docstring makes registration fail part-way.
    out = subprocess.run(
        [sys.executable, "-c", REGISTRATION_FAILURE], capture_output=True, text=True, check=True
    ).stdout.splitlines()
    assert out == ["'RuntimeError: no docstring here'", "False"]


@pytest.mark.parametrize(
    "obj, module, qualname",
    [
        (Vector2d, "dorvanel.workspace", "Vector2d"),
        (Vertex, "dorvanel.workspace", "Vertex"),
        (Edge, "dorvanel.workspace", "Edge"),
        (Graph, "dorvanel.workspace", "Graph"),
        (Workspace, "dorvanel.workspace", "Workspace"),
        (PathInfo, "dorvanel.algorithms", "PathInfo"),
        (get_path_gbrs, "dorvanel.algorithms", "get_path_gbrs"),
    ],
)
def test_module_and_full_names(obj, module, qualname):
    assert obj.__module__ == module
    assert obj.__name__ == qualname
    if isinstance(obj, type):
        assert repr(obj) == f"<class '{module}.{qualname}'>"


@pytest.mark.parametrize("cls", list(CLASS_MEMBERS), ids=lambda c: c.__name__)
def test_class_defines_only_its_own_members(cls):
    own = set(cls.__dict__)
    assert CLASS_MEMBERS[cls] <= own
    assert own - CLASS_MEMBERS[cls] <= ALWAYS_PRESENT
    assert not hasattr(cls, "_pybind11_conduit_v1_")
    for absent in ("__str__", "__lt__", "__le__", "__gt__", "__ge__", "__ne__", "__bool__",
                   "__len__", "__getstate__", "__setstate__", "__copy__", "__deepcopy__"):
        assert absent not in cls.__dict__


def _callables():
    for cls in CLASS_MEMBERS:
        for name, member in cls.__dict__.items():
            if name not in ALWAYS_PRESENT and not isinstance(member, property):
                yield pytest.param(getattr(cls, name), name, id=f"{cls.__name__}.{name}")
    yield pytest.param(get_path_gbrs, "get_path_gbrs", id="get_path_gbrs")


@pytest.mark.parametrize("func, name", list(_callables()))
def test_no_generated_signature_in_docstrings(func, name):
    doc = func.__doc__
    if doc is None:
        return
    assert not doc.lstrip().startswith(name + "(")
    assert "(self:" not in doc and ") ->" not in doc
    assert not re.search(r"^\s*\d+\. \(", doc, re.M)  # no numbered overload list


def test_unit_vector_docstring_starts_with_its_text():
    doc = Vector2d.get_unit_vector.__doc__
    assert doc.startswith("\n")
    assert doc.split("\n")[1].strip() == "Calculate and return the unit vector of the caller."
    assert Vector2d.__repr__.__doc__ is None


# --- the interpreter-version check, exercised with the other CPythons here ---

BUILD = f"{sys.version_info.major}.{sys.version_info.minor}"
PYENV_ROOT = os.environ.get("PYENV_ROOT", "/root/.pyenv")


def _installed_versions():
    names = []
    if shutil.which("pyenv"):
        result = subprocess.run(["pyenv", "versions", "--bare"], capture_output=True, text=True)
        if result.returncode == 0:
            names = result.stdout.split()
    if not names and os.path.isdir(os.path.join(PYENV_ROOT, "versions")):
        names = os.listdir(os.path.join(PYENV_ROOT, "versions"))
    return names


def _other_interpreters():
    found = []
    for name in sorted(set(_installed_versions())):
        m = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)", name)
        if not m:
            continue
        major, minor = int(m.group(1)), int(m.group(2))
        if (major, minor) < (3, 7) or f"{major}.{minor}" == BUILD:
            continue
        exe = os.path.join(PYENV_ROOT, "versions", name, "bin", "python")
        if os.access(exe, os.X_OK):
            found.append(pytest.param(exe, id=name))
    if not found:
        found.append(pytest.param(None, id="none", marks=pytest.mark.skip(
            reason=f"expected on this machine: no CPython >= 3.7 other than {BUILD} under pyenv")))
    return found


IMPORT_PLAIN_COPY = """
import json, sys
sys.path.insert(0, sys.argv[1])
try:
    import dorvanel
except ImportError as e:
    print(json.dumps({"error": str(e), "type": type(e).__name__, "version": sys.version}))
else:
    print(json.dumps({"loaded": dorvanel.__file__, "version": sys.version}))
"""


@pytest.fixture(scope="module")
def plain_copy(tmp_path_factory):
    """The installed extension copied under the plain name dorvanel.so."""
    directory = tmp_path_factory.mktemp("plain")
    shutil.copyfile(dorvanel.__file__, directory / "dorvanel.so")
    return directory


def _import_with(python, directory):
    result = subprocess.run(
        [python, "-I", "-c", IMPORT_PLAIN_COPY, str(directory)],
        capture_output=True, text=True, timeout=120,
    )
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def test_plain_copy_loads_in_the_build_interpreter(plain_copy):
    outcome = _import_with(sys.executable, plain_copy)
    assert outcome.get("loaded") == str(plain_copy / "dorvanel.so")


@not_under_sanitizers  # a sanitized build cannot load into another interpreter at all
@pytest.mark.parametrize("python", _other_interpreters())
def test_version_mismatch_refuses_import(python, plain_copy):
    outcome = _import_with(python, plain_copy)
    assert "loaded" not in outcome, f"{python} imported a module built for {BUILD}"
    message = outcome["error"]
    # The dynamic loader reports "<path>: <reason>" before the module's own
    # check can run (an interpreter far from the build one lacks symbols).
    if "dorvanel.so: " in message:
        reason = message.split("dorvanel.so: ", 1)[1]
        pytest.skip(f"expected for an interpreter this far from {BUILD}: its dynamic loader "
                    f"refuses the module before the module's own check runs ({reason})")
    assert outcome["type"] == "ImportError"
    assert message == (
        f"Python version mismatch: module was compiled for Python {BUILD}, "
        f"but the interpreter version is incompatible: {outcome['version']}."
    )
