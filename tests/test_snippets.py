"""Every example a user reads runs, and type-checks as written under both strict checkers.

The examples are the module's docstrings, the README's Python blocks and the
documentation's pages (their interactive sessions and their code blocks).
Each becomes a script of its own for the type checkers, unchanged but for two
things an interpreter session does by itself: a value the session shows is
passed to print(), and the module's names that a docstring session takes for
granted (its doctests run with them at hand) are imported at the top.
"""

import ast
import doctest
import io
import re
import sys
from contextlib import redirect_stdout
from pathlib import Path

import pytest

import dorvanel
import dorvanel.algorithms
import dorvanel.workspace
import typecheck

REPO = Path(__file__).resolve().parent.parent
DOCS = REPO / "docs"
MODULES = (dorvanel.workspace, dorvanel.algorithms)
PUBLIC = {name: module.__name__ for module in MODULES
          for name in vars(module) if not name.startswith("_")}
PARSER = doctest.DocTestParser()


# --- where the examples are -------------------------------------------------------------------


def docstring_sessions():
    """label -> docstring, for every docstring of the module that holds an interactive session."""
    found = {}
    for module in (dorvanel,) + MODULES:
        objects = [(module.__name__, module)]
        for name, value in vars(module).items():
            if not name.startswith("__"):
                objects.append(("%s.%s" % (module.__name__, name), value))
                if isinstance(value, type):
                    objects += [("%s.%s.%s" % (module.__name__, name, attr), member)
                                for attr, member in vars(value).items()]
        for label, obj in objects:
            text = getattr(obj, "__doc__", None)
            if isinstance(text, str) and ">>>" in text:
                found[label] = text
    return found


def readme_blocks():
    text = (REPO / "README.md").read_text()
    return {"README.md block %d" % k: block for k, block in
            enumerate(re.findall(r"^```python\n(.*?)^```", text, re.MULTILINE | re.DOTALL), 1)}


def doc_pages():
    return sorted(p for p in DOCS.glob("**/*.rst") if "_build" not in p.parts)


def _code_blocks(text):
    """The bodies of a page's `.. code-block:: python` directives (options skipped)."""
    blocks = []
    for match in re.finditer(r"^( *)\.\. code-block:: python\n((?:\1 +:.*\n)*)((?:\1 .*\n|\n)+)",
                             text, re.MULTILINE):
        body = match.group(3).split("\n")
        indent = min(len(line) - len(line.lstrip()) for line in body if line.strip())
        blocks.append("\n".join(line[indent:] for line in body).strip() + "\n")
    return blocks


def doc_snippets():
    found = {}
    for page in doc_pages():
        text = page.read_text()
        name = page.relative_to(DOCS).as_posix()
        if PARSER.get_examples(text):
            found["%s session" % name] = text
        for k, block in enumerate(_code_blocks(text), 1):
            found["%s block %d" % (name, k)] = block
    return found


# --- examples as scripts ----------------------------------------------------------------------


def as_script(text):
    """A session or a code block as the script a type checker reads."""
    examples = PARSER.get_examples(text)
    if not examples:
        return text
    lines = []
    for example in examples:
        source = example.source
        tree = ast.parse(source)
        if example.want and len(tree.body) == 1 and isinstance(tree.body[0], ast.Expr):
            # The bracket on a line of its own: the expression may end in a comment.
            source = "print(%s\n)\n" % source.rstrip("\n")
        lines.append(source)
    return "".join(lines)


def with_session_names(script):
    """`script` with imports of the module's names that it uses but does not import."""
    tree = ast.parse(script)
    used = {node.id for node in ast.walk(tree) if isinstance(node, ast.Name)}
    imported = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom):
            for alias in node.names:
                if alias.name == "*":
                    imported |= {n for n, m in PUBLIC.items() if m == node.module}
                else:
                    imported.add(alias.asname or alias.name)
    missing = sorted((used - imported) & set(PUBLIC))
    prelude = ["from %s import %s\n" % (module.__name__, ", ".join(
        n for n in missing if PUBLIC[n] == module.__name__)) for module in MODULES
        if any(PUBLIC[n] == module.__name__ for n in missing)]
    return "".join(prelude) + script


