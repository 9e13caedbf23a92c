"""``python -m dorvanel_tools``: the same command line as ``dorvanel``."""

import sys

from dorvanel_tools.cli import main

sys.exit(main())
