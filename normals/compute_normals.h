// Every corner's vertex normal from the gathered model: blending within the
// smoothing angles and groups, then the hand-over from donor groups.
#pragma once

#include "normals/normal_model.h"

// Needs the point table of the same update. Afterwards the first vertexCount
// corners of every polygon hold their normals.
void computeNormals(NormalModel* model);

// One polygon's corners from its own face and its neighbours' faces.
void smoothCorners(PolygonRecord* polygon);

// Copies, at every corner of the receiver, the corner normal of a neighbour
// whose primaryGroups hold `bit` (the last such neighbour in walking order).
void transferGroupNormals(PolygonRecord* receiver, uint32_t bit);
