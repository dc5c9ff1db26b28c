"""QZM import and export for Blender."""

bl_info = {
    "name": "QZM format",
    "author": "qzm",
    "version": (1, 15, 0),
    "blender": (3, 4, 0),
    "location": "File > Import-Export",
    "description": "Export meshes to QZM models for the engine, import QZM models",
    "category": "Import-Export",
}

if "bpy" in locals():
    import importlib

    importlib.reload(library)  # noqa: F821
    importlib.reload(export_qzm)  # noqa: F821
    importlib.reload(import_qzm)  # noqa: F821

import bpy
from bpy.props import BoolProperty, EnumProperty, FloatProperty, IntProperty, StringProperty
from bpy_extras.io_utils import ExportHelper, ImportHelper

from . import export_qzm, import_qzm, library


def _finish(operator, summary):
    """Blender's report of a finished export or import: its warnings, then its figures."""
    for warning in summary.warnings:
        operator.report({"WARNING"}, "QZM: " + warning)
    operator.report({"INFO"}, summary.text)
    return {"FINISHED"}


class ExportQZM(bpy.types.Operator, ExportHelper):
    """Export the selected meshes, with their modifiers, to a QZM model"""

    bl_idname = "export_scene.qzm"
    bl_label = "Export QZM"
    bl_options = {"PRESET"}

    filename_ext = ".qzm"
    filter_glob: StringProperty(default="*.qzm", options={"HIDDEN"})

    use_selection: BoolProperty(
        name="Selected Only",
        description="Export the selected meshes only (all meshes when none is selected)",
        default=True,
    )
    scale_mode: EnumProperty(
        name="Scale",
        items=(
            ("AUTO", "Auto", "The largest scale at which no coordinate is clipped"),
            ("FIXED", "Fixed", "A fixed number of units per meter"),
        ),
        default="AUTO",
    )
    scale: IntProperty(
        name="Units per Meter", description="Stored units per meter", default=100, min=1, max=32767
    )
    center: BoolProperty(name="Center", description="Move the mean of the vertices to the origin", default=False)
    use_hard_edges: BoolProperty(
        name="Hard Edges",
        description="Split vertices where the viewport shows hard edges: flat faces, "
        "sharp edges and the auto smooth angle",
        default=True,
    )
    use_uvs: BoolProperty(name="UVs", description="Write the active UV map as texture bytes", default=True)
    fit: BoolProperty(name="Fit", description="Simplify a mesh over 65535 vertices or faces until it fits", default=False)
    max_faces: IntProperty(
        name="Max Faces", description="At most this many faces, simplifying as Fit does (0: the format's limit)", default=0, min=0
    )
    optimize: BoolProperty(
        name="Optimize", description="Reorder faces and vertices for the vertex cache", default=False
    )

    def execute(self, context):
        try:
            qzm = library.load_package()
        except ImportError as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        options = {
            "scale": "auto" if self.scale_mode == "AUTO" else self.scale,
            "center": self.center,
            "fit": self.fit,
            "optimize": self.optimize,
        }
        if self.max_faces:
            # a face budget is a request to fit: it is never silently ignored
            options["fit"] = True
            options["max_faces"] = self.max_faces
        try:
            summary = export_qzm.save(
                context,
                self.filepath,
                use_selection=self.use_selection,
                use_hard_edges=self.use_hard_edges,
                use_uvs=self.use_uvs,
                **options,
            )
        except export_qzm.NothingToExport as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        except qzm.Error as error:
            self.report({"ERROR"}, "QZM: " + export_qzm.error_words(error))
            return {"CANCELLED"}
        except OSError as error:  # the file could not be written: a report, not a traceback
            self.report({"ERROR"}, "QZM: cannot write %s: %s" % (self.filepath, error.strerror or error))
            return {"CANCELLED"}
        return _finish(self, summary)


class ImportQZM(bpy.types.Operator, ImportHelper):
    """Import a QZM model as one mesh with its UVs and vertex normals"""

    bl_idname = "import_scene.qzm"
    bl_label = "Import QZM"
    bl_options = {"PRESET", "UNDO"}

    filename_ext = ".qzm"
    filter_glob: StringProperty(default="*.qzm;*.QZM", options={"HIDDEN"})

    scale: FloatProperty(
        name="Units per Meter",
        description="The stored positions are divided by this",
        default=1.0,
        min=1e-6,
        soft_max=32767.0,
    )

    def execute(self, context):
        try:
            qzm = library.load_package()
        except ImportError as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        try:
            summary = import_qzm.load(context, self.filepath, scale=self.scale)
        except qzm.Error as error:
            self.report({"ERROR"}, "QZM: " + str(error))
            return {"CANCELLED"}
        except OSError as error:
            self.report({"ERROR"}, "QZM: cannot read %s: %s" % (self.filepath, error.strerror or error))
            return {"CANCELLED"}
        return _finish(self, summary)


def menu_export(self, context):
    self.layout.operator(ExportQZM.bl_idname, text="QZM (.qzm)")


def menu_import(self, context):
    self.layout.operator(ImportQZM.bl_idname, text="QZM (.qzm)")


classes = (ExportQZM, ImportQZM)


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_export.append(menu_export)
    bpy.types.TOPBAR_MT_file_import.append(menu_import)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_import)
    bpy.types.TOPBAR_MT_file_export.remove(menu_export)
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)
