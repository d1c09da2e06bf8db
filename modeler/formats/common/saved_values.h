// The values the writers save for each corner (texture coordinates, normals),
// checked before a save: a number that is not finite cannot be written so
// that it reads back.
#pragma once

#include <string>

#include "modeler/object/object.h"

namespace modeler {

// The first texture coordinate (and, with `normalsToo`, saved normal) that a
// writer would save for a face's corner and is not a finite number, as
// words ("the normal of polygon 2 of layer 1 at point 3 is not a finite
// number"); "" when there is none. Texture coordinates count only on faces
// whose every corner has some, as the writers save them.
std::string nonFiniteSavedValue(const Object& object, bool normalsToo);

}  // namespace modeler
