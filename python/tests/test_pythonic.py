"""The package as Python users expect it: exceptions of the built-in kinds,
checked option types, warnings, per-vertex texture pairs, bytes as content."""
import errno
import os
import re
import tempfile
import warnings

import pytest

import qzm
from test_qzm import GRID_POSITIONS, GRID_TRIANGLES, GRID_UVS, SAMPLE, write_obj, write_off

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = os.path.join(HERE, "..", "..", "include", "qzm", "qzm.h")

try:
    import numpy
except ImportError:
    numpy = None

# GRID_UVS are a function of the position: the same pairs, one per vertex
GRID_VERTEX_UVS = [(p[0] / 40.0, -p[2] / 30.0) for p in GRID_POSITIONS]


@pytest.mark.parametrize("call,code", [
    (lambda d: qzm.load(str(d / "missing.qzm")), 1),
    (lambda d: qzm.convert(str(d / "missing.3ds")), 9),
    (lambda d: qzm.convert(str(d / "missing.obj")), None),
    (lambda d: qzm.convert(d / "missing.asc", str(d / "out.qzm")), 9),
])
def test_a_missing_input_is_file_not_found(tmp_path, call, code):
    with pytest.raises(FileNotFoundError) as raised:
        call(tmp_path)
    error = raised.value
    assert isinstance(error, qzm.InputNotFoundError) and isinstance(error, qzm.Error)
    assert error.errno == errno.ENOENT and os.path.basename(error.filename).startswith("missing")
    assert code is None or error.code == code
    assert error.message and error.message in str(error)
    assert not (tmp_path / "out.qzm").exists()


@pytest.mark.skipif(hasattr(os, "geteuid") and os.geteuid() == 0, reason="root reads any file")
def test_an_unreadable_input_is_permission_error(tmp_path):
    source = tmp_path / "locked.3ds"
    source.write_bytes(open(SAMPLE, "rb").read())
    source.chmod(0)
    with pytest.raises(PermissionError) as raised:
        qzm.convert(str(source))
    assert isinstance(raised.value, qzm.Error) and raised.value.errno == errno.EACCES


def test_a_file_python_opens_stays_a_plain_error(tmp_path):
    (tmp_path / "empty.3ds").write_bytes(b"")
    with pytest.raises(qzm.Error) as raised:
        qzm.convert(str(tmp_path / "empty.3ds"))
    assert not isinstance(raised.value, OSError)


class NoLibrary:
    def __getattr__(self, name):
        raise AssertionError(f"libqzm was called ({name}) though the option was refused before")


# options of a wrong type or spelling: refused here, before libqzm, naming the option
BAD_TYPES = [
    dict(center="yes"), dict(center=1), dict(fit="no"), dict(optimize=None), dict(smoothing_groups=0),
    dict(isolate="false"), dict(allow_external_files=1.0), dict(scale="big"), dict(scale=2.5),
    dict(scale=True), dict(up=1), dict(crease="90"), dict(crease=True), dict(max_faces=3.0),
    dict(forward=1), dict(forward=None), dict(forward="x"), dict(forward="+X"),
]


@pytest.mark.parametrize("options", BAD_TYPES, ids=[repr(o) for o in BAD_TYPES])
def test_options_of_a_wrong_type_are_value_errors(monkeypatch, options):
    monkeypatch.setattr(qzm, "_library", NoLibrary())
    (name, value), = options.items()
    for call in (lambda: qzm.convert(SAMPLE, **options), lambda: qzm.from_arrays([(0, 0, 0)], [(0, 0, 0)], **options)):
        with pytest.raises(ValueError, match=f"^{name} takes .*, not {re.escape(repr(value))}") as raised:
            call()
        assert isinstance(raised.value, (TypeError, qzm.Error)) and raised.value.code == 8


