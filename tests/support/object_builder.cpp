/*
 * Fills a modeler object step by step for tests, mostly through calls that can be chained. Points,
 * polygons and the ready-made shapes go into the layer added last, so the order of the calls
 * decides where things land. A missing layer or surface is made on first need, which lets a short
 * test start straight with a point. The free functions at the end retag a polygon and look up
 * stored normals.
 */
#include "support/object_builder.h"

#include <cmath>

#include "host/lw_types.h"

namespace qxtest {

using modeler::Layer;
using modeler::Object;

ObjectBuilder::ObjectBuilder() {
    object_.name = "TestObject";
}

ObjectBuilder& ObjectBuilder::host(uint32_t major, uint32_t minor) {
    object_.hostMajor = major;
    object_.hostMinor = minor;
    return *this;
}

ObjectBuilder& ObjectBuilder::coreLibrary(bool present) {
    object_.coreLibrary = present;
    return *this;
}

ObjectBuilder& ObjectBuilder::selectionMode(modeler::SelectionMode mode) {
    object_.selectionMode = mode;
    return *this;
}

ObjectBuilder& ObjectBuilder::name(const std::string& objectName) {
    object_.name = objectName;
    return *this;
}

ObjectBuilder& ObjectBuilder::surface(const std::string& surfaceName, double smoothingDegrees,
                                      std::optional<std::string> normalMap) {
    // Names are not compared with earlier ones, so a repeated name adds a second surface.
    object_.surfaces.push_back({surfaceName, degrees(smoothingDegrees), std::move(normalMap), {}});
    return *this;
}

ObjectBuilder& ObjectBuilder::layer(const std::string& layerName, bool foreground) {
    Layer layer;
    // The number counts the new layer itself: with two layers present, an unnamed one becomes
    // "Layer 3".
    layer.name = layerName.empty() ? "Layer " + std::to_string(object_.layers.size() + 1) : layerName;
    layer.foreground = foreground;
    object_.layers.push_back(std::move(layer));
    return *this;
}

Layer& ObjectBuilder::currentLayer() {
    if (object_.layers.empty()) layer();
    return object_.layers.back();
}

// Without a name the first surface added is used, not the latest. A name that is given is passed
// on without checking that such a surface exists.
std::string ObjectBuilder::surfaceOrDefault(const std::string& surfaceName) {
    if (!surfaceName.empty()) return surfaceName;
    if (object_.surfaces.empty()) surface("Default", 89.5);
    return object_.surfaces.front().name;
}

// Returns the index within the current layer, so numbering starts again at 0 after a new layer is
// added.
uint32_t ObjectBuilder::point(double x, double y, double z) {
    Layer& layer = currentLayer();
    layer.points.push_back({{x, y, z}, false});
    return uint32_t(layer.points.size() - 1);
}

// The points are indices into the current layer, and a type of 0 stands for FACE.
uint32_t ObjectBuilder::polygon(const std::vector<uint32_t>& points, const std::string& surfaceName,
                                const std::string& smGr, bool selected, uint32_t type) {
    modeler::NewPolygon polygon;
    polygon.type = type ? type : kTypeFACE;
    polygon.points = points;
    polygon.surface = surfaceOrDefault(surfaceName);
    polygon.selected = selected;
    // An empty string leaves the polygon without a SmGr tag rather than giving it an empty one.
    if (!smGr.empty()) polygon.tags[kTypeSmGr] = smGr;
    Layer& layer = currentLayer();
    return layer.polygons.add(polygon);
}

// Lays (nx + 1) * (ny + 1) points one unit apart, row by row, after the points already in the
// layer. For a 2 by 1 grid at(1, 1) is first + 1 * 3 + 1 = first + 4, and the first quad is first
// + 0, 1, 4, 3.
ObjectBuilder& ObjectBuilder::grid(uint32_t nx, uint32_t ny, const std::string& surfaceName) {
    uint32_t first = uint32_t(currentLayer().points.size());
    for (uint32_t j = 0; j <= ny; ++j)
        for (uint32_t i = 0; i <= nx; ++i) point(i, j, 0);
    auto at = [&](uint32_t i, uint32_t j) { return first + j * (nx + 1) + i; };
    for (uint32_t j = 0; j < ny; ++j)
        for (uint32_t i = 0; i < nx; ++i)
            polygon({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, surfaceName);
    return *this;
}

ObjectBuilder& ObjectBuilder::cube(double size, const std::string& surfaceName) {
    double h = size / 2;
    uint32_t p[8];
    // Each bit of k picks the sign on one axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
    // binary 101, so it lies at (h, -h, h).
    for (int k = 0; k < 8; ++k) p[k] = point(k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h);
    // Counter-clockwise seen from outside.
    polygon({p[0], p[2], p[3], p[1]}, surfaceName);  // -z
    polygon({p[4], p[5], p[7], p[6]}, surfaceName);  // +z
    polygon({p[0], p[1], p[5], p[4]}, surfaceName);  // -y
    polygon({p[2], p[6], p[7], p[3]}, surfaceName);  // +y
    polygon({p[0], p[4], p[6], p[2]}, surfaceName);  // -x
    polygon({p[1], p[3], p[7], p[5]}, surfaceName);  // +x
    return *this;
}

ObjectBuilder& ObjectBuilder::fan(uint32_t triangles, const std::string& surfaceName) {
    uint32_t centre = point(0, 0, 0);
    uint32_t first = uint32_t(currentLayer().points.size());
    for (uint32_t k = 0; k < triangles; ++k) {
        double a = 2 * 3.14159265358979323846 * k / triangles;
        point(std::cos(a), std::sin(a), 0);
    }
    // The remainder closes the ring: with 6 triangles the last one joins first + 5 back to first +
    // 0.
    for (uint32_t k = 0; k < triangles; ++k)
        polygon({centre, first + k, first + (k + 1) % triangles}, surfaceName);
    return *this;
}

// Reaches only the polygons that the current layer holds at this moment; those added later stay as
// they are made.
ObjectBuilder& ObjectBuilder::tagAll(const std::string& smGr) {
    modeler::PolygonTable& polygons = currentLayer().polygons;
    for (size_t p = 0; p < polygons.size(); ++p) polygons.setTag(p, kTypeSmGr, smGr);
    return *this;
}

ObjectBuilder& ObjectBuilder::selectAll(bool selected) {
    modeler::PolygonTable& polygons = currentLayer().polygons;
    for (size_t p = 0; p < polygons.size(); ++p) polygons.setSelected(p, selected);
    return *this;
}

void setPolygonTags(modeler::PolygonTable& polygons, size_t index, const modeler::PolygonTags& tags) {
    // Walks a copy because removeTag changes the tags being walked. Clearing first keeps tag types
    // absent from `tags` from surviving.
    for (const auto& [type, text] : polygons[index].tags.copy()) polygons.removeTag(index, type);
    for (const auto& [type, text] : tags) polygons.setTag(index, type, text);
}

// Gives nullptr both when there is no such map and when the map has no value for this corner.
// Otherwise the pointer leads into the object itself, so it must not outlive it.
const modeler::Float3* cornerValue(const Object& object, const std::string& mapName, uint32_t layer,
                                   uint32_t point, uint32_t polygon) {
    const modeler::VertexMap* map = object.findVertexMap(kTypeNORM, mapName);
    if (!map) return nullptr;
    auto it = map->cornerValues.find({layer, point, polygon});
    return it == map->cornerValues.end() ? nullptr : &it->second;
}

// Looks at point values alone: a point whose normals are stored just per corner gives nullptr.
const modeler::Float3* pointValue(const Object& object, const std::string& mapName, uint32_t layer,
                                  uint32_t point) {
    const modeler::VertexMap* map = object.findVertexMap(kTypeNORM, mapName);
    if (!map) return nullptr;
    auto it = map->pointValues.find({layer, point});
    return it == map->pointValues.end() ? nullptr : &it->second;
}

}  // namespace qxtest
