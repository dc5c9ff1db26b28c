"""The Python package against qzmtool: loads, conversions and meshes."""
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

import qzm

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "samples", "SAMPLE.3DS")
QZMTOOL = os.environ.get("QZMTOOL") or shutil.which("qzmtool")
needs_qzmtool = pytest.mark.skipif(not QZMTOOL, reason="QZMTOOL names no qzmtool")

# a little terrain of 4 x 3 quads, Y up, with texture pairs per corner
GRID_POSITIONS = [(x * 10.0, ((x * 7 + z * 3) % 5) * 2.5, -z * 10.0) for z in range(4) for x in range(5)]
GRID_TRIANGLES = []
for z in range(3):
    for x in range(4):
        a = z * 5 + x
        GRID_TRIANGLES += [(a, a + 1, a + 6), (a, a + 6, a + 5)]
GRID_UVS = [[(GRID_POSITIONS[v][0] / 40.0, -GRID_POSITIONS[v][2] / 30.0) for v in face] for face in GRID_TRIANGLES]


def write_obj(path):
    lines = ["v %r %r %r" % p for p in GRID_POSITIONS]
    for face in GRID_UVS:
        lines += ["vt %r %r" % pair for pair in face]
    for f, face in enumerate(GRID_TRIANGLES):
        lines.append("f " + " ".join("%d/%d" % (v + 1, 3 * f + k + 1) for k, v in enumerate(face)))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def write_off(path):
    """The grid as OFF, a format without smoothing groups."""
    lines = ["OFF", "%d %d 0" % (len(GRID_POSITIONS), len(GRID_TRIANGLES))]
    lines += ["%r %r %r" % p for p in GRID_POSITIONS]
    lines += ["3 %d %d %d" % face for face in GRID_TRIANGLES]
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def tool(*args):
    return subprocess.run([QZMTOOL, *args], check=True, capture_output=True, text=True)


@needs_qzmtool
def test_loads_agree_with_qzmtool_info(tmp_path):
    target = str(tmp_path / "s.qzm")
    tool("convert", "-q", "-o", target, SAMPLE)
    info = json.loads(tool("info", "--json", target).stdout)
    with open(target, "rb") as data:
        content = data.read()
    for model in (qzm.load(target), qzm.load(content)):
        assert model.flags == info["flags"]
        assert len(model.positions) == info["vertices"]
        assert len(model.faces) == info["faces"]
        assert [min(p[k] for p in model.positions) for k in range(3)] == info["bounds"]["min"]
        assert [max(p[k] for p in model.positions) for k in range(3)] == info["bounds"]["max"]
        assert sum(1 for n in model.face_normals if not any(n)) == info["zero_face_normals"]
        assert sum(1 for n in model.vertex_normals if not any(n)) == info["zero_vertex_normals"]
        assert (model.texcoords is not None) == info["texture_bytes"]
        assert len(model.texcoords) == info["faces"]


CASES = [
    ("SAMPLE.3DS", [], {}),
    ("SAMPLE.3DS", ["--center", "--scale", "auto"], {"center": True, "scale": "auto"}),
    ("SAMPLE.3DS", ["--scale", "-20", "--smoothing-groups", "--crease", "40"],
     {"scale": -20, "smoothing_groups": True, "crease": 40}),
    ("grid.obj", [], {}),
    ("grid.obj", ["--up", "z", "--scale", "100"], {"up": "z", "scale": 100}),
    ("grid.obj", ["--optimize"], {"optimize": True}),
    ("grid.obj", ["--forward", "+x"], {"forward": "+x"}),
    ("SAMPLE.3DS", ["--forward", "-x", "--center"], {"forward": "-x", "center": True}),
]


