// The OBJ record and the default surface's name.
#include "modeler/formats/obj/obj_io.h"

namespace modeler {

const std::string& objDefaultSurfaceName() {
    static const std::string name = kObjDefaultSurface;
    return name;
}

const ObjFileMemory* objFileMemory(const Object& object) {
    return dynamic_cast<const ObjFileMemory*>(object.formatMemory.get());
}

}  // namespace modeler
