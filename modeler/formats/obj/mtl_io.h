// The material libraries (.mtl) beside OBJ files: read into the surfaces'
// materials when an OBJ file is read, written beside an OBJ file made from
// an object of another format. materials.h maps the statements.
//
// Reading takes `newmtl`, `Kd`, `Ks`, `Ke`, `Ns`, `d`, `Tr` and `map_Kd`
// (its options, `-s 1 1 1` and the like, passed over); every other statement
// is passed over, and a library is never written back over itself, so
// nothing of it is lost. A library that cannot be read is a warning naming
// it, never a failure: the surfaces keep no material.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modeler/formats/common/file_format.h"
#include "modeler/object/object.h"

namespace modeler {

struct NamedMaterial {
    std::string name;
    Material material;
};

// The materials of MTL text; `path` names the library in notes and is where
// the images it names are found from. A malformed statement is a warning
// naming its line, and is passed over.
std::vector<NamedMaterial> parseMtl(std::string_view text, const std::string& path, const ObjectFileOptions& options);

// Gives each surface of an object read from `objPath` (standard input: "-")
// the material of its name from the libraries its `mtllib` lines name,
// looked for beside the OBJ file.
void readObjMaterials(Object* object, const std::vector<std::string>& libraries, const std::string& objPath,
                      const ObjectFileOptions& options);

// The library written beside an OBJ file at `objPath` ("model.mtl" beside
// "model.obj"), or "" when none is: the object came from OBJ (its own
// libraries stay as they are) or no surface has a material.
std::string companionMtlPath(const Object& object, const std::string& objPath);

// A library of every named surface's material; images named relative to
// `mtlPath`'s folder.
std::string mtlText(const Object& object, const std::string& mtlPath);

}  // namespace modeler
