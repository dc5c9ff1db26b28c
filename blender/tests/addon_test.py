"""The add-on in headless Blender: blender -b --factory-startup --python addon_test.py -- CASE ZIP SAMPLE QZMTOOL

Installs the add-on from the zip the build makes, as an artist does (Preferences > Add-ons >
Install; BLENDER_USER_SCRIPTS names a scratch folder), and runs one case.
Exits 77 (skipped) when the qzm package or libqzm cannot be loaded."""

import ctypes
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
        export(first, scale_mode="FIXED", scale=scale, use_selection=True)
        assert bpy.ops.import_scene.qzm(filepath=first, scale=scale) == {"FINISHED"}
        imported = bpy.context.view_layer.objects.active
        second = path("second.qzm")
        export(second, scale_mode="FIXED", scale=scale, use_selection=True)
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

    not_qzm = path("not-a-model.qzm")
    with open(not_qzm, "wb") as out:
        out.write(b"PK\x03\x04 a zip, not a model")
    os.makedirs(path("a folder.qzm"), exist_ok=True)
    cases = (
        # operator, its arguments, a scene change first, words of the report
        (bpy.ops.import_scene.qzm, dict(filepath=not_qzm), None, "QZM: "),
        (bpy.ops.import_scene.qzm, dict(filepath=path("a folder.qzm")), None, "Is a directory"),
        (bpy.ops.export_scene.qzm, dict(filepath=path("a folder.qzm")), None, "QZM: cannot write"),
        (bpy.ops.export_scene.qzm, dict(filepath=path("x.qzm"), scale_mode="FIXED", scale=1, max_faces=70000), None,
         "max_faces takes a number from 1 to 65535"),
        (bpy.ops.export_scene.qzm, dict(filepath=path("x.qzm"), use_selection=True),
         lambda: bpy.ops.object.select_all(action="DESELECT"), "QZM: nothing to export: no mesh, curve"),
        (bpy.ops.export_scene.qzm, dict(filepath=path("x.qzm"), use_selection=True), lambda: (
            bpy.ops.curve.primitive_bezier_curve_add(), only_selected(bpy.context.object)),
         "QZM: nothing to export: the chosen objects have no faces"),
        (bpy.ops.export_scene.qzm, dict(filepath=path("x.qzm")), empty_scene,
         "QZM: nothing to export: no mesh, curve, surface, text or metaball object is in the view layer"),
    )
    for operator, options, change, words in cases:
        if change:
            change()
        error = failure(operator, **options)
        assert words in error, (options, error)
    assert not os.path.exists(path("x.qzm"))
    assert os.path.isdir(path("a folder.qzm"))


def triangle_count(ob):
    """The triangles of ob as the viewport evaluates it."""
    evaluated = ob.evaluated_get(bpy.context.evaluated_depsgraph_get())
    mesh = evaluated.to_mesh()
    mesh.calc_loop_triangles()
    count = len(mesh.loop_triangles)
    evaluated.to_mesh_clear()
    return count


def only_selected(ob):
    bpy.ops.object.select_all(action="DESELECT")
    ob.select_set(True)
    bpy.context.view_layer.objects.active = ob


def failure(operator, **options):
    """The error report of an operator that must fail, as a script sees it."""
    try:
        operator(**options)
    except RuntimeError as error:
        words = str(error)
        assert "Traceback" not in words and "QZM: " in words, words
        return words
    raise AssertionError("%s(%r) finished" % (operator.idname(), options))


def reports(call):
    """What Blender prints while call runs: in the background an operator's reports go to standard output."""
    libc = ctypes.CDLL(None)
    sys.stdout.flush()
    libc.fflush(None)
    saved = os.dup(1)
    with tempfile.TemporaryFile() as captured:
        os.dup2(captured.fileno(), 1)
        try:
            call()
        finally:
            sys.stdout.flush()
            libc.fflush(None)
            os.dup2(saved, 1)
            os.close(saved)
        captured.seek(0)
        return captured.read().decode("utf-8", "replace")


