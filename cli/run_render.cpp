/*
 * Carries --render from the command line to a drawn picture: the option is registered, its path
 * checked and named among the outputs, and last a pending output is queued that draws when it is
 * called. Without a path nothing is named or queued.
 */
#include "cli/run_render.h"

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "modeler/host/modeler.h"

namespace cli {

CLI::Option* addRenderRunOptions(CLI::App& run, RenderRunOptions& options) {
    CLI::Option* render =
        run.add_option("--render", options.path, "Also draw the object after the command into this PNG picture");
    addPictureOptions(run, options.picture, "render-");
    return render;
}

int checkRenderOptions(const RenderRunOptions& options, const SaveSettings& saving, const OutputSettings& printing) {
    std::string error;
    // This asks `given`, not whether the path is empty, so that an empty --render still reaches
    // the path check.
    if (!options.given) return kExitOk;
    if (!checkOutputPath("--render", options.path, OutputKind::Picture, saving, printing, &error))
        return unusable(error);
    return kExitOk;
}

void renderNamedOutputs(const RenderRunOptions& options, std::vector<NamedOutput>* outputs) {
    if (!options.path.empty()) outputs->push_back({"--render", options.path});
}

// The queued function holds host, options and printing by reference and report as a pointer, so
// they must outlive `outputs`.
void addRenderOutputs(modeler::Modeler& host, const RenderRunOptions& options, std::FILE* report,
                      const OutputSettings& printing, std::vector<PendingOutput>* outputs) {
    if (options.path.empty()) return;
    // writePicture prints its own reason when it fails.
    outputs->push_back(PendingOutput{options.path,
                                     [&host, &options, report, &printing](
                                         const std::string&, modeler::SaveGroup* group, std::string* error) {
                                         // An empty error with a false result tells the caller
                                         // that the reason is already printed.
                                         error->clear();
                                         return writePicture(host.object(), options.picture, options.path, group,
                                                             report, printing) == kExitOk;
                                     },
                                     "render"});
}

}  // namespace cli
