"""The fuzzer: atheris feeding programs decoded from its bytes (program.py)
to the module (prelude.py). A program may raise any Python exception; what
fails is a crash, a hang, a sanitizer report, or a module that no longer
plans a known route once the program is over.

    python fuzz_dorvanel.py [libFuzzer flags] [corpus dirs]  fuzz (see run.sh)
    python fuzz_dorvanel.py --print FILE...                  the programs the inputs stand for
    python fuzz_dorvanel.py --replay FILE...                 run them, printing every statement
                                                             and its outcome before the next

DORVANEL_FUZZ_AVOID: comma-separated families of known faults to leave out
(program.AVOIDABLE); their statements are replaced by harmless ones.
"""

import faulthandler
import os
import sys
import warnings

import atheris

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import prelude  # noqa: E402 - after the path entry; imports the module before fuzzing starts
import program  # noqa: E402

AVOID = frozenset(filter(None, os.environ.get("DORVANEL_FUZZ_AVOID", "").split(",")))
unknown = AVOID - set(program.AVOIDABLE)
if unknown:
    sys.exit(f"DORVANEL_FUZZ_AVOID: unknown families {sorted(unknown)}; known: {sorted(program.AVOIDABLE)}")


def attempt(statement, ns):
    """Runs one statement; returns the exception it ended with, or None."""
    prelude.begin_statement()
    try:
        exec(prelude.compiled(statement), ns)
    except BaseException as e:  # noqa: BLE001 - every Python outcome is allowed
        return e
    return None


def execute(statements, trace=None):
    ns = prelude.namespace()
    try:
        for statement in statements:
            outcome = attempt(statement, ns)
            if trace:
                trace(statement, outcome)
            # An exception's traceback holds what its statement used: kept,
            # it would outlive the program and fail the check below.
            del outcome
    finally:
        ns.clear()
        prelude.reset()
    prelude.check_module_works(other="othermod" not in AVOID)


# The input under way, written before it runs (set by run.sh): a hang that
# keeps the fuzzer from saving the input still leaves it here.
CURRENT_INPUT = os.environ.get("DORVANEL_FUZZ_CURRENT")
# libFuzzer's -timeout reaches the program as an exception, which a hang that
# swallows exceptions never sees; past this the watchdog (a native thread that
# needs no interpreter lock) prints every thread's stack and ends the process.
HANG_SECONDS = 60


def test_one_input(data):
    if CURRENT_INPUT:
        with open(CURRENT_INPUT, "wb") as f:
            f.write(data)
    faulthandler.dump_traceback_later(HANG_SECONDS, exit=True)
    try:
        execute(program.decode(data, AVOID))
    finally:
        faulthandler.cancel_dump_traceback_later()


def describe(outcome):
    if outcome is None:
        return "ok"
    text = f"{type(outcome).__name__}: {outcome}".splitlines()[0][:160]
    hooks = prelude.raised_in_hooks
    if hooks and not isinstance(outcome, tuple(hooks)):
        # A BaseException raised by a hook did not come out of the call.
        text += f"   [hook raised {', '.join(t.__name__ for t in hooks)}; not propagated]"
    return text


def print_program(path):
    with open(path, "rb") as f:
        statements = program.decode(f.read(), AVOID)
    print(f"# {path} (DORVANEL_FUZZ_AVOID={','.join(sorted(AVOID))})")
    print("# each statement runs in fuzz/prelude.namespace(); exceptions are allowed")
    for statement in statements:
        print(statement)


def replay(path):
    print_program(path)
    print("# replaying", flush=True)

    def trace(statement, outcome):
        print(f">>> {statement}\n    {describe(outcome)}", flush=True)

    with open(path, "rb") as f:
        execute(program.decode(f.read(), AVOID), trace)
    print("# the module still plans the known route", flush=True)


def quiet():
    # Hooks raising inside finalizers and weakref callbacks are reported as
    # unraisable; source like `3[0]` draws a SyntaxWarning. Neither is news.
    sys.unraisablehook = lambda unraisable: None
    warnings.simplefilter("ignore")


def main():
    # Deep Python -> module -> Python recursion must end in RecursionError
    # well before the sanitizer-sized native frames exhaust the C stack.
    sys.setrecursionlimit(400)
    if len(sys.argv) > 2 and sys.argv[1] in ("--print", "--replay"):
        warnings.simplefilter("ignore")
        for path in sys.argv[2:]:
            (print_program if sys.argv[1] == "--print" else replay)(path)
        return
    quiet()
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
