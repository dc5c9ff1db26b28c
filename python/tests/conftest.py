# The package from this source tree; the library from QZM_LIBRARY.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
