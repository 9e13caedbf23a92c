#!/usr/bin/env python3
"""Checks that every guard of the module and of the dorvanel command has a test that fails without it.

    tools/mutants.py [--list] [NAME ...]

For each guard in GUARDS (or only those whose name contains one of the NAMEs)
it removes or replaces the guard's code in a copy of the source tree, rebuilds
and installs that copy into a throwaway virtual environment, and runs the
tests that should catch the change. Each mutant is then KILLED (by the first
test that failed), SURVIVED (every named test passed: a guard that no test
checks), or BROKEN (its code fragment is not found exactly once, the mutated
tree does not build, or the tests cannot run: fix the row). Before the
mutants, the unmutated tree is built and all the named tests must pass.

Exits non-zero when any mutant survived or is broken.

Environment:
  DORVANEL_MUTANTS_DIR        the copy of the tree, its build directory and the
                              environment (default: /tmp/dorvanel-mutants); kept
                              between runs, so that each rebuild compiles only
                              the file that changed
  PYTHON                      interpreter to build for (default: this one)
  CMAKE_BUILD_PARALLEL_LEVEL  compile jobs (default: 2)

A guard is a row: the file (relative to the tree, or `pybind11/...` for a
header of the binding library installed in the environment), the exact
fragment to change (it must occur once), what replaces it (nothing by
default), and the test node ids that must catch it.
"""

import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

EDIT_FROM_HANDLER = "tests/test_interrupts.py::test_a_handler_cannot_edit_the_workspace_being_searched"
SIGINT = "tests/test_interrupts.py::test_sigint_stops_a_long_call_at_once"
FAULT_INJECTION = ("tests/test_out_of_memory.py::"
                   "test_every_failed_allocation_is_a_memory_error_and_leaves_all_consistent")
EXHAUSTED_MEMORY = "tests/test_out_of_memory.py"
KEPT_COSTS = "tests/test_kept_costs.py::test_a_reused_dict_gives_what_a_fresh_read_gives"
GRID_SIGINT = "tests/test_grid_planner.py::test_sigint_stops_a_long_call_at_once"
SHORT_PHASES = "tests/test_interrupts.py::test_a_signal_in_a_short_phase_is_handled_within_it"
MACHINERY = "tests/test_object_machinery.py::"
CTRL_C = "tests/test_out_files.py::test_ctrl_c_stops_every_process_and_leaves_the_file_as_it_was"


def guard(name, file, find, tests, replace=""):
    return {"name": name, "file": file, "find": find, "replace": replace, "tests": tests}


