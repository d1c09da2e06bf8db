// shadeloom render OBJECT -o PICTURE.png: a shaded picture of the object's
// foreground polygons with their vertex normals.
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "cli/file_reading_options.h"
#include "cli/format_option.h"
#include "cli/object_by_path.h"
#include "cli/output_files.h"
#include "cli/output_settings.h"
#include "cli/phases.h"
#include "cli/render_picture.h"
#include "cli/subcommands.h"
#include "modeler/formats/object_files.h"

namespace cli {

namespace {

struct RenderCommandOptions {
    std::string input;        // "-": standard input
    std::string inputFormat;  // --input-format as given ("obj")
    std::string output;
    PictureOptions picture;
    modeler::ObjectFileOptions files;
    OutputSettings printing;  // --quiet, --timings
    SaveSettings saving;      // --break-links
};

// Input and output are both checked before the object is loaded, so an unusable path or format is
// reported without the cost of a load. `extension` is filled by checkInputFormat and then tells
// loadObject how to read standard input.
int runRender(const RenderCommandOptions& options) {
    modeler::Object object;
    std::string error, extension;
    if (!checkObjectInput(options.input, &error) ||
        !checkInputFormat(options.inputFormat, {options.input}, &extension, &error))
        return unusable(error);
    if (!checkOutputPath("-o", options.output, OutputKind::Picture, options.saving, options.printing, &error))
        return unusable(error);
    {
        // The braces end this Phase with the load, so it does not run on into the rendering; an
        // early return ends it as well.
        Phase load("load", options.printing, options.input);
        if (!loadObject(options.input, extension, options.files, options.printing, &object, &error))
            return unusable(error);
    }
    // writeOutputs only tells success from failure, so the lambda below stores writePicture's exit
    // code here by reference. It must stay in scope until writeOutputs returns.
    int code = kExitOk;
    std::vector<PendingOutput> picture{
        {options.output, [&](const std::string& path, modeler::SaveGroup* group, std::string*) {
             Phase render("render", options.printing, path);
             code = writePicture(object, options.picture, path, group, stdout, options.printing);
             return code == kExitOk;
         }}};
    // The picture's line must reach standard output before the picture is in place.
    auto printed = [](std::string* reason) { return flushStream(stdout, reason); };
    // A code other than kExitOk means drawing failed, and that code is kept with no message added
    // here. If drawing went well but writing or flushing did not, the code becomes kExitUnusable,
    // with the reason printed when there is one.
    if (!writeOutputs(picture, options.saving, &error, printed) && code == kExitOk)
        code = error.empty() ? kExitUnusable : unusable(error);
    // Reached after a failed write too, but not after the early returns above.
    printTimings(options.printing);
    return code;
}

}  // namespace

void addRenderCommand(CLI::App& app, int* exitCode) {
    // Shared with the callback, because the options registered below refer to these fields until
    // parsing is over.
    auto options = std::make_shared<RenderCommandOptions>();
    CLI::App* render = app.add_subcommand(
        "render", "Draw an object's foreground polygons shaded with their vertex normals (those of --map, per\n"
                  "corner, else per point, else the face normal) into a PNG picture.");
    render->add_option("object", options->input,
                       "Object file to draw (" + readableExtensions() + "); - reads standard input")
        ->required();
    // Not required here; whether it fits the input is left to checkInputFormat when the command
    // runs.
    render->add_option("--input-format", options->inputFormat,
                       "Format of standard input: " + modeler::formatNames(false));
    render->add_option("-o,--output", options->output, "The PNG picture to write")->required();
    addPictureOptions(*render, options->picture, "");
    addFileReadingOptions(*render, options->files);
    addOutputOptions(*render, options->printing);
    addSaveOptions(*render, options->saving);
    // The pointer is captured by value and `exitCode` as a raw pointer, so the caller's integer
    // must still exist when parsing runs this.
    render->callback([options, exitCode] { *exitCode = runRender(*options); });
}

}  // namespace cli
