#!/usr/bin/env python3
"""Draws the README's picture of the smoothing rule against edge-fan smoothing
(as Blender's auto smooth does it), with the project's own renderer:

  edge_fan_picture.py SHADELOOM PICTURE.png

Two copies of a low twelve-sided cone on a surface that smooths up to 30
degrees, neighbouring sides 12.5 degrees apart, opposite ones 50. On the left,
every corner at a point gets the normal of its edge fan: the faces around the
point joined through edges of less than 30 degrees, here all twelve, so the
tip has one normal. On the right, QX Update VNormals: each corner blends only
the faces within 30 degrees of its own face, so every side keeps a normal of
its own at the tip. Only the standard library is used.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

SIDES = 12
SLOPE = math.radians(25)
ANGLE = 30.0


def cone(offset):
    """Points and triangles of one cone with its tip up (+Y), moved `offset`
    along the isometric view's right, in the host's left-handed frame (the
    JSON's): +Z away from the viewer of the front view, each triangle's
    corners clockwise seen from outside."""
    height = math.tan(SLOPE)
    dx, dz = offset / math.sqrt(2), offset / math.sqrt(2)
    points = [[dx, height, dz]]
    for i in range(SIDES):
        a = 2 * math.pi * i / SIDES
        points.append([dx + math.cos(a), 0.0, dz + math.sin(a)])
    triangles = [[0, 1 + (i + 1) % SIDES, 1 + i] for i in range(SIDES)]
    return points, triangles


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def unit(v):
    length = math.sqrt(dot(v, v))
    return [c / length for c in v]


def edge_fan_normals(points, polygons):
    """{(point, polygon): normal}: at each point, the faces joined through
    edges at that point whose faces lie within ANGLE share one normal, the
    corner-angle weighted sum of their face normals."""
    normals = [unit(cross(sub(points[p[1]], points[p[0]]), sub(points[p[2]], points[p[0]]))) for p in polygons]
    limit = math.cos(math.radians(ANGLE))
    at = {}
    for f, polygon in enumerate(polygons):
        for v in polygon:
            at.setdefault(v, []).append(f)
    result = {}
    for v, faces in at.items():
        def neighbours(f):
            p = polygons[f]
            i = p.index(v)
            return {p[i - 1], p[(i + 1) % len(p)]}

        fan = {f: f for f in faces}

        def root(f):
            while fan[f] != f:
                f = fan[f]
            return f

        for f in faces:
            for g in faces:
                if f < g and neighbours(f) & neighbours(g) and dot(normals[f], normals[g]) > limit:
                    fan[root(g)] = root(f)
        sums = {}
        for f in faces:
            p = polygons[f]
            i = p.index(v)
            a, b = sub(points[p[i - 1]], points[v]), sub(points[p[(i + 1) % len(p)]], points[v])
            weight = math.acos(max(-1.0, min(1.0, dot(unit(a), unit(b)))))
            s = sums.setdefault(root(f), [0.0, 0.0, 0.0])
            for k in range(3):
                s[k] += weight * normals[f][k]
        for f in faces:
            result[(v, f)] = unit(sums[root(f)])
    return result


def main():
    shadeloom, picture = sys.argv[1], sys.argv[2]
    left_points, left_polygons = cone(-1.15)
    right_points, right_polygons = cone(1.15)
    shift = len(left_points)
    points = left_points + right_points
    polygons = left_polygons + [[v + shift for v in p] for p in right_polygons]
    obj = {
        "name": "Cones",
        "surfaces": [{"name": "Clay", "smoothingAngleDegrees": ANGLE}],
        "layers": [{"name": "Cones", "points": points,
                    "polygons": [{"points": p, "surface": "Clay"} for p in polygons]}],
    }
    with tempfile.TemporaryDirectory() as work:
        source, updated = os.path.join(work, "cones.json"), os.path.join(work, "updated.json")
        with open(source, "w") as f:
            json.dump(obj, f)
        subprocess.run([shadeloom, "run", "QX_UpdateVNorms", source, "-o", updated], check=True,
                       stdout=subprocess.DEVNULL)
        with open(updated) as f:
            result = json.load(f)
        # The left cone's corners get their edge fans' normals instead.
        fans = edge_fan_normals(left_points, left_polygons)
        for vertex_map in result["vertexMaps"]:
            if vertex_map["name"] != "QX_VNormals":
                continue
            kept = [v for v in vertex_map["cornerValues"] if v[2] >= len(left_polygons)]
            made = [[0, v, f] + fans[(v, f)] for (v, f) in sorted(fans)]
            vertex_map["cornerValues"] = made + kept
        with open(updated, "w") as f:
            json.dump(result, f)
        subprocess.run([shadeloom, "render", updated, "-o", picture, "--size", "640x300"], check=True,
                       stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
