"""``.. example-gallery::``: every script in examples/, with its picture and its source.

A script with a ``__main__`` block is an example: its docstring gives the
title (first line) and the description (the rest; an indented paragraph is a
command line), ``examples/<name>.png`` is its picture if there is one, and its
source follows. Modules without a ``__main__`` block are the helpers the
examples share; they are listed after the examples. So a new example needs no
change here: a script, and a picture if it draws one.
"""

import ast
import os
from pathlib import Path

from docutils import nodes
from docutils.statemachine import StringList
from sphinx.util.docutils import SphinxDirective
from sphinx.util.nodes import nested_parse_with_titles


def is_script(tree):
    return any(
        isinstance(node, ast.If) and isinstance(node.test, ast.Compare)
        and isinstance(node.test.left, ast.Name) and node.test.left.id == "__name__"
        for node in tree.body
    )


def description(docstring):
    """reST for a docstring's body: indented paragraphs become shell code blocks."""
    lines = []
    for paragraph in docstring.split("\n\n"):
        rows = paragraph.split("\n")
        if all(row.startswith("    ") for row in rows if row.strip()):
            lines += [".. code-block:: sh", ""] + rows
        else:
            lines += rows
        lines.append("")
    return lines


def section(title, underline, body):
    return [title, underline * len(title), ""] + body + [""]


def entry(path, rel, underline):
    source = path.read_text()
    tree = ast.parse(source)
    docstring = ast.get_docstring(tree) or path.stem
    title, _, rest = docstring.partition("\n")
    body = [":file:`examples/%s`" % path.name, ""] + description(rest.strip())
    picture = path.with_suffix(".png")
    if picture.exists():
        body += [".. image:: %s/%s" % (rel, picture.name), "   :alt: %s" % title, ""]
    # The source below its docstring (shown above), folded away until opened.
    first = tree.body[0].end_lineno + 1 if ast.get_docstring(tree) else 1
    body += [".. raw:: html", "",
             "   <details><summary>Source of %s (%d lines)</summary>" % (
                 path.name, source.count("\n")), "",
             ".. literalinclude:: %s/%s" % (rel, path.name), "   :language: python",
             "   :lines: %d-" % first, "",
             ".. raw:: html", "", "   </details>", ""]
    return section(title.rstrip("."), underline, body)


class ExampleGallery(SphinxDirective):
    def run(self):
        folder = self.config.examples_dir
        # A leading slash makes image and include paths relative to docs/.
        rel = "/" + Path(os.path.relpath(folder, self.env.srcdir)).as_posix()
        scripts, helpers = [], []
        for path in sorted(folder.glob("*.py")):
            self.env.note_dependency(str(path))
            (scripts if is_script(ast.parse(path.read_text())) else helpers).append(path)
        lines = []
        for path in scripts:
            lines += entry(path, rel, "-")
        if helpers:
            body = ["Modules the examples import from their own folder.", ""]
            for path in helpers:
                body += entry(path, rel, "~")
            lines += section("Shared helpers", "-", body)
        content = StringList(lines, source=str(folder))
        holder = nodes.section()
        holder.document = self.state.document
        nested_parse_with_titles(self.state, content, holder)
        return holder.children


def setup(app):
    app.add_config_value("examples_dir", None, "env")
    app.add_directive("example-gallery", ExampleGallery)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
