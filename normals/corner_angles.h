// Each corner's angle, the weight its polygon's face normal gets at the
// corner's point. A corner's angle needs only its polygon's points, so the
// angles are worked out block by block while the polygon scan goes on.
#pragma once

#include <cstdint>

#include "normals/update_tables.h"

// Interior angle at c between the edges towards p and q, in radians: the
// weight of a corner. A degenerate edge (or a position that is not a number)
// weighs 1.0.
double cornerAngle(const double c[3], const double p[3], const double q[3]);

// The tables one run of polygons' angles are read from and written to, as
// bare pointers: the polygon scan may still be adding polygons behind the
// run, so nothing here looks at a table's count.
struct AngleTables {
    const UpdatePolygon* polygons;
    const uint32_t* cornerPoints;  // every corner's point index
    const double* xyz;             // three per point
    double* angles;                // per corner
};

// The angles of every corner of polygons [begin, end), whose last polygon's
// corners end before `stopCorner`. Every point the polygons name must have
// an index and a position.
void polygonCornerAngles(const AngleTables& tables, uint32_t begin, uint32_t end, uint32_t stopCorner);
