// Normal computation. Neighbours contribute their face normals, never their
// corner normals, so the blend does not depend on the order polygons are
// computed in; only the group hand-over copies corner normals, in a fixed order.
#include "normals/compute_normals.h"

#include <cassert>
#include <cmath>

namespace compute {

constexpr uint32_t kHighestGroupBit = 15;

static double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void copy3(double out[3], const double v[3]) {
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

// The smoothing-angle rule: the angle between the faces lies within the
// receiving polygon's surface smoothing angle and within the neighbour's (as
// its corner entry records it). A tie fails.
static bool withinAngles(const PolygonRecord* q, const PolygonRecord* p, const CornerEntry* entry) {
    double d = dot(p->faceNormal, q->faceNormal);
    return d > q->surface->cosLimit && d > entry->cosLimit;
}

// The smoothing-group rule: two polygons without groups blend; once either
// carries a group they blend only when they share a secondary group.
static bool shareGroups(const PolygonRecord* q, const PolygonRecord* p) {
    if (!q->hasGroups && !p->hasGroups) return true;
    return (q->secondaryGroups & p->secondaryGroups) != 0;
}

static const CornerEntry* ownEntry(PointRecord* record, PolygonId polygonId) {
    for (const CornerEntry* entry = firstCornerEntry(record); entry; entry = entry->next) {
        if (entry->polygonId == polygonId) return entry;
    }
    return nullptr;
}

static int32_t cornerIndexOf(const PolygonRecord* polygon, PointId point) {
    for (int32_t j = 0; j < polygon->vertexCount; ++j) {
        if (polygon->vertexIds[j] == point) return j;
    }
    return 0;
}

static void smoothCorner(PolygonRecord* q, int32_t i) {
    double* normal = q->corners[i].normal;
    PointRecord* record = q->corners[i].point;
    const CornerEntry* own = record ? ownEntry(record, q->polygonId) : nullptr;
    if (!own) {
        // The point table did not know this vertex: nothing to blend with.
        copy3(normal, q->faceNormal);
        return;
    }
    double s[3] = {own->cornerAngle * q->faceNormal[0], own->cornerAngle * q->faceNormal[1],
                   own->cornerAngle * q->faceNormal[2]};
    for (const CornerEntry* entry = firstCornerEntry(record); entry; entry = entry->next) {
        if (entry == own) continue;
        const PolygonRecord* p = entry->polygon;
        if (!p) continue;
        if (!withinAngles(q, p, entry) || !shareGroups(q, p)) continue;
        s[0] += entry->cornerAngle * p->faceNormal[0];
        s[1] += entry->cornerAngle * p->faceNormal[1];
        s[2] += entry->cornerAngle * p->faceNormal[2];
    }
    double length = std::sqrt(dot(s, s));
    // A zero sum has no direction (a corner of weight 0 with no neighbour, or
    // contributions that cancel); the face normal stands in for it.
    if (!(length > 0) || !std::isfinite(length)) {
        copy3(normal, q->faceNormal);
        return;
    }
    double scale = 1.0 / length;
    normal[0] = s[0] * scale;
    normal[1] = s[1] * scale;
    normal[2] = s[2] * scale;
}

}  // namespace compute

void smoothCorners(PolygonRecord* polygon) {
    assert(polygon && polygon->surface);
    if (!polygon->surface->smoothingEnabled) {
        for (int32_t i = 0; i < polygon->vertexCount; ++i) compute::copy3(polygon->corners[i].normal, polygon->faceNormal);
        return;
    }
    for (int32_t i = 0; i < polygon->vertexCount; ++i) compute::smoothCorner(polygon, i);
}

void transferGroupNormals(PolygonRecord* receiver, uint32_t bit) {
    assert(receiver && receiver->surface && bit < 32);
    const uint32_t mask = 1u << bit;
    for (int32_t i = 0; i < receiver->vertexCount; ++i) {
        PointId point = receiver->vertexIds[i];
        PointRecord* record = receiver->corners[i].point;
        if (!record) continue;
        for (const CornerEntry* entry = firstCornerEntry(record); entry; entry = entry->next) {
            if (entry->polygonId == receiver->polygonId) continue;
            const PolygonRecord* donor = entry->polygon;
            if (!donor || !(donor->primaryGroups & mask)) continue;
            if (!compute::withinAngles(receiver, donor, entry)) continue;
            // Later qualifying entries overwrite earlier ones: the last one wins.
            int32_t j = compute::cornerIndexOf(donor, point);
            compute::copy3(receiver->corners[i].normal, donor->corners[j].normal);
        }
    }
}

void computeNormals(NormalModel* model) {
    assert(model);
    for (PolygonRecord* polygon = model->polygons; polygon; polygon = polygon->next) smoothCorners(polygon);
    // Higher bits first, so a lower group's donor has the last word.
    for (int32_t bit = compute::kHighestGroupBit; bit >= 0; --bit) {
        const uint32_t mask = 1u << bit;
        if (!(model->primaryUnion & mask)) continue;
        for (PolygonRecord* polygon = model->polygons; polygon; polygon = polygon->next) {
            if (polygon->surface->smoothingEnabled && (polygon->secondaryGroups & mask))
                transferGroupNormals(polygon, uint32_t(bit));
        }
    }
}
