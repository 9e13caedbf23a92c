"""Sphinx configuration of the dorvanel documentation.

Build it with the package installed (the API reference reads the module's own
docstrings), from the repository root:

    pip install '.[docs]'
    python -m sphinx -W -b html docs docs/_build/html
"""

import sys
from importlib.metadata import version as installed_version
from pathlib import Path

DOCS = Path(__file__).resolve().parent
sys.path.insert(0, str(DOCS / "_ext"))

project = "dorvanel"
author = "the dorvanel developers"
copyright = "2026, the dorvanel developers"
release = installed_version("dorvanel")
version = release

extensions = [
    "sphinx.ext.autodoc",
    "myst_parser",
    "stub_api",
    "example_gallery",
    "bench_plot",
    "mathml_render",
]
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build"]

# The companion package's reference (tools.rst) comes from its docstrings:
# members in the order of the source, type hints in the signatures.
autodoc_member_order = "bysource"
autodoc_typehints_format = "short"

# The module's docstrings are plain reST field lists; their doctest blocks are
# shown as interactive sessions.
highlight_language = "python3"
default_role = "code"
add_module_names = False
python_display_short_literal_types = True

# Formulas become MathML at build time: the pages load no math script.
html_math_renderer = "mathml"

html_theme = "furo"
html_title = "dorvanel %s" % release
html_static_path = ["_static"]
html_css_files = ["dorvanel.css"]

# The benchmark page's figure, drawn from bench/results.md at every build.
bench_results = DOCS.parent / "bench" / "results.md"
# The example gallery shows the scripts in examples/.
examples_dir = DOCS.parent / "examples"
# The API reference takes its signatures from the stub package.
stub_dir = DOCS.parent / "stubs" / "dorvanel-stubs"