@needs_qzmtool
@pytest.mark.parametrize("name,args,options", CASES)
def test_convert_gives_qzmtool_convert_bytes(tmp_path, name, args, options):
    shutil.copy(SAMPLE, tmp_path / "SAMPLE.3DS")
    write_obj(tmp_path / "grid.obj")
    source = str(tmp_path / name)
    run = subprocess.run([QZMTOOL, "convert", "-o", str(tmp_path / "tool.qzm"), *args, source],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    with open(tmp_path / "tool.qzm", "rb") as data:
        expected = data.read()
    converted = qzm.convert(source, **options)
    assert converted == expected
    told = [line[len(source) + 2:] for line in run.stderr.splitlines() if line.startswith(source + ": ")]
    message = converted.result.message
    assert (message.split("\n") if message else []) == told
    # the records say the same, in qzmtool's spellings where they name an option
    by_tool = [m.words(command_line_spelling) for m in converted.result.messages]
    assert sorted(by_tool) == sorted(line.split(": ", 1)[1] for line in told)
    # and the package's own lists in its spellings
    assert sorted(converted.result.notes + converted.result.warning_messages) == sorted(
        m.text for m in converted.result.messages)
    result = qzm.convert(source, str(tmp_path / "lib.qzm"), **options)
    with open(tmp_path / "lib.qzm", "rb") as data:
        assert data.read() == expected
    assert result.warnings == converted.result.warnings


def command_line_spelling(option, value):
    return {"scale": "--scale auto", "fit": "--fit", "max_faces": f"--max-faces {value}",
            "smoothing_groups": "--smoothing-groups"}[option]


# a closed box of 8 corners and 12 faces, which simplifying leaves no fewer than 2 faces
BOX_POSITIONS = [(x, y, z) for x in (0, 10) for y in (0, 10) for z in (0, 10)]
BOX_TRIANGLES = [(0, 1, 3), (0, 3, 2), (4, 6, 7), (4, 7, 5), (0, 4, 5), (0, 5, 1), (2, 3, 7), (2, 7, 6), (0, 2, 6),
                 (0, 6, 4), (1, 5, 7), (1, 7, 3)]

# what the package tells, in its own spellings: (call, severity, kind, text)
MESSAGE_CASES = [
    (lambda d: qzm.convert(SAMPLE, scale="auto").result, "note", 10,
     r'scale \d+, the largest at which no coordinate clips \(scale="auto"\)'),
    (lambda d: qzm.convert(str(d / "grid.off"), smoothing_groups=True).result, "warning", 6,
     r"only \.3ds and \.obj files carry smoothing groups; smoothing_groups=True has no effect"),
    (lambda d: qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES * 2731, up="y"), "error", 2,
     r"too many vertices or faces: 20 vertices, 65544 faces; a QZM file holds at most 65535 of each "
     r"\(fit=True simplifies it\)"),
    (lambda d: qzm.from_arrays(BOX_POSITIONS, BOX_TRIANGLES, fit=True, max_faces=1), "error", 3,
     r"the face budget max_faces=1 cannot be kept: simplifying leaves no fewer than 2 faces"),
]


@pytest.mark.parametrize("call,severity,kind,text", MESSAGE_CASES)
def test_messages_name_the_packages_options(tmp_path, call, severity, kind, text):
    write_obj(tmp_path / "grid.obj")
    write_off(tmp_path / "grid.off")
    try:
        told = call(tmp_path)
        result = told if isinstance(told, qzm.Result) else told.result
        messages = result.messages
        if severity == "error":
            pytest.fail("no error")
        # the plain lists carry the same words, never qzmtool's flags
        listed = result.notes if severity == "note" else result.warning_messages
        assert any(re.fullmatch(text, line) for line in listed), listed
    except qzm.Error as error:
        messages = error.messages
        assert any(m.words(command_line_spelling) == error.message for m in messages)
    matching = [m for m in messages if m.kind == kind]
    assert len(matching) == 1, messages
    assert matching[0].severity == severity
    assert re.fullmatch(text, matching[0].text), matching[0].text
    assert "--" not in matching[0].sentence and "=" not in matching[0].sentence


@pytest.mark.parametrize("center", [False, True])
def test_from_arrays_equals_the_same_model_from_a_file(tmp_path, center):
    write_obj(tmp_path / "grid.obj")
    from_file = qzm.convert(str(tmp_path / "grid.obj"), center=center, scale=10)
    from_lists = qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES, uvs=GRID_UVS, up="y", center=center, scale=10)
    assert from_lists == from_file
    np = pytest.importorskip("numpy")
    from_numpy = qzm.from_arrays(np.array(GRID_POSITIONS, dtype=np.float32), np.array(GRID_TRIANGLES),
                                 uvs=np.array(GRID_UVS), up="y", center=center, scale=10)
    assert from_numpy == from_file


