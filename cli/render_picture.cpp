/*
 * Adds the picture options to a command and turns their text into a PNG of an object. The options
 * stay plain strings until writePicture, which parses view and size, finds the normal map, draws
 * in memory and writes the file last. An earlier step that fails ends it through unusable, with
 * the path untouched.
 */
#include "cli/render_picture.h"

#include <cstdio>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "modeler/pictures/png_writer.h"

namespace cli {

// The prefix goes between the dashes and the word: "render-" turns view into --render-view. The
// options are bound by reference, so they must outlive the parsing, and the defaults shown in the
// help are the values they hold at this call.
void addPictureOptions(CLI::App& command, PictureOptions& options, const std::string& prefix) {
    command.add_option("--" + prefix + "view", options.view, "View: isometric, front, back, left, right, top, bottom")
        ->capture_default_str();
    command.add_option("--" + prefix + "size", options.size, "Picture size WIDTHxHEIGHT (of each half side by side)")
        ->capture_default_str();
    command.add_flag("--" + prefix + "side-by-side", options.sideBySide,
                     "Face normals on the left, the normal map on the right, each labelled");
    command.add_option("--" + prefix + "map", options.map,
                       "The NORM vertex map to shade with (default: \"QX_VNormals\" when there, else the first\n"
                       "NORM map, such as an OBJ file's \"OBJ Normals\", else face normals)");
}

int writePicture(const modeler::Object& object, const PictureOptions& options, const std::string& path,
                 modeler::SaveGroup* group, std::FILE* report, const OutputSettings& printing) {
    modeler::RenderOptions render;
    if (!modeler::renderViewFromName(options.view, &render.view))
        return unusable("unknown view \"" + options.view + "\" (isometric, front, back, left, right, top, bottom)");
    if (!modeler::renderSizeFromText(options.size, &render.width, &render.height))
        return unusable("a picture size is WIDTHxHEIGHT, each 1 to " + std::to_string(modeler::kMaxRasterSide) +
                        ", found \"" + options.size + "\"");
    render.sideBySide = options.sideBySide;
    render.normalMap = options.map;
    // Looked up here for the report line and to refuse a bad map name before drawing; the renderer
    // gets the name itself. It stays null when face normals do the shading.
    const modeler::VertexMap* map = nullptr;
    std::string error;
    if (!modeler::renderNormalMap(object, options.map, &map, &error)) return unusable(error);
    modeler::Raster picture;
    if (!modeler::renderObject(object, render, &picture, &error)) return unusable("nothing to draw: " + error);
    if (!modeler::writePng(picture, path, group, &error)) return unusable(error);
    if (!printing.quiet)
        std::fprintf(report, "picture %s: %dx%d, shaded with %s\n", path.c_str(), picture.width, picture.height,
                     map ? ("normal map \"" + map->name + "\"").c_str() : "face normals");
    return kExitOk;
}

}  // namespace cli
