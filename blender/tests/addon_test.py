"""The add-on in headless Blender: blender -b --factory-startup --python addon_test.py -- CASE ZIP SAMPLE QZMTOOL

Installs the add-on from the zip the build makes, as an artist does (Preferences > Add-ons >
Install; BLENDER_USER_SCRIPTS names a scratch folder), and runs one case.
Exits 77 (skipped) when the qzm package or libqzm cannot be loaded."""

import math
import os
import subprocess
import sys
import tempfile

import addon_utils
import bpy
import numpy as np
from mathutils import Matrix

args = sys.argv[sys.argv.index("--") + 1 :]
CASE, ZIP, SAMPLE = args[0], args[1], args[2]
QZMTOOL = args[3] if len(args) > 3 else ""
WORK = tempfile.mkdtemp(prefix="qzm-blender-")

assert bpy.ops.preferences.addon_install(filepath=ZIP, overwrite=True) == {"FINISHED"}
assert addon_utils.enable("io_scene_qzm", default_set=True) is not None
from io_scene_qzm import library  # noqa: E402

try:
    qzm = library.load_package()
    qzm.load(b"QZM\x0f\x00\x00\x00\x00\x00")
except Exception as error:  # the package or libqzm is missing or does not load
    print("skipped: the qzm package does not load:", error)
    sys.exit(77)


def factory_settings(**options):
    # factory settings switch off the add-ons the factory preferences lack
    bpy.ops.wm.read_factory_settings(**options)
    assert addon_utils.enable("io_scene_qzm", default_set=True) is not None


def empty_scene():
    factory_settings(use_empty=True)


def default_cube():
    factory_settings()
    for ob in list(bpy.data.objects):
        if ob.type != "MESH":
            bpy.data.objects.remove(ob)
    return bpy.data.objects["Cube"]


def export(path, **options):
    assert bpy.ops.export_scene.qzm(filepath=path, **options) == {"FINISHED"}
    return qzm.load(path)


def path(name):
    return os.path.join(WORK, name)


def corner_table(model):
    """Each triangle as its corners (position, texture bytes, vertex normal), from its smallest corner on."""
    faces = np.asarray(model.faces).reshape(-1, 3)
    positions = np.asarray(model.positions).reshape(-1, 3)
    normals = np.asarray(model.vertex_normals).reshape(-1, 3)
    texcoords = None if model.texcoords is None else np.asarray(model.texcoords).reshape(-1, 3, 2)
    triangles = []
    for f, face in enumerate(faces):
        corners = [
            (tuple(positions[v]), tuple(texcoords[f, k]) if texcoords is not None else (), tuple(normals[v]))
            for k, v in enumerate(face)
        ]
        first = corners.index(min(corners))
        triangles.append(tuple(corners[first:] + corners[:first]))
    return sorted(triangles)


def test_cube_shading():
    # (shading, UVs, vertices): flat splits each side off; smooth shares the corners, but for UV seams
    for smooth, use_uvs, vertices in ((False, True, 24), (False, False, 24), (True, False, 8), (True, True, 14)):
        cube = default_cube()
        cube.data.polygons.foreach_set("use_smooth", [smooth] * len(cube.data.polygons))
        cube.data.update()
        model = export(path("cube.qzm"), use_uvs=use_uvs)
        assert len(model.positions) == vertices, (smooth, use_uvs, len(model.positions))
        assert len(model.faces) == 12
        assert (model.texcoords is not None) == use_uvs
        normals = np.asarray(model.vertex_normals)
        if not smooth:
            corner_normals = normals[np.asarray(model.faces)]
            face_normals = np.asarray(model.face_normals)[:, None, :]
            assert (corner_normals == face_normals).all(), "a flat cube's corners have their faces' normals"
        else:
            outward = np.einsum("ij,ij->i", normals.astype(float), np.asarray(model.positions, float))
            assert (outward > 0).all(), "a smooth cube's corners point outwards"


