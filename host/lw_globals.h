// Global services the commands look up by name: state query, surfaces and
// messages, plus the core library's normal-map setter.
#pragma once

#include "host/lw_types.h"

extern "C" {

struct LWStateQueryFuncs {
    int32_t (*numLayers)(void);
    uint32_t (*layerMask)(int32_t which);
    const char* (*surface)(void);
    uint32_t (*bbox)(int32_t layers, double* box);
    const char* (*layerList)(int32_t layers, const char* objectName);
    const char* (*object)(void);
    // mode(0) is the selection mode: 0 points, 1 polygons, 2 volume.
    int32_t (*mode)(int32_t setting);
};

constexpr int32_t kSelectionModePoints = 0;
constexpr int32_t kSelectionModePolygons = 1;

struct LWSurfaceFuncs {
    SurfaceId (*first)(void);                                        // 1
    SurfaceId (*next)(SurfaceId surface);                            // 2
    SurfaceId* (*byName)(const char* name, const char* objectName);  // 3: null-ended list
    const char* (*name)(SurfaceId surface);                          // 4
    const double* (*getFlt)(SurfaceId surface, const char* channel); // 5
    void* reserved[27];                                              // 6 to 32
    const char* (*normalMap)(SurfaceId surface);                     // 33: name or null
};

struct LWMessageFuncs {
    void (*info)(const char* text, const char* secondLine);
    void (*error)(const char* text, const char* secondLine);
    void (*warning)(const char* text, const char* secondLine);
};

// The core library's export "SurfSetNormMap": sets (name) or clears (null) a
// surface's normal-map name.
typedef void (*SurfSetNormMapFunc)(SurfaceId surface, const char* mapName);

}  // extern "C"

#define QX_GLOBAL_PRODUCT_INFO "Product Info"
#define QX_GLOBAL_STATE_QUERY "LWM: State Query 3"
#define QX_GLOBAL_SURFACE_FUNCS "Surface Functions 4"
#define QX_GLOBAL_MESSAGE_FUNCS "Info Messages 2"
#define QX_GLOBAL_PANEL_SERVICES "LWPanelServices"
#define QX_GLOBAL_RASTER_SERVICES "RasterServices"
#define QX_CORE_SET_NORMAL_MAP "SurfSetNormMap"

// Version word of "Product Info": major in bits 20-23, minor in bits 16-19.
constexpr uint32_t productVersionWord(uint32_t major, uint32_t minor) {
    return ((major & 0xF) << 20) | ((minor & 0xF) << 16);
}
constexpr uint32_t productMajor(uint32_t word) { return (word >> 20) & 0xF; }
constexpr uint32_t productMinor(uint32_t word) { return (word >> 16) & 0xF; }
