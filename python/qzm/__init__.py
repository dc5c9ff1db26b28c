"""QZM models from Python, over libqzm (the qzm converter's C library).

A QZM file is a compact little-endian model: 16-bit positions, faces, face
and vertex normals (units of 1/256) and optional texture bytes (units of
1/255). This package loads such files and converts to them, with nothing to
compile: it calls libqzm through ctypes.

Functions:

    load(path_or_bytes) -> Model
        Reads a QZM file (a path, or its bytes).
    convert(input, output=None, **options) -> bytes or Result
        Converts a model file of any format ``qzmtool convert`` reads (a
        path, or its content as bytes with format="obj" naming its format):
        the QZM bytes when output is None, else writes output and returns
        the Result. The bytes carry their Result as ``.result``.
    from_arrays(positions, triangles, uvs=None, smoothing=None,
                hard_edges=None, up="z", meters_per_unit=1.0, output=None,
                **options) -> bytes or Result
        Converts a mesh held in memory, as a file of the same model converts;
        uvs per corner (F x 3 x 2) or per vertex (V x 2). With output, as
        convert: writes it and returns the Result.

Options (as qzmtool convert's):

    scale            int 1..32767 (negative mirrors), or "auto": the largest
                     at which no coordinate clips
    center           True: move the mean of all vertices to the origin
    up               "y" or "z": the up axis of a file that is not .3ds/.asc
    forward          "-y" (QZM's own, the default), "+y", "-x" or "+x": where
                     the source's front faces once it stands up; the model
                     is turned about Z to face -Y
    smoothing_groups True: split vertices by .3DS smoothing groups
    crease           degrees 0..180: split vertices at sharper edges
    fit              True: simplify a model over 65535 vertices or faces
    max_faces        with fit: at most this many faces
    optimize         True: reorder for the vertex cache
    format           "3ds" or "asc": for an input without a known extension;
                     for input bytes, any format's extension

The flags (center, fit, ...) take True or False, scale an int or "auto".
Arrays are numpy arrays when numpy can be imported, else lists of tuples.

Every failure is a qzm.Error, whose code is libqzm's status and message its
words, and also the built-in exception of its cause: an input that does not
exist is FileNotFoundError (InputNotFoundError, with errno and filename), one
that may not be read PermissionError, as the operating system says when
asked again. An output that cannot be written is code 16 and likewise the
OSError of its reason: a missing folder FileNotFoundError
(OutputNotFoundError), a protected file or folder PermissionError
(OutputPermissionError), a folder in its place IsADirectoryError. A bad
option value or argument is ValueError: libqzm's range checks in its words
(an option out of its range is code 8, a scale of 0 or beyond 32767 codes
14 and 15), and, before libqzm is called, an option of a
wrong type (center="yes", also a TypeError) or an array or path that cannot
be passed as it is (a wrong shape, a value out of range, a NUL in a path),
naming the argument; an array of a wrong type of value is TypeError.

A conversion's warnings go to the warnings module as QzmWarning (a
UserWarning) and stay in its Result; notes are not warnings. __version__ is
the loaded libqzm's version.

The library is found through the environment variable QZM_LIBRARY (a path
to libqzm.so), else where cmake --install put it beside this package, else
by the name qzm on the system's library path.
"""

from __future__ import annotations

import collections.abc
import ctypes
import ctypes.util
import errno
import numbers
import os
import shutil
import stat
import sys
import tempfile
import warnings
from typing import Any, List, Optional, Sequence, Tuple, Union

try:
    import numpy as _np
except ImportError:  # the package works without it, with lists
    _np = None

__all__ = ["load", "convert", "from_arrays", "Model", "Result", "Message", "QzmBytes", "Error", "QzmWarning",
           "InputNotFoundError", "InputPermissionError", "OutputNotFoundError", "OutputPermissionError",
           "WARN_NORMALS", "WARN_CLIPPED", "WARN_NO_GROUPS", "WARN_GRID", "WARN_TILES"]

WARN_NORMALS = 1    #: some normal could not be calculated; written as zero
WARN_CLIPPED = 2    #: some coordinate was clipped to the 16-bit range
WARN_NO_GROUPS = 4  #: smoothing groups asked of an input without them
WARN_GRID = 8       #: the 16-bit grid took the area of over 1% of the faces
WARN_TILES = 16     #: faces spanning several texture tiles were clamped

_ERR_ARGUMENT = 8
_ERR_SAVE = 16
_INT32 = (-2**31, 2**31 - 1)
_UINT32_MAX_OPTION = 2**32 - 1


class Error(Exception):
    """A failed load or conversion: ``code`` is libqzm's status (an int),
    ``message`` its words."""

    messages: List["Message"] = []  # a conversion's records, the error among them

    def __init__(self, code: int, message: str):
        super().__init__(f"{message} (qzm status {code})" if message else f"qzm status {code}")
        self.code = code
        self.message = message


class _ArgumentError(Error, ValueError):
    """A bad argument, caught here or refused by libqzm: a ValueError, and
    still the qzm.Error that callers caught before."""

    def __init__(self, message: str, code: int = _ERR_ARGUMENT):
        super().__init__(code, message)


class _ArgumentTypeError(Error, TypeError):
    """An argument of a wrong type, caught here: a TypeError and a qzm.Error."""

    def __init__(self, message: str):
        super().__init__(_ERR_ARGUMENT, message)


class _OptionTypeError(Error, TypeError, ValueError):
    """An option of a wrong type (center="yes"): a bad value to whoever
    catches ValueError, a wrong type to whoever catches TypeError."""

    def __init__(self, message: str):
        super().__init__(_ERR_ARGUMENT, message)