@pytest.mark.parametrize("call,code,message", [
    (lambda: qzm.convert(SAMPLE, scale=0), 14, "Invalid numeric format on scaling parameter"),
    (lambda: qzm.convert(SAMPLE, crease=500), 8, "crease takes degrees from 0 to 180"),
    (lambda: qzm.convert(SAMPLE, up="x"), 8, "up takes 'y' or 'z'"),
    (lambda: qzm.from_arrays([(0, 0, 0)], [(0, 0, 0)], up="x"), 8, None),
    (lambda: qzm.from_arrays([(0, 0, 0)], [(0, 0, 0)], meters_per_unit=-1.0), 8, None),
])
def test_values_the_library_refuses_are_value_errors_in_its_words(call, code, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert isinstance(raised.value, qzm.Error) and raised.value.code == code
    assert message is None or raised.value.message == message


@pytest.mark.parametrize("call,kind", [
    (lambda: qzm.convert(SAMPLE, colour=True), TypeError),
    (lambda: qzm.from_arrays([(0, 0, 0)], [(0, 0, 0)], meters_per_unit="1"), ValueError),
    (lambda: qzm.from_arrays([(0, 0, 0)], [(0, 0, 0)], up=None), ValueError),
    (lambda: qzm.convert(b"solid\n", format=None), ValueError),
    (lambda: qzm.convert(b"solid\n", format="../stl"), ValueError),
    (lambda: qzm.convert(b"solid\n", format=""), ValueError),
])
def test_other_bad_arguments_are_qzm_errors_of_their_kind(monkeypatch, call, kind):
    monkeypatch.setattr(qzm, "_library", NoLibrary())
    with pytest.raises(kind) as raised:
        call()
    assert isinstance(raised.value, qzm.Error)


def test_options_of_the_right_types_give_the_same_bytes():
    plain = qzm.convert(SAMPLE, scale=10, center=True, crease=30, optimize=False)
    assert qzm.convert(SAMPLE, scale=10, center=True, crease=30.0, up=None, max_faces=None) == plain
    if numpy is not None:
        assert qzm.convert(SAMPLE, scale=numpy.int16(10), center=numpy.bool_(True), crease=numpy.float32(30)) == plain


def test_version_is_the_librarys():
    with open(HEADER) as header:
        text = header.read()
    major, minor = (re.search(rf"#define QZM_VERSION_{part} (\d+)", text).group(1) for part in ("MAJOR", "MINOR"))
    assert qzm.__version__ == f"{major}.{minor}"


def test_warnings_reach_the_warnings_module_and_stay_in_the_result(tmp_path):
    write_off(tmp_path / "grid.off")
    with pytest.warns(qzm.QzmWarning) as told:
        result = qzm.convert(str(tmp_path / "grid.off"), smoothing_groups=True).result
    assert [str(w.message) for w in told] == result.warning_messages
    assert told[0].filename == __file__  # the caller's line, not the package's
    content = (tmp_path / "grid.off").read_bytes()
    with pytest.warns(qzm.QzmWarning) as told:
        qzm.convert(content, format="off", smoothing_groups=True)
    assert told[0].filename == __file__
    assert issubclass(qzm.QzmWarning, UserWarning)


def test_notes_are_not_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        result = qzm.convert(SAMPLE, scale="auto").result
    assert result.notes and not result.warning_messages


def per_vertex_cases():
    cases = [("lists", GRID_VERTEX_UVS), ("plain", GRID_VERTEX_UVS)]
    if numpy is not None:
        cases += [("numpy", numpy.array(GRID_VERTEX_UVS)), ("numpy float32", numpy.array(GRID_VERTEX_UVS, "f4"))]
    return cases


@pytest.mark.parametrize("name,uvs", per_vertex_cases(), ids=lambda c: c if isinstance(c, str) else "")
def test_per_vertex_uvs_equal_the_same_pairs_per_corner(monkeypatch, name, uvs):
    if name == "plain":  # as where numpy cannot be imported
        monkeypatch.setattr(qzm, "_np", None)
    per_corner = qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES, uvs=GRID_UVS, up="y")
    assert qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES, uvs=uvs, up="y") == per_corner
    assert qzm.load(per_corner).texcoords is not None


def test_per_vertex_uvs_leave_a_missing_vertex_to_the_library():
    with pytest.raises(qzm.Error) as raised:
        qzm.from_arrays([(0, 0, 0)] * 3, [(0, 1, 3)], uvs=[(0, 0)] * 3)
    assert raised.value.code == 12 and not isinstance(raised.value, ValueError)


V, F = len(GRID_POSITIONS), len(GRID_TRIANGLES)


@pytest.mark.parametrize("uvs,shape", [
    ([(0.0, 0.0)] * (V + 1), f"({V + 1}, 2)"),
    ([(0.0, 0.0, 0.0)] * V, f"({V}, 3)"),
    ([[(0.0, 0.0)] * 2] * F, f"({F}, 2, 2)"),
    ([[0.0] * 4] * F, f"({F}, 4)"),
])
def test_uvs_of_neither_shape_are_refused_naming_them(uvs, shape):
    with pytest.raises(ValueError, match=re.escape(shape)) as raised:
        qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES, uvs=uvs, up="y")
    assert str(raised.value).startswith("uvs")


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview])
def test_bytes_are_converted_as_content(tmp_path, monkeypatch, wrap):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path / "private"))
    os.mkdir(tmp_path / "private")
    write_obj(tmp_path / "grid.obj")
    content = wrap((tmp_path / "grid.obj").read_bytes())
    assert qzm.convert(content, format="obj", scale=10) == qzm.convert(str(tmp_path / "grid.obj"), scale=10)
    with open(SAMPLE, "rb") as sample:
        assert qzm.convert(wrap(sample.read()), format=".3DS") == qzm.convert(SAMPLE)
    result = qzm.convert(content, str(tmp_path / "out.qzm"), format="obj")
    assert (tmp_path / "out.qzm").read_bytes() and result.face_count == F
    assert os.listdir(tmp_path / "private") == []  # the private copies are gone


