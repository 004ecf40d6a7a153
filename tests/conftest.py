import os
import sys

# The extension module lives in the build tree; scripts/test.sh sets PYTHONPATH,
# this lets a bare `pytest tests` from the checkout find it too.
_build = os.environ.get("KESTRIN_BUILD_DIR",
                        os.path.join(os.path.dirname(__file__), "..", "build", "python"))
if os.path.isdir(_build) and _build not in sys.path:
    sys.path.insert(0, os.path.abspath(_build))
