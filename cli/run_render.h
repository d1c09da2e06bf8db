// run --render PICTURE.png: a picture of the object as the command left it,
// so that one line shows what a command did. Its path is checked before the
// object is loaded, and the picture is drawn and written only when the run
// succeeded, together with the object.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/output_files.h"
#include "cli/render_picture.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace modeler {
class Modeler;
}

namespace cli {

struct RenderRunOptions {
    std::string path;    // empty: no picture
    bool given = false;  // --render was given (possibly empty, which is refused)
    PictureOptions picture;
};

// Adds --render and its --render-* picture options; gives --render, whose
// count tells `given` once the arguments are read.
CLI::Option* addRenderRunOptions(CLI::App& run, RenderRunOptions& options);
int checkRenderOptions(const RenderRunOptions& options, const SaveSettings& saving, const OutputSettings& printing);
void renderNamedOutputs(const RenderRunOptions& options, std::vector<NamedOutput>* outputs);
// The picture as an output of the run; its line goes to `report`.
void addRenderOutputs(modeler::Modeler& host, const RenderRunOptions& options, std::FILE* report,
                      const OutputSettings& printing, std::vector<PendingOutput>* outputs);

}  // namespace cli