class _OsError(Error):
    """An input or output the operating system would not open: a qzm.Error
    and the OSError of the reason, with errno, strerror and filename."""

    def __init__(self, code: int, message: str, failure: OSError):
        Error.__init__(self, code, message)
        self.errno, self.strerror, self.filename = failure.errno, failure.strerror, failure.filename

    def __str__(self) -> str:
        return f"{self.message}: {self.filename!r}: {self.strerror} (qzm status {self.code})"


class InputNotFoundError(_OsError, FileNotFoundError):
    """A missing input: a qzm.Error and a FileNotFoundError (errno ENOENT)."""


class InputPermissionError(_OsError, PermissionError):
    """An input this process may not read: a qzm.Error and a PermissionError."""


class OutputNotFoundError(_OsError, FileNotFoundError):
    """An output in a folder that is not there: a qzm.Error and a
    FileNotFoundError (errno ENOENT)."""


class OutputPermissionError(_OsError, PermissionError):
    """An output this process may not write (a protected file or folder): a
    qzm.Error and a PermissionError."""


class QzmWarning(UserWarning):
    """A conversion's warning (also in its Result's warning_messages)."""


def _os_error(code: int, message: str, path: Any) -> Optional[Error]:
    """The OSError a failed open of path meets now, as a qzm.Error of that
    reason; None when Python opens it (the library failed for another cause)."""
    try:
        with open(os.fsdecode(path), "rb"):  # filename as the caller spells it
            pass
    except OSError as failure:
        return _os_error_class(type(failure), "Input")(code, message, failure)
    return None


def _output_target(name: str) -> None:
    """Raises the OSError libqzm meets first at the output name: a folder in
    its place, a protected file. A symbolic link to a file gives way to the
    new file."""
    try:
        info = os.stat(name)
    except FileNotFoundError:
        return
    if stat.S_ISDIR(info.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), name)
    if stat.S_ISREG(info.st_mode) and not os.path.islink(name):
        # a file the user protected stays protected, as libqzm keeps it
        os.close(os.open(name, os.O_WRONLY | getattr(os, "O_CLOEXEC", 0)))


def _output_error(code: int, message: str, path: Any) -> Optional[Error]:
    """Why libqzm could not write the output path, asked of the operating
    system again: a qzm.Error of that reason, or None (a full disk)."""
    name = os.fsdecode(path)
    try:
        _output_target(name)
        # the output is written beside itself first: the folder must take a new file
        handle, probe = tempfile.mkstemp(prefix=".qzm-", dir=os.path.dirname(os.path.abspath(name)))
        os.close(handle)
        os.unlink(probe)
    except OSError as failure:
        return _os_error_class(type(failure), "Output")(code, message, type(failure)(failure.errno, failure.strerror,
                                                                                      name))
    return None


_OS_ERROR_CLASSES: dict = {("Input", FileNotFoundError): InputNotFoundError,
                           ("Input", PermissionError): InputPermissionError,
                           ("Output", FileNotFoundError): OutputNotFoundError,
                           ("Output", PermissionError): OutputPermissionError}


def _os_error_class(kind: type, side: str) -> type:
    """The class of a failure to open an input or output for the OSError
    kind: e.g. OutputNotFoundError, or a class made on demand
    (OutputIsADirectoryError) that is a qzm.Error and kind."""
    if (side, kind) not in _OS_ERROR_CLASSES:
        _OS_ERROR_CLASSES[side, kind] = type(f"{side}{kind.__name__}", (_OsError, kind), {"__module__": __name__})
    return _OS_ERROR_CLASSES[side, kind]


def _path(value: Any, name: str) -> bytes:
    """A path as libqzm takes it. C would end the name at a NUL, naming
    another file, so a NUL is refused rather than cut at."""
    try:
        encoded = os.fsencode(value)
    except TypeError:
        raise _ArgumentTypeError(f"{name} must be a path (str, bytes or os.PathLike), not {type(value).__name__}") from None
    if b"\0" in encoded:
        raise _ArgumentError(f"{name} has a NUL character: {value!r}")
    return encoded


# ---------------------------------------------------------------- the C side

class _Model(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_uint16), ("vertex_count", ctypes.c_uint32),
                ("face_count", ctypes.c_uint32), ("positions", ctypes.POINTER(ctypes.c_int16)),
                ("faces", ctypes.POINTER(ctypes.c_uint16)), ("face_normals", ctypes.POINTER(ctypes.c_int16)),
                ("vertex_normals", ctypes.POINTER(ctypes.c_int16)), ("texcoords", ctypes.POINTER(ctypes.c_uint8))]


class _Error(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("message", ctypes.c_char * 256)]


class _Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("format", ctypes.c_int32), ("scale", ctypes.c_int32),
                ("auto_scale", ctypes.c_int32), ("center", ctypes.c_int32), ("up", ctypes.c_int32),
                ("smoothing_groups", ctypes.c_int32), ("fit", ctypes.c_int32), ("max_faces", ctypes.c_uint32),
                ("optimize", ctypes.c_int32), ("crease", ctypes.c_double),
                ("allow_external_files", ctypes.c_int32), ("isolate", ctypes.c_int32),
                ("forward", ctypes.c_int32)]


class _Message(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("severity", ctypes.c_int32), ("option", ctypes.c_int32),
                ("hint_at", ctypes.c_uint32), ("option_value", ctypes.c_int64), ("figures", ctypes.c_int64 * 4),
                ("hint", ctypes.c_char * 64), ("sentence", ctypes.c_char * 512)]


