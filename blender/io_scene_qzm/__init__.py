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


def units_per_meter(context):
    """The project's Units per Meter from the add-on's preferences; 0 when unset."""
    addon = context.preferences.addons.get(__package__)
    return addon.preferences.units_per_meter if addon is not None else 0


def _finish(operator, summary):
    """Blender's report of a finished export or import: its warnings, then its figures."""
    for warning in summary.warnings:
        operator.report({"WARNING"}, "QZM: " + warning)
    for note in summary.notes:
        operator.report({"INFO"}, "QZM: " + note)
    operator.report({"INFO"}, summary.text)
    return {"FINISHED"}


class QZMPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    units_per_meter: IntProperty(
        name="Units per Meter",
        description="The project's stored QZM units per meter, which export and import take by default "
        "(0: not set; export then takes Auto and import guesses 1)",
        default=0,
        min=0,
        max=32767,
    )

    def draw(self, context):
        self.layout.prop(self, "units_per_meter")


class ExportQZM(bpy.types.Operator, ExportHelper):
    """Export the chosen objects, as Blender evaluates them to meshes, to a QZM model"""

    bl_idname = "export_scene.qzm"
    bl_label = "Export QZM"
    bl_options = {"PRESET"}

    filename_ext = ".qzm"
    filter_glob: StringProperty(default="*.qzm", options={"HIDDEN"})
    # a preset never redirects the output
    filepath: StringProperty(
        name="File Path", description="Filepath used for exporting the file", maxlen=1024, subtype="FILE_PATH",
        options={"SKIP_SAVE"}
    )

    use_selection: BoolProperty(name="Selected Objects", description="Export selected objects only", default=False)
    use_visible: BoolProperty(name="Visible Objects", description="Export visible objects only", default=False)
    use_active_collection: BoolProperty(
        name="Active Collection",
        description="Export only objects from the active collection (and its children)",
        default=False,
    )
    apply_modifiers: BoolProperty(
        name="Apply Modifiers", description="Apply modifiers to exported meshes", default=True
    )
    export_eval_mode: EnumProperty(
        name="Object Properties",
        description="Determines properties like object visibility, modifiers etc., where they differ for Render "
        "and Viewport",
        items=(
            ("DAG_EVAL_RENDER", "Render", "Export objects as they appear in render"),
            ("DAG_EVAL_VIEWPORT", "Viewport", "Export objects as they appear in the viewport"),
        ),
        default="DAG_EVAL_VIEWPORT",
    )
    scale_mode: EnumProperty(
        name="Scale",
        items=(
            ("PROJECT", "Project", "The Units per Meter of the add-on's preferences (Auto when they hold none)"),
            ("AUTO", "Auto", "The largest scale at which no coordinate is clipped"),
            ("FIXED", "Fixed", "A fixed number of units per meter"),
        ),
        default="PROJECT",
    )
    scale: IntProperty(
        name="Units per Meter", description="Stored units per meter", default=100, min=1, max=32767
    )
    center: BoolProperty(name="Center", description="Move the mean of the vertices to the origin", default=False)
    # how the model stands in the scene; QZM's world is Blender's own, Z up with the front toward -Y
    axis_up: EnumProperty(
        name="Up",
        description="The scene's axis that is the model's up",
        items=(
            ("Z", "Z Up", "Blender's own up"),
            ("Y", "Y Up", "A model made Y up, lying on its back in Blender: (x, y, z) becomes (x, -z, y)"),
        ),
        default="Z",
    )
    axis_forward: EnumProperty(
        name="Forward",
        description="Where the model's front faces once it stands up; it is turned about Z to face -Y",
        items=(
            ("-Y", "-Y Forward", "Blender's own front"),
            ("Y", "Y Forward", ""),
            ("-X", "-X Forward", ""),
            ("X", "X Forward", ""),
        ),
        default="-Y",
    )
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

    def draw(self, context):
        layout = self.layout
        layout.use_property_split = True
        layout.use_property_decorate = False

        col = layout.column(heading="Limit to")
        col.prop(self, "use_selection")
        col.prop(self, "use_visible")
        col.prop(self, "use_active_collection")

        layout.label(text="Transform")
        col = layout.column()
        col.prop(self, "scale_mode")
        sub = col.column()
        sub.enabled = self.scale_mode == "FIXED"
        sub.prop(self, "scale")
        if self.scale_mode == "PROJECT":
            units = units_per_meter(context)
            col.label(text="Project: %d units per meter" % units if units else "Project: not set, Auto")
        col.prop(self, "center")
        col.prop(self, "axis_forward")
        col.prop(self, "axis_up")

        layout.label(text="Geometry")
        col = layout.column()
        col.prop(self, "apply_modifiers")
        col.prop(self, "export_eval_mode")
        col.prop(self, "use_hard_edges")
        col.prop(self, "use_uvs")
        col.prop(self, "fit")
        col.prop(self, "max_faces")
        col.prop(self, "optimize")

    def execute(self, context):
        try:
            qzm = library.load_package()
        except ImportError as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        notes = []
        scale = self.scale
        if self.scale_mode == "AUTO":
            scale = "auto"
        elif self.scale_mode == "PROJECT":
            scale = units_per_meter(context) or "auto"
            if scale == "auto":
                notes.append("the add-on's preferences hold no Units per Meter: the scale is Auto")
        # the transform's options as the package spells them
        options = {
            "scale": scale,
            "center": self.center,
            "forward": {"-Y": "-y", "Y": "+y", "-X": "-x", "X": "+x"}[self.axis_forward],
            "fit": self.fit,
            "optimize": self.optimize,
        }
        if self.max_faces:
            # a face budget is a request to fit: it is never silently ignored
            options["fit"] = True
            options["max_faces"] = self.max_faces
        # an object in edit mode evaluates without the modifiers hidden in edit mode: export as in object mode
        editing = context.object is not None and context.object.mode == "EDIT"
        if editing:
            bpy.ops.object.mode_set(mode="OBJECT")
        try:
            summary = export_qzm.save(
                context,
                self.filepath,
                use_selection=self.use_selection,
                use_visible=self.use_visible,
                use_active_collection=self.use_active_collection,
                apply_modifiers=self.apply_modifiers,
                render=self.export_eval_mode == "DAG_EVAL_RENDER",
                use_hard_edges=self.use_hard_edges,
                use_uvs=self.use_uvs,
                up=self.axis_up.lower(),
                **options,
            )
        except export_qzm.NothingToExport as error:
            self.report({"ERROR"}, "QZM: " + str(error))
            return {"CANCELLED"}
        except OSError as error:  # the file could not be written (a qzm.Error too): a report, not a traceback
            self.report({"ERROR"}, "QZM: cannot write %s: %s" % (self.filepath, error.strerror or error))
            return {"CANCELLED"}
        except qzm.Error as error:
            self.report({"ERROR"}, "QZM: " + export_qzm.error_words(error))
            return {"CANCELLED"}
        finally:
            if editing:
                bpy.ops.object.mode_set(mode="EDIT")
        summary.notes[:0] = notes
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
        description="The stored positions are divided by this (0: the add-on's preferences, else 1)",
        default=0.0,
        min=0.0,
        soft_max=32767.0,
    )

    def execute(self, context):
        try:
            qzm = library.load_package()
        except ImportError as error:
            self.report({"ERROR"}, str(error))
            return {"CANCELLED"}
        notes = []
        scale = self.scale or units_per_meter(context)
        if not scale:
            # a QZM file holds no unit of its own
            scale = 1.0
            notes.append(
                "the file holds no scale and the add-on's preferences no Units per Meter: "
                "1 unit per meter is a guess"
            )
        try:
            summary = import_qzm.load(context, self.filepath, scale=scale)
        except qzm.Error as error:
            self.report({"ERROR"}, "QZM: " + str(error))
            return {"CANCELLED"}
        except OSError as error:
            self.report({"ERROR"}, "QZM: cannot read %s: %s" % (self.filepath, error.strerror or error))
            return {"CANCELLED"}
        summary.notes[:0] = notes
        return _finish(self, summary)


def menu_export(self, context):
    self.layout.operator(ExportQZM.bl_idname, text="QZM (.qzm)")


def menu_import(self, context):
    self.layout.operator(ImportQZM.bl_idname, text="QZM (.qzm)")


classes = (QZMPreferences, ExportQZM, ImportQZM)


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
