#!/usr/bin/env python3
"""Writes the example objects of this folder (run it from anywhere):

  bevelled_box.json       a box with bevelled edges: the six large faces are
                          donors (SmGr "1:0"), the bevels receivers ("0:1")
  cylinder.json/.obj      a cylinder whose side is smoothing group 1 and whose
                          caps are groups 2 and 3, on a surface that would
                          smooth across 120 degrees: the groups keep the caps flat
  curve_among_faces.json  four faces and one curve: the update refuses it
  two_layers.lwo          an LWO2 object as the host stores one: a bevelled
                          slab with SmGr tags and a UV map in layer 1, a
                          hidden stand in layer 2 whose parent is layer 1

bevelled_box.lwo is bevelled_box.json as shadeloom writes LWO:
  shadeloom run QX_ClearSurfVNorms examples/bevelled_box.json -o examples/bevelled_box.lwo

Only the standard library is used, and the output is the same on every run.
"""
import json
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def newell(points, polygon):
    n = [0.0, 0.0, 0.0]
    for i, a in enumerate(polygon):
        p, q = points[a], points[polygon[(i + 1) % len(polygon)]]
        n[0] += (p[1] - q[1]) * (p[2] + q[2])
        n[1] += (p[2] - q[2]) * (p[0] + q[0])
        n[2] += (p[0] - q[0]) * (p[1] + q[1])
    return n


def facing_out(points, polygon):
    """The polygon turned so that its normal points away from the origin
    (every example is convex around it)."""
    n = newell(points, polygon)
    c = [sum(points[i][k] for i in polygon) / len(polygon) for k in range(3)]
    return polygon if sum(n[k] * c[k] for k in range(3)) > 0 else list(reversed(polygon))


def number(value):
    value = round(value, 6) + 0.0  # no -0
    return repr(int(value)) + ".0" if value == int(value) else repr(value)


def write_json(name, description, surfaces, points, polygons):
    """polygons: (points, surface, SmGr text or None, type or None)."""
    lines = ["{", '  "name": %s,' % json.dumps(description), '  "surfaces": [']
    lines.append(",\n".join("    " + json.dumps(s) for s in surfaces))
    lines += ["  ],", '  "layers": [', "    {", '      "name": "main",', '      "points": [']
    lines.append(",\n".join("        [%s]" % ", ".join(number(v) for v in p) for p in points))
    lines += ["      ],", '      "polygons": [']
    entries = []
    for corners, surface, tag, kind in polygons:
        entry = {}
        if kind:
            entry["type"] = kind
        entry["points"] = corners
        entry["surface"] = surface
        if tag:
            entry["tags"] = {"SmGr": tag}
        entries.append("        " + json.dumps(entry))
    lines.append(",\n".join(entries))
    lines += ["      ]", "    }", "  ]", "}"]
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def bevelled_box():
    h, b = 1.0, 0.2
    points, index = [], {}

    def point(axis, sx, sy, sz):
        """The corner (sx, sy, sz) of the box as it lies on the large face
        across `axis`."""
        key = (axis, sx, sy, sz)
        if key not in index:
            p = [sx * (h - b), sy * (h - b), sz * (h - b)]
            p[axis] = (sx, sy, sz)[axis] * h
            index[key] = len(points)
            points.append(p)
        return index[key]

    signs = (-1, 1)
    polygons = []
    for axis in range(3):  # large faces: donors
        for s in signs:
            u, v = [k for k in range(3) if k != axis]
            corners = []
            for a, c in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                sign = [0, 0, 0]
                sign[axis], sign[u], sign[v] = s, a, c
                corners.append(point(axis, *sign))
            polygons.append((facing_out(points, corners), "Box", "1:0", None))
    for along in range(3):  # edge bevels: receivers
        a1, a2 = [k for k in range(3) if k != along]
        for s1 in signs:
            for s2 in signs:
                corners = []
                for axis, t in ((a1, -1), (a1, 1), (a2, 1), (a2, -1)):
                    sign = [0, 0, 0]
                    sign[a1], sign[a2], sign[along] = s1, s2, t
                    corners.append(point(axis, *sign))
                polygons.append((facing_out(points, corners), "Box", "0:1", None))
    for sx in signs:  # corner triangles: receivers
        for sy in signs:
            for sz in signs:
                corners = [point(axis, sx, sy, sz) for axis in range(3)]
                polygons.append((facing_out(points, corners), "Box", "0:1", None))
    write_json("bevelled_box.json", "bevelled box",
               [{"name": "Box", "smoothingAngleDegrees": 60}], points, polygons)


def cylinder(segments=24, radius=1.0, half_height=1.0):
    points = []
    for z in (-half_height, half_height):
        for k in range(segments):
            a = 2 * math.pi * k / segments
            points.append([radius * math.cos(a), z, radius * math.sin(a)])
    polygons = []
    for k in range(segments):
        n = (k + 1) % segments
        polygons.append((facing_out(points, [k, n, segments + n, segments + k]), "Metal", "0:1", 1))
    polygons.append((facing_out(points, list(range(segments))), "Metal", "0:2", 2))
    polygons.append((facing_out(points, list(range(segments, 2 * segments))), "Metal", "0:4", 3))
    write_json("cylinder.json", "cylinder",
               [{"name": "Metal", "smoothingAngleDegrees": 120}],
               points, [(c, s, t, None) for c, s, t, _ in polygons])
    with open(os.path.join(HERE, "cylinder.obj"), "w", newline="\n") as f:
        f.write("# A cylinder: the side is smoothing group 1, the caps groups 2 and 3.\n")
        f.write("# Read it with a smoothing angle above 90 degrees, e.g. --smoothing-angle 120,\n")
        f.write("# to see that the groups alone keep the caps flat.\n")
        f.write("o cylinder\n")
        for p in points:
            f.write("v %s\n" % " ".join(number(v) for v in p))
        f.write("usemtl Metal\n")
        group = None
        for corners, _, _, g in polygons:
            if g != group:
                f.write("s %d\n" % g)
                group = g
            f.write("f %s\n" % " ".join(str(i + 1) for i in corners))


