// Stand-in objects decoded from fuzz input: any byte string is an object.
//
// The bytes choose a host (version, core library, selection mode, handle
// scheme), up to four surfaces with any smoothing angle (NaN, infinite and
// huge ones too) and normal-map name, up to three layers, each with a shape
// that scales to thousands of points (grid, fan, many-sided polygon, cube),
// loose points and polygons of any type and size with repeated points, SmGr
// tags valid and not, selections, points moved to NaN, infinite, huge or
// denormal coordinates, and values already in the normal map. At most 20,000
// points in all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modeler/host/modeler.h"
#include "modeler/object/object.h"

namespace fuzzing {

constexpr size_t kMaxPoints = 20000;
constexpr const char* kNormalMapName = "QX_VNormals";
// A surface name polygons may carry that the object does not list.
constexpr const char* kUnlistedSurface = "Unlisted";

struct DecodedObject {
    modeler::Object object;
    modeler::IdScheme idScheme = modeler::IdScheme::Pointers;
};

DecodedObject decodeObject(const uint8_t* data, size_t size);

}  // namespace fuzzing
