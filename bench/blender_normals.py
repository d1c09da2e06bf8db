"""Blender's corner ("split") normals on the benchmarks' wavy grid, for
bench/compare_blender.sh. Runs inside Blender 3.4 (headless):

    blender -b --factory-startup [-t THREADS] --python blender_normals.py -- normals N REPEATS
        builds the n by n grid REPEATS times as a fresh mesh and times only
        calc_normals_split() with auto smooth at 30 degrees; prints
        "normals_ms T" for each run
    blender -b --factory-startup [-t THREADS] --python blender_normals.py -- file IN.obj REPEATS
        REPEATS times: imports the OBJ, drops the normals it came with, sets
        auto smooth at 30 degrees and times calc_normals_split(), printing
        "first_ms T" for the first call after the import and "again_ms T" for
        each of REPEATS calls after it
    blender -b --factory-startup --python blender_normals.py -- roundtrip IN.obj OUT.obj
        imports the OBJ, drops the normals it came with, computes corner
        normals with auto smooth at 30 degrees and exports the OBJ with them;
        prints "import_ms", "normals_ms" and "export_ms"
"""
import math
import os
import sys
import time

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wavy_grid  # noqa: E402

SMOOTH_ANGLE = math.radians(30)


def say(key, value):
    # Blender prints its own lines too; the caller reads these by their key.
    print("qx-compare %s %.3f" % (key, value), flush=True)


def empty_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj, do_unlink=True)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)


def smooth_by_angle(mesh):
    mesh.polygons.foreach_set("use_smooth", [True] * len(mesh.polygons))
    mesh.use_auto_smooth = True
    mesh.auto_smooth_angle = SMOOTH_ANGLE


def grid_mesh(n, coords, corners):
    mesh = bpy.data.meshes.new("grid")
    mesh.vertices.add(len(coords) // 3)
    mesh.vertices.foreach_set("co", coords)
    mesh.loops.add(len(corners))
    mesh.loops.foreach_set("vertex_index", corners)
    mesh.polygons.add(n * n)
    mesh.polygons.foreach_set("loop_start", range(0, 4 * n * n, 4))
    mesh.polygons.foreach_set("loop_total", [4] * (n * n))
    mesh.update(calc_edges=True)
    mesh.validate()
    smooth_by_angle(mesh)
    return mesh


def time_normals(n, repeats):
    coords = wavy_grid.positions(n)
    corners = wavy_grid.quad_points(n)
    for _ in range(repeats):
        empty_scene()
        mesh = grid_mesh(n, coords, corners)
        start = time.perf_counter()
        mesh.calc_normals_split()
        say("normals_ms", (time.perf_counter() - start) * 1e3)
        if len(mesh.loops) != 4 * n * n:
            sys.exit("qx-compare: the mesh lost corners")


def imported_mesh(source):
    """The OBJ's mesh without the normals it came with, smoothing by angle."""
    empty_scene()
    start = time.perf_counter()
    bpy.ops.wm.obj_import(filepath=source)
    say("import_ms", (time.perf_counter() - start) * 1e3)
    obj = bpy.context.view_layer.objects.active or bpy.data.objects[0]
    mesh = obj.data
    with bpy.context.temp_override(object=obj, active_object=obj, selected_objects=[obj]):
        if mesh.has_custom_normals:
            bpy.ops.mesh.customdata_custom_splitnormals_clear()
    smooth_by_angle(mesh)
    return obj, mesh


def time_file_normals(source, repeats):
    for _ in range(repeats):
        _, mesh = imported_mesh(source)
        for key in ["first_ms"] + ["again_ms"] * repeats:
            start = time.perf_counter()
            mesh.calc_normals_split()
            say(key, (time.perf_counter() - start) * 1e3)


def round_trip(source, target):
    obj, mesh = imported_mesh(source)
    start = time.perf_counter()
    mesh.calc_normals_split()
    say("normals_ms", (time.perf_counter() - start) * 1e3)
    start = time.perf_counter()
    bpy.ops.wm.obj_export(filepath=target, export_selected_objects=False, export_uv=True, export_normals=True,
                          export_materials=False, export_triangulated_mesh=False, apply_modifiers=False)
    say("export_ms", (time.perf_counter() - start) * 1e3)


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(args) == 3 and args[0] == "normals":
        time_normals(int(args[1]), int(args[2]))
    elif len(args) == 3 and args[0] == "file":
        time_file_normals(args[1], int(args[2]))
    elif len(args) == 3 and args[0] == "roundtrip":
        round_trip(args[1], args[2])
    else:
        sys.exit("usage: blender -b --factory-startup --python blender_normals.py -- "
                 "normals N REPEATS | file IN.obj REPEATS | roundtrip IN.obj OUT.obj")


main()
