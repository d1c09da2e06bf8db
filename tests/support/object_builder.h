// Small objects for tests, made in a few lines:
//
//   Object box = ObjectBuilder().surface("Default", 89.5).cube().build();
//   ObjectBuilder b;
//   b.surface("Skin", 60).layer("fg");
//   uint32_t p = b.point(0, 0, 0); ...; b.polygon({p, q, r}, "Skin", "3:1");
//
// Angles are given in degrees and stored in radians, as the host keeps them.
// Points and polygons go into the current layer (the last one added; a first
// foreground layer is made on demand). Element functions give the index of
// the new element within its layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modeler/object/object.h"

namespace qxtest {

class ObjectBuilder {
public:
    ObjectBuilder();

    ObjectBuilder& host(uint32_t major, uint32_t minor);
    ObjectBuilder& coreLibrary(bool present);
    ObjectBuilder& selectionMode(modeler::SelectionMode mode);
    ObjectBuilder& name(const std::string& objectName);
    ObjectBuilder& surface(const std::string& surfaceName, double smoothingDegrees,
                           std::optional<std::string> normalMap = std::nullopt);
    ObjectBuilder& layer(const std::string& layerName = "", bool foreground = true);
    ObjectBuilder& background(const std::string& layerName = "") { return layer(layerName, false); }

    uint32_t point(double x, double y, double z);
    // A polygon of the current layer's points; surface "" means the first surface
    // (one called "Default" is made when there is none); tag "" means no SmGr tag.
    uint32_t polygon(const std::vector<uint32_t>& points, const std::string& surfaceName = "",
                     const std::string& smGr = "", bool selected = false,
                     uint32_t type = 0 /* FACE */);

    // Shapes in the current layer, all on one surface and without tags.
    // nx by ny unit quads in the z = 0 plane, facing +z.
    ObjectBuilder& grid(uint32_t nx, uint32_t ny, const std::string& surfaceName = "");
    // An axis-aligned cube of six quads facing outwards, centred on the origin.
    ObjectBuilder& cube(double size = 1.0, const std::string& surfaceName = "");
    // n triangles around one centre point (a high-valence point).
    ObjectBuilder& fan(uint32_t triangles, const std::string& surfaceName = "");

    // Sets the SmGr tag of every polygon of the current layer.
    ObjectBuilder& tagAll(const std::string& smGr);
    ObjectBuilder& selectAll(bool selected = true);

    modeler::Object& object() { return object_; }
    modeler::Layer& currentLayer();
    modeler::Object build() const { return object_; }

private:
    std::string surfaceOrDefault(const std::string& surfaceName);
    modeler::Object object_;
};

// The value of one corner or point in a vertex map; null when there is none.
const modeler::Float3* cornerValue(const modeler::Object& object, const std::string& mapName,
                                   uint32_t layer, uint32_t point, uint32_t polygon);
const modeler::Float3* pointValue(const modeler::Object& object, const std::string& mapName,
                                  uint32_t layer, uint32_t point);

// Gives polygon `index` of `polygons` exactly the tags `tags` (of another
// object's polygon, say).
void setPolygonTags(modeler::PolygonTable& polygons, size_t index, const modeler::PolygonTags& tags);

constexpr double degrees(double value) { return value * 3.14159265358979323846 / 180.0; }

}  // namespace qxtest
