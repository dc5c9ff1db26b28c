"""Run by orientation_table.py inside headless Blender:

    blender --background --factory-startup --python blender_scene.py -- MODEL POINTS.npy INFO.json

Imports MODEL into an empty scene with its importer's defaults (a .blend file
is opened), and writes the world-space vertices of every triangle of every
evaluated mesh (modifiers and instances included) to POINTS.npy, and the
importer and its outcome to INFO.json.
"""

import builtins
import json
import os
import re
import sys
import traceback

import addon_utils
import bpy
import numpy as np

# Blender 3.4's glTF importer still says np.bool, which numpy 1.24 (Debian's)
# no longer has: without the alias every glTF mesh fails to import.
if not hasattr(np, "bool"):
    np.bool = np.bool_

# Its X3D and VRML importer opens files with mode "rU", which Python 3.11
# refuses; "U" has meant nothing since Python 3.0.
_open = builtins.open


def _open_without_u(file, mode="r", *args, **kwargs):
    return _open(file, mode.replace("U", "") if isinstance(mode, str) else mode, *args, **kwargs)


builtins.open = _open_without_u

# The importer File > Import offers for each extension in Blender 3.4, and
# the bundled add-on that brings it when factory settings leave it off.
IMPORTERS = {
    "obj": ("wm.obj_import", None),
    "fbx": ("import_scene.fbx", None),
    "dae": ("wm.collada_import", None),
    "gltf": ("import_scene.gltf", None),
    "glb": ("import_scene.gltf", None),
    "stl": ("import_mesh.stl", None),
    "ply": ("import_mesh.ply", None),
    "x3d": ("import_scene.x3d", None),
    "wrl": ("import_scene.x3d", None),
    "dxf": ("import_scene.dxf", "io_import_dxf"),
    "3ds": ("import_scene.autodesk_3ds", "io_scene_3ds"),
    "blend": ("wm.open_mainfile", None),
}


def operator(name):
    group, op = name.split(".")
    return getattr(getattr(bpy.ops, group), op)


def has_operator(name):
    try:
        operator(name).get_rna_type()
        return True
    except (AttributeError, KeyError):
        return False


def empty_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def world_points():
    depsgraph = bpy.context.evaluated_depsgraph_get()
    parts, objects, triangles = [], 0, 0
    for instance in depsgraph.object_instances:
        obj = instance.object
        if obj.type != "MESH":
            continue
        mesh = obj.to_mesh()
        try:
            mesh.calc_loop_triangles()
            count = len(mesh.loop_triangles)
            if count == 0:
                continue
            corners = np.empty(count * 3, dtype=np.int64)
            mesh.loop_triangles.foreach_get("vertices", corners)
            co = np.empty(len(mesh.vertices) * 3, dtype=np.float64)
            mesh.vertices.foreach_get("co", co)
            used = co.reshape(-1, 3)[np.unique(corners)]
            matrix = np.array(instance.matrix_world, dtype=np.float64)
            parts.append(used @ matrix[:3, :3].T + matrix[:3, 3])
            objects += 1
            triangles += count
        finally:
            obj.to_mesh_clear()
    points = np.concatenate(parts) if parts else np.zeros((0, 3))
    return points, objects, triangles


def reason(error):
    """The line of an operator's error that says what went wrong: an
    importer's report, else the last exception of its traceback."""
    lines = [line.strip() for line in str(error).splitlines() if line.strip()]
    said = [line for line in lines
            if re.match(r"^[A-Za-z_.]*([Ee]rror|Exception): ", line) and "Traceback" not in line]
    if said:
        return said[-1]
    lines = [line for line in lines if not line.startswith("Location:")]
    return lines[-1] if lines else type(error).__name__


def main():
    model, points_path, info_path = sys.argv[sys.argv.index("--") + 1:][:3]
    extension = os.path.splitext(model)[1][1:].lower()
    name, addon = IMPORTERS[extension]
    info = {"importer": name, "status": "ok", "message": "", "objects": 0, "triangles": 0}
    try:
        empty_scene()
        if addon:
            addon_utils.enable(addon, default_set=True)
        if not has_operator(name):
            info.update(status="no importer", message=f"{name} is not in Blender {bpy.app.version_string}")
        else:
            if name == "wm.open_mainfile":
                result = bpy.ops.wm.open_mainfile(filepath=model, load_ui=False)
            else:
                result = operator(name)(filepath=model)
            if "FINISHED" not in result:
                info.update(status="failed", message=f"{name} returned {sorted(result)}")
    except Exception as error:  # an importer's failure is a row of the table
        info.update(status="failed", message=reason(error))
        traceback.print_exc()
    if info["status"] == "ok":
        points, info["objects"], info["triangles"] = world_points()
        np.save(points_path, points)
    with open(info_path, "w", encoding="utf-8") as out:
        json.dump(info, out)


main()