def add_text():
    bpy.ops.object.text_add(location=(0, 0, 3))
    bpy.context.object.data.extrude = 0.1


def add_curve():
    bpy.ops.curve.primitive_bezier_circle_add(location=(0, 0, 3))
    bpy.context.object.data.bevel_depth = 0.2


def add_surface():
    bpy.ops.surface.primitive_nurbs_surface_sphere_add(location=(0, 0, 3))


def add_metaball():
    bpy.ops.object.metaball_add(type="BALL", location=(0, 0, 3))


def test_object_types():
    # each alone in the selection beside an unselected cube: its own faces are exported, not the cube's
    for kind, add in (("FONT", add_text), ("CURVE", add_curve), ("SURFACE", add_surface), ("META", add_metaball)):
        default_cube()
        add()
        ob = bpy.context.object
        assert ob.type == kind, ob.type
        only_selected(ob)
        model = export(path("object.qzm"), use_selection=True, scale_mode="FIXED", scale=100)
        expected = triangle_count(ob)
        assert expected > 12 and len(model.faces) == expected, (kind, len(model.faces), expected)
        assert np.asarray(model.positions)[:, 2].min() > 150, (kind, "the cube's faces were exported")


def test_eval_mode():
    # viewport: subdivision 1; render: subdivision 2 and an array shown only in render
    default_cube()
    cube = bpy.data.objects["Cube"]
    subsurf = cube.modifiers.new("Subdivision", "SUBSURF")
    subsurf.levels, subsurf.render_levels = 1, 2
    array = cube.modifiers.new("Array", "ARRAY")
    array.show_viewport = False
    # a curve's own resolution differs as well: a bevelled circle of 2 and 6 segments per span
    add_curve()
    circle = bpy.context.object
    circle.data.resolution_u, circle.data.render_resolution_u = 2, 6
    circle.data.bevel_resolution = 0
    cases = (
        # object, Apply Modifiers, Object Properties, faces
        (cube, True, "DAG_EVAL_VIEWPORT", 48),
        (cube, True, "DAG_EVAL_RENDER", 2 * 192),
        (cube, False, "DAG_EVAL_VIEWPORT", 12),
        (cube, False, "DAG_EVAL_RENDER", 12),
        (circle, True, "DAG_EVAL_VIEWPORT", 4 * 2 * 4 * 2),
        (circle, True, "DAG_EVAL_RENDER", 4 * 6 * 4 * 2),
    )
    for ob, apply_modifiers, mode, faces in cases:
        only_selected(ob)
        model = export(path("eval.qzm"), use_selection=True, apply_modifiers=apply_modifiers, export_eval_mode=mode)
        assert len(model.faces) == faces, (ob.name, apply_modifiers, mode, len(model.faces), faces)
    # the viewport settings the render evaluation changed are back
    assert (subsurf.levels, subsurf.show_viewport, array.show_viewport) == (1, True, False)
    assert circle.data.resolution_u == 2
    assert triangle_count(cube) == 48 and triangle_count(circle) == 4 * 2 * 4 * 2
    # in edit mode a modifier may be hidden: the export is the object mode's, and edit mode stays
    subsurf.show_in_editmode = False
    only_selected(cube)
    bpy.ops.object.mode_set(mode="EDIT")
    model = export(path("edit.qzm"), use_selection=True)
    assert len(model.faces) == 48 and cube.mode == "EDIT", (len(model.faces), cube.mode)


