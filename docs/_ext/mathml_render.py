"""Math rendered to MathML while the pages are built.

Browsers draw MathML themselves, so the pages show their formulas with no
script and no network: offline, on a mirror or behind a locked-down proxy.
A formula the converter cannot read fails the build instead of reaching a
reader as raw LaTeX.
"""

import re

from docutils import nodes
from latex2mathml.converter import convert as latex_to_mathml
from sphinx.util.math import get_node_equation_number

# Function names that a docstring may write without their backslash
# (the module's own docstring of get_angle_df has "cos^{-1}"). Set as
# functions, they come out upright, not as a product of italic letters.
FUNCTIONS = re.compile(r"(?<![\\A-Za-z])(arccos|arcsin|arctan|cos|sin|tan|exp|log|ln)(?![A-Za-z])")


def convert(latex, **options):
    return latex_to_mathml(FUNCTIONS.sub(r"\\\1", latex), **options)


def visit_inline(self, node):
    self.body.append(self.starttag(node, "span", "", CLASS="math"))
    self.body.append(convert(node.astext()))
    self.body.append("</span>")
    raise nodes.SkipNode


def visit_block(self, node):
    self.body.append(self.starttag(node, "div", CLASS="math"))
    if node["number"]:
        self.body.append('<span class="eqno">(%s)</span>' % get_node_equation_number(self, node))
    # Blank lines separate the equations of one block.
    for equation in filter(None, (part.strip() for part in node.astext().split("\n\n"))):
        self.body.append(convert(equation, display="block"))
    self.body.append("</div>\n")
    raise nodes.SkipNode


def setup(app):
    app.add_html_math_renderer("mathml", (visit_inline, None), (visit_block, None))
    return {"parallel_read_safe": True, "parallel_write_safe": True}