def test_mirror_modifier():
    cube = default_cube()
    cube.data.transform(Matrix.Translation((2, 0, 0)))
    cube.data.update()
    cube.modifiers.new("Mirror", "MIRROR")
    model = export(path("mirror.qzm"), scale_mode="FIXED", scale=100)
    positions = np.asarray(model.positions)
    assert len(model.faces) == 24, len(model.faces)
    assert positions[:, 0].min() == -300 and positions[:, 0].max() == 300, positions[:, 0]
    assert not ((positions[:, 0] > -100) & (positions[:, 0] < 100)).any(), "the original stays at x 1..3"


def test_round_trip():
    # normals come from the positions before they are stored, so the scene lies on the
    # stored grid: then the imported mesh has the very positions exported
    cube = default_cube()
    cube.location = (0.25, -1.5, 0.5)
    cube.scale = (1.0, 1.0, -1.0)  # a mirroring transform
    bpy.ops.mesh.primitive_cube_add(size=1.5, location=(3, 0, 0))
    bpy.ops.object.shade_smooth()
    bpy.ops.mesh.primitive_cube_add(size=1.0, location=(-3, 1, 0))
    bpy.ops.object.shade_smooth()
    bpy.context.object.data.use_auto_smooth = True
    bpy.context.object.data.edges[0].use_edge_sharp = True
    bpy.ops.object.select_all(action="SELECT")
    for scale in (4, 1000):
        first = path("first.qzm")
        export(first, scale_mode="FIXED", scale=scale)
        assert bpy.ops.import_scene.qzm(filepath=first, scale=scale) == {"FINISHED"}
        imported = bpy.context.view_layer.objects.active
        second = path("second.qzm")
        export(second, scale_mode="FIXED", scale=scale)
        with open(first, "rb") as a, open(second, "rb") as b:
            assert a.read() == b.read(), "scale %d: export, import, export changed the bytes" % scale
        bpy.data.objects.remove(imported)
        bpy.ops.object.select_all(action="SELECT")


def test_sample_import():
    converted = path("SAMPLE.QZM")
    if QZMTOOL:
        subprocess.run([QZMTOOL, "convert", "-q", "-o", converted, SAMPLE], check=True)
    else:
        qzm.convert(SAMPLE, converted)
    model = qzm.load(converted)
    empty_scene()
    assert bpy.ops.import_scene.qzm(filepath=converted) == {"FINISHED"}
    mesh = bpy.context.view_layer.objects.active.data
    assert len(mesh.vertices) == len(model.positions)
    assert len(mesh.polygons) == len(model.faces)
    assert model.texcoords is not None
    uv = np.empty(len(mesh.loops) * 2, np.float32)
    mesh.uv_layers.active.data.foreach_get("uv", uv)
    assert (np.round(uv * 255) == np.asarray(model.texcoords).reshape(-1)).all()
    co = np.empty(len(mesh.vertices) * 3, np.float32)
    mesh.vertices.foreach_get("co", co)
    assert (np.round(co) == np.asarray(model.positions).reshape(-1)).all()
    mesh.calc_normals_split()
    normals = np.empty(len(mesh.loops) * 3, np.float32)
    mesh.loops.foreach_get("normal", normals)
    stored = np.asarray(model.vertex_normals, np.float64)[np.asarray(model.faces).reshape(-1)] / 256
    lengths = np.linalg.norm(stored, axis=1)
    shown = stored[lengths > 0] / lengths[lengths > 0, None]
    error = np.abs(normals.reshape(-1, 3)[lengths > 0] - shown).max()
    assert error < 1e-3, "the custom normals are %g from the file's" % error


