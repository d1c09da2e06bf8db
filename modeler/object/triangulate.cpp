#include "modeler/object/triangulate.h"

#include <cassert>
#include <cmath>

namespace modeler {

namespace {

struct Point2 {
    double x, y;
};

double cross(const Point2& a, const Point2& b, const Point2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Strictly inside or on an edge of the counter-clockwise triangle abc.
bool insideTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// The corners in the polygon's plane, turning counter-clockwise: drop the
// axis the normal leans on most, and swap the other two when the normal
// points down that axis, so the polygon's own turning survives.
std::vector<Point2> projectToPlane(const std::vector<Vec3>& corners, const Vec3& normal) {
    double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    std::vector<Point2> flat(corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec3& p = corners[i];
        if (az >= ax && az >= ay)
            flat[i] = normal.z >= 0 ? Point2{p.x, p.y} : Point2{p.y, p.x};
        else if (ax >= ay)
            flat[i] = normal.x >= 0 ? Point2{p.y, p.z} : Point2{p.z, p.y};
        else
            flat[i] = normal.y >= 0 ? Point2{p.z, p.x} : Point2{p.x, p.z};
    }
    return flat;
}

bool isConvex(const std::vector<Point2>& flat) {
    size_t n = flat.size();
    for (size_t i = 0; i < n; ++i)
        if (cross(flat[(i + n - 1) % n], flat[i], flat[(i + 1) % n]) < 0) return false;
    return true;
}

void earClip(const std::vector<Point2>& flat, std::vector<std::array<uint32_t, 3>>* triangles) {
    std::vector<uint32_t> ring(flat.size());
    for (uint32_t i = 0; i < ring.size(); ++i) ring[i] = i;
    size_t at = 0;
    size_t sinceLastEar = 0;
    while (ring.size() > 3) {
        size_t n = ring.size();
        size_t prev = (at + n - 1) % n, next = (at + 1) % n;
        const Point2& a = flat[ring[prev]];
        const Point2& b = flat[ring[at]];
        const Point2& c = flat[ring[next]];
        bool ear = cross(a, b, c) > 0;
        for (size_t k = 0; ear && k < n; ++k) {
            if (k == prev || k == at || k == next) continue;
            const Point2& p = flat[ring[k]];
            // A corner sitting on a, b or c itself (a repeated point) does not block.
            if ((p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y) || (p.x == c.x && p.y == c.y)) continue;
            ear = !insideTriangle(p, a, b, c);
        }
        // A polygon that crosses itself or folds onto a line may have no ear
        // left; cutting the corner at hand anyway still ends the walk and
        // covers what can be covered.
        if (ear || sinceLastEar >= n) {
            triangles->push_back({ring[prev], ring[at], ring[next]});
            ring.erase(ring.begin() + std::ptrdiff_t(at));
            if (at >= ring.size()) at = 0;
            sinceLastEar = 0;
        } else {
            at = next;
            ++sinceLastEar;
        }
    }
    triangles->push_back({ring[0], ring[1], ring[2]});
}

}  // namespace

void triangulatePolygon(const std::vector<Vec3>& corners, const Vec3& normal,
                        std::vector<std::array<uint32_t, 3>>* triangles) {
    assert(corners.size() >= 3);
    triangles->clear();
    if (corners.size() == 3) {
        triangles->push_back({0, 1, 2});
        return;
    }
    std::vector<Point2> flat = projectToPlane(corners, normal);
    if (isConvex(flat)) {
        for (uint32_t i = 1; i + 1 < corners.size(); ++i) triangles->push_back({0, i, i + 1});
        return;
    }
    earClip(flat, triangles);
}

}  // namespace modeler