class _Field(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("offset", ctypes.c_uint32), ("size", ctypes.c_uint32),
                ("type", ctypes.c_int32), ("figure", ctypes.c_int32)]


_FIELD_INT, _FIELD_UINT, _FIELD_REAL, _FIELD_TEXT, _FIELD_MESSAGES = 1, 2, 3, 4, 5
_INTEGERS = {(_FIELD_INT, 4): ctypes.c_int32, (_FIELD_INT, 8): ctypes.c_int64,
             (_FIELD_UINT, 4): ctypes.c_uint32, (_FIELD_UINT, 8): ctypes.c_uint64}


class _Result(ctypes.Structure):
    """qzm_result, laid out as libqzm describes it (qzm_result_fields) when
    the library is loaded: _fields_ is set by _describe_result."""

    figures: List[str] = []


def _describe_result(lib: ctypes.CDLL) -> None:
    lib.qzm_result_fields.argtypes = [ctypes.POINTER(ctypes.c_uint32)]
    lib.qzm_result_fields.restype = ctypes.POINTER(_Field)
    count = ctypes.c_uint32(0)
    described = lib.qzm_result_fields(ctypes.byref(count))
    fields, figures = [], []
    for field in described[:count.value]:
        name = field.name.decode("ascii")
        if field.type == _FIELD_REAL and field.size == 8:
            ctype = ctypes.c_double
        elif field.type == _FIELD_TEXT:
            ctype = ctypes.c_char * field.size
        elif field.type == _FIELD_MESSAGES:
            ctype = _Message * (field.size // ctypes.sizeof(_Message))
        else:
            ctype = _INTEGERS.get((field.type, field.size))
        if ctype is None or ctypes.sizeof(ctype) != field.size:
            raise Error(_ERR_ARGUMENT, f"libqzm describes qzm_result.{name} in a way this package cannot read")
        fields.append((name, ctype, field.offset))
        if field.figure:
            figures.append(name)
    _Result._fields_ = [(name, ctype) for name, ctype, _ in fields]
    for name, _, offset in fields:
        if getattr(_Result, name).offset != offset:
            raise Error(_ERR_ARGUMENT, f"qzm_result.{name} lies elsewhere in libqzm than ctypes places it")
    _Result.figures = figures


class _Mesh(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("vertex_count", ctypes.c_uint32), ("face_count", ctypes.c_uint32),
                ("up", ctypes.c_int32), ("positions", ctypes.c_void_p), ("triangles", ctypes.c_void_p),
                ("texcoords", ctypes.c_void_p), ("smoothing", ctypes.c_void_p), ("hard_edges", ctypes.c_void_p),
                ("meters_per_unit", ctypes.c_double)]


_library = None


def _library_path() -> Optional[str]:
    given = os.environ.get("QZM_LIBRARY")
    if given:
        return given
    try:
        from . import _paths
    except ImportError:
        _paths = None
    if _paths is not None and _paths.LIBRARY:
        here = os.path.dirname(os.path.abspath(__file__))
        return os.path.normpath(os.path.join(here, _paths.LIBRARY))
    return ctypes.util.find_library("qzm")


def _lib() -> ctypes.CDLL:
    """libqzm, loaded on first use and its functions typed."""
    global _library
    if _library is not None:
        return _library
    path = _library_path()
    if path is None:
        raise Error(_ERR_ARGUMENT, "libqzm not found: set QZM_LIBRARY to the path of libqzm.so")
    try:
        lib = ctypes.CDLL(path)
    except OSError as failure:
        raise Error(_ERR_ARGUMENT, f"libqzm could not be loaded from {path}: {failure}") from None
    _describe_result(lib)
    bytes_out = [ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)), ctypes.POINTER(ctypes.c_size_t),
                 ctypes.POINTER(_Result)]
    for name, arguments in [
            ("qzm_load_file", [ctypes.c_char_p, ctypes.POINTER(_Model), ctypes.POINTER(_Error)]),
            ("qzm_load_memory", [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Model), ctypes.POINTER(_Error)]),
            ("qzm_convert_any", [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(_Options),
                                 ctypes.POINTER(_Result)]),
            ("qzm_convert_any_to_memory", [ctypes.c_char_p, ctypes.POINTER(_Options)] + bytes_out),
            ("qzm_convert_mesh_to_memory", [ctypes.POINTER(_Mesh), ctypes.POINTER(_Options)] + bytes_out),
            ("qzm_convert_mesh", [ctypes.POINTER(_Mesh), ctypes.POINTER(_Options), ctypes.c_char_p,
                                  ctypes.POINTER(_Result)])]:
        function = getattr(lib, name)
        function.argtypes = arguments
        function.restype = ctypes.c_int
    lib.qzm_free_model.argtypes = [ctypes.POINTER(_Model)]
    lib.qzm_free_model.restype = None
    lib.qzm_free_buffer.argtypes = [ctypes.c_void_p]
    lib.qzm_free_buffer.restype = None
    lib.qzm_options_init.argtypes = [ctypes.POINTER(_Options)]
    lib.qzm_options_init.restype = None
    lib.qzm_result_init_size.argtypes = [ctypes.POINTER(_Result), ctypes.c_uint32]
    lib.qzm_result_init_size.restype = None
    lib.qzm_format_number.argtypes = [ctypes.c_char_p]
    lib.qzm_format_number.restype = ctypes.c_int
    if hasattr(lib, "qzm_version"):
        lib.qzm_version.argtypes = []
        lib.qzm_version.restype = ctypes.c_char_p
    _library = lib
    return lib