GUARDS = [
    # Edits of the workspace being searched, from a signal handler.
    guard("edit guard: Graph.insert(Edge)", "src/binding/register_graph.cpp",
          "begin_edit(g);\n               g.insert(item);",
          [EDIT_FROM_HANDLER + "[Graph.insert(Edge)]"], replace="g.insert(item);"),
    guard("edit guard: Graph.insert(Vertex)", "src/binding/register_graph.cpp",
          "begin_edit(g);\n                 g.insert(v);",
          [EDIT_FROM_HANDLER + "[Graph.insert(Vertex)]"], replace="g.insert(v);"),
    guard("edit guard: Graph.remove(Edge)", "src/binding/register_graph.cpp",
          "begin_edit(g);\n                g.remove(item);",
          [EDIT_FROM_HANDLER + "[Graph.remove(Edge)]"], replace="g.remove(item);"),
    guard("edit guard: Graph.remove(Vertex)", "src/binding/register_graph.cpp",
          "begin_edit(g);\n                 g.remove(v);",
          [EDIT_FROM_HANDLER + "[Graph.remove(Vertex)]"], replace="g.remove(v);"),
    guard("edit guard: set_mapping and __setitem__", "src/binding/register_workspace.cpp",
          "begin_edit(w);\n    w.set_mapping(v, c);", [EDIT_FROM_HANDLER],
          replace="w.set_mapping(v, c);"),
    guard("edit guard: the graph of a workspace being read", "src/binding/search_session.cpp",
          "if (&w->graph == &graph)\n            refuse_edit();", [EDIT_FROM_HANDLER]),
    # Signal checks of long loops.
    guard("signal check: grid constructor, its binding", "src/binding/register_workspace.cpp",
          "construct_owner<Workspace>(self, n, m, l, &check_signals);",
          [SIGINT + "[grid constructor, placing cells]"],
          replace="construct_owner<Workspace>(self, n, m, l);"),
    guard("signal check: grid constructor, cells", "src/workspace/workspace.cpp",
          "check.tick();\n            const Vertex v(i * m + j);\n            graph.insert(v);",
          [SIGINT + "[grid constructor, placing cells]"],
          replace="const Vertex v(i * m + j);\n            graph.insert(v);"),
    guard("signal check: grid constructor, edges", "src/workspace/workspace.cpp",
          "check.tick();\n            const Vertex v(i * m + j);\n            Vertex targets[4];",
          [SIGINT + "[grid constructor, joining cells]"],
          replace="const Vertex v(i * m + j);\n            Vertex targets[4];"),
    guard("signal check: search, its binding", "src/binding/register_algorithms.cpp",
          "session.node_pool(), &check_signals);", [SIGINT + "[search]"],
          replace="session.node_pool(), nullptr);"),
    guard("signal check: search loop", "src/algorithms/gbrs.cpp",
          "check.tick();\n        const FrontierEntry top", [SIGINT + "[search]"],
          replace="const FrontierEntry top"),
    guard("signal check: cost dict of floats", "src/binding/casters.cpp",
          "out.push_back(*edge, cost);\n        if (++read % kCheckEvery == 0)\n            check_signals();",
          [SIGINT + "[converting a cost dict of float]"],
          replace="out.push_back(*edge, cost);\n        ++read;"),
    guard("signal check: cost dict converted through hooks", "src/binding/casters.cpp",
          "if (++read % kCheckEvery == 0)\n            check_signals();\n        const Edge* key",
          [SIGINT + "[converting a cost dict of numpy float32]"],
          replace="++read;\n        const Edge* key"),
    guard("signal check: cost dict held for conversion hooks", "src/binding/casters.cpp",
          "Py_INCREF(value);\n            if (items_.size() % kCheckEvery == 0)\n"
          "                check_signals();",
          [SIGINT + "[converting a 1000 x 1000 cost dict of numpy float32]"],
          replace="Py_INCREF(value);"),
    guard("signal check: letting go of a cost dict's items", "src/binding/casters.cpp",
          "release_next();\n            if (released_ % kCheckEvery == 0)\n"
          "                check_signals();",
          [SHORT_PHASES], replace="release_next();"),
    guard("signal check: laying costs out, its binding", "src/binding/kept_costs.cpp",
          "list_, &check_signals);", [SHORT_PHASES], replace="list_);"),
    guard("signal check: laying costs out", "src/algorithms/out_edge_costs.h",
          "check.tick();\n            const uint32_t n", [SHORT_PHASES], replace="const uint32_t n"),
    guard("signal check: set of goals", "src/binding/casters.h",
          "if (items.size() % kCheckEvery == 0)\n            check_signals();",
          [SIGINT + "[converting a set of goals]"]),
    guard("signal check: reading a set", "src/binding/casters.h",
          "if (i % kCheckEvery == kCheckEvery - 1)\n            check_signals();\n"
          "        PyObject* element",
          [SIGINT + "[reading graph.edges]"], replace="PyObject* element"),
    # The grid planner's stop checks: every long loop of the tools' core, the
    # threads of a batch, and the poll that runs the interpreter's handlers.
    guard("grid planner stop check: the exact search", "src/tools_core/exact_search.cpp",
          "stop.tick();\n        ++route.expanded;", [GRID_SIGINT + "[route]"],
          replace="++route.expanded;"),
    guard("grid planner stop check: a distance field", "src/tools_core/distance_field.cpp",
          "stop.tick();\n\n        // Every state", [GRID_SIGINT + "[distances]"],
          replace="// Every state"),
    guard("grid planner stop check: following a field", "src/tools_core/distance_field.cpp",
          "stop.tick();\n            ++route.expanded;", [GRID_SIGINT + "[following a field]"],
          replace="++route.expanded;"),
    guard("grid planner stop check: a batch's other threads stop with the caller",
          "src/tools_core/parallel_for.cpp",
          "return static_cast<Crew*>(self)->stopped_.load(std::memory_order_relaxed);",
          [GRID_SIGINT + "[batch]"], replace="return false;"),
    guard("grid planner stop check: the caller asks while it waits for the others",
          "src/tools_core/parallel_for.cpp",
          "if (!stopped_.load() && caller_poll_ != nullptr) {",
          [GRID_SIGINT + "[batch, its caller waiting]"], replace="if (false) {"),
    guard("grid planner stop check: a raising handler stops the work",
          "src/tools_binding/signal_poll.cpp",
          "if (PyErr_CheckSignals() == 0)\n        return false;", [GRID_SIGINT],
          replace="PyErr_CheckSignals();\n    return false;"),
    guard("signal check: a raising handler ends the call", "src/binding/casters.cpp",
          "if (PyErr_CheckSignals() != 0)\n        throw py::error_already_set();", [SIGINT],
          replace="PyErr_CheckSignals();"),
    # Construction: the library's own check that ignores a second __init__,
    # and the mark that makes a value count as constructed.
    guard("construction mark: a second __init__ is ignored", "pybind11/pybind11.h",
          "if (self_value_and_holder.instance_registered()) {\n"
          "                return none().release().ptr();\n            }",
          ["tests/test_interrupts.py::test_a_handler_constructing_the_workspace_again_is_ignored"]),
    guard("construction mark: registered after construction", "src/binding/pybind11_internals.h",
          "v_h.set_holder_constructed();\n    v_h.set_instance_registered();",
          ["tests/test_interrupts.py::test_a_handler_constructing_the_workspace_again_is_ignored"],
          replace="v_h.set_holder_constructed();"),
    # Allocation failures.
    guard("allocation check: new owner", "src/binding/instances.h",
          "if (self == nullptr)\n        return nullptr;\n    V* stored;",
          [EXHAUSTED_MEMORY], replace="V* stored;"),
    guard("allocation check: member reference", "src/binding/instances.h",
          "if (self == nullptr)\n        return nullptr;\n    Py_INCREF(owner);",
          [EXHAUSTED_MEMORY], replace="Py_INCREF(owner);"),
    guard("allocation check: member reference registration", "src/binding/instances.h",
          "} catch (const std::bad_alloc&) {\n        Py_DECREF(self);  // unmarked: the deallocator "
          "frees the bare object\n        return PyErr_NoMemory();\n    }",
          [EXHAUSTED_MEMORY], replace="} catch (const std::bad_alloc&) {\n        throw;\n    }"),
    guard("allocation check: a new type's cache entry is taken out again",
          "src/binding/pybind11_internals.h",
          "types.erase(type);\n        Py_DECREF(weak_reference);", [FAULT_INJECTION],
          replace="Py_DECREF(weak_reference);"),
    guard("allocation check: shared allocator", "src/binding/instances.cpp",
          "if (self == nullptr)\n        return nullptr;\n    try {\n        lay_out_header",
          [EXHAUSTED_MEMORY], replace="try {\n        lay_out_header"),
    guard("allocation check: a subclass's record", "src/binding/instances.cpp",
          "} catch (const std::bad_alloc&) {\n        return PyErr_NoMemory();\n    }\n"
          "    const std::vector",
          [EXHAUSTED_MEMORY], replace="} catch (const std::bad_alloc&) {\n        throw;\n    }\n"
          "    const std::vector"),
    guard("allocation check: the call guard", "src/binding/call_guard.cpp",
          "} catch (const std::bad_alloc&) {\n        PyErr_NoMemory();\n    } catch (const "
          "std::exception& e) {",
          [EXHAUSTED_MEMORY], replace="} catch (const std::exception& e) {"),
    guard("allocation check: repr", "src/binding/value_slots.h",
          "} catch (const std::bad_alloc&) {\n            return PyErr_NoMemory();\n        }",
          [EXHAUSTED_MEMORY], replace="} catch (const std::bad_alloc&) {\n            throw;\n        }"),
    # Objects that outlive what they refer to, or were never constructed.
    guard("weak references cleared at deallocation", "src/binding/instances.h",
          "if (weak_references(self) != nullptr)\n        PyObject_ClearWeakRefs(self);",
          ["tests/test_hostile.py", "tests/test_binding.py"]),
    guard("a dying member reference leaves the instance map before callbacks run",
          "src/binding/instances.h",
          "if (owner != nullptr && value != nullptr)\n        forget_member_reference(self);\n"
          "    if (weak_references(self) != nullptr)\n        PyObject_ClearWeakRefs(self);",
          [MACHINERY + "test_code_run_while_a_member_reference_dies_cannot_revive_it"],
          replace="if (weak_references(self) != nullptr)\n        PyObject_ClearWeakRefs(self);\n"
                  "    if (owner != nullptr && value != nullptr)\n        forget_member_reference(self);"),
    guard("__class__ refused between a class of ours and its subclasses",
          "src/binding/instances.cpp", "type->tp_free = &free_object;",
          [MACHINERY + "test_class_assignment_is_refused_or_sound"],
          replace="type->tp_free = &PyObject_GC_Del;"),
    guard("a member reference holds its owner", "src/binding/instances.h",
          "Py_INCREF(owner);\n    owner_of(self) = owner;",
          ["tests/test_hostile.py::test_graph_reference_outlives_the_workspace_variable",
           "tests/test_hostile.py::test_edge_endpoint_outlives_the_edge",
           "tests/test_hostile.py::test_path_elements_outlive_the_path_info"],
          replace="owner_of(self) = owner;"),
    guard("a handler that grows the cost dict", "src/binding/casters.cpp",
          "if (out.size() == out.capacity()) {  // a signal handler grew the dict\n"
          "            how = CostDictRead{false, false, true};\n"
          "            return load_edge_costs_from_snapshot(obj, out);\n"
          "        }",
          ["tests/test_crash_routes.py::test_signal_handler_growing_the_cost_dict_being_read"]),
    guard("our classes are not combined with others", "src/binding/instances.cpp",
          "if (is_ours(record)) {",
          ["tests/test_hostile.py::test_half_constructed_multiple_inheritance",
           "tests/test_other_modules.py::test_our_classes_cannot_be_combined_with_another_modules"],
          replace="if (false) {"),
    # Objects in a process shared with other code.
    guard("construction mark: an __init__ during a construction is ignored",
          "src/binding/call_guard.cpp",
          "if (std::find(under_construction.begin(), under_construction.end(), object) !=\n"
          "        under_construction.end()) {\n        Py_RETURN_NONE;\n    }",
          ["tests/test_crash_routes.py::test_init_reentered_during_construction"]),
    guard("other modules' objects own their values", "src/binding/pybind11_internals.h",
          "reinterpret_cast<Instance*>(self)->allocate_layout();",
          ["tests/test_other_modules.py"],
          replace="reinterpret_cast<Instance*>(self)->allocate_layout();\n"
                  "    reinterpret_cast<Instance*>(self)->owned = false;"),
    guard("the cycle collector sees a member reference's owner", "src/binding/instances.cpp",
          "Py_VISIT(owner_of(self));",
          ["tests/test_hostile.py::test_cycles_through_member_references_are_collected"]),
    guard("the cycle collector sees an object's class", "src/binding/instances.cpp",
          "Py_VISIT(Py_TYPE(self));",
          [MACHINERY + "test_a_subclass_held_by_its_own_object_is_collected"]),
    guard("a failed call restores the repr-recursion list", "src/binding/call_guard.cpp",
          "forget_reprs_beyond(reprs);",
          # An entry left behind holds its argument: the fault injection
          # watches every argument's reference count.
          ["tests/test_crash_routes.py::test_failed_call_inside_a_repr_keeps_the_repr_guard",
           FAULT_INJECTION]),
    # A cost dict's conversion reused by later calls. The rows marked 3.12+
    # guard the dict watcher and survive a build for an older interpreter
    # (run them with PYTHON set to 3.12 or later); the version-tag row is the
    # older interpreters' own.
    guard("kept costs (3.12+): an event of the watched dict drops them",
          "src/binding/kept_costs.cpp", "if (dict == kept_dict)\n        forget();",
          [KEPT_COSTS]),
    guard("kept costs (before 3.12): the dict's version tag unchanged within the call",
          "src/binding/kept_costs.cpp", "return version_of(dict) == kept_version;",
          ["tests/test_kept_costs.py::test_an_edit_between_the_overload_passes_is_seen"],
          replace="return true;"),
    guard("kept costs: an Edge key assigned makes them stale", "src/binding/kept_costs.cpp",
          "edges_assigned != kept_edges_assigned ||",
          [KEPT_COSTS, "tests/test_kept_costs.py::test_an_edit_between_the_overload_passes_is_seen"]),
    guard("kept costs: not kept when the read ran a conversion hook",
          "src/binding/kept_costs.cpp", "how.without_hooks && kept_dict == obj",
          ["tests/test_kept_costs.py::test_values_read_through_hooks_are_read_again_by_each_overload"],
          replace="kept_dict == obj"),
    guard("kept costs (3.12+): not kept when another read began meanwhile",
          "src/binding/kept_costs.cpp", "read == reads_begun &&",
          ["tests/test_crash_routes.py::test_signal_handler_changing_the_cost_dict_during_a_call"]),
    guard("kept layout: for the same workspace, unchanged", "src/binding/kept_costs.cpp",
          "layout_ == nullptr || laid_out_for_ != &workspace || laid_out_at_ != now",
          [KEPT_COSTS, "tests/test_kept_costs.py::test_a_dict_shared_by_two_workspaces_fits_each"],
          replace="layout_ == nullptr"),
    guard("kept layout (3.12+): a graph edit counts", "src/binding/search_session.cpp",
          "            refuse_edit();\n    }\n    ++revision;", [KEPT_COSTS],
          replace="            refuse_edit();\n    }"),
    guard("kept layout (3.12+): a new workspace counts", "src/binding/search_session.cpp",
          "void note_new_workspace() {\n    ++revision;", [KEPT_COSTS],
          replace="void note_new_workspace() {"),
    guard("kept costs: the second overload pass reuses the first's read",
          "src/binding/kept_costs.cpp", "can_keep() ? begin_reading(obj) : 0",
          ["tests/test_kept_costs.py::test_each_call_reads_its_dict_at_most_once"],
          replace="0"),
    # The dorvanel command: files replaced whole, Ctrl-C that stops every process.
    guard("an unusable --out is refused before any planning", "python/dorvanel_tools/output.py",
          'raise UsageError(f"{shown}: is a folder; name a file to write")',
          ["tests/test_out_files.py::test_an_unusable_path_is_refused_before_any_planning"], replace="pass"),
    guard("a file not written whole leaves no temporary file", "python/dorvanel_tools/output.py",
          "_remove(temporary)\n        if isinstance(exc, OSError)",
          ["tests/test_out_files.py::test_a_file_is_replaced_only_once_complete"],
          replace="if isinstance(exc, OSError)"),
    guard("workers start with Ctrl-C held back", "python/dorvanel_tools/workers.py",
          "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})", [CTRL_C + "[fleet-dask-workers-starting]"],
          replace="signal.pthread_sigmask(signal.SIG_BLOCK, set())"),
    guard("the resource tracker runs before Ctrl-C is held back", "python/dorvanel_tools/workers.py",
          "resource_tracker.ensure_running()", [CTRL_C + "[fleet-dask-workers-starting]"], replace="pass"),
    # The fleet planner's stop check.
    guard("fleet planner stop check: a step, robot by robot", "src/tools_core/mapf/step_planner.cpp",
          "stop.tick();\n        if (next[order[k]] == kNoState)",
          ["tests/test_mapf.py::test_sigint_stops_a_long_plan_at_once"],
          replace="if (next[order[k]] == kNoState)"),
]