SOURCES = {
    "docstrings": lambda: {k: with_session_names(as_script(v))
                           for k, v in docstring_sessions().items()},
    "README": lambda: readme_blocks(),
    "docs": lambda: {k: as_script(v) for k, v in doc_snippets().items()},
}
# The docstrings, which are part of the module's interface and stay as they
# are, import with `*`; pyright's strict mode counts that as a style error
# for any installed package. It is the only rule relaxed, and only for them.
RELAXED = {"docstrings": ("reportWildcardImportFromLibrary",)}


def test_every_source_has_examples():
    assert len(docstring_sessions()) >= 20
    assert readme_blocks()
    assert doc_snippets(), "the documentation has no examples"


@pytest.mark.parametrize("checker", typecheck.CHECKERS)
@pytest.mark.parametrize("source", sorted(SOURCES))
def test_examples_type_check_as_written(source, checker, tmp_path):
    typecheck.require(checker)
    scripts = SOURCES[source]()
    files = {}
    for label, script in scripts.items():
        path = tmp_path / ("snippet_" + re.sub(r"\W+", "_", label).strip("_").lower() + ".py")
        path.write_text(script)
        files[path.name] = label
    found = typecheck.errors(checker, [tmp_path / name for name in files], tmp_path,
                             relax=RELAXED.get(source, ()))
    assert found == [], "\n".join("%s, line %d: %s" % (files.get(f, f), n, m) for f, n, m in found)


def test_tools_package_type_checks_strictly(tmp_path):
    """dorvanel_tools is typed (py.typed): its own code passes mypy --strict as installed."""
    typecheck.require("mypy")
    result = typecheck.run_python(["-m", "mypy", "--strict", "--cache-dir", str(tmp_path / ".mypy_cache"),
                                   "-p", "dorvanel_tools"], tmp_path)
    assert result.returncode == 0, result.stdout


# --- examples that run --------------------------------------------------------------------------


@pytest.mark.parametrize("label", sorted(readme_blocks()))
def test_readme_block_runs_and_prints_what_its_comments_say(label, monkeypatch):
    block = readme_blocks()[label]
    monkeypatch.chdir(REPO)
    monkeypatch.setattr(sys, "path", list(sys.path))
    out = io.StringIO()
    with redirect_stdout(out):
        exec(compile(block, label, "exec"), {})
    # A comment on a print() line that starts with numbers promises them.
    for promised in re.findall(r"^print\(.*#\s*(\d[\d. ]*\d)", block, re.MULTILINE):
        assert promised in out.getvalue()


@pytest.mark.parametrize("page", [p for p in doc_pages() if PARSER.get_examples(p.read_text())],
                         ids=lambda p: p.relative_to(DOCS).as_posix())
def test_doc_page_sessions_run_as_doctests(page):
    test = PARSER.get_doctest(page.read_text(), {}, page.name, str(page), 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    report = []
    runner.run(test, out=report.append)
    assert runner.failures == 0, "".join(report)


def tools_modules_with_examples():
    import importlib.util
    import pkgutil

    import dorvanel_tools

    names = ["dorvanel_tools"] + ["dorvanel_tools." + m.name for m in pkgutil.iter_modules(dorvanel_tools.__path__)]
    return [name for name in names
            if PARSER.get_examples(importlib.util.find_spec(name).loader.get_source(name) or "")]


@pytest.mark.parametrize("name", tools_modules_with_examples())
def test_tools_docstring_sessions_run_as_doctests(name):
    import importlib

    module = importlib.import_module(name)
    result = doctest.testmod(module, optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    assert result.failed == 0 and result.attempted > 0
