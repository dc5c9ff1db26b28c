"""ctest's entry: pytest over python/tests, skipped (77) without pytest;
pytest's 'no tests collected' (5) is no failure."""
import os
import sys

try:
    import pytest
except ImportError:
    print("pytest is missing (Debian package python3-pytest): the Python tests are skipped")
    sys.exit(77)

status = pytest.main(["-q", "-p", "no:cacheprovider", os.path.dirname(os.path.abspath(__file__))])
sys.exit(0 if status == 5 else int(status))
