/*
 * Answers questions about an object by walking its lists: the first surface or vertex map that
 * matches, or null, and element totals over all layers.
 */
#include "modeler/object/object.h"

#include <utility>

namespace modeler {

const Surface* Object::findSurface(const std::string& surfaceName) const {
    for (const Surface& surface : surfaces)
        if (surface.name == surfaceName) return &surface;
    return nullptr;
}

Surface* Object::findSurface(const std::string& surfaceName) {
    // as_const selects the const overload, which does the search; without it this function would
    // call itself without end. The cast only gives back the write access the caller already has to
    // this object.
    return const_cast<Surface*>(std::as_const(*this).findSurface(surfaceName));
}

const VertexMap* Object::findVertexMap(uint32_t type, const std::string& mapName) const {
    // Both type and name must match, so maps of different types can share a name.
    for (const VertexMap& map : vertexMaps)
        if (map.type == type && map.name == mapName) return &map;
    return nullptr;
}

VertexMap* Object::findVertexMap(uint32_t type, const std::string& mapName) {
    return const_cast<VertexMap*>(std::as_const(*this).findVertexMap(type, mapName));
}

size_t Object::polygonCount() const {
    size_t count = 0;
    for (const Layer& layer : layers) count += layer.polygons.size();
    return count;
}

size_t Object::pointCount() const {
    size_t count = 0;
    for (const Layer& layer : layers) count += layer.points.size();
    return count;
}

}  // namespace modeler
