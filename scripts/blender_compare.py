"""Compares QX Update VNormals with Blender's auto smooth on bevelled cubes,
for the README's figures. Runs inside Blender (3.x, where meshes have
use_auto_smooth) and runs the built shadeloom:

  blender -b --factory-startup --python scripts/blender_compare.py -- SHADELOOM [ANGLE]

For a 2 x 2 x 2 cube bevelled 0.2 wide with 1 to 4 segments, smoothed at
ANGLE degrees (30), it prints how many corners the two give different
normals (more than 0.01 degrees apart) and the largest angle between them.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import bpy

arguments = sys.argv[sys.argv.index("--") + 1:]
shadeloom = arguments[0]
angle = float(arguments[1]) if len(arguments) > 1 else 30.0


def bevelled_cube(segments):
    """Points, and per face its points and Blender's corner normals."""
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()
    bpy.ops.mesh.primitive_cube_add(size=2)
    cube = bpy.context.active_object
    bevel = cube.modifiers.new("bevel", "BEVEL")
    bevel.width = 0.2
    bevel.segments = segments
    bpy.ops.object.modifier_apply(modifier="bevel")
    mesh = cube.data
    mesh.use_auto_smooth = True
    mesh.auto_smooth_angle = math.radians(angle)
    mesh.calc_normals_split()
    faces = [([mesh.loops[l].vertex_index for l in face.loop_indices],
              [list(mesh.loops[l].normal) for l in face.loop_indices]) for face in mesh.polygons]
    return [list(v.co) for v in mesh.vertices], faces


def shadeloom_normals(points, faces, work):
    """{(point, face): normal} from QX Update VNormals on the same mesh."""
    source, updated = os.path.join(work, "cube.json"), os.path.join(work, "updated.json")
    with open(source, "w") as f:
        json.dump({"name": "cube", "surfaces": [{"name": "Cube", "smoothingAngleDegrees": angle}],
                   "layers": [{"name": "Cube", "points": points,
                               "polygons": [{"points": p, "surface": "Cube"} for p, _ in faces]}]}, f)
    subprocess.run([shadeloom, "run", "QX_UpdateVNorms", source, "-o", updated], check=True,
                   stdout=subprocess.DEVNULL)
    with open(updated) as f:
        maps = json.load(f)["vertexMaps"]
    values = next(m for m in maps if m["name"] == "QX_VNormals")["cornerValues"]
    return {(v[1], v[2]): v[3:] for v in values}


def degrees_between(a, b):
    d = sum(x * y for x, y in zip(a, b)) / math.sqrt(sum(x * x for x in a) * sum(y * y for y in b))
    return math.degrees(math.acos(max(-1.0, min(1.0, d))))


with tempfile.TemporaryDirectory() as work:
    for segments in (1, 2, 3, 4):
        points, faces = bevelled_cube(segments)
        ours = shadeloom_normals(points, faces, work)
        apart = [degrees_between(ours[(p, f)], n) for f, (face, normals) in enumerate(faces)
                 for p, n in zip(face, normals)]
        print(f"{segments} segment(s), {len(faces)} faces at {angle:g} degrees: "
              f"{sum(a > 0.01 for a in apart)} of {len(apart)} corners differ, by {max(apart):.2f} degrees at most")
