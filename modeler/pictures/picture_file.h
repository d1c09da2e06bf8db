// A picture and the file it is meant for, kept until the run that drew it
// has succeeded (see PanelHost::deferPictureFiles).
#pragma once

#include <string>

#include "modeler/pictures/raster.h"

namespace modeler {

struct PictureFile {
    std::string path;
    Raster picture;
};

}  // namespace modeler
