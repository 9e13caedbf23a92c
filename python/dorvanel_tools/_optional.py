"""Optional dependencies, imported where they are used.

The base install (``pip install dorvanel``) carries the module and the pure
Python parts of this package; numpy, scipy, matplotlib, tqdm and distributed
come with the ``tools`` extra. A missing one raises an ``ImportError`` that
says how to get it, instead of a bare "No module named ...".
"""

from __future__ import annotations

import importlib
from types import ModuleType

EXTRA = "tools"
INSTALL_HINT = f"pip install 'dorvanel[{EXTRA}]'"


def require(module: str, purpose: str) -> ModuleType:
    """Import ``module``; ``ImportError`` naming the ``tools`` extra if it is missing."""
    try:
        return importlib.import_module(module)
    except ImportError as exc:
        package = module.split(".")[0]
        raise ImportError(
            f"{purpose} needs {package}, which cannot be imported ({exc}); "
            f"it comes with the '{EXTRA}' extra: {INSTALL_HINT}",
            name=package,
        ) from exc