def say(*args):
    print("mutants:", *args, flush=True)


def run(args, **kwargs):
    return subprocess.run([str(a) for a in args], **kwargs)


class Environment:
    """The copy of the tree and the environment it is built into."""

    def __init__(self, work):
        self.work = work
        self.tree = work / "tree"
        self.build = work / "build"
        self.venv = work / "venv"
        self.python = self.venv / "bin" / "python"
        self.log = work / "build.log"

    def sync_tree(self):
        """Copies the files of the repository (committed or not) that differ,
        leaving the others untouched, so that the build stays incremental."""
        listed = run(["git", "-C", ROOT, "ls-files", "-co", "--exclude-standard", "-z"],
                     capture_output=True, check=True).stdout.decode().split("\0")
        for name in filter(None, listed):
            source, target = ROOT / name, self.tree / name
            if not source.is_file():
                continue
            if target.is_file() and target.read_bytes() == source.read_bytes():
                continue
            target.parent.mkdir(parents=True, exist_ok=True)
            # A new modification time: the source's own may be older than an
            # object file built from a mutant of it, which would then be kept.
            shutil.copyfile(source, target)
            shutil.copymode(source, target)

    def create(self):
        python = os.environ.get("PYTHON", sys.executable)
        if not self.python.exists():
            say("creating", self.venv)
            run([python, "-m", "venv", self.venv], check=True)
            pip = [self.python, "-m", "pip", "install", "--quiet"]
            run(pip + ["scikit-build-core", "pybind11==2.13.6"], check=True)
            requires = run([self.python, "-c", "from scikit_build_core.build import "
                            "get_requires_for_build_wheel as r; print(' '.join(r()))"],
                           capture_output=True, text=True, check=True).stdout.split()
            if requires:
                run(pip + requires, check=True)
            # The test extra's packages, once; later installs are the module only.
            run(pip + ["--no-build-isolation", "%s[test]" % self.tree], check=True)

    def library_header(self, name):
        include = run([self.python, "-c", "import pybind11; print(pybind11.get_include())"],
                      capture_output=True, text=True, check=True).stdout.strip()
        return Path(include) / name

    def path(self, file):
        return self.library_header(file) if file.startswith("pybind11/") else self.tree / file

    def install(self):
        """Builds and installs the tree; False if the build fails."""
        env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get(
            "CMAKE_BUILD_PARALLEL_LEVEL", "2"))
        with open(self.log, "w") as log:
            status = run([self.python, "-m", "pip", "install", "--quiet", "--no-build-isolation",
                          "--no-deps", "--force-reinstall", "-C", "build-dir=%s" % self.build,
                          self.tree], stdout=log, stderr=subprocess.STDOUT, env=env).returncode
        return status == 0

    def run_tests(self, tests):
        """(pytest's exit status, the node ids that failed)."""
        proc = run([self.python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-rfE", *tests],
                   cwd=self.tree, capture_output=True, text=True)
        failed = re.findall(r"^(?:FAILED|ERROR) (.+?)(?: - .*)?$", proc.stdout, re.M)
        return proc.returncode, failed, proc.stdout[-2000:]


def mutated(text, row):
    if text.count(row["find"]) != 1:
        return None
    return text.replace(row["find"], row["replace"])


def check_mutant(env, row):
    """The verdict on one mutant: (KILLED|SURVIVED|BROKEN, detail)."""
    target = env.path(row["file"])
    pristine = target.read_text()
    text = mutated(pristine, row)
    if text is None:
        return "BROKEN", "the fragment is not found exactly once in " + row["file"]
    target.write_text(text)
    try:
        if not env.install():
            return "BROKEN", "the mutated tree does not build (see %s)" % env.log
        status, failed, output = env.run_tests(row["tests"])
    finally:
        target.write_text(pristine)
    if status == 0:
        return "SURVIVED", "passed: " + " ".join(row["tests"])
    if status == 1 and failed:
        more = " (+%d more)" % (len(failed) - 1) if len(failed) > 1 else ""
        return "KILLED", "by " + failed[0] + more
    if status < 0:  # the test run itself crashed: tests that run in-process
        return "KILLED", "by a crash (signal %d) of the run of %s" % (-status, " ".join(row["tests"]))
    return "BROKEN", "pytest exited with status %d:\n%s" % (status, output)


def main(argv):
    names = [a for a in argv if a != "--list"]
    rows = [r for r in GUARDS if not names or any(n in r["name"] for n in names)]
    if "--list" in argv or not rows:
        for r in rows or GUARDS:
            print("%-50s %s" % (r["name"], r["file"]))
        return 0 if rows else 2
    env = Environment(Path(os.environ.get("DORVANEL_MUTANTS_DIR", "/tmp/dorvanel-mutants")))
    env.tree.mkdir(parents=True, exist_ok=True)
    env.sync_tree()
    env.create()

    say("building the unmutated tree and running the named tests on it")
    if not env.install():
        say("the unmutated tree does not build; see", env.log)
        return 2
    tests = sorted({t for r in rows for t in r["tests"]})
    status, failed, output = env.run_tests(tests)
    if status != 0:
        say("the named tests fail without any mutation:\n" + output)
        return 2

    verdicts = []
    for r in rows:
        start = time.monotonic()
        verdict, detail = check_mutant(env, r)
        verdicts.append((r["name"], verdict, detail))
        say("%-8s %s: %s (%.0f s)" % (verdict, r["name"], detail, time.monotonic() - start))
    # Leave the environment with the unmutated module installed.
    env.install()

    print("\n%d mutants:" % len(verdicts))
    for name, verdict, detail in verdicts:
        print("  %-8s %-50s %s" % (verdict, name, detail.splitlines()[0]))
    return 0 if all(v == "KILLED" for _, v, _ in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
