// Which of an object's vertex maps a format that holds only some of them
// (one set of texture coordinates, normals) takes, and the notes that say
// what it took and what it left out.
#pragma once

#include <vector>

#include "modeler/formats/common/file_format.h"
#include "modeler/object/object.h"

namespace modeler {

// The texture coordinates such a format writes: OBJ's own map
// (kObjTextureMap), else the TXUV map the first surface's colour image is
// laid by, else the object's first TXUV map of two or three values (LWO's UV
// maps); null when there is none.
const VertexMap* textureMapToWrite(const Object& object);

// Notes for a save in `format` ("OBJ") that carries only `carried` of the
// object's maps (nulls are skipped): one line naming the texture map taken
// when the object has several, one naming every map left out, those only
// the read file's own format holds (its FormatMemory) among them.
void noteCarriedMaps(const Object& object, const ObjectFileOptions& options, const char* format,
                     const std::vector<const VertexMap*>& carried, bool fourValueColoursCarried = false);

}  // namespace modeler
