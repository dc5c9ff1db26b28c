"""Renders docs/blender-round-trip.png: a scene on the left, its QZM export imported back on the right.

    QZM_LIBRARY=build/libqzm.so blender -b --factory-startup --python blender/docs_picture.py -- build/blender/io_scene_qzm.zip docs/blender-round-trip.png
"""

import math
import os
import sys
import tempfile
import zipfile

import bpy

args = sys.argv[sys.argv.index("--") + 1 :]
work = tempfile.mkdtemp(prefix="qzm-picture-")
with zipfile.ZipFile(args[0]) as archive:
    archive.extractall(work)
sys.path.insert(0, work)
import io_scene_qzm  # noqa: E402

io_scene_qzm.register()
SCALE = 1000
SHIFT = 4.0

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_monkey_add(location=(0, 0, 0.2), rotation=(0, 0, math.radians(-20)))
bpy.ops.object.shade_smooth()
bpy.context.object.modifiers.new("Subdivision", "SUBSURF").levels = 2
bpy.ops.mesh.primitive_cube_add(size=0.8, location=(1.2, 0.6, -0.6), rotation=(0, 0, math.radians(30)))
bpy.ops.object.select_all(action="SELECT")
path = os.path.join(work, "scene.qzm")
bpy.ops.export_scene.qzm(filepath=path, scale_mode="FIXED", scale=SCALE)
bpy.ops.import_scene.qzm(filepath=path, scale=SCALE)
bpy.context.object.location.x += SHIFT

scene = bpy.context.scene
bpy.ops.object.camera_add(location=(SHIFT / 2 + 0.6, -10, 2.5), rotation=(math.radians(77), 0, 0))
camera = bpy.context.object
camera.data.type = "ORTHO"
camera.data.ortho_scale = 8.4
scene.camera = camera
scene.render.engine = "BLENDER_WORKBENCH"
scene.display.shading.light = "STUDIO"
scene.display.shading.color_type = "SINGLE"
scene.display.shading.show_cavity = False
scene.render.resolution_x, scene.render.resolution_y = 480, 200
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGB"
scene.render.image_settings.compression = 100
scene.render.filepath = os.path.abspath(args[1])
bpy.ops.render.render(write_still=True)
