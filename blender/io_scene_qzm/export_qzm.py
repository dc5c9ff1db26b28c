"""Gathers the evaluated meshes into flat arrays and writes them with qzm.from_arrays."""

import contextlib
import os
from dataclasses import dataclass, field

import numpy as np

from . import library


class NothingToExport(Exception):
    pass


@dataclass
class Summary:
    text: str
    warnings: list = field(default_factory=list)
    notes: list = field(default_factory=list)


# The export panel's names for the options a message can point at.
_PANEL_NAMES = {
    "scale": lambda value: "Scale: Auto",
    "fit": lambda value: "Fit",
    "max_faces": lambda value: "Max Faces %d" % value,
    "smoothing_groups": lambda value: "Smoothing Groups",
}


def panel_words(message):
    """A message of the qzm package with the options named as the export panel names them."""
    return message.words(lambda option, value: _PANEL_NAMES[option](value) if option in _PANEL_NAMES else "")


def error_words(error):
    """A failed conversion in the panel's words, its status code kept."""
    errors = [m for m in getattr(error, "messages", []) if m.severity == "error"]
    if not errors:
        return str(error)
    return "%s (qzm status %d)" % (panel_words(errors[-1]), error.code)


# the object types Blender evaluates to a mesh
MESH_TYPES = ("MESH", "CURVE", "SURFACE", "FONT", "META")


def choose_objects(context, use_selection=False, use_visible=False, use_active_collection=False):
    """The objects to export, as Blender's exporters limit them; NothingToExport says why none."""
    view_layer = context.view_layer
    objects = list(view_layer.objects)
    states, place = [], ""
    if use_selection:
        objects = [ob for ob in objects if ob.select_get()]
        states.append("selected")
    if use_visible:
        objects = [ob for ob in objects if ob.visible_get()]
        states.append("visible")
    if use_active_collection:
        collection = view_layer.active_layer_collection.collection
        members = set(collection.all_objects)
        objects = [ob for ob in objects if ob in members]
        place = "in the active collection %r" % collection.name
    objects = [ob for ob in objects if ob.type in MESH_TYPES]
    if not objects:
        # Selected Objects with nothing selected exports nothing rather than guess at the scene
        where = " ".join(w for w in (" and ".join(states), place) if w) or "in the view layer"
        raise NothingToExport("nothing to export: no mesh, curve, surface, text or metaball object is " + where)
    return objects


# the modifiers' and the data's render settings beside their viewport ones;
# a render resolution of 0 means the viewport's
_RENDER_SETTINGS = {
    "SUBSURF": ("render_levels", "levels"),
    "MULTIRES": ("render_levels", "levels"),
}
_RENDER_RESOLUTIONS = {
    "CURVE": (("render_resolution_u", "resolution_u"),),
    "FONT": (("render_resolution_u", "resolution_u"),),
    "SURFACE": (("render_resolution_u", "resolution_u"), ("render_resolution_v", "resolution_v")),
    "META": (("render_resolution", "resolution"),),
}


@contextlib.contextmanager
def evaluation(context, objects, apply_modifiers=True, render=False):
    """The depsgraph with the objects evaluated as asked. Blender's Python evaluates at the
    viewport level only, so the render level and unapplied modifiers are viewport settings
    changed for the export and restored after it."""
    changes = []

    def change(owner, name, value):
        old = getattr(owner, name)
        if old != value:
            changes.append((owner, name, old))
            setattr(owner, name, value)

    try:
        for ob in objects:
            for modifier in ob.modifiers:
                shown = modifier.show_render if render else modifier.show_viewport
                change(modifier, "show_viewport", apply_modifiers and shown)
                if render and modifier.type in _RENDER_SETTINGS:
                    rendered, shown = _RENDER_SETTINGS[modifier.type]
                    change(modifier, shown, getattr(modifier, rendered))
        for ob in objects if render else ():
            for rendered, shown in _RENDER_RESOLUTIONS.get(ob.type, ()):
                if getattr(ob.data, rendered):
                    change(ob.data, shown, getattr(ob.data, rendered))
        if changes:
            context.view_layer.update()
        yield context.evaluated_depsgraph_get()
    finally:
        for owner, name, old in reversed(changes):
            setattr(owner, name, old)
        if changes:
            context.view_layer.update()