def curve_among_faces():
    points = [[x, 0.0, z] for z in (-1.0, 0.0, 1.0) for x in (-1.0, 0.0, 1.0)]
    polygons = []
    for row in range(2):
        for col in range(2):
            i = row * 3 + col
            polygons.append(([i, i + 3, i + 4, i + 1], "Default", None, None))
    points += [[-1.0, 0.5, 0.0], [0.0, 1.0, 0.0], [1.0, 0.5, 0.0]]
    polygons.insert(2, ([9, 10, 11], "Default", None, "CURV"))
    write_json("curve_among_faces.json", "four faces and a curve",
               [{"name": "Default", "smoothingAngleDegrees": 89.5}], points, polygons)


class Chunk:
    """Big-endian data of an LWO2 chunk."""

    def __init__(self):
        self.data = b""

    def id(self, four):
        self.data += four.encode("ascii")
        return self

    def u2(self, v):
        self.data += struct.pack(">H", v)
        return self

    def f4(self, *values):
        self.data += struct.pack(">%df" % len(values), *values)
        return self

    def s0(self, text):
        raw = text.encode("utf-8") + b"\0"
        self.data += raw + (b"\0" if len(raw) % 2 else b"")
        return self

    def vx(self, index):
        return self.u2(index)


def lwo_file(chunks):
    body = b""
    for four, chunk in chunks:
        body += four.encode("ascii") + struct.pack(">I", len(chunk.data)) + chunk.data
        if len(chunk.data) % 2:
            body += b"\0"
    return b"FORM" + struct.pack(">I", len(body) + 4) + b"LWO2" + body


def two_layers():
    # Layer 1: a 3 x 3 slab of quads whose border quads are bevels
    # (receivers, "0:1") around a flat top (a donor, "1:0"); a UV map.
    n = 4
    points = [(x / 3.0, 0.1 if 0 < x < 3 and 0 < z < 3 else 0.0, z / 3.0) for z in range(n) for x in range(n)]
    quads = [(z * n + x, (z + 1) * n + x, (z + 1) * n + x + 1, z * n + x + 1) for z in range(3) for x in range(3)]
    tags = ["Slab", "Stand", "0:1", "1:0"]
    chunks = [("TAGS", Chunk())]
    for t in tags:
        chunks[0][1].s0(t)
    chunks.append(("LAYR", Chunk().u2(1).u2(0).f4(0, 0, 0).s0("slab")))
    pnts = Chunk()
    for p in points:
        pnts.f4(*p)
    chunks.append(("PNTS", pnts))
    chunks.append(("BBOX", Chunk().f4(0, 0, 0, 1, 0.1, 1)))
    uv = Chunk().id("TXUV").u2(2).s0("UVMap")
    for i, p in enumerate(points):
        uv.vx(i).f4(p[0], p[2])
    chunks.append(("VMAP", uv))
    pols = Chunk().id("FACE")
    for q in quads:
        pols.u2(4)
        for i in q:
            pols.vx(i)
    chunks.append(("POLS", pols))
    surf = Chunk().id("SURF")
    smgr = Chunk().id("SmGr")
    for i in range(len(quads)):
        surf.vx(i).u2(0)
        smgr.vx(i).u2(3 if i == 4 else 2)
    chunks += [("PTAG", surf), ("PTAG", smgr)]
    # Layer 2, hidden: a cube under the slab.
    chunks.append(("LAYR", Chunk().u2(2).u2(1).f4(0.5, -0.5, 0.5).s0("stand").u2(1)))
    cube = [(0.5 + 0.2 * sx, -0.5 + 0.4 * sy, 0.5 + 0.2 * sz) for sz in (-1, 1) for sy in (-1, 1) for sx in (-1, 1)]
    pnts = Chunk()
    for p in cube:
        pnts.f4(*p)
    chunks.append(("PNTS", pnts))
    chunks.append(("BBOX", Chunk().f4(0.3, -0.9, 0.3, 0.7, -0.1, 0.7)))
    faces = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (1, 3, 7, 5), (0, 4, 6, 2)]
    pols = Chunk().id("FACE")
    surf = Chunk().id("SURF")
    for i, f in enumerate(faces):
        pols.u2(4)
        for k in f:
            pols.vx(k)
        surf.vx(i).u2(1)
    chunks += [("POLS", pols), ("PTAG", surf)]
    chunks.append(("SURF", Chunk().s0("Slab").s0("").id("SMAN").u2(4).f4(math.radians(60))))
    chunks.append(("SURF", Chunk().s0("Stand").s0("").id("SMAN").u2(4).f4(math.radians(30))))
    with open(os.path.join(HERE, "two_layers.lwo"), "wb") as f:
        f.write(lwo_file(chunks))


if __name__ == "__main__":
    bevelled_box()
    cylinder()
    curve_among_faces()
    two_layers()
