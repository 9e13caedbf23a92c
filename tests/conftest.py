import os

import pytest

# Set by tools/sanitize.sh when the suite runs against the ASan/UBSan build.
SANITIZED = os.environ.get("DORVANEL_SANITIZED") == "1"

not_under_sanitizers = pytest.mark.skipif(
    SANITIZED, reason="expected under the sanitizers: measures memory or the process itself"
)