def _loop_polygons(mesh, loop_count):
    """The polygon of each loop, and the loop after each loop around its polygon."""
    count = len(mesh.polygons)
    # int32 buffers: foreach_get copies in bulk only into the property's own type
    starts = np.empty(count, np.int32)
    totals = np.empty(count, np.int32)
    mesh.polygons.foreach_get("loop_start", starts)
    mesh.polygons.foreach_get("loop_total", totals)
    starts, totals = starts.astype(np.int64), totals.astype(np.int64)
    owner_sorted = np.repeat(np.arange(count), totals)
    step = np.arange(len(owner_sorted)) - np.repeat(np.cumsum(totals) - totals, totals)
    loops = starts[owner_sorted] + step
    owner = np.empty(loop_count, np.int64)
    owner[loops] = owner_sorted
    following = np.empty(loop_count, np.int64)
    following[loops] = starts[owner_sorted] + (step + 1) % totals[owner_sorted]
    return owner, following


def _hard_corner_edges(mesh, tri_loops, tri_polygons, loop_polygons, next_loop):
    """Per triangle, whether its edges a-b, b-c, c-a are hard as the viewport shades them."""
    loop_count = len(mesh.loops)
    edge_count = len(mesh.edges)
    polygon_count = len(mesh.polygons)
    smooth = np.empty(polygon_count, bool)
    mesh.polygons.foreach_get("use_smooth", smooth)
    loop_edges = np.empty(loop_count, np.int32)
    mesh.loops.foreach_get("edge_index", loop_edges)

    # the edges Blender splits normals at: marked sharp, or over the angle, with auto smooth
    # (Blender 4.1 dropped auto smooth: sharp edges always count, the angle is a modifier's)
    hard_edge = np.zeros(edge_count, bool)
    if getattr(mesh, "use_auto_smooth", True) and edge_count:
        sharp = np.empty(edge_count, bool)
        mesh.edges.foreach_get("use_edge_sharp", sharp)
        hard_edge |= sharp
    if getattr(mesh, "use_auto_smooth", False) and edge_count:
        normals = np.empty(polygon_count * 3, np.float32)
        mesh.polygons.foreach_get("normal", normals)
        normals = normals.reshape(-1, 3)
        # the faces around each edge: an edge with two faces compares them, more than two is a seam
        order = np.argsort(loop_edges, kind="stable")
        sorted_edges = loop_edges[order]
        sorted_polygons = loop_polygons[order]
        uses = np.bincount(loop_edges, minlength=edge_count)
        first = np.searchsorted(sorted_edges, np.arange(edge_count))
        pair = uses == 2
        a = sorted_polygons[first[pair]]
        b = sorted_polygons[first[pair] + 1]
        cosine = np.einsum("ij,ij->i", normals[a], normals[b])
        over = np.zeros(edge_count, bool)
        over[pair] = cosine < np.cos(mesh.auto_smooth_angle)
        hard_edge |= over | (uses > 2)

    flat = ~smooth[tri_polygons]
    hard = np.zeros(tri_loops.shape, bool)
    for k in range(3):
        la = tri_loops[:, k]
        lb = tri_loops[:, (k + 1) % 3]
        forward = next_loop[la] == lb
        backward = next_loop[lb] == la
        # a triangle's edge inside its polygon is never hard, so a flat quad keeps its four corners
        edge = np.where(forward, loop_edges[la], loop_edges[lb])
        outer = forward | backward
        hard[:, k] = outer & (flat | hard_edge[edge])
    return hard


def _share_uvs(tri_vertices, corner_uvs):
    """Corners of one vertex whose texture bytes agree take one UV, so that float noise
    (subdivision leaves some) does not split the vertex and its shading."""
    flat = corner_uvs.reshape(-1, 2)
    cells = np.trunc(flat.astype(np.float64) * 255).astype(np.int64) & 0xFFFF
    keys = (tri_vertices.ravel().astype(np.int64) << 32) | (cells[:, 0] << 16) | cells[:, 1]
    _, first, inverse = np.unique(keys, return_index=True, return_inverse=True)
    return flat[first][inverse.ravel()].reshape(corner_uvs.shape)


def gather(context, use_selection=False, use_visible=False, use_active_collection=False, apply_modifiers=True,
           render=False, use_hard_edges=True, use_uvs=True):
    """Positions (world space), triangles, corner UVs or None, hard edges or None of the chosen objects."""
    objects = choose_objects(context, use_selection, use_visible, use_active_collection)
    return _gather(objects, context, apply_modifiers, render, use_hard_edges, use_uvs)


