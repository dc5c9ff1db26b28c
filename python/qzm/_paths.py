# Where libqzm lies, relative to this folder; cmake --install writes the
# installed package's own copy of this file. None: look it up by name.
LIBRARY = None
