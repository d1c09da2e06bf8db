// Pictures as PNG files: 8-bit RGB, no metadata, so the same pixels always
// give the same bytes.
#pragma once

#include <string>
#include <vector>

#include "modeler/pictures/raster.h"

namespace modeler {

class SaveGroup;

// Empty for an empty raster.
std::vector<unsigned char> encodePng(const Raster& raster);
// False with a reason in *error when the file cannot be written. With a
// group (save_group.h) the file waits for the group's commit.
bool writePng(const Raster& raster, const std::string& path, SaveGroup* group, std::string* error);
inline bool writePng(const Raster& raster, const std::string& path, std::string* error) {
    return writePng(raster, path, nullptr, error);
}

}  // namespace modeler