def __getattr__(name: str) -> Any:
    # __version__ is the loaded library's, read when first asked for
    if name == "__version__":
        lib = _lib()
        if not hasattr(lib, "qzm_version"):
            raise AttributeError("this libqzm does not tell its version")
        return lib.qzm_version().decode("ascii")
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def _new_result() -> _Result:
    lib = _lib()
    c_result = _Result()
    lib.qzm_result_init_size(ctypes.byref(c_result), ctypes.sizeof(c_result))
    return c_result


# ---------------------------------------------------------------- loading

def _rows(pointer: Any, count: int, width: int, ctype: Any, dtype: str) -> Any:
    """count rows of width values copied out of C memory."""
    if count == 0 or not pointer:
        flat: Any = (ctype * 0)()
    else:
        flat = ctypes.cast(pointer, ctypes.POINTER(ctype * (count * width))).contents
    if _np is not None:
        return _np.frombuffer(bytes(flat), dtype=dtype).reshape(count, width).copy()
    values = list(flat)
    return [tuple(values[i:i + width]) for i in range(0, count * width, width)]


class Model:
    """A QZM model as its file stores it.

    Attributes: ``flags`` (0x000F, or 0x001F with texture coordinates);
    ``positions`` (V x 3, int16); ``faces`` (F x 3 vertex indices, uint16);
    ``face_normals`` (F x 3) and ``vertex_normals`` (V x 3), int16 in units
    of 1/256; ``texcoords`` (F x 6 bytes: u, v of corners a, b, c in units
    of 1/255) or None. numpy arrays when numpy is importable, else lists of
    tuples.
    """

    flags: int
    positions: Any
    faces: Any
    face_normals: Any
    vertex_normals: Any
    texcoords: Any

    def __init__(self, c_model: _Model):
        v, f = c_model.vertex_count, c_model.face_count
        self.flags = c_model.flags
        self.positions = _rows(c_model.positions, v, 3, ctypes.c_int16, "<i2")
        self.faces = _rows(c_model.faces, f, 3, ctypes.c_uint16, "<u2")
        self.face_normals = _rows(c_model.face_normals, f, 3, ctypes.c_int16, "<i2")
        self.vertex_normals = _rows(c_model.vertex_normals, v, 3, ctypes.c_int16, "<i2")
        self.texcoords = _rows(c_model.texcoords, f, 6, ctypes.c_uint8, "u1") if c_model.texcoords else None

    @property
    def vertex_count(self) -> int:
        return len(self.positions)

    @property
    def face_count(self) -> int:
        return len(self.faces)

    def __repr__(self) -> str:
        return (f"<qzm.Model flags=0x{self.flags:04X} vertices={self.vertex_count} faces={self.face_count}"
                f"{' textured' if self.texcoords is not None else ''}>")


def load(source: Union[str, bytes, bytearray, memoryview, "os.PathLike[str]"]) -> Model:
    """Loads a QZM file from a path, or from its bytes; raises Error naming
    the first fault of a damaged file."""
    path = None if isinstance(source, (bytes, bytearray, memoryview)) else _path(source, "source")
    lib = _lib()
    model = _Model()
    error = _Error()
    if path is None:
        data = bytes(source)
        code = lib.qzm_load_memory(data, len(data), ctypes.byref(model), ctypes.byref(error))
    else:
        code = lib.qzm_load_file(path, ctypes.byref(model), ctypes.byref(error))
    if code != 0:
        raise _failure(code, error.message.decode("utf-8", "replace"), path)
    try:
        return Model(model)
    finally:
        lib.qzm_free_model(ctypes.byref(model))


# ---------------------------------------------------------------- converting

# How this package spells the option a message can point at.
_HINT_NONE, _HINT_SCALE_AUTO, _HINT_FIT, _HINT_MAX_FACES, _HINT_SMOOTHING_GROUPS = 0, 1, 2, 3, 4
_SPELLINGS = {_HINT_SCALE_AUTO: lambda value: 'scale="auto"', _HINT_FIT: lambda value: "fit=True",
              _HINT_MAX_FACES: lambda value: f"max_faces={value}",
              _HINT_SMOOTHING_GROUPS: lambda value: "smoothing_groups=True"}
_OPTION_NAMES = {_HINT_NONE: None, _HINT_SCALE_AUTO: "scale", _HINT_FIT: "fit", _HINT_MAX_FACES: "max_faces",
                 _HINT_SMOOTHING_GROUPS: "smoothing_groups"}
_SEVERITIES = {0: "note", 1: "warning", 2: "error"}


class Message:
    """One thing a conversion tells: ``severity`` ("note", "warning" or
    "error"), ``kind`` (libqzm's QZM_MESSAGE_ number), ``figures`` (the
    numbers the sentence states), ``sentence`` (naming no option), ``option``
    (the name of the option it points at, as this package's keyword, or
    None) and ``text``: the sentence with the hint in this package's words.
    ``words(spell)`` gives it with another front end's: spell takes the
    option's name and value and returns how to name it."""

    def __init__(self, record: _Message):
        self.kind = record.kind
        self.severity = _SEVERITIES.get(record.severity, "error")
        self.figures = tuple(record.figures)
        self.sentence = record.sentence.decode("utf-8", "replace")
        self.option = _OPTION_NAMES.get(record.option)
        self._option = record.option
        self._value = record.option_value
        self._hint = record.hint.decode("utf-8", "replace")
        self._hint_at = len(record.sentence[:record.hint_at].decode("utf-8", "replace"))
        spell = _SPELLINGS.get(record.option)
        self.text = self.words(lambda option, value: spell(value)) if spell else self.sentence

    def words(self, spell: Any) -> str:
        if self.option is None:
            return self.sentence
        name = spell(self.option, self._value)
        if not name:
            return self.sentence
        hint = self._hint.replace("{option}", name)
        return self.sentence[:self._hint_at] + hint + self.sentence[self._hint_at:]

    def __repr__(self) -> str:
        return f"<qzm.Message {self.severity}: {self.text!r}>"


