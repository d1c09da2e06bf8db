// Basic values shared by every host record: opaque element handles, the global
// lookup, four-character type IDs and mesh-edit result codes.
//
// Every integer crossing the host boundary has a fixed width so that the records
// lay out the same on Linux (LP64) and on Win64 (LLP64). Pointers and function
// pointers are 64 bits on both.
#pragma once

#include <cstdint>

extern "C" {

// Element handles are opaque 64-bit values handed out by the host. They are
// compared for equality and hashed; nothing may assume they are small or dense.
struct HostPoint;
struct HostPolygon;
struct HostSurface;
typedef const HostPoint* PointId;
typedef const HostPolygon* PolygonId;
typedef const HostSurface* SurfaceId;

// The host's global lookup: (global name, use code) gives the global's record,
// or for "Product Info" the version word in place of a pointer; null when the
// host has no such global.
typedef void* (*GlobalFunc)(const char* name, int32_t useCode);

}  // extern "C"

constexpr uint32_t makeTypeId(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

constexpr uint32_t kTypeNORM = makeTypeId('N', 'O', 'R', 'M');
constexpr uint32_t kTypeSmGr = makeTypeId('S', 'm', 'G', 'r');
constexpr uint32_t kTypeFACE = makeTypeId('F', 'A', 'C', 'E');
constexpr uint32_t kTypePTCH = makeTypeId('P', 'T', 'C', 'H');
constexpr uint32_t kTypeCURV = makeTypeId('C', 'U', 'R', 'V');

// Layer selectors and count modes of the mesh-edit operations.
constexpr int32_t kLayersForeground = 1;
constexpr int32_t kCountAll = 0;
constexpr int32_t kCountSelected = 1;

// Mesh-edit result codes. `done` takes kEditKeep or kEditDrop; the element
// operations give kEditOk or one of the errors.
constexpr int32_t kEditKeep = 0;
constexpr int32_t kEditDrop = 4;
constexpr int32_t kEditOk = 0;
constexpr int32_t kEditBadLayer = 1;
constexpr int32_t kEditBadSurface = 2;
constexpr int32_t kEditNoMemory = 3;
constexpr int32_t kEditBadArgument = 6;
constexpr int32_t kEditUserAbort = 7;

// Bit 0 of an element's flags: the element is selected.
constexpr uint32_t kElementSelected = 1u;
