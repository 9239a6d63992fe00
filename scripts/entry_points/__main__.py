"""`python3 scripts/entry_points ...`: the generator's command line."""

import os
import sys

sys.dont_write_bytecode = True  # the source tree stays as it is
if __package__ in (None, ""):
    # Run as a directory: make the package importable by its name.
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from entry_points.main import main
else:
    from .main import main

main()