def _messages(c_result: _Result) -> List[Message]:
    return [Message(c_result.messages[i]) for i in range(min(c_result.message_count, len(c_result.messages)))]


class Result:
    """What a conversion did: the figures of libqzm's qzm_result.

    ``warnings`` holds WARN_* bits; ``warning_messages`` and ``notes`` are
    their words, naming this package's options (``scale="auto"``,
    ``fit=True``, ...), in the order the conversion met them; ``messages``
    holds the same as Message records. ``message`` is libqzm's whole text,
    in qzmtool convert's words.
    Figures: ``vertex_count``, ``face_count``, ``has_texcoords``, ``scale``
    (the scale written at), ``largest_scale``, ``faces_with_area``,
    ``faces_lost_area``, ``faces_tiled``, ``faces_clamped``,
    ``dropped_points``, ``dropped_lines``, ``smoothing_chunks``; ``fit``
    (a dict of faces_before, vertices_before, faces_after, vertices_after,
    error, simplifier, emptied_objects, or None) and ``cache_miss_ratio``
    (before, after; or None).
    """

    def __init__(self, c_result: _Result):
        self.code = c_result.code
        self.message = c_result.message.decode("utf-8", "replace")
        self.warnings = c_result.warnings
        for name in _Result.figures:
            setattr(self, name, getattr(c_result, name))
        self.has_texcoords = bool(c_result.has_texcoords)
        self.messages: List[Message] = _messages(c_result)
        told = self.messages if self.code == 0 else []
        self.notes: List[str] = [m.text for m in told if m.severity == "note"]
        self.warning_messages: List[str] = [m.text for m in told if m.severity == "warning"]
        self.fit: Optional[dict] = None
        if c_result.fitted:
            self.fit = {"faces_before": c_result.faces_before, "vertices_before": c_result.vertices_before,
                        "faces_after": c_result.face_count, "vertices_after": c_result.vertex_count,
                        "error": c_result.fit_error, "simplifier": "sloppy" if c_result.fit_sloppy else "topology",
                        "emptied_objects": c_result.emptied_objects}
        self.cache_miss_ratio: Optional[Tuple[float, float]] = None
        if c_result.optimized:
            self.cache_miss_ratio = (c_result.miss_ratio_before, c_result.miss_ratio_after)

    def __repr__(self) -> str:
        return (f"<qzm.Result vertices={self.vertex_count} faces={self.face_count} scale={self.scale} "
                f"warnings={self.warning_messages!r}>")


class QzmBytes(bytes):
    """The bytes of a QZM file, with the Result of the conversion that made
    them as ``result``."""

    result: Result


_FLAGS = ("center", "smoothing_groups", "fit", "optimize", "allow_external_files", "isolate")
_OPTIONS = _FLAGS + ("scale", "up", "crease", "max_faces", "format", "forward")
# forward's spellings as libqzm's QZM_FORWARD_* numbers
_FORWARDS = {"-y": 0, "+y": 1, "-x": 2, "+x": 3}


def _is_int(value: Any) -> bool:
    return isinstance(value, numbers.Integral) and _not_bool(value)


def _check_options(options: dict) -> None:
    """The types and spellings of the options, before libqzm is called;
    their ranges and combinations are libqzm's to check."""
    for name, value in options.items():
        if name not in _OPTIONS:
            raise _ArgumentTypeError(f"unknown option {name!r}")
        if name in _FLAGS:
            ok = not _not_bool(value)  # 1 or "yes" would hide a misspelt call
            words = "True or False"
        elif name == "scale":
            ok, words = value == "auto" or _is_int(value), "an int or 'auto'"
        elif name == "up":
            ok, words = value is None or isinstance(value, str), "'y', 'z' or None"
        elif name == "forward":
            ok, words = isinstance(value, str), "'-y', '+y', '-x' or '+x'"
            if ok and value not in _FORWARDS:
                raise _ArgumentError(f"forward takes {words}, not {value!r}")
        elif name == "crease":
            ok, words = value is None or (isinstance(value, numbers.Real) and _not_bool(value)), "degrees or None"
        elif name == "max_faces":
            ok, words = value is None or _is_int(value), "an int or None"
        else:
            ok, words = True, ""  # format: libqzm names what it does not know
        if not ok:
            raise _OptionTypeError(f"{name} takes {words}, not {value!r}")


def _options(options: dict) -> _Options:
    """The options as libqzm takes them. Their ranges and combinations are
    libqzm's to check: a value C cannot hold is passed as one it refuses in
    its own words."""
    _check_options(options)
    lib = _lib()
    c_options = _Options()
    lib.qzm_options_init(ctypes.byref(c_options))
    for name, value in options.items():
        if name == "scale":
            if value == "auto":
                c_options.auto_scale = 1
            else:  # beyond 32 bits either way is too large a factor
                c_options.scale = int(value) if _INT32[0] <= value <= _INT32[1] else _INT32[1]
        elif name in _FLAGS:
            setattr(c_options, name, 1 if value else 0)
        elif name == "up":
            # one letter; anything else is an axis libqzm does not know
            c_options.up = 0 if value is None else ord(value) if isinstance(value, str) and len(value) == 1 else -1
        elif name == "forward":
            c_options.forward = _FORWARDS[value]
        elif name == "crease":
            c_options.crease = -1.0 if value is None else float(value)
        elif name == "max_faces":
            faces = 0 if value is None else int(value)
            c_options.max_faces = faces if 0 <= faces <= _UINT32_MAX_OPTION else _UINT32_MAX_OPTION
        elif name == "format":
            number = -1 if not isinstance(value, str) else lib.qzm_format_number(_path(value, "format"))
            c_options.format = 0 if value is None else number
    return c_options


