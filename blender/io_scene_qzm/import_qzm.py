"""Builds one mesh from a QZM model: positions, faces, UVs and its vertex normals as custom normals."""

import math
import os

import bpy
import numpy as np

from . import library
from .export_qzm import Summary


def exact_quotients(stored, divisor):
    """stored / divisor as singles that the writer, which truncates toward zero, turns back into stored."""
    stored = np.asarray(stored, np.float64)
    values = (stored / divisor).astype(np.float32)
    for _ in range(2):
        back = (values.astype(np.float64) * divisor).astype(np.float32)
        low = (stored > 0) & (back < stored)
        high = (stored < 0) & (back > stored)
        values[low] = np.nextafter(values[low], np.float32(np.inf))
        values[high] = np.nextafter(values[high], np.float32(-np.inf))
    return values


def build_mesh(name, model, scale=1.0):
    positions = exact_quotients(np.asarray(model.positions).reshape(-1, 3), float(scale))
    faces = np.asarray(model.faces, np.int64).reshape(-1, 3)
    vertex_count, face_count = len(positions), len(faces)

    mesh = bpy.data.meshes.new(name)
    mesh.vertices.add(vertex_count)
    mesh.vertices.foreach_set("co", positions.ravel())
    mesh.loops.add(face_count * 3)
    mesh.loops.foreach_set("vertex_index", faces.ravel())
    mesh.polygons.add(face_count)
    mesh.polygons.foreach_set("loop_start", np.arange(0, face_count * 3, 3, dtype=np.int64))
    mesh.polygons.foreach_set("loop_total", np.full(face_count, 3, np.int64))
    mesh.polygons.foreach_set("use_smooth", np.ones(face_count, bool))

    if model.texcoords is not None:
        layer = mesh.uv_layers.new(name="UVMap")
        uv = exact_quotients(np.asarray(model.texcoords).reshape(-1), 255.0)
        layer.data.foreach_set("uv", uv)

    mesh.update(calc_edges=True)
    changed = mesh.validate(clean_customdata=False)

    # the stored normals drive the shading; the angle splits nothing on its own
    normals = np.asarray(model.vertex_normals, np.float32).reshape(-1, 3) / np.float32(256)
    # Blender takes custom normals as unit vectors; the stored ones are a little short
    lengths = np.linalg.norm(normals, axis=1)
    normals[lengths > 0] /= lengths[lengths > 0, None]
    if hasattr(mesh, "use_auto_smooth"):  # before Blender 4.1, custom normals need it
        mesh.use_auto_smooth = True
        mesh.auto_smooth_angle = math.pi
    if len(mesh.vertices) == vertex_count:
        mesh.normals_split_custom_set_from_vertices(normals)
    return mesh, changed


def load(context, filepath, scale=1.0):
    qzm = library.load_package()
    model = qzm.load(filepath)
    name = os.path.splitext(os.path.basename(filepath))[0]
    mesh, changed = build_mesh(name, model, scale)
    ob = bpy.data.objects.new(name, mesh)
    context.collection.objects.link(ob)
    for other in context.view_layer.objects:
        other.select_set(False)
    ob.select_set(True)
    context.view_layer.objects.active = ob
    warnings = []
    if changed:
        warnings.append("degenerate faces were removed; the mesh has %d faces" % len(mesh.polygons))
    text = "QZM: %d vertices, %d faces%s from %s at %g units per meter" % (
        len(model.positions),
        len(model.faces),
        " with UVs" if model.texcoords is not None else "",
        os.path.basename(filepath),
        scale,
    )
    return Summary(text, warnings)
