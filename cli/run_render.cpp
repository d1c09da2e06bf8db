// run --render PICTURE.png: a picture of the object as the command left it,
// so that one line shows what a command did.
#include <CLI/CLI.hpp>

#include "cli/cli_common.h"
#include "cli/output_files.h"
#include "cli/render_picture.h"
#include "cli/run_options.h"
#include "modeler/modeler.h"

namespace cli {

void addRenderRunOptions(CLI::App& run, RunOptions& options) {
    run.add_option("--render", options.renderPath, "Also draw the object after the command into this PNG picture");
    addPictureOptions(run, options.renderPicture, "render-");
}

int renderAfterRun(modeler::Modeler& host, const RunOptions& options) {
    if (options.renderPath.empty()) return kExitOk;
    return writePicture(host.object(), options.renderPicture, options.renderPath,
                        isStandardStream(options.output) ? stderr : stdout);
}

}  // namespace cli