# libqzm's statuses of a bad argument or option value, which Python calls ValueError
_BAD_VALUE = (_ERR_ARGUMENT, 14, 15)
# an input libqzm could not open; the operating system's reason is asked again
_NOT_OPENED = (1, 9, 13)


def _failure(code: int, message: str, path: Optional[bytes] = None) -> Error:
    """libqzm's failure as the exception Python would raise for its cause."""
    if code in _BAD_VALUE:
        return _ArgumentError(message, code)
    if code in _NOT_OPENED and path is not None:
        error = _os_error(code, message, path)
        if error is not None:
            return error
    return Error(code, message)


def _conversion_error(code: int, c_result: _Result, path: Optional[bytes] = None) -> Error:
    error = _failure(code, c_result.message.decode("utf-8", "replace"), path)
    error.messages = _messages(c_result)
    return error


def _warn(result: "Result") -> None:
    """The result's warnings, told at the caller's line: the first frame
    outside this file, however deep the package's own calls went."""
    here = sys._getframe(0).f_code.co_filename  # as the frames spell it
    level, frame = 2, sys._getframe(1)  # stacklevel 1 is this function
    while frame is not None and frame.f_code.co_filename == here:
        level, frame = level + 1, frame.f_back
    for text in result.warning_messages:
        warnings.warn(text, QzmWarning, stacklevel=level)


def _take_bytes(code: int, data: Any, size: ctypes.c_size_t, c_result: _Result,
                input: Optional[bytes] = None) -> QzmBytes:
    lib = _lib()
    try:
        if code != 0:
            raise _conversion_error(code, c_result, input)
        out = QzmBytes(ctypes.string_at(data, size.value) if data else b"")
    finally:
        lib.qzm_free_buffer(data)
    out.result = Result(c_result)
    return out


def _written(code: int, c_result: _Result, target: bytes, name: Optional[bytes] = None) -> "Result":
    """The Result of a conversion into the file target, or its error: one
    that could not be written is the OSError of its reason too."""
    if code == _ERR_SAVE:
        error = _output_error(code, c_result.message.decode("utf-8", "replace"), target)
        if error is not None:
            error.messages = _messages(c_result)
            raise error
    if code != 0:
        raise _conversion_error(code, c_result, name)
    result = Result(c_result)
    _warn(result)
    return result


def convert(input: Union[str, "os.PathLike[str]", bytes, bytearray, memoryview],
            output: Union[str, "os.PathLike[str]", None] = None, isolate: bool = True,
            **options: Any) -> Union[QzmBytes, Result]:
    """Converts the model file input (.3ds, .asc, or any format qzmtool
    convert reads) with qzmtool convert's options, giving its bytes.

    input is a path (str or os.PathLike), or the file's content as bytes
    with format naming its format by extension (format="obj"); such a
    model cannot name files of its own (buffers, textures).

    Returns the QZM bytes (a QzmBytes, whose ``result`` is the Result) when
    output is None; else writes output, replacing it only once complete,
    and returns the Result. Raises Error when the conversion fails.

    Formats other than .3ds and .asc are read by the import library in a
    worker process (qzm-worker, beside libqzm), so that its crash, hang or
    memory blow-up raises Error instead of ending the interpreter;
    isolate=False reads them in this process, for callers that accept that
    risk. allow_external_files=True lets a model name files outside its own
    folder (buffers, materials, textures)."""
    if isinstance(input, (bytes, bytearray, memoryview)):
        return _convert_content(bytes(input), output, isolate, options)
    name = _path(input, "input")
    target = None if output is None else _path(output, "output")
    lib = _lib()
    c_options = _options(dict(options, isolate=isolate))
    c_result = _new_result()
    if target is not None:
        code = lib.qzm_convert_any(name, target, ctypes.byref(c_options), ctypes.byref(c_result))
        return _written(code, c_result, target, name)
    data = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_size_t(0)
    code = lib.qzm_convert_any_to_memory(name, ctypes.byref(c_options), ctypes.byref(data), ctypes.byref(size),
                                         ctypes.byref(c_result))
    out = _take_bytes(code, data, size, c_result, name)
    _warn(out.result)
    return out


def _convert_content(content: bytes, output: Any, isolate: bool, options: dict) -> Union[QzmBytes, Result]:
    """A file's content converted through a private copy of it: libqzm
    tells a format by the name's extension and the worker process reads a
    path, so the bytes are given a name the caller's format chooses."""
    options = dict(options)
    given = extension = options.pop("format", None)
    if not isinstance(extension, str):
        raise _ArgumentError("input bytes are a file's content and need format=, its extension (\"obj\", \"3ds\")")
    extension = extension[1:] if extension.startswith(".") else extension
    if not extension or not all(c.isalnum() or c in "_-" for c in extension):
        raise _ArgumentError(f"format takes an extension such as \"obj\", not {given!r}")
    _check_options(options)
    folder = tempfile.mkdtemp(prefix="qzm-")
    try:
        path = os.path.join(folder, "model." + extension)
        with open(path, "wb") as copy:
            copy.write(content)
        return convert(path, output, isolate, **options)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class _Kind:
    """What the values of an array must be: words for messages, the numpy
    dtype kinds taken, a test of one Python value and its conversion."""

    def __init__(self, words: str, numpy_kinds: str, accepts: Any, convert: Any):
        self.words, self.numpy_kinds, self.accepts, self.convert = words, numpy_kinds, accepts, convert


