#!/usr/bin/env bash
# Fails when clang-format would change any of the project's C++ files.
#
#   tools/check_format.sh          check (what CI runs)
#   tools/check_format.sh --fix    reformat the files in place
#
# The formatter is pinned: another release formats the same settings
# (.clang-format) differently. It is installed from PyPI into a virtual
# environment of its own (default /tmp/dorvanel-format-venv, or
# $DORVANEL_FORMAT_VENV).
set -euo pipefail
cd "$(dirname "$0")/.."

version=14.0.6
venv=${DORVANEL_FORMAT_VENV:-/tmp/dorvanel-format-venv}
python=${PYTHON:-$(command -v python || command -v python3)}
if ! "$venv/bin/clang-format" --version 2>/dev/null | grep -q "version $version"; then
    "$python" -m venv "$venv"
    "$venv/bin/python" -m pip install --quiet "clang-format==$version"
fi

mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.c')
if [ "${1:-}" = "--fix" ]; then
    "$venv/bin/clang-format" -i "${files[@]}"
else
    "$venv/bin/clang-format" --dry-run -Werror "${files[@]}"
    echo "check_format.sh: ${#files[@]} files formatted as clang-format $version would"
fi
