"""Blender as the judge of axes: blender -b --factory-startup --python blender_axes.py -- QZMTOOL MODELS

Builds an upright arrow whose up (+Z) and front (-Y) are known, exports it
with Blender's own exporters at their defaults, converts each file with
qzmtool convert and asks that the QZM model stand and face as the scene
does: the same points after one uniform scale and a move. Blender's world is
QZM's (Z up, front toward -Y), so nothing may turn or mirror. Then .blend
files of the testmodels: a lying torus, HUMAN.blend standing and Suzanne
facing -Y, the last two compared by where their vertices' mean lies in their
bounds.
Exits 77 (skipped) when qzmtool cannot read these formats."""

import os
import subprocess
import sys
import tempfile

import bmesh
import bpy

args = sys.argv[sys.argv.index("--") + 1 :]
QZMTOOL, MODELS = args[0], args[1]
WORK = tempfile.mkdtemp(prefix="qzm-axes-")
failures = []


def arrow():
    """A post along +Z with a nose toward -Y near its top and a fin toward +X at
    its foot: no turn or mirror maps it onto itself. With UVs, as models have."""
    mesh = bpy.data.meshes.new("Arrow")
    bm = bmesh.new()
    for low, high in (((-0.2, -0.2, 0.0), (0.2, 0.2, 2.0)),  # post
                      ((-0.1, -1.0, 1.5), (0.1, -0.2, 1.8)),  # nose
                      ((0.2, -0.05, 0.0), (0.8, 0.05, 0.3))):  # fin
        corners = [bm.verts.new((x, y, z)) for x in (low[0], high[0]) for y in (low[1], high[1])
                   for z in (low[2], high[2])]
        for face in ((0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)):
            bm.faces.new([corners[i] for i in face])
    uv = bm.loops.layers.uv.new()
    for face in bm.faces:
        for loop in face.loops:
            loop[uv].uv = ((loop.vert.co.x + loop.vert.co.y + 1.2) / 2.1, loop.vert.co.z / 2)
    bm.to_mesh(mesh)
    bm.free()
    body = bpy.data.objects.new("Arrow", mesh)
    bpy.context.scene.collection.objects.link(body)
    return body


def empty_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def scene_points():
    """Every mesh's vertices where Blender shows them: modifiers applied."""
    points = []
    depsgraph = bpy.context.evaluated_depsgraph_get()
    for body in bpy.context.scene.objects:
        if body.type == "MESH":
            shown = body.evaluated_get(depsgraph)
            points += [tuple(shown.matrix_world @ v.co) for v in shown.to_mesh().vertices]
            shown.to_mesh_clear()
    return points


def qzm_points(path):
    """The positions qzmtool convert writes, read back through qzmtool export
    (whose OBJ is Y up: (x, y, z) there is (x, -z, y) in QZM's world)."""
    out = os.path.join(WORK, os.path.basename(path) + ".qzm")
    obj = out + ".obj"
    run = subprocess.run([QZMTOOL, "convert", "-q", "--scale", "auto", "-o", out, path], capture_output=True,
                         text=True)
    if run.returncode != 0:
        return None, run.stderr.strip()
    subprocess.run([QZMTOOL, "export", out, obj], check=True, capture_output=True)
    with open(obj) as text:
        rows = [[float(x) for x in line.split()[1:4]] for line in text if line.startswith("v ")]
    return [(x, -z, y) for x, y, z in rows], ""


def bounds(points):
    return [min(p[k] for p in points) for k in range(3)], [max(p[k] for p in points) for k in range(3)]


def same_shape(name, scene, converted):
    """converted is scene after one uniform scale and a move, point for point
    within the 16-bit grid (each coordinate cut toward zero, and the scale
    read from the bounds): a turn, a mirror or a lying model moves points by
    thousands of grid steps."""
    (low, high), (qlow, qhigh) = bounds(scene), bounds(converted)
    scales = [(qhigh[k] - qlow[k]) / (high[k] - low[k]) for k in range(3)]
    scale = max(scales)
    if max(scales) - min(scales) > 1e-3 * scale:
        failures.append(f"{name}: extents scaled by {scales}: turned or lying")
        return
    placed = {tuple(round(qlow[k] + (p[k] - low[k]) * scale) for k in range(3)) for p in scene}
    for q in converted:
        if min(max(abs(q[k] - p[k]) for k in range(3)) for p in placed) > 4:
            failures.append(f"{name}: {q} is no point of the scene: turned or mirrored")
            return
    print(f"ok: {name} stands and faces as in Blender")


def same_bearing(name, scene, converted):
    """The vertices' mean, as a fraction of the bounds on each axis, and the
    bounds' proportions agree: a model lying, turned or mirrored moves them."""
    def profile(points):
        low, high = bounds(points)
        size = [high[k] - low[k] for k in range(3)]
        mean = [sum(p[k] for p in points) / len(points) for k in range(3)]
        return [(mean[k] - low[k]) / size[k] for k in range(3)], [s / max(size) for s in size]
    (where, shape), (qwhere, qshape) = profile(scene), profile(converted)
    if any(abs(where[k] - qwhere[k]) > 0.03 or abs(shape[k] - qshape[k]) > 0.01 for k in range(3)):
        failures.append(f"{name}: mean at {qwhere}, proportions {qshape}; in Blender {where}, {shape}")
    else:
        print(f"ok: {name} stands and faces as in Blender")


def convert_and_compare(name, path, scene, compare=same_shape):
    converted, error = qzm_points(path)
    if converted is None:
        failures.append(f"{name}: qzmtool convert failed: {error}")
    else:
        compare(name, scene, converted)


# the arrow through each exporter at its defaults
empty_scene()
arrow()
SCENE = scene_points()
EXPORTS = [
    ("glTF", "arrow.gltf", lambda p: bpy.ops.export_scene.gltf(filepath=p, export_format="GLTF_SEPARATE")),
    ("glb", "arrow.glb", lambda p: bpy.ops.export_scene.gltf(filepath=p, export_format="GLB")),
    ("FBX", "arrow.fbx", lambda p: bpy.ops.export_scene.fbx(filepath=p)),
    ("OBJ", "arrow.obj", lambda p: bpy.ops.wm.obj_export(filepath=p)),
    ("STL", "arrow.stl", lambda p: bpy.ops.export_mesh.stl(filepath=p)),
    ("Collada", "arrow.dae", lambda p: bpy.ops.wm.collada_export(filepath=p)),
]
probe = subprocess.run([QZMTOOL, "formats"], capture_output=True, text=True).stdout.split()
if "gltf" not in probe or "blend" not in probe:
    print("skipped: qzmtool was built without the model import library")
    sys.exit(77)
for name, file, export in EXPORTS:
    path = os.path.join(WORK, file)
    assert export(path) == {"FINISHED"}, name
    convert_and_compare(name, path, SCENE)

# .blend files as Blender opens them (the import library reads those of
# Blender 2.4 to 2.7, not what this Blender saves): a torus lying, point for
# point; a standing figure and Suzanne, whose subdivision may differ, by
# their bearing
for name, file, compare in (("lying torus", "BLEND/TorusLightsCams_250_compressed.blend", same_shape),
                            ("HUMAN.blend", "BLEND/HUMAN.blend", same_bearing),
                            ("Suzanne", "BLEND/Suzanne_248.blend", same_bearing)):
    path = os.path.join(MODELS, file)
    if not os.path.exists(path):
        print(f"skipped: {name}: {path} is missing (Debian package assimp-testmodels)")
        continue
    bpy.ops.wm.open_mainfile(filepath=path)
    convert_and_compare(name, path, scene_points(), compare)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
