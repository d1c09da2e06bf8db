/*
 * Gathers in one table the functions through which pictures, panel events, layers and jobs add
 * options and steps to a run.
 */
#include "cli/run_options.h"

namespace cli {

const std::vector<RunExtension>& runExtensions() {
    // A null slot means the extension has no part in that step, so test it before calling.
    static const std::vector<RunExtension> extensions = {
        {addRenderRunOptions, checkRenderOptions, nullptr, nullptr, addRenderOutputs, renderNamedOutputs},
        {addEventRunOptions, checkEventOptions, eventsBeforeRun, eventsAfterRun, addEventOutputs, eventNamedOutputs},
        {addLayerRunOptions, checkLayerOptions, layersBeforeRun, nullptr, nullptr, nullptr},
        {addJobRunOptions, nullptr, nullptr, nullptr, nullptr, nullptr},
        // One line per extension, e.g. {addOptions, check, before, after, outputs},
    };
    return extensions;
}

}  // namespace cli
