#include "cli/output_settings.h"

#include <CLI/CLI.hpp>

namespace cli {

void addOutputOptions(CLI::App& command, OutputSettings& settings) {
    command.add_flag("-q,--quiet", settings.quiet, "No info messages, summaries or progress line");
    command.add_flag("--timings", settings.timings,
                     "At the end, print each phase's time (load, command, save, render) and the peak memory");
    // Hidden: lets the tests see the line without a run long enough to show it.
    command.add_option("--progress-after", settings.progressAfterMilliseconds,
                       "Milliseconds a phase runs before the progress line shows")
        ->check(CLI::Range(0, 3600000))
        ->group("");
}

}  // namespace cli
