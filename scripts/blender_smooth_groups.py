"""Checks numbered OBJ smoothing groups against Blender: a smooth-shaded UV
sphere cut into many smooth regions by sharp edges is exported by Blender's
OBJ exporter with its smooth groups (`s 1` ... `s N`) and its own normals;
shadeloom reads the groups, runs QX_UpdateVNorms at 180 degrees and writes
its normals. Prints the number of regions, the groups they became, and the
largest angle between the two normals of any corner. Runs inside Blender 3.x:

  blender -b --factory-startup --python scripts/blender_smooth_groups.py -- SHADELOOM [CUT]

CUT (2): a sharp edge every CUT rings and segments.
"""
import math
import os
import subprocess
import sys
import tempfile

import bmesh
import bpy

arguments = sys.argv[sys.argv.index("--") + 1:]
shadeloom = arguments[0]
cut = int(arguments[1]) if len(arguments) > 1 else 2


def sphere_with_regions(folder):
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()
    bpy.ops.mesh.primitive_uv_sphere_add(segments=32, ring_count=16, radius=1)
    sphere = bpy.context.active_object
    mesh = sphere.data
    mesh.use_auto_smooth = True
    mesh.auto_smooth_angle = math.pi  # only the sharp edges split
    for polygon in mesh.polygons:
        polygon.use_smooth = True
    edit = bmesh.new()
    edit.from_mesh(mesh)
    for edge in edit.edges:
        a, b = (vertex.co for vertex in edge.verts)
        along_ring = abs(a.z - b.z) < 1e-6
        if along_ring:
            ring = round(math.degrees(math.acos(max(-1.0, min(1.0, a.z)))) / (180 / 16))
            edge.smooth = ring % cut != 0
        else:
            # An edge from a pole: its other end tells the segment.
            off_axis = a if a.x * a.x + a.y * a.y > b.x * b.x + b.y * b.y else b
            segment = round((math.degrees(math.atan2(off_axis.y, off_axis.x)) % 360) / (360 / 32))
            edge.smooth = segment % cut != 0
    edit.to_mesh(mesh)
    path = os.path.join(folder, "regions.obj")
    bpy.ops.wm.obj_export(filepath=path, export_selected_objects=True, export_uv=False, export_materials=False,
                          export_normals=True, export_smooth_groups=True, smooth_group_bitflags=False)
    return path


def corner_normals(path):
    """Per face corner its normal, in file order, and the `s` numbers seen."""
    normals, corners, numbers = [], [], set()
    with open(path) as text:
        for line in text:
            words = line.split()
            if not words:
                continue
            if words[0] == "vn":
                normals.append(tuple(float(w) for w in words[1:4]))
            elif words[0] == "s" and words[1] not in ("off", "0"):
                numbers.add(int(words[1]))
            elif words[0] == "f":
                corners.extend(normals[int(corner.split("/")[2]) - 1] for corner in words[1:])
    return corners, numbers


def angle(a, b):
    dot = sum(x * y for x, y in zip(a, b)) / math.sqrt(sum(x * x for x in a) * sum(y * y for y in b))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot))))


with tempfile.TemporaryDirectory() as folder:
    exported = sphere_with_regions(folder)
    updated = os.path.join(folder, "updated.obj")
    run = subprocess.run([shadeloom, "run", "QX_UpdateVNorms", exported, "--smoothing-angle", "180", "-o", updated],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("shadeloom failed: " + run.stderr)
    blender, numbers = corner_normals(exported)
    ours, _ = corner_normals(updated)
    assert len(blender) == len(ours)
    worst = max(angle(a, b) for a, b in zip(blender, ours))
    differing = sum(angle(a, b) > 0.01 for a, b in zip(blender, ours))
    print(run.stderr.strip())
    print("regions (s numbers): %d, largest number %d" % (len(numbers), max(numbers)))
    print("corners: %d, of which %d differ by more than 0.01 degrees; largest difference %.4f degrees"
          % (len(ours), differing, worst))
