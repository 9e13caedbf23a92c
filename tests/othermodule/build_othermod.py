"""Builds the module of othermod.cpp into a directory, with the compiler in
$CXX (default c++) and the headers of the installed pybind11.

    python tests/othermodule/build_othermod.py DIRECTORY [COMPILER FLAGS...]

The compiler must be the one dorvanel was built with: pybind11 shares its
internals only between modules of the same compiler ABI.
"""

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

SOURCE = Path(__file__).with_name("othermod.cpp")


def compiler():
    """The C++ compiler's path, or None when there is none that works (a
    wheel's test run hides the compilers behind /bin/false)."""
    path = shutil.which(os.environ.get("CXX", "c++"))
    if path is None or subprocess.run([path, "--version"], capture_output=True).returncode != 0:
        return None
    return path


def build(directory, flags=()):
    """Builds othermod into `directory` and returns the module's path."""
    import pybind11

    target = Path(directory) / ("othermod" + sysconfig.get_config_var("EXT_SUFFIX"))
    subprocess.run([compiler(), "-O1", "-std=c++17", "-shared", "-fPIC", "-fvisibility=hidden",
                    "-I", pybind11.get_include(), "-I", sysconfig.get_paths()["include"],
                    *flags, "-o", str(target), str(SOURCE)], check=True)
    return target


if __name__ == "__main__":
    print(build(sys.argv[1], sys.argv[2:]))
