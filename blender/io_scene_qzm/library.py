"""Finds the qzm package and libqzm for the add-on."""

import ctypes.util
import glob
import importlib
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def _library_candidates():
    # a copy beside the add-on wins, so an installed zip is self-contained
    yield from sorted(glob.glob(os.path.join(HERE, "libqzm.so*")), key=len)
    yield from sorted(glob.glob(os.path.join(HERE, "libqzm*.dylib")) + glob.glob(os.path.join(HERE, "qzm.dll")))
    if os.environ.get("QZM_LIBRARY"):
        yield os.environ["QZM_LIBRARY"]
    found = ctypes.util.find_library("qzm")
    if found:
        yield found


def find_library():
    """The path of libqzm the add-on uses, or None."""
    for candidate in _library_candidates():
        if os.sep not in candidate or os.path.exists(candidate):
            return candidate
    return None


_package = None


def load_package():
    """The qzm package: the copy bundled in the add-on, else an installed one."""
    global _package
    if _package is not None:
        return _package
    library = find_library()
    if library:
        # the package reads QZM_LIBRARY when it loads libqzm
        os.environ["QZM_LIBRARY"] = library
    try:
        package = importlib.import_module(__package__ + ".qzm")
    except ImportError:
        try:
            package = importlib.import_module("qzm")
        except ImportError as error:
            raise ImportError(
                "the qzm Python package is missing: install the add-on from the io_scene_qzm.zip the build makes"
            ) from error
    _package = package
    return package