def test_gltf_agrees():
    if not QZMTOOL:
        print("skipped: qzmtool is not built")
        sys.exit(77)
    formats = subprocess.run([QZMTOOL, "formats"], capture_output=True, text=True).stdout
    if "glb" not in formats:
        print("skipped: qzmtool reads no glTF (built without Assimp)")
        sys.exit(77)
    cube = default_cube()
    cube.location = (2, 0, 0.5)
    bpy.ops.mesh.primitive_uv_sphere_add(radius=1.25, location=(-2, 0, 0))
    bpy.ops.object.shade_smooth()
    # subdivided UVs carry float noise that glTF splits at by chance: a modifier on a mesh without UVs
    bpy.ops.mesh.primitive_monkey_add(location=(0, -3, 0))
    bpy.ops.object.shade_smooth()
    monkey = bpy.context.object
    monkey.data.uv_layers.remove(monkey.data.uv_layers[0])
    monkey.modifiers.new("Subdivision", "SUBSURF").levels = 1
    # turned so that no coordinate lies on the grid, where float noise would truncate either way
    bpy.ops.mesh.primitive_cylinder_add(location=(0, 3, 0), rotation=(0, 0, math.radians(30)))
    bpy.ops.object.shade_smooth()
    bpy.context.object.data.use_auto_smooth = True
    bpy.ops.object.select_all(action="SELECT")
    ours = export(path("ours.qzm"), scale_mode="FIXED", scale=100)
    glb = path("scene.glb")
    bpy.ops.export_scene.gltf(filepath=glb, export_format="GLB", export_apply=True, export_materials="NONE")
    theirs_path = path("theirs.qzm")
    subprocess.run([QZMTOOL, "convert", "-q", "--scale", "100", "-o", theirs_path, glb], check=True)
    theirs = qzm.load(theirs_path)
    assert len(ours.faces) == len(theirs.faces)
    a, b = corner_table(ours), corner_table(theirs)
    differ = [(x, y) for x, y in zip(a, b) if x != y]
    assert not differ, "%d of %d triangles differ, first %s" % (len(differ), len(a), differ[:2])


def test_messages():
    from io_scene_qzm import export_qzm

    default_cube()
    bpy.ops.object.select_all(action="SELECT")
    summary = export_qzm.save(bpy.context, path("auto.qzm"), scale="auto")
    assert summary.text.endswith(", the largest at which no coordinate clips (Scale: Auto)"), summary.text
    # a mesh over the format's faces fails with the panel's name of the option that helps
    positions = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]
    try:
        qzm.from_arrays(positions, [(0, 1, 2)] * 65536)
        raise AssertionError("65536 faces were converted")
    except qzm.Error as error:
        words = export_qzm.error_words(error)
    assert words == ("too many vertices or faces: 3 vertices, 65536 faces; a QZM file holds at most 65535 of each "
                     "(Fit simplifies it) (qzm status 11)"), words


def test_refused_options():
    # the library checks the options and its words reach the artist
    default_cube()
    try:
        bpy.ops.export_scene.qzm(filepath=path("refused.qzm"), fit=True, max_faces=70000)
    except RuntimeError as error:  # an operator's error report, as a script sees it
        assert "QZM: max_faces takes a number from 1 to 65535 (qzm status 8)" in str(error), str(error)
    else:
        raise AssertionError("a face budget over 65535 was exported")
    assert not os.path.exists(path("refused.qzm"))


def test_reports_not_tracebacks():
    # a folder that is not there: an operator's error report, no traceback
    default_cube()
    missing = path(os.path.join("no such folder", "cube.qzm"))
    for operator in (bpy.ops.export_scene.qzm, bpy.ops.import_scene.qzm):
        try:
            operator(filepath=missing)
        except RuntimeError as error:
            assert "QZM: cannot " in str(error) and "No such file or directory" in str(error), str(error)
            assert "Traceback" not in str(error), str(error)
        else:
            raise AssertionError("%s of a missing folder finished" % operator.idname())
    # a face budget alone turns fit on
    bpy.ops.object.modifier_add(type="SUBSURF")
    bpy.context.object.modifiers[-1].levels = 3
    model = export(path("budget.qzm"), max_faces=100)
    assert 0 < model.face_count <= 100, model.face_count


globals()["test_" + CASE]()
print("passed:", CASE)