def test_limit_to():
    # a1, a2 in the active collection "A" (a2 hidden), b1, b2 in the scene's; a1 and b1 selected, a lamp too
    empty_scene()
    collection = bpy.data.collections.new("A")
    bpy.context.scene.collection.children.link(collection)
    names = ("a1", "a2", "b1", "b2")
    for i, name in enumerate(names):
        bpy.ops.mesh.primitive_cube_add(size=1, location=(10 * (i + 1), 0, 0))
        ob = bpy.context.object
        ob.name = name
        if name.startswith("a"):
            bpy.context.scene.collection.objects.unlink(ob)
            collection.objects.link(ob)
    bpy.ops.object.light_add(location=(0, 0, 5))
    layer = bpy.context.view_layer
    layer.active_layer_collection = layer.layer_collection.children["A"]
    bpy.ops.object.select_all(action="DESELECT")
    for name in ("a1", "b1"):
        bpy.data.objects[name].select_set(True)
    bpy.data.objects["a2"].hide_set(True)
    for ob in bpy.data.objects:
        if ob.type == "LIGHT":
            ob.select_set(True)
    cases = (
        # Selected Objects, Visible Objects, Active Collection: the objects exported (hidden ones too, as by
        # Blender's exporters)
        (False, False, False, {"a1", "a2", "b1", "b2"}),
        (True, False, False, {"a1", "b1"}),
        (False, True, False, {"a1", "b1", "b2"}),
        (False, False, True, {"a1", "a2"}),
        (True, True, True, {"a1"}),
        (False, True, True, {"a1"}),
    )
    for selected, visible, active, expected in cases:
        options = dict(use_selection=selected, use_visible=visible, use_active_collection=active)
        model = export(path("limit.qzm"), scale_mode="FIXED", scale=1, **options)
        x = np.asarray(model.positions)[:, 0]
        found = {names[i] for i in range(4) if ((x >= 10 * (i + 1) - 1) & (x <= 10 * (i + 1) + 1)).any()}
        assert found == expected, (options, found)
    # nothing that fits the limits: a report saying which, no guess at the scene
    for ob in bpy.data.objects:
        ob.select_set(ob.type == "LIGHT")
    for options, words in (
        (dict(use_selection=True), "is selected"),
        (dict(use_selection=True, use_visible=True, use_active_collection=True),
         "is selected and visible in the active collection 'A'"),
    ):
        error = failure(bpy.ops.export_scene.qzm, filepath=path("none.qzm"), **options)
        assert "QZM: nothing to export: no mesh, curve, surface, text or metaball object " + words in error, error
        assert not os.path.exists(path("none.qzm"))


def test_presets():
    # a preset saved and applied by Blender's own preset operators, on a stand-in for the file browser's operator
    from io_scene_qzm import ExportQZM

    annotations = {}
    for cls in reversed(ExportQZM.__mro__):
        annotations.update(getattr(cls, "__annotations__", {}))
    target_type = type("QzmPresetTarget", (bpy.types.PropertyGroup,), {"__annotations__": annotations})
    bpy.utils.register_class(target_type)
    bpy.types.Scene.qzm_preset = bpy.props.PointerProperty(type=target_type)
    target = bpy.context.scene.qzm_preset
    chosen = dict(use_selection=True, use_visible=True, apply_modifiers=False, export_eval_mode="DAG_EVAL_RENDER",
                  scale_mode="FIXED", scale=250, center=True, use_hard_edges=False, use_uvs=False, max_faces=20000,
                  optimize=True)
    for name, value in chosen.items():
        setattr(target, name, value)
    target.filepath = path("from-preset.qzm")
    with bpy.context.temp_override(active_operator=target):
        assert bpy.ops.wm.operator_preset_add(name="Engine", operator="EXPORT_SCENE_OT_qzm") == {"FINISHED"}
    preset = bpy.utils.preset_find("Engine", "operator/export_scene.qzm")
    with open(preset) as text:
        lines = text.read()
    assert "op.filepath" not in lines, "a preset must not redirect the output"
    for name in chosen:
        assert "op.%s = " % name in lines, (name, lines)

    # the export panel draws every option a preset keeps, and no other
    class Layout:
        drawn = []

        def __getattr__(self, name):  # column, row, label, ...: the same recorder
            return lambda *args, **kwargs: self

        def prop(self, data, name, **kwargs):
            self.drawn.append(name)

    class Panel:
        layout = Layout()

        def __getattr__(self, name):
            return getattr(target, name)

    for mode in ("PROJECT", "AUTO", "FIXED"):
        target.scale_mode = mode
        ExportQZM.draw(Panel(), bpy.context)
    saved = {line.split(" = ")[0][3:] for line in lines.splitlines() if line.startswith("op.")}
    assert set(Layout.drawn) == saved, (set(Layout.drawn) ^ saved)
    for name in chosen:
        target.property_unset(name)
    with bpy.context.temp_override(active_operator=target):
        assert bpy.ops.script.execute_preset(filepath=preset, menu_idname="WM_MT_operator_presets") == {"FINISHED"}
    loaded = {name: getattr(target, name) for name in chosen}
    assert loaded == chosen, loaded
    # the preset's values are an export's arguments
    default_cube()
    bpy.ops.object.select_all(action="SELECT")
    model = export(path("preset.qzm"), **loaded)
    assert len(model.positions) == 8 and np.abs(np.asarray(model.positions)).max() == 250