def _not_bool(x: Any) -> bool:
    return not isinstance(x, (bool, getattr(_np, "bool_", bool)))


_REAL = _Kind("real numbers", "iuf", lambda x: isinstance(x, numbers.Real) and _not_bool(x), float)
# indices and masks are uint32 in C: anything outside would wrap
_UINT32 = _Kind("integers", "iu", lambda x: isinstance(x, numbers.Integral) and _not_bool(x), int)
_FLAG = _Kind("flags (bools or numbers)", "biuf", lambda x: isinstance(x, numbers.Real) or not _not_bool(x),
              lambda x: 1 if x else 0)
_UINT32_MAX = 2**32 - 1


class _Layout:
    """The shapes an array may have: rows of width values (each row shaped
    as one of row_shapes), or all of them flat, width to a row."""

    def __init__(self, words: str, width: int, *row_shapes: Tuple[int, ...]):
        self.words, self.width, self.row_shapes = words, width, row_shapes

    def rows(self, shape: Tuple[int, ...], name: str) -> int:
        if len(shape) == 1:
            if shape[0] % self.width:
                raise _ArgumentError(f"{name}: {shape[0]} values are not rows of {self.width}")
            return shape[0] // self.width
        if len(shape) > 1 and shape[1:] in self.row_shapes:
            return shape[0]
        # a transposed array would be read as other rows: refused, not guessed at
        raise _ArgumentError(f"{name} must be {self.words}, not of shape {shape}")


_POSITIONS = _Layout("V x 3 (or flat, 3V long)", 3, (3,))
_TRIANGLES = _Layout("F x 3 (or flat, 3F long)", 3, (3,))
_UVS = _Layout("F x 3 x 2 or F x 6 (or flat, 6F long) per corner, or V x 2 per vertex", 6, (3, 2), (6,))
_UVS_PER_VERTEX = _Layout("V x 2", 2, (2,))
_SMOOTHING = _Layout("F long (or F x 1)", 1, (1,))
_HARD_EDGES = _Layout("F x 3 (or flat, 3F long)", 3, (3,))


def _is_sequence(x: Any) -> bool:
    if _np is not None and isinstance(x, _np.ndarray):
        return x.ndim > 0
    return isinstance(x, collections.abc.Sequence) and not isinstance(x, (str, bytes, bytearray))


def _nested(values: Any, name: str) -> Tuple[Tuple[int, ...], List[Any]]:
    """The shape of nested sequences and their values in row order."""
    shape: List[int] = []
    level = [values]
    while level and all(_is_sequence(x) for x in level):
        lengths = {len(x) for x in level}
        if len(lengths) != 1:
            raise _ArgumentError(f"{name} has rows of different lengths: {sorted(lengths)[:4]}")
        shape.append(lengths.pop())
        level = [item for x in level for item in x]
    if any(_is_sequence(x) for x in level):
        raise _ArgumentError(f"{name} mixes numbers and sequences at one depth")
    return tuple(shape), level


def _check_range(low: Any, high: Any, name: str) -> None:
    if low < 0 or high > _UINT32_MAX:
        raise _ArgumentError(f"{name}: {low if low < 0 else high} is outside 0..{_UINT32_MAX}")


def _numpy_array(values: Any, name: str, layout: _Layout, kind: _Kind, dtype: str) -> Optional[Tuple[Any, int, Any]]:
    """values checked and passed as a numpy array, without a copy when of
    dtype already; None for a sequence numpy could not type well, which is
    then checked value by value to name its fault."""
    given = isinstance(values, _np.ndarray)
    try:
        array = _np.asarray(values)
    except (ValueError, TypeError, OverflowError):
        return None
    if array.size and array.dtype.kind not in kind.numpy_kinds:
        if not given or array.dtype.kind == "O":
            return None
        raise _ArgumentTypeError(f"{name} must be {kind.words}, not {array.dtype.name}")
    rows = layout.rows(array.shape, name)
    if array.size and kind is _UINT32:
        _check_range(array.min(), array.max(), name)
    if kind is _FLAG:  # any true value is a hard edge
        array = array != 0
    array = _np.ascontiguousarray(array, dtype=dtype)
    return array.ctypes.data_as(ctypes.c_void_p), rows, array


def _flat(values: Any, name: str, layout: _Layout, kind: _Kind, ctype: Any, dtype: str) -> Tuple[Any, int, Any]:
    """values checked and made one C array of rows: (pointer, rows, keeper).
    Nothing is wrapped, truncated or read across: C would take any bits."""
    if isinstance(values, collections.abc.Iterator):
        values = list(values)
    if _np is not None:
        checked = _numpy_array(values, name, layout, kind, dtype)
        if checked is not None:
            return checked
        if isinstance(values, _np.ndarray):
            values = values.tolist()
    shape, flat = _nested(values, name)
    for x in flat:
        if not kind.accepts(x):
            raise _ArgumentTypeError(f"{name} must be {kind.words}, not {type(x).__name__}")
    rows = layout.rows(shape, name)
    flat = [kind.convert(x) for x in flat]
    if flat and kind is _UINT32:
        _check_range(min(flat), max(flat), name)
    array_c = (ctype * len(flat))(*flat)
    return ctypes.cast(array_c, ctypes.c_void_p), rows, array_c


