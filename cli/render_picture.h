// Options and drawing shared by `shadeloom render` and `run --render`.
#pragma once

#include <cstdio>
#include <string>

#include "cli/output_settings.h"
#include "modeler/object/object.h"
#include "modeler/pictures/png_writer.h"
#include "modeler/pictures/render.h"

namespace CLI {
class App;
}

namespace cli {

struct PictureOptions {
    std::string view = "isometric";
    std::string size = "640x480";
    bool sideBySide = false;
    std::string map;  // the normal map to shade with; "" lets the renderer choose
};

// Adds --view, --size, --side-by-side and --map, each name prefixed with
// `prefix` ("" or "render-"), so both commands take the same words.
void addPictureOptions(CLI::App& command, PictureOptions& options, const std::string& prefix);

// Draws the object and writes the PNG (through `group`, null: a save of its
// own); prints why not and gives kExitUnusable on failure (no file is
// written then), kExitOk otherwise.
// The line naming the picture goes to `report` (standard error when the
// object itself goes to standard output), and not at all with --quiet.
int writePicture(const modeler::Object& object, const PictureOptions& options, const std::string& path,
                 modeler::SaveGroup* group, std::FILE* report, const OutputSettings& printing);

}  // namespace cli
