"""The documentation as a reader sees it: the built HTML pages show no raw
LaTeX (formulas are rendered when the pages are built, so they need no
network), every table column has a header, no page shows the benchmarks'
internal target words, and no page loads a script from another site.

The pages are built once per session into a temporary directory (about ten
seconds), or read from the directory DORVANEL_DOCS_HTML names.
"""

import os
import re
import subprocess
import sys
from html.parser import HTMLParser
from pathlib import Path

import pytest

DOCS = Path(__file__).resolve().parent.parent / "docs"

# Delimiters of LaTeX that no renderer turned into a formula.
RAW_MATH = re.compile(r"\\\(|\\\[|\$\$")
# A function name set as a product of italic letters (<mi>c</mi><mi>o</mi><mi>s</mi>,
# the last one perhaps under an exponent), where it should read as one upright name.
SPELLED_FUNCTION = re.compile("|".join(
    "".join(f"(?:<msup>|<msub>)?<mi>{letter}</mi>" for letter in name) for name in ("cos", "sin", "tan", "log", "exp")))
# The benchmark report's words for its own targets, which mean nothing to a reader.
TARGET_WORDS = re.compile(r"\bMISSED\b")
TARGET_CELLS = {"met", "MISSED"}
# Elements whose text a reader does not see as prose, or that legitimately
# hold LaTeX-like text: code shows what is typed.
NOT_PROSE = {"script", "style", "pre", "code", "math"}


class PageReader(HTMLParser):
    """Collects a page's visible prose, its tables and its script sources."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.prose = []
        self.scripts = []
        self.tables = []  # each: {"header": [cell texts], "rows": [[cell texts]]}
        self.cell = None
        self.in_head = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script" and attrs.get("src"):
            self.scripts.append(attrs["src"])
        if tag in NOT_PROSE:
            self.hidden += 1
        elif tag == "table":
            self.tables.append({"header": [], "rows": []})
        elif tag == "thead":
            self.in_head = True
        elif tag == "tr" and self.tables and not self.in_head:
            self.tables[-1]["rows"].append([])
        elif tag in ("th", "td") and self.tables:
            self.cell = []

    def handle_endtag(self, tag):
        if tag in NOT_PROSE:
            self.hidden -= 1
        elif tag == "thead":
            self.in_head = False
        elif tag in ("th", "td") and self.cell is not None and self.tables:
            text = " ".join("".join(self.cell).split())
            table = self.tables[-1]
            if self.in_head:
                table["header"].append(text)
            elif table["rows"]:
                table["rows"][-1].append(text)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)
        if not self.hidden:
            self.prose.append(data)


def page_faults(html):
    """What is wrong with one page as its reader sees it; empty when nothing."""
    page = PageReader()
    page.feed(html)
    prose = "".join(page.prose)
    faults = ["raw LaTeX: ...%s..." % " ".join(prose[max(m.start() - 30, 0):m.end() + 30].split())
              for m in RAW_MATH.finditer(prose)]
    faults += ["a function name in italic letters: %s" % m.group() for m in SPELLED_FUNCTION.finditer(html)]
    faults += ["internal target word %r" % m.group() for m in TARGET_WORDS.finditer(prose)]
    faults += ["script loaded from the network: %s" % src for src in page.scripts
               if re.match(r"(https?:)?//", src)]
    # Tables without a header row lay out a page (the index); only a table
    # with one is read as data, column by column.
    for number, table in enumerate(page.tables, 1):
        if not table["header"]:
            continue
        width = max([len(table["header"])] + [len(row) for row in table["rows"]])
        headers = table["header"] + [""] * (width - len(table["header"]))
        faults += ["table %d: column %d has no header" % (number, column + 1)
                   for column, header in enumerate(headers) if not header]
        faults += ["table %d: internal target word %r in a cell" % (number, cell)
                   for row in table["rows"] for cell in row if cell in TARGET_CELLS]
    return faults


@pytest.fixture(scope="session")
def built_pages(tmp_path_factory):
    """{page path: html} of the whole built site."""
    given = os.environ.get("DORVANEL_DOCS_HTML")
    if given:
        site = Path(given)
        assert (site / "index.html").is_file(), "DORVANEL_DOCS_HTML holds no built site: %s" % given
    else:
        pytest.importorskip("sphinx", reason="expected: the docs extra is not installed "
                                             "(pip install '.[docs]')")
        if not (DOCS / "conf.py").is_file():
            pytest.skip("expected: this tree has no docs/ to build")
        site = tmp_path_factory.mktemp("html")
        build = subprocess.run([sys.executable, "-m", "sphinx", "-q", "-b", "html", str(DOCS),
                                str(site)], capture_output=True, text=True)
        assert build.returncode == 0, build.stderr
    return {path.relative_to(site).as_posix(): path.read_text(encoding="utf-8")
            for path in sorted(site.rglob("*.html")) if "_static" not in path.parts}


def test_every_page_reads_right(built_pages):
    faults = ["%s: %s" % (name, fault) for name, html in built_pages.items()
              for fault in page_faults(html)]
    assert not faults, "\n".join(faults)


def test_the_pages_that_carry_math_and_tables_were_read(built_pages):
    # A check that reads nothing passes on anything: the reference shows
    # formulas, the benchmarks page its results table.
    assert "<math" in built_pages["api.html"]
    assert "<table" in built_pages["benchmarks.html"]
    # The companion package's reference is built from its docstrings.
    assert 'id="dorvanel_tools.plot.draw_floor"' in built_pages["tools.html"]


def test_the_readme_figures_are_those_of_the_benchmark_results():
    """README.md's speed and optimum tables say what bench/results.md says (bench/readme_figures.py)."""
    sys.path.insert(0, str(DOCS.parent / "bench"))
    try:
        import readme_figures
    finally:
        sys.path.pop(0)
    diff = readme_figures.differences()
    assert not diff, "run python bench/readme_figures.py --write after bench/run.py:\n" + "\n".join(diff)


