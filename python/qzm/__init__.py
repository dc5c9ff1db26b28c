"""QZM models from Python, over libqzm (the qzm converter's C library).

A QZM file is a compact little-endian model: 16-bit positions, faces, face
and vertex normals (units of 1/256) and optional texture bytes (units of
1/255). This package loads such files and converts to them, with nothing to
compile: it calls libqzm through ctypes.

Functions:

    load(path_or_bytes) -> Model
        Reads a QZM file (a path, or its bytes).
    convert(input, output=None, **options) -> bytes or Result
        Converts a model file of any format ``qzmtool convert`` reads: the
        QZM bytes when output is None, else writes output and returns the
        Result. The bytes carry their Result as ``.result``.
    from_arrays(positions, triangles, uvs=None, smoothing=None,
                hard_edges=None, up="z", meters_per_unit=1.0, **options) -> bytes
        Converts a mesh held in memory, as a file of the same model converts.

Options (as qzmtool convert's):

    scale            int 1..32767 (negative mirrors), or "auto": the largest
                     at which no coordinate clips
    center           True: move the mean of all vertices to the origin
    up               "y" or "z": the up axis of a file that is not .3ds/.asc
    smoothing_groups True: split vertices by .3DS smoothing groups
    crease           degrees 0..180: split vertices at sharper edges
    fit              True: simplify a model over 65535 vertices or faces
    max_faces        with fit: at most this many faces
    optimize         True: reorder for the vertex cache
    format           "3ds" or "asc": for an input without a known extension

Arrays are numpy arrays when numpy can be imported, else lists of tuples.
Failures raise qzm.Error, whose code is libqzm's status and message its
words.

The library is found through the environment variable QZM_LIBRARY (a path
to libqzm.so), else where cmake --install put it beside this package, else
by the name qzm on the system's library path.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
from typing import Any, List, Optional, Sequence, Tuple, Union

try:
    import numpy as _np
except ImportError:  # the package works without it, with lists
    _np = None

__all__ = ["load", "convert", "from_arrays", "Model", "Result", "QzmBytes", "Error",
           "WARN_NORMALS", "WARN_CLIPPED", "WARN_NO_GROUPS", "WARN_GRID", "WARN_TILES"]

WARN_NORMALS = 1    #: some normal could not be calculated; written as zero
WARN_CLIPPED = 2    #: some coordinate was clipped to the 16-bit range
WARN_NO_GROUPS = 4  #: smoothing groups asked of an input without them
WARN_GRID = 8       #: the 16-bit grid took the area of over 1% of the faces
WARN_TILES = 16     #: faces spanning several texture tiles were clamped

_ERR_ARGUMENT = 8
_FORMATS = {None: 0, "3ds": 1, "asc": 2}


class Error(Exception):
    """A failed load or conversion: ``code`` is libqzm's status (an int),
    ``message`` its words."""

    def __init__(self, code: int, message: str):
        super().__init__(f"{message} (qzm status {code})" if message else f"qzm status {code}")
        self.code = code
        self.message = message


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
                ("optimize", ctypes.c_int32), ("crease", ctypes.c_double)]


class _Result(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("code", ctypes.c_int), ("warnings", ctypes.c_uint32),
                ("vertex_count", ctypes.c_uint32), ("face_count", ctypes.c_uint32),
                ("has_texcoords", ctypes.c_int32), ("scale", ctypes.c_int32), ("largest_scale", ctypes.c_int32),
                ("faces_with_area", ctypes.c_uint64), ("faces_lost_area", ctypes.c_uint64),
                ("faces_tiled", ctypes.c_uint64), ("faces_clamped", ctypes.c_uint64),
                ("dropped_points", ctypes.c_int64), ("dropped_lines", ctypes.c_int64),
                ("fitted", ctypes.c_int32), ("fit_sloppy", ctypes.c_int32),
                ("faces_before", ctypes.c_uint64), ("vertices_before", ctypes.c_uint64),
                ("emptied_objects", ctypes.c_uint64), ("fit_error", ctypes.c_double),
                ("optimized", ctypes.c_int32), ("smoothing_chunks", ctypes.c_int32),
                ("miss_ratio_before", ctypes.c_double), ("miss_ratio_after", ctypes.c_double),
                ("message", ctypes.c_char * 1024)]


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
    bytes_out = [ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8)), ctypes.POINTER(ctypes.c_size_t),
                 ctypes.POINTER(_Result)]
    for name, arguments in [
            ("qzm_load_file", [ctypes.c_char_p, ctypes.POINTER(_Model), ctypes.POINTER(_Error)]),
            ("qzm_load_memory", [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(_Model), ctypes.POINTER(_Error)]),
            ("qzm_convert_any", [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(_Options),
                                 ctypes.POINTER(_Result)]),
            ("qzm_convert_any_to_memory", [ctypes.c_char_p, ctypes.POINTER(_Options)] + bytes_out),
            ("qzm_convert_mesh_to_memory", [ctypes.POINTER(_Mesh), ctypes.POINTER(_Options)] + bytes_out)]:
        function = getattr(lib, name)
        function.argtypes = arguments
        function.restype = ctypes.c_int
    lib.qzm_free_model.argtypes = [ctypes.POINTER(_Model)]
    lib.qzm_free_model.restype = None
    lib.qzm_free_buffer.argtypes = [ctypes.c_void_p]
    lib.qzm_free_buffer.restype = None
    lib.qzm_options_init.argtypes = [ctypes.POINTER(_Options)]
    lib.qzm_options_init.restype = None
    lib.qzm_result_init.argtypes = [ctypes.POINTER(_Result)]
    lib.qzm_result_init.restype = None
    _library = lib
    return lib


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
    lib = _lib()
    model = _Model()
    error = _Error()
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = bytes(source)
        code = lib.qzm_load_memory(data, len(data), ctypes.byref(model), ctypes.byref(error))
    else:
        code = lib.qzm_load_file(os.fsencode(source), ctypes.byref(model), ctypes.byref(error))
    if code != 0:
        raise Error(code, error.message.decode("utf-8", "replace"))
    try:
        return Model(model)
    finally:
        lib.qzm_free_model(ctypes.byref(model))


# ---------------------------------------------------------------- converting

class Result:
    """What a conversion did: the figures of libqzm's qzm_result.

    ``warnings`` holds WARN_* bits; ``warning_messages`` and ``notes`` are
    qzmtool convert's words for them; ``message`` is the whole text.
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
        for name in ("vertex_count", "face_count", "scale", "largest_scale", "faces_with_area",
                     "faces_lost_area", "faces_tiled", "faces_clamped", "dropped_points", "dropped_lines",
                     "smoothing_chunks"):
            setattr(self, name, getattr(c_result, name))
        self.has_texcoords = bool(c_result.has_texcoords)
        lines = self.message.split("\n") if self.code == 0 and self.message else []
        self.notes: List[str] = [line[len("note: "):] for line in lines if line.startswith("note: ")]
        self.warning_messages: List[str] = [line[len("warning: "):] for line in lines
                                            if line.startswith("warning: ")]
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


