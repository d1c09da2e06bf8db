// Writing the computed corner normals into the per-polygon normal map, each
// snapped to the value last written at the same point when it lies that close.
#pragma once

#include "normals/normal_model.h"

// Components closer than this (single precision) count as the same normal.
constexpr float kSameNormalTolerance = 5e-5f;

struct WrittenValue {
    PointId pointId;
    float value[4];  // the last value written at the point; the fourth is always 0
    WrittenValue* next;
};

struct WrittenValueTable {
    WrittenValue* pool = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;
    WrittenValue** buckets = nullptr;
    PointKeying keying;
    const char* mapName = nullptr;
};

extern WrittenValueTable writtenValueTable;

// Needs the open mesh edit. Writes corners 0 to vertexCount - 1 of every
// polygon, in list order. False (nothing written) when memory is short.
bool writeNormalMap(const NormalModel* model, const char* mapName, int32_t capacity);
// One corner, through the table writeNormalMap set up.
void writeCornerNormal(const PolygonRecord* polygon, int32_t corner);
// 1 when the first three components all lie within kSameNormalTolerance.
int32_t sameNormal(const float a[4], const float b[4]);