def project_units(value):
    bpy.context.preferences.addons["io_scene_qzm"].preferences.units_per_meter = value


def test_project_scale():
    guess = "1 unit per meter is a guess"
    auto = "the add-on's preferences hold no Units per Meter: the scale is Auto"
    cases = (
        # preference, export options, stored half size of the cube (or auto), import options, imported half size,
        # import's note
        (0, {}, "auto", {}, None, guess),
        (100, {}, 100, {}, 1.0, None),
        (100, dict(scale_mode="FIXED", scale=7), 7, dict(scale=7), 1.0, None),
        (100, dict(scale_mode="AUTO"), "auto", dict(scale=4), None, None),
        (250, {}, 250, {}, 1.0, None),
    )
    for units, export_options, stored, import_options, imported, note in cases:
        default_cube()
        project_units(units)
        out = path("project.qzm")
        printed = reports(lambda: export(out, **export_options))
        model = qzm.load(out)
        largest = int(np.abs(np.asarray(model.positions)).max())
        if stored == "auto":
            assert largest == 32767, (units, export_options, largest)
        else:
            assert largest == stored, (units, export_options, largest)
        assert (auto in printed) == (units == 0 and not export_options), printed
        printed = reports(lambda: bpy.ops.import_scene.qzm(filepath=out, **import_options))
        assert (guess in printed) == (note == guess), printed
        mesh = bpy.context.view_layer.objects.active.data
        co = np.empty(len(mesh.vertices) * 3, np.float32)
        mesh.vertices.foreach_get("co", co)
        divisor = import_options.get("scale") or units or 1
        assert abs(np.abs(co).max() - largest / divisor) < 1e-3, (units, import_options, np.abs(co).max())
        if imported is not None:
            assert abs(np.abs(co).max() - imported) < 1e-6, (units, np.abs(co).max())


def test_axes():
    # a box of three different sides away from the origin: every turn shows, and its corners are on the grid
    default_cube()
    cube = bpy.data.objects["Cube"]
    cube.scale, cube.location = (1, 2, 3), (10, 20, 30)
    options = dict(scale_mode="FIXED", scale=100, use_hard_edges=False, use_uvs=False)
    plain = export(path("plain.qzm"), **options).positions
    cases = (
        # Forward, Up: where a point (x, y, z) of the scene goes
        ("X", "Z", lambda x, y, z: (y, -x, z)),
        ("Y", "Z", lambda x, y, z: (-x, -y, z)),
        ("-X", "Z", lambda x, y, z: (-y, x, z)),
        ("-Y", "Y", lambda x, y, z: (x, -z, y)),
        ("X", "Y", lambda x, y, z: (-z, -x, y)),
    )
    for forward, up, turn in cases:
        model = export(path("turned.qzm"), axis_forward=forward, axis_up=up, **options)
        expected = [turn(*p) for p in plain.tolist()]
        assert model.positions.tolist() == [list(p) for p in expected], (forward, up, model.positions[:2], expected[:2])


globals()["test_" + CASE]()
print("passed:", CASE)