def _options(options: dict) -> _Options:
    c_options = _Options()
    _lib().qzm_options_init(ctypes.byref(c_options))
    for name, value in options.items():
        if name == "scale":
            if value == "auto":
                c_options.auto_scale = 1
            elif isinstance(value, int) and not isinstance(value, bool):
                if not -2**31 <= value < 2**31:
                    raise Error(15, "Scaling multiplication factor is too large")
                c_options.scale = value
            else:
                raise TypeError(f"scale takes an int or 'auto', not {value!r}")
        elif name in ("center", "smoothing_groups", "fit", "optimize"):
            setattr(c_options, name, 1 if value else 0)
        elif name == "up":
            if value not in (None, "y", "z"):
                raise Error(_ERR_ARGUMENT, f"up takes 'y' or 'z', not {value!r}")
            c_options.up = ord(value) if value else 0
        elif name == "crease":
            c_options.crease = -1.0 if value is None else float(value)
        elif name == "max_faces":
            if value is not None and not 0 <= int(value) <= 0xFFFFFFFF:
                raise Error(_ERR_ARGUMENT, "max_faces takes a number from 1 to 65535")
            c_options.max_faces = 0 if value is None else int(value)
        elif name == "format":
            key = value.lower() if isinstance(value, str) else value
            if key not in _FORMATS:
                raise Error(_ERR_ARGUMENT, f"format takes '3ds' or 'asc', not {value!r}")
            c_options.format = _FORMATS[key]
        else:
            raise TypeError(f"unknown option {name!r}")
    return c_options


def _take_bytes(code: int, data: Any, size: ctypes.c_size_t, c_result: _Result) -> QzmBytes:
    lib = _lib()
    try:
        if code != 0:
            raise Error(code, c_result.message.decode("utf-8", "replace"))
        out = QzmBytes(ctypes.string_at(data, size.value) if data else b"")
    finally:
        lib.qzm_free_buffer(data)
    out.result = Result(c_result)
    return out


