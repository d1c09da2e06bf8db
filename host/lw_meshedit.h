// The Modeler's command record, its mesh-edit operations and the element
// information the scans deliver.
#pragma once

#include "host/lw_types.h"

extern "C" {

struct PointInfo {
    PointId pointId;
    void* userData;
    uint32_t layer;
    uint32_t flags;  // kElementSelected
    double position[3];
};

struct PolygonInfo {
    PolygonId polygonId;
    void* userData;
    uint32_t layer;
    uint32_t flags;  // kElementSelected
    int32_t pointCount;
    int32_t reserved;
    const PointId* points;
    const char* surface;
    uint32_t type;  // four-character type ID, e.g. kTypeFACE
    uint32_t reserved2;
};

typedef int32_t (*PointScanFunc)(void* data, const PointInfo* info);
typedef int32_t (*PolygonScanFunc)(void* data, const PolygonInfo* info);

// One open mesh edit. Every operation takes `state` first.
struct MeshEditOp {
    void* state;
    void (*done)(void* state, int32_t code, int32_t selectionMode);
    int32_t (*pointCount)(void* state, int32_t layers, int32_t mode);
    int32_t (*polyCount)(void* state, int32_t layers, int32_t mode);
    int32_t (*pointScan)(void* state, PointScanFunc func, void* data, int32_t layers);
    int32_t (*polyScan)(void* state, PolygonScanFunc func, void* data, int32_t layers);
    const PointInfo* (*pointInfo)(void* state, PointId point);
    const PolygonInfo* (*polyInfo)(void* state, PolygonId polygon);
    // Unit normal of the polygon into `normal`; 1 when it has one, 0 when not.
    int32_t (*polyNormal)(void* state, PolygonId polygon, double normal[3]);
    const char* (*polyTag)(void* state, PolygonId polygon, uint32_t tagType);
    int32_t (*polTag)(void* state, PolygonId polygon, uint32_t tagType, const char* text);
    int32_t (*polSelect)(void* state, PolygonId polygon, int32_t selected);
    // Gives a handle for the vertex map, or null when the object has no such map.
    void* (*pointVSet)(void* state, void* map, uint32_t type, const char* name);
    // Sets (value non-null) or removes (null) the per-polygon value of one corner.
    int32_t (*pntVPMap)(void* state, PointId point, PolygonId polygon, uint32_t type,
                        const char* name, int32_t dimension, const float* value);
    // Sets (value non-null) or removes (null) the per-point value of one point.
    int32_t (*pntVMap)(void* state, PointId point, uint32_t type, const char* name,
                       int32_t dimension, const float* value);
};

// The command record handed to a "CommandSequence" activation.
struct LWModCommand {
    void* data;
    const char* argument;
    void* reserved3;
    void* reserved4;
    MeshEditOp* (*editBegin)(int32_t pointDataSize, int32_t polygonDataSize, int32_t selection);
    void* reserved6;
    void (*undoGroupBegin)(void);
    void (*undoGroupEnd)(void);
};

// Selection argument of editBegin.
constexpr int32_t kEditSelectionPolygons = 1;
constexpr int32_t kEditSelectionChangeable = 0x8000;

}  // extern "C"