TABLE = ("<table><thead><tr><th>query</th><th>%s</th></tr></thead>"
         "<tbody><tr><td>75x75</td><td>%s</td>%s</tr></tbody></table>")


@pytest.mark.parametrize("html, fault", [
    ("<p>the grid has \\(n \\times m\\) cells</p>", "raw LaTeX"),
    ("<div class='math'>\\[\\theta = 1\\]</div>", "raw LaTeX"),
    ("<p>$$ x^2 $$</p>", "raw LaTeX"),
    (TABLE % ("ratio", "1.2x", "<td>MISSED</td>"), "column 3 has no header"),
    (TABLE % ("", "1.2x", ""), "column 2 has no header"),
    (TABLE % ("target", "met", ""), "internal target word 'met' in a cell"),
    ("<p>the pass target was MISSED</p>", "internal target word 'MISSED'"),
    ("<math><mi>c</mi><mi>o</mi><msup><mi>s</mi><mn>2</mn></msup></math>", "a function name in italic letters"),
    ("<script src='https://cdn.example.org/mathjax/tex-chtml.js'></script>",
     "script loaded from the network"),
    ("<script src='//cdn.example.org/katex.js'></script>", "script loaded from the network"),
])
def test_a_page_with_a_fault_is_refused(html, fault):
    faults = page_faults("<html><body>%s</body></html>" % html)
    assert any(fault in f for f in faults), faults


def test_a_sound_page_passes():
    html = ("<html><head><script src='_static/furo.js'></script></head><body>"
            "<p>the grid has <span class='math'><math><mi>n</mi></math></span> rows; "
            "the committee met twice</p>"
            "<pre>print(r'\\(x\\)')</pre><code>$$</code>"
            + TABLE % ("ratio", "1.2x faster", "") + "</body></html>")
    assert page_faults(html) == []