def test_hard_edges_and_smoothing_split_vertices():
    positions = [(0, 0, 0), (100, 0, 0), (100, 100, 50), (0, 100, 0)]
    triangles = [(0, 1, 2), (0, 2, 3)]
    assert len(qzm.load(qzm.from_arrays(positions, triangles)).positions) == 4
    assert len(qzm.load(qzm.from_arrays(positions, triangles, hard_edges=[(0, 0, 1), (0, 0, 0)])).positions) == 6
    assert len(qzm.load(qzm.from_arrays(positions, triangles, smoothing=[1, 2])).positions) == 6
    # a metre of 100 units
    model = qzm.load(qzm.from_arrays(positions, triangles, meters_per_unit=0.01))
    assert list(model.positions[2]) == [1, 1, 0]  # 0.5 m rounds toward zero


@pytest.mark.parametrize("call,code", [
    (lambda: qzm.load(b"XYZ\x0f\x00"), 2),
    (lambda: qzm.load("/nonexistent/model.qzm"), 1),
    (lambda: qzm.convert("/nonexistent/model.3ds"), 9),
    (lambda: qzm.convert(SAMPLE, scale=0), 14),
    (lambda: qzm.convert(SAMPLE, crease=500), 8),
    (lambda: qzm.from_arrays([(0, 0, 0)], [(0, 1, 2)]), 12),
    (lambda: qzm.from_arrays([(0, 0, 0)], [(0, 0, 0)], up="x"), 8),
])
def test_failures_raise_qzm_error(call, code):
    with pytest.raises(qzm.Error) as raised:
        call()
    assert raised.value.code == code
    assert raised.value.message


def test_without_numpy_loads_give_sequences(tmp_path):
    data = qzm.from_arrays(GRID_POSITIONS, GRID_TRIANGLES, uvs=GRID_UVS, up="y")
    (tmp_path / "m.qzm").write_bytes(data)
    script = (
        "import sys, json\n"
        "sys.modules['numpy'] = None\n"  # import numpy now fails
        "import qzm\n"
        "m = qzm.load(sys.argv[1])\n"
        "assert isinstance(m.positions, list) and isinstance(m.positions[0], tuple)\n"
        "again = qzm.from_arrays(%r, %r, uvs=%r, up='y')\n"
        "print(json.dumps([m.flags, m.positions, m.faces, m.face_normals, m.vertex_normals, m.texcoords,\n"
        "                  again == open(sys.argv[1], 'rb').read()]))\n"
    ) % (GRID_POSITIONS, GRID_TRIANGLES, GRID_UVS)
    run = subprocess.run([sys.executable, "-c", script, str(tmp_path / "m.qzm")], capture_output=True, text=True,
                         env=dict(os.environ, PYTHONPATH=os.path.join(HERE, "..")))
    assert run.returncode == 0, run.stderr
    flags, positions, faces, face_normals, vertex_normals, texcoords, same = json.loads(run.stdout)
    model = qzm.load(data)
    assert same
    assert flags == model.flags
    for plain, loaded in ((positions, model.positions), (faces, model.faces), (face_normals, model.face_normals),
                          (vertex_normals, model.vertex_normals), (texcoords, model.texcoords)):
        assert plain == [list(row) for row in loaded]


@pytest.mark.parametrize("options,code,message", [
    (dict(scale=2**40), 15, "Scaling multiplication factor is too large"),
    (dict(scale=-2**40), 15, "Scaling multiplication factor is too large"),
    (dict(scale=0), 14, "Invalid numeric format on scaling parameter"),
    (dict(crease=float("nan")), 8, "crease takes degrees from 0 to 180"),
    (dict(crease=180.5), 8, "crease takes degrees from 0 to 180"),
    (dict(fit=True, max_faces=2**40), 8, "max_faces takes a number from 1 to 65535"),
    (dict(fit=True, max_faces=-1), 8, "max_faces takes a number from 1 to 65535"),
    (dict(max_faces=10), 8, "max_faces needs fit"),
    (dict(up="x"), 8, "up takes 'y' or 'z'"),
    (dict(up="yz"), 8, "up takes 'y' or 'z'"),
    (dict(format="xyz"), 8, "unknown format"),
    (dict(format=3), 8, "unknown format"),
])
def test_options_are_refused_in_the_librarys_words(options, code, message):
    with pytest.raises(qzm.Error) as raised:
        qzm.convert(SAMPLE, **options)
    assert (raised.value.code, raised.value.message) == (code, message)


def test_the_format_option_names_a_format_by_its_extension_in_any_case(tmp_path):
    renamed = tmp_path / "sample.dat"
    renamed.write_bytes(open(SAMPLE, "rb").read())
    assert qzm.convert(str(renamed), format=".3DS") == qzm.convert(SAMPLE)
