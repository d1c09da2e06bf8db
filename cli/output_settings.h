// What a subcommand prints besides its results: --quiet and --timings, read
// into a record of the command's options and handed to each part of the
// command that prints.
#pragma once

namespace CLI {
class App;
}

namespace cli {

struct OutputSettings {
    bool quiet = false;    // --quiet: no info messages, no progress line
    bool timings = false;  // --timings
    int progressAfterMilliseconds = 1000;  // how long a phase runs before its line shows
};

// Adds --quiet and --timings (and the hidden --progress-after) to a subcommand.
void addOutputOptions(CLI::App& command, OutputSettings& settings);

}  // namespace cli
