#include "cli/run_options.h"

namespace cli {

const std::vector<RunExtension>& runExtensions() {
    static const std::vector<RunExtension> extensions = {
        {addRenderRunOptions, nullptr, renderAfterRun},
        {addEventRunOptions, eventsBeforeRun, eventsAfterRun},
        // One line per extension, e.g. {addEventOptions, beforeEvents, afterEvents},
    };
    return extensions;
}

}  // namespace cli
