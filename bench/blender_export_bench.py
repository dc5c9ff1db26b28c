"""Times the Blender add-on's export of a 1,000,000-triangle mesh with Fit.

    QZM_LIBRARY=build/libqzm.so blender -b --factory-startup --python bench/blender_export_bench.py -- build/blender/io_scene_qzm.zip

Prints Blender's own time to evaluate the mesh (depsgraph, to_mesh, loop triangles),
qzm.from_arrays on the arrays the add-on gathers, and the whole export operator,
each the best of RUNS; the target is export <= 2 x (evaluate + from_arrays)."""

import os
import sys
import tempfile
import time
import zipfile

import bpy
import numpy as np

RUNS = 3
args = sys.argv[sys.argv.index("--") + 1 :]
work = tempfile.mkdtemp(prefix="qzm-bench-")
with zipfile.ZipFile(args[0]) as archive:
    archive.extractall(work)
sys.path.insert(0, work)
import io_scene_qzm  # noqa: E402
from io_scene_qzm import export_qzm, library  # noqa: E402

qzm = library.load_package()
io_scene_qzm.register()

bpy.ops.wm.read_factory_settings(use_empty=True)
# a smooth torus of 1000 x 500 quads: 1,000,000 triangles with UVs, built in bulk
NU, NV = 1000, 500
u, v = np.meshgrid(np.arange(NU), np.arange(NV), indexing="ij")
a, b = 2 * np.pi * u.ravel() / NU, 2 * np.pi * v.ravel() / NV
co = np.stack([(1 + 0.4 * np.cos(b)) * np.cos(a), (1 + 0.4 * np.cos(b)) * np.sin(a), 0.4 * np.sin(b)], axis=1)
u1, v1 = (u + 1) % NU, (v + 1) % NV
quads = np.stack([u * NV + v, u1 * NV + v, u1 * NV + v1, u * NV + v1], axis=-1).reshape(-1, 4)
quad_uv = np.stack([np.stack([u, v], -1), np.stack([u + 1, v], -1), np.stack([u + 1, v + 1], -1), np.stack([u, v + 1], -1)], axis=2)
quad_uv = (quad_uv.reshape(-1, 4, 2) / np.array([NU, NV])).astype(np.float32)
mesh = bpy.data.meshes.new("torus")
mesh.vertices.add(len(co))
mesh.vertices.foreach_set("co", co.astype(np.float32).ravel())
mesh.loops.add(quads.size)
mesh.loops.foreach_set("vertex_index", quads.ravel())
mesh.polygons.add(len(quads))
mesh.polygons.foreach_set("loop_start", np.arange(0, quads.size, 4))
mesh.polygons.foreach_set("loop_total", np.full(len(quads), 4))
mesh.polygons.foreach_set("use_smooth", np.ones(len(quads), bool))
mesh.uv_layers.new(name="UVMap").data.foreach_set("uv", quad_uv.ravel())
mesh.update(calc_edges=True)
ob = bpy.data.objects.new("torus", mesh)
bpy.context.collection.objects.link(ob)


def best(action):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def evaluate():
    ob.data.update()  # the depsgraph evaluates the object again
    evaluated = ob.evaluated_get(bpy.context.evaluated_depsgraph_get())
    mesh = evaluated.to_mesh()
    mesh.calc_loop_triangles()
    evaluated.to_mesh_clear()


positions, triangles, uvs, hard_edges = export_qzm.gather(bpy.context, use_selection=False)
out = os.path.join(work, "sphere.qzm")
t_evaluate = best(evaluate)
t_arrays = best(lambda: qzm.from_arrays(positions, triangles, uvs=uvs, hard_edges=hard_edges, fit=True, scale="auto"))
t_gather = best(lambda: export_qzm.gather(bpy.context, use_selection=False))
t_export = best(lambda: bpy.ops.export_scene.qzm(filepath=out, use_selection=False, fit=True))
model = qzm.load(out)
print("triangles in:       %d" % len(triangles))
print("faces written:      %d, vertices %d" % (len(model.faces), len(model.positions)))
print("evaluate (Blender): %.3f s" % t_evaluate)
print("from_arrays --fit:  %.3f s" % t_arrays)
print("gather (add-on):    %.3f s" % t_gather)
print("export operator:    %.3f s" % t_export)
print("ratio export / (evaluate + from_arrays): %.2f (target <= 2)" % (t_export / (t_evaluate + t_arrays)))