def test_bytes_of_a_damaged_file_are_the_librarys_error(tmp_path, monkeypatch):
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    with pytest.raises(qzm.Error) as raised:
        qzm.convert(b"MM\x00", format="3ds")
    assert not isinstance(raised.value, (OSError, ValueError))
    assert os.listdir(tmp_path) == []


ROOT = hasattr(os, "geteuid") and os.geteuid() == 0

# every call that writes an output, given its path
WRITERS = {
    "convert": lambda out: qzm.convert(SAMPLE, out),
    "convert content": lambda out: qzm.convert(open(SAMPLE, "rb").read(), out, format="3ds"),
    "from_arrays": lambda out: qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES, output=out),
}


def locked_folder(d):
    (d / "locked").mkdir()
    (d / "locked").chmod(0o555)
    return d / "locked" / "out.qzm"


def locked_file(d):
    (d / "out.qzm").write_bytes(b"kept")
    (d / "out.qzm").chmod(0o444)
    return d / "out.qzm"


def a_folder(d):
    (d / "out.qzm").mkdir()
    return d / "out.qzm"


def under_a_file(d):
    (d / "file").write_bytes(b"kept")
    return d / "file" / "out.qzm"


# how the output is blocked: the built-in it is, its errno, the package's class (None: made for the kind)
BLOCKED_OUTPUTS = {
    "missing folder": (lambda d: d / "no folder" / "out.qzm", FileNotFoundError, errno.ENOENT, "OutputNotFoundError"),
    "a folder in its place": (a_folder, IsADirectoryError, errno.EISDIR, None),
    "a file for a folder": (under_a_file, NotADirectoryError, errno.ENOTDIR, None),
    "read-only folder": (locked_folder, PermissionError, errno.EACCES, "OutputPermissionError"),
    "read-only file": (locked_file, PermissionError, errno.EACCES, "OutputPermissionError"),
}


@pytest.mark.parametrize("writer", WRITERS)
@pytest.mark.parametrize("blocked", BLOCKED_OUTPUTS)
def test_an_output_that_cannot_be_written_is_the_os_error_of_its_reason(tmp_path, writer, blocked):
    place, kind, number, name = BLOCKED_OUTPUTS[blocked]
    if ROOT and kind is PermissionError:
        pytest.skip("root writes any file")
    out = place(tmp_path)
    before = sorted(p.name for p in tmp_path.rglob("*"))
    with pytest.raises(kind) as raised:
        WRITERS[writer](str(out))
    error = raised.value
    assert isinstance(error, qzm.Error) and error.code == 16
    assert name is None or type(error) is getattr(qzm, name)
    assert error.errno == number and error.filename == str(out)
    assert "cannot write the output" in str(error) and repr(str(out)) in str(error)
    # nothing is left behind, and a file that was there is untouched
    assert sorted(p.name for p in tmp_path.rglob("*")) == before
    if out.is_file():
        assert out.read_bytes() == b"kept"


def test_arrays_written_to_an_output_are_their_bytes_in_a_file_of_the_usual_mode(tmp_path):
    data = qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES)
    result = qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES, output=tmp_path / "new.qzm")
    assert isinstance(result, qzm.Result) and result.face_count == data.result.face_count
    assert (tmp_path / "new.qzm").read_bytes() == data
    # a new file's mode is the one libqzm gives its outputs; a replaced file keeps its own
    qzm.convert(SAMPLE, str(tmp_path / "converted.qzm"))
    assert (tmp_path / "new.qzm").stat().st_mode == (tmp_path / "converted.qzm").stat().st_mode
    (tmp_path / "old.qzm").write_bytes(b"old")
    (tmp_path / "old.qzm").chmod(0o640)
    qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES, output=str(tmp_path / "old.qzm"))
    assert (tmp_path / "old.qzm").read_bytes() == data
    assert (tmp_path / "old.qzm").stat().st_mode & 0o7777 == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["converted.qzm", "new.qzm", "old.qzm"]


@pytest.mark.parametrize("writer", WRITERS)
def test_links_and_devices_are_written_as_libqzm_writes_them(tmp_path, writer):
    # a link to a file gives way to the new file and the file it named stays; a device is written in place
    (tmp_path / "kept.qzm").write_bytes(b"kept")
    (tmp_path / "out.qzm").symlink_to("kept.qzm")
    WRITERS[writer](str(tmp_path / "out.qzm"))
    assert not (tmp_path / "out.qzm").is_symlink() and (tmp_path / "out.qzm").read_bytes()[:3] == b"QZM"
    assert (tmp_path / "kept.qzm").read_bytes() == b"kept"
    WRITERS[writer](os.devnull)
    assert os.path.exists(os.devnull) and not os.path.isfile(os.devnull)