def convert(input: Union[str, "os.PathLike[str]"], output: Union[str, "os.PathLike[str]", None] = None,
            **options: Any) -> Union[QzmBytes, Result]:
    """Converts the model file input (.3ds, .asc, or any format qzmtool
    convert reads) with qzmtool convert's options, giving its bytes.

    Returns the QZM bytes (a QzmBytes, whose ``result`` is the Result) when
    output is None; else writes output, replacing it only once complete,
    and returns the Result. Raises Error when the conversion fails."""
    lib = _lib()
    c_options = _options(options)
    c_result = _Result()
    lib.qzm_result_init(ctypes.byref(c_result))
    name = os.fsencode(input)
    if output is not None:
        code = lib.qzm_convert_any(name, os.fsencode(output), ctypes.byref(c_options), ctypes.byref(c_result))
        if code != 0:
            raise Error(code, c_result.message.decode("utf-8", "replace"))
        return Result(c_result)
    data = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_size_t(0)
    code = lib.qzm_convert_any_to_memory(name, ctypes.byref(c_options), ctypes.byref(data), ctypes.byref(size),
                                         ctypes.byref(c_result))
    return _take_bytes(code, data, size, c_result)


def _flat(values: Any, ctype: Any, dtype: str, width: int, what: str) -> Tuple[Any, int, Any]:
    """values as one C array of rows of width: (pointer, rows, keeper). A
    numpy array of the right type is passed as it is, without a copy."""
    if _np is not None:
        array = _np.ascontiguousarray(values, dtype=dtype)
        if array.size % width != 0:
            raise Error(_ERR_ARGUMENT, f"{what}: {array.size} values are not rows of {width}")
        return array.ctypes.data_as(ctypes.c_void_p), array.size // width, array
    flat: List[Any] = []
    for row in values:
        if isinstance(row, (list, tuple)):
            for item in row:
                flat.extend(item if isinstance(item, (list, tuple)) else (item,))
        else:
            flat.append(row)
    if len(flat) % width != 0:
        raise Error(_ERR_ARGUMENT, f"{what}: {len(flat)} values are not rows of {width}")
    array_c = (ctype * len(flat))(*flat)
    return ctypes.cast(array_c, ctypes.c_void_p), len(flat) // width, array_c


def from_arrays(positions: Any, triangles: Any, uvs: Any = None, smoothing: Any = None, hard_edges: Any = None,
                up: str = "z", meters_per_unit: float = 1.0, **options: Any) -> QzmBytes:
    """Converts a mesh held in memory, as qzmtool convert converts the same
    model read from a file; returns the QZM bytes (a QzmBytes with its
    ``result``).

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
    numpy arrays or any nested sequences are accepted."""
    lib = _lib()
    if up not in ("y", "z"):
        raise Error(_ERR_ARGUMENT, f"up takes 'y' or 'z', not {up!r}")
    c_options = _options(options)
    mesh = _Mesh()
    mesh.size = ctypes.sizeof(_Mesh)
    mesh.up = ord(up)
    mesh.meters_per_unit = float(meters_per_unit)
    keep = []
    mesh.positions, vertex_count, kept = _flat(positions, ctypes.c_float, "<f4", 3, "positions")
    keep.append(kept)
    mesh.triangles, face_count, kept = _flat(triangles, ctypes.c_uint32, "<u4", 3, "triangles")
    keep.append(kept)
    mesh.vertex_count, mesh.face_count = vertex_count, face_count
    for field, values, ctype, dtype, width in (("texcoords", uvs, ctypes.c_float, "<f4", 6),
                                                ("smoothing", smoothing, ctypes.c_uint32, "<u4", 1),
                                                ("hard_edges", hard_edges, ctypes.c_uint8, "u1", 3)):
        if values is None:
            continue
        if field == "hard_edges":  # any true value is a hard edge
            values = (_np.asarray(values) != 0 if _np is not None
                      else [[1 if flag else 0 for flag in row] for row in values])
        pointer, rows, kept = _flat(values, ctype, dtype, width, field)
        if rows != face_count:
            raise Error(_ERR_ARGUMENT, f"{field}: {rows} faces, but {face_count} triangles")
        setattr(mesh, field, pointer)
        keep.append(kept)
    c_result = _Result()
    lib.qzm_result_init(ctypes.byref(c_result))
    data = ctypes.POINTER(ctypes.c_uint8)()
    size = ctypes.c_size_t(0)
    code = lib.qzm_convert_mesh_to_memory(ctypes.byref(mesh), ctypes.byref(c_options), ctypes.byref(data),
                                          ctypes.byref(size), ctypes.byref(c_result))
    del keep
    return _take_bytes(code, data, size, c_result)
