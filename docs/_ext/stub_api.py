"""``.. stub-api:: MODULE``: the reference of one submodule of dorvanel.

The module's callables carry no signatures (their docstrings are shown without
one, by design), so every overload's signature comes from the stub package
(the conf value ``stub_dir``), and every text from the module's own
docstrings. Classes, properties and methods appear in the stubs' order.
"""

import ast
import importlib
import inspect
import re

from docutils import nodes
from docutils.statemachine import StringList
from sphinx.util.docutils import SphinxDirective
from sphinx.util.nodes import nested_parse_with_titles

# The stubs spell the module's number rules as protocols; the reference names
# each rule by its plain type, as the module's own error listings do, and the
# page explains the rules once.
RULES = {"_Int": "int", "_Float": "float", "_Pair": "Tuple[float, float]", "_Cost": "float"}


def _type(annotation):
    return re.sub(r"\b_\w+", lambda m: RULES[m.group(0)], ast.unparse(annotation))


def signature(fn):
    """`(params) -> result` of a stub def, without `self`; `__argN` is positional-only."""
    args = list(fn.args.posonlyargs) + list(fn.args.args)
    if args and args[0].arg == "self":
        args = args[1:]
    params, positional_only = [], False
    for arg in args:
        name = arg.arg
        if name.startswith("__"):
            name, positional_only = name[2:], True
        params.append("%s: %s" % (name, _type(arg.annotation)))
    if positional_only:
        params.append("/")
    result = "" if fn.returns is None else " -> " + _type(fn.returns)
    return "(%s)%s" % (", ".join(params), result)


def _docstring(obj):
    text = getattr(obj, "__doc__", None)
    return inspect.cleandoc(text).splitlines() if text else []


def _indent(lines, by="   "):
    return [by + line if line.strip() else "" for line in lines]


def _members(body):
    """Stub defs of one scope grouped by name, in first-appearance order."""
    groups = {}
    for node in body:
        if isinstance(node, ast.FunctionDef):
            groups.setdefault(node.name, []).append(node)
    return groups


def _decorators(fn):
    return [ast.unparse(d) for d in fn.decorator_list]


def _directive(kind, name, signatures, body):
    head = ".. py:%s:: %s" % (kind, name + signatures[0] if signatures else name)
    lines = ["", head] + ["   %s%s" % (" " * (len(kind) + 4), name + s) for s in signatures[1:]]
    return lines + [""] + _indent(body) + [""]


def class_lines(cls, node):
    members = _members(node.body)
    init = members.pop("__init__", [])
    body = _docstring(cls) + [""] + _docstring(cls.__init__ if init else None)
    for name, fns in members.items():
        runtime = getattr(cls, name)
        if _decorators(fns[0]) == ["property"]:
            writable = any(_decorators(fn) == [name + ".setter"] for fn in fns[1:])
            text = ["Read/write." if writable else "Read-only."]
            text += [""] + _docstring(runtime)
            body += _directive("property", name, [], [":type: " + _type(fns[0].returns), ""] + text)
        elif runtime is getattr(object, name, None):
            text = ["Kept from :py:class:`object`: objects hash by identity."]
            body += _directive("method", name, [signature(fn) for fn in fns], text)
        else:
            body += _directive("method", name, [signature(fn) for fn in fns], _docstring(runtime))
    return _directive("class", node.name, [signature(fn).split(" ->")[0] for fn in init], body)


def module_lines(module_name, stub_path):
    module = importlib.import_module(module_name)
    tree = ast.parse(stub_path.read_text())
    lines = [".. py:module:: " + module_name, ""] + _docstring(module) + [""]
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            lines += class_lines(getattr(module, node.name), node)
    for name, fns in _members(tree.body).items():
        lines += _directive("function", name, [signature(fn) for fn in fns],
                            _docstring(getattr(module, name)))
    return lines


class StubApi(SphinxDirective):
    required_arguments = 1

    def run(self):
        module_name = self.arguments[0]
        package, _, submodule = module_name.partition(".")
        stub = self.config.stub_dir / ((submodule or "__init__") + ".pyi")
        self.env.note_dependency(str(stub))
        content = StringList(module_lines(module_name, stub), source=str(stub))
        holder = nodes.section()
        holder.document = self.state.document
        nested_parse_with_titles(self.state, content, holder)
        return holder.children


def setup(app):
    app.add_config_value("stub_dir", None, "env")
    app.add_directive("stub-api", StubApi)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