def from_arrays(positions: Any, triangles: Any, uvs: Any = None, smoothing: Any = None, hard_edges: Any = None,
                up: str = "z", meters_per_unit: float = 1.0, output: Union[str, "os.PathLike[str]", None] = None,
                **options: Any) -> Union[QzmBytes, Result]:
    """Converts a mesh held in memory, as qzmtool convert converts the same
    model read from a file; returns the QZM bytes (a QzmBytes with its
    ``result``), or with output writes them there, replacing it only once
    complete, and returns the Result.

    positions: V x 3 floats; triangles: F x 3 vertex indices; uvs: per
    corner, F x 3 x 2 (or F x 6) floats, v up from the bottom; smoothing: F
    smoothing-group masks (faces sharing a bit are shaded together, 0 is
    flat); hard_edges: F x 3 flags, for edges a-b, b-c, c-a of each face,
    hard when either face flags it: a vertex gets one copy for each fan of
    its faces that the hard edges part, so that each fan is shaded alone. up: the mesh's up
    axis, "z" (3D Studio's) or "y"; a Y-up position turns as
    (x, y, z) -> (x, -z, y). meters_per_unit: the mesh's unit. Options as
    for convert (format, up and smoothing_groups do not apply).

    There is one output vertex per distinct (position, texture pair,
    hard-edge fan), numbered in the order the triangles first name them.
    numpy arrays or any nested sequences are accepted, each as its rows or
    flat; indices and masks must be integers in 0..2**32-1. An array of
    other values or shape (a transposed one too) is refused, not guessed at."""
    # every array is checked before libqzm is called
    target = None if output is None else _path(output, "output")
    keep = []
    positions_c, vertex_count, kept = _flat(positions, "positions", _POSITIONS, _REAL, ctypes.c_float, "<f4")
    keep.append(kept)
    triangles_c, face_count, kept = _flat(triangles, "triangles", _TRIANGLES, _UINT32, ctypes.c_uint32, "<u4")
    keep.append(kept)
    optional = {}
    if uvs is not None and _per_vertex(uvs, vertex_count):
        uvs = _corners(_flat(uvs, "uvs", _UVS_PER_VERTEX, _REAL, ctypes.c_float, "<f4")[2], kept, vertex_count)
    for field, name, values, layout, kind, ctype, dtype in (
            ("texcoords", "uvs", uvs, _UVS, _REAL, ctypes.c_float, "<f4"),
            ("smoothing", "smoothing", smoothing, _SMOOTHING, _UINT32, ctypes.c_uint32, "<u4"),
            ("hard_edges", "hard_edges", hard_edges, _HARD_EDGES, _FLAG, ctypes.c_uint8, "u1")):
        if values is None:
            continue
        pointer, rows, kept = _flat(values, name, layout, kind, ctype, dtype)
        if rows != face_count:
            raise _ArgumentError(f"{name}: {rows} faces, but {face_count} triangles")
        optional[field] = pointer
        keep.append(kept)
    if not (isinstance(meters_per_unit, numbers.Real) and _not_bool(meters_per_unit)):
        raise _OptionTypeError(f"meters_per_unit takes a number, not {meters_per_unit!r}")
    if not isinstance(up, str):
        raise _OptionTypeError(f"up takes 'y' or 'z', not {up!r}")
    lib = _lib()
    c_options = _options(options)
    mesh = _Mesh()
    mesh.size = ctypes.sizeof(_Mesh)
    mesh.up = ord(up) if isinstance(up, str) and len(up) == 1 else -1  # libqzm refuses what is no axis
    mesh.meters_per_unit = float(meters_per_unit)
    mesh.positions, mesh.triangles = positions_c, triangles_c
    mesh.vertex_count, mesh.face_count = vertex_count, face_count
    for field, pointer in optional.items():
        setattr(mesh, field, pointer)
    c_result = _new_result()
    if target is not None:
        code = lib.qzm_convert_mesh(ctypes.byref(mesh), ctypes.byref(c_options), target, ctypes.byref(c_result))
        del keep
        return _written(code, c_result, target)
    data = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_size_t(0)
    code = lib.qzm_convert_mesh_to_memory(ctypes.byref(mesh), ctypes.byref(c_options), ctypes.byref(data),
                                          ctypes.byref(size), ctypes.byref(c_result))
    del keep
    out = _take_bytes(code, data, size, c_result)
    _warn(out.result)
    return out


def _per_vertex(uvs: Any, vertex_count: int) -> bool:
    """Whether uvs hold a pair per vertex (V x 2) rather than per corner:
    told by the shape alone, which for rows of 2 can mean nothing else."""
    if isinstance(uvs, collections.abc.Iterator):
        return False
    shape = getattr(uvs, "shape", None)
    if shape is None:
        try:
            shape = _nested(uvs, "uvs")[0]
        except Error:
            return False  # refused, in its words, as corners
    return len(shape) == 2 and shape[1] == 2 and shape[0] == vertex_count


def _corners(pairs: Any, triangles: Any, vertex_count: int) -> Any:
    """The pair of each corner's vertex, F x 6. A corner naming no vertex
    takes (0, 0): libqzm refuses its triangle as naming a missing vertex."""
    if _np is not None and isinstance(pairs, _np.ndarray):
        pairs = pairs.reshape(-1, 2)
        corners = _np.asarray(triangles).reshape(-1).astype(_np.int64)
        missing = corners >= vertex_count
        taken = pairs[_np.where(missing, 0, corners)] if vertex_count else _np.zeros((len(corners), 2), "<f4")
        taken[missing] = 0.0
        return taken.reshape(-1, 6)
    flat, corners = list(pairs), list(triangles)
    return [[flat[2 * v + k] if v < vertex_count else 0.0 for v in corners[i:i + 3] for k in (0, 1)]
            for i in range(0, len(corners), 3)]
