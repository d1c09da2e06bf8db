"""The benchmarks' wavy quad grid, for programs outside the C++ benchmarks.

n by n quads over z = 0.3 sin(0.35 x) cos(0.27 y), points (i, j) row by row,
quad (i, j) through the points k, k + 1, k + n + 2, k + n + 1 with
k = j (n + 1) + i: the object bench_update and bench_engine build. Runs under
plain python3 and inside Blender's Python (no third-party modules).

    python3 wavy_grid.py N OUT.obj    writes the grid as OBJ with v, vt, vn, f v/vt/vn
"""
import math
import sys
from array import array


def height(i, j):
    return 0.3 * math.sin(0.35 * i) * math.cos(0.27 * j)


def positions(n):
    """x, y, z of every point, one after the other."""
    coords = array("d")
    for j in range(n + 1):
        for i in range(n + 1):
            coords.extend((float(i), float(j), height(i, j)))
    return coords


def quad_points(n):
    """The four point indices of every quad, one quad after the other."""
    indices = array("i")
    for j in range(n):
        for i in range(n):
            k = j * (n + 1) + i
            indices.extend((k, k + 1, k + n + 2, k + n + 1))
    return indices


def surface_normal(i, j):
    """The unit normal of the wave at (i, j): what an exporter would write."""
    dx = 0.3 * 0.35 * math.cos(0.35 * i) * math.cos(0.27 * j)
    dy = -0.3 * 0.27 * math.sin(0.35 * i) * math.sin(0.27 * j)
    length = math.sqrt(dx * dx + dy * dy + 1.0)
    return -dx / length, -dy / length, 1.0 / length


def write_obj(path, n):
    """Every point gets a v, a vt and a vn line; faces name all three."""
    with open(path, "w", buffering=1 << 20) as out:
        out.write("# wavy grid %d x %d\n" % (n, n))
        lines = []
        for j in range(n + 1):
            for i in range(n + 1):
                lines.append("v %d %d %.6f\n" % (i, j, height(i, j)))
        out.write("".join(lines))
        lines = []
        for j in range(n + 1):
            for i in range(n + 1):
                lines.append("vt %.6f %.6f\n" % (i / n, j / n))
        out.write("".join(lines))
        lines = []
        for j in range(n + 1):
            for i in range(n + 1):
                lines.append("vn %.6f %.6f %.6f\n" % surface_normal(i, j))
        out.write("".join(lines))
        lines = []
        for j in range(n):
            for i in range(n):
                k = j * (n + 1) + i + 1  # OBJ counts from 1
                a, b, c, d = k, k + 1, k + n + 2, k + n + 1
                lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n" % (a, a, a, b, b, b, c, c, c, d, d, d))
        out.write("".join(lines))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: wavy_grid.py N OUT.obj")
    write_obj(sys.argv[2], int(sys.argv[1]))
