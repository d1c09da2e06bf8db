// --render's picture joins the run's outputs: its path is checked before the
// object is loaded, and the picture is drawn and written only when the run
// succeeded, together with the object.
#include "cli/cli_common.h"
#include "cli/run_options.h"

namespace cli {

int checkRenderOptions(const RunOptions& options) {
    std::string error;
    if (!options.renderGiven) return kExitOk;
    if (!checkOutputPath("--render", options.renderPath, OutputKind::Picture, &error)) return unusable(error);
    return kExitOk;
}

void addRenderOutputs(modeler::Modeler& host, const RunOptions& options, std::vector<PendingOutput>* outputs) {
    if (options.renderPath.empty()) return;
    // renderAfterRun prints its own reason when it fails.
    outputs->push_back(PendingOutput{options.renderPath, [&host, &options](const std::string&, std::string* error) {
                                         error->clear();
                                         return renderAfterRun(host, options) == kExitOk;
                                     },
                                     "render"});
}

void renderNamedOutputs(const RunOptions& options, std::vector<NamedOutput>* outputs) {
    if (!options.renderPath.empty()) outputs->push_back({"--render", options.renderPath});
}

}  // namespace cli
