"""Optional dependencies, imported where they are used.

The base install (``pip install dorvanel``) carries the module and the pure
Python parts of this package; numpy, scipy, matplotlib, tqdm and distributed
come with the ``tools`` extra. A missing one raises an ``ImportError`` that
says how to get it, instead of a bare "No module named ...".
"""

from __future__ import annotations

import importlib
import sys
from types import ModuleType

EXTRA = "tools"
INSTALL_HINT = f"pip install 'dorvanel[{EXTRA}]'"
# The extra leaves these out on older interpreters (see pyproject.toml).
NEEDS_PYTHON_39 = frozenset({"distributed"})


def require(module: str, purpose: str) -> ModuleType:
    """Import ``module``; ``ImportError`` naming the ``tools`` extra if it is missing."""
    try:
        return importlib.import_module(module)
    except ImportError as exc:
        package = module.split(".")[0]
        if package in NEEDS_PYTHON_39 and sys.version_info < (3, 9):
            how = "the releases it works with need Python 3.9 or newer"
        else:
            how = f"it comes with the '{EXTRA}' extra: {INSTALL_HINT}"
        raise ImportError(
            f"{purpose} needs {package}, which cannot be imported ({exc}); {how}",
            name=package,
        ) from exc
