// The OBJ record and the texture coordinates the OBJ and glTF writers share.
#include "modeler/formats/obj/obj_io.h"

namespace modeler {

const Float3* objTextureAt(const VertexMap& map, uint32_t layer, uint32_t point, uint32_t polygon) {
    if (auto corner = map.cornerValues.find(CornerRef{layer, point, polygon}); corner != map.cornerValues.end())
        return &corner->second;
    if (auto shared = map.pointValues.find(PointRef{layer, point}); shared != map.pointValues.end())
        return &shared->second;
    return nullptr;
}

void faceTextures(const VertexMap* map, uint32_t layer, uint32_t polygonIndex, const Polygon& polygon,
                  std::vector<const Float3*>* values) {
    values->clear();
    if (!map) return;
    for (uint32_t point : polygon.points) {
        const Float3* value = objTextureAt(*map, layer, point, polygonIndex);
        if (!value) {
            values->clear();
            return;
        }
        values->push_back(value);
    }
}

const std::string& objDefaultSurfaceName() {
    static const std::string name = kObjDefaultSurface;
    return name;
}

const ObjFileMemory* objFileMemory(const Object& object) {
    return dynamic_cast<const ObjFileMemory*>(object.formatMemory.get());
}

}  // namespace modeler
