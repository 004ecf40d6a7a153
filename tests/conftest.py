import os
import signal
import sys

# The extension module lives in the build tree; scripts/test.sh sets PYTHONPATH,
# this lets a bare `pytest tests` from the checkout find it too.
_build = os.environ.get("KESTRIN_BUILD_DIR",
                        os.path.join(os.path.dirname(__file__), "..", "build", "python"))
if os.path.isdir(_build) and _build not in sys.path:
    sys.path.insert(0, os.path.abspath(_build))

# A run started as a background job inherits SIGINT ignored, and Python then
# keeps it ignored; the Ctrl-C tests need Python's own handler.
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)
