// The stand-in Modeler's object: everything the host holds that a plug-in can
// read or change, plus the few host settings an object file carries (host
// version, whether the core library is loaded, selection mode).
//
// Elements are addressed by index inside the object (layer, then point or
// polygon index in creation order). The opaque handles the plug-in sees are
// made by the host from these indices (see element_ids.h); they never appear here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "modeler/object/corner_value_table.h"
#include "modeler/object/point_value_table.h"
#include "modeler/object/polygon_table.h"
#include "modeler/object/value_table.h"

namespace modeler {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

enum class SelectionMode : int32_t { Points = 0, Polygons = 1, Volume = 2 };

struct Point {
    Vec3 position;
    bool selected = false;
};

struct Layer {
    std::string name;
    bool foreground = true;
    uint16_t number = 0;  // the host's layer number, as stored; not necessarily the index
    bool hidden = false;
    Vec3 pivot;
    std::optional<uint16_t> parent;  // number of the parent layer
    std::vector<Point> points;
    PolygonTable polygons;
};

// An image file a surface's colour is taken from, and the texture map whose
// coordinates lay it on the polygons.
struct SurfaceImage {
    std::string path;      // as the file that named it gives it (relative to that file's folder, or absolute)
    std::string resolved;  // where this program finds it: `path` taken from that folder
    std::string uvMap;     // the TXUV map's name; empty: the one a format writes first (carried_maps.h)
    friend bool operator==(const SurfaceImage&, const SurfaceImage&) = default;
};

// How a surface looks, as far as the object file formats here carry it
// (materials.h says how each format's values map to these). A value a file
// did not give stays unset, so that it is written nowhere it was not.
struct Material {
    std::optional<Float3> color;        // base colour, 0..1 per channel
    std::optional<float> diffuse;       // the share of the colour diffuse light shows (LWO DIFF)
    std::optional<float> transparency;  // 0 opaque .. 1 clear
    std::optional<float> luminosity;    // glow in the surface's own colour (LWO LUMI)
    std::optional<Float3> emission;     // glow of a colour of its own (MTL Ke)
    std::optional<float> specular;      // 0..1
    std::optional<float> glossiness;    // 0 rough .. 1 mirror-sharp highlights
    std::optional<SurfaceImage> colorImage;

    bool empty() const {
        return !color && !diffuse && !transparency && !luminosity && !emission && !specular && !glossiness &&
               !colorImage;
    }
    friend bool operator==(const Material&, const Material&) = default;
};

struct Surface {
    std::string name;
    double smoothingAngle = 0;  // radians
    std::optional<std::string> normalMap;
    Material material;
};

// A vertex map with per-point and per-polygon (corner) values.
struct VertexMap {
    uint32_t type = 0;  // e.g. kTypeNORM
    std::string name;
    int32_t dimension = 3;
    PointValueTable pointValues;
    CornerValueTable cornerValues;
};

// What the format an object was read from remembers only to write that
// format back (kept lines, chunks nobody here models). Each format's code
// derives its own record from this and finds it again with dynamic_cast;
// the object model only carries it. Shared and const, so copies of an object
// (the undo history) share one record instead of copying it.
struct Object;

struct FormatMemory {
    virtual ~FormatMemory() = default;
    // What the record holds of the object that only its own format's writer
    // writes (maps kept as the file's bytes, say), one text each, for the
    // notes of a save in another format; without the colour maps of four
    // values when that format carries them (fourValueColours).
    virtual std::vector<std::string> valuesOnlyItsFormatHolds(bool /*fourValueColoursCarried*/) const { return {}; }
    // The colour maps of four values the record keeps as its format's bytes
    // (LWO's RGBA), each as a map of its colour (three values) and one of
    // its alpha, for a format that holds them; none once the object's
    // elements no longer are the ones the record was read with.
    struct FourValueColour;
    virtual std::vector<FourValueColour> fourValueColours(const Object& object) const;
};

struct FormatMemory::FourValueColour {
    VertexMap colour, alpha;
};

inline std::vector<FormatMemory::FourValueColour> FormatMemory::fourValueColours(const Object&) const { return {}; }

struct Object {
    // Host settings carried with the object.
    uint32_t hostMajor = 11;
    uint32_t hostMinor = 0;
    bool coreLibrary = true;
    SelectionMode selectionMode = SelectionMode::Polygons;

    std::string name = "Unnamed";
    std::vector<Surface> surfaces;
    std::vector<Layer> layers;
    std::vector<VertexMap> vertexMaps;
    // Null for objects made here or read from a format that keeps nothing.
    std::shared_ptr<const FormatMemory> formatMemory;

    const Surface* findSurface(const std::string& surfaceName) const;
    Surface* findSurface(const std::string& surfaceName);
    const VertexMap* findVertexMap(uint32_t type, const std::string& mapName) const;
    VertexMap* findVertexMap(uint32_t type, const std::string& mapName);
    size_t polygonCount() const;
    size_t pointCount() const;
};

}  // namespace modeler