def _gather(objects, context, apply_modifiers, render, use_hard_edges, use_uvs):
    positions, triangles, uvs, hard = [], [], [], []
    any_uvs = False
    offset = 0
    with evaluation(context, objects, apply_modifiers, render) as depsgraph:
        for ob in objects:
            evaluated = ob.evaluated_get(depsgraph)
            mesh = evaluated.to_mesh()
            try:
                mesh.calc_loop_triangles()
                vertex_count = len(mesh.vertices)
                tri_count = len(mesh.loop_triangles)
                co = np.empty(vertex_count * 3, np.float32)
                mesh.vertices.foreach_get("co", co)
                matrix = np.array(evaluated.matrix_world, np.float64)
                co = co.reshape(-1, 3) @ matrix[:3, :3].T + matrix[:3, 3]
                # loop triangles name their loops; the rest comes from the loops, which copy faster
                tri_loops = np.empty(tri_count * 3, np.int32)
                mesh.loop_triangles.foreach_get("loops", tri_loops)
                tri_loops = tri_loops.reshape(-1, 3)
                loop_vertices = np.empty(len(mesh.loops), np.int32)
                mesh.loops.foreach_get("vertex_index", loop_vertices)
                tri_vertices = loop_vertices[tri_loops].astype(np.int64)
                loop_polygons, next_loop = _loop_polygons(mesh, len(mesh.loops))
                tri_polygons = loop_polygons[tri_loops[:, 0]]

                corner_uvs = None
                layer = mesh.uv_layers.active if use_uvs else None
                if layer is not None:
                    loop_uvs = np.empty(len(mesh.loops) * 2, np.float32)
                    layer.data.foreach_get("uv", loop_uvs)
                    corner_uvs = _share_uvs(tri_vertices, loop_uvs.reshape(-1, 2)[tri_loops])
                    any_uvs = True
                edges = None
                if use_hard_edges:
                    edges = _hard_corner_edges(mesh, tri_loops, tri_polygons, loop_polygons, next_loop)

                if np.linalg.det(matrix[:3, :3]) < 0:
                    # a mirroring transform turns the faces inwards: turn them back
                    tri_vertices = tri_vertices[:, [0, 2, 1]]
                    if corner_uvs is not None:
                        corner_uvs = corner_uvs[:, [0, 2, 1]]
                    if edges is not None:
                        edges = edges[:, [2, 1, 0]]
                positions.append(co)
                triangles.append(tri_vertices + offset)
                uvs.append(corner_uvs if corner_uvs is not None else tri_count)
                hard.append(edges)
                offset += vertex_count
            finally:
                evaluated.to_mesh_clear()
    positions = np.concatenate(positions) if positions else np.empty((0, 3))
    triangles = np.concatenate(triangles) if triangles else np.empty((0, 3), np.int64)
    corner_uvs = None
    if any_uvs:
        # meshes without a UV map get zero texture bytes
        corner_uvs = np.concatenate([u if isinstance(u, np.ndarray) else np.zeros((u, 3, 2), np.float32) for u in uvs])
    hard_edges = np.concatenate(hard) if use_hard_edges and hard else None
    return positions, triangles, corner_uvs, hard_edges


def save(context, filepath, use_selection=False, use_visible=False, use_active_collection=False,
         apply_modifiers=True, render=False, use_hard_edges=True, use_uvs=True, up="z", **options):
    qzm = library.load_package()
    objects = choose_objects(context, use_selection, use_visible, use_active_collection)
    positions, triangles, uvs, hard_edges = _gather(objects, context, apply_modifiers, render, use_hard_edges, use_uvs)
    if not len(triangles):
        raise NothingToExport("nothing to export: the chosen objects have no faces")
    # the package replaces the file only once it is complete
    result = qzm.from_arrays(
        positions, triangles, uvs=uvs, hard_edges=hard_edges, up=up, meters_per_unit=1.0, output=filepath, **options
    )
    text = "QZM: %d vertices, %d faces%s at scale %d from %d triangles of %d object%s, %s" % (
        result.vertex_count,
        result.face_count,
        " with UVs" if result.has_texcoords else "",
        result.scale,
        len(triangles),
        len(objects),
        "" if len(objects) == 1 else "s",
        os.path.basename(filepath),
    )
    notes = [panel_words(m) for m in result.messages if m.severity == "note"]
    if notes:
        text += "; " + "; ".join(notes)
    return Summary(text, [panel_words(m) for m in result.messages if m.severity == "warning"])
