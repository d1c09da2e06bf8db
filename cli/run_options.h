// The options of `shadeloom run`: what to run on which objects and where the
// object goes, what it prints and how it saves, then one record for each
// group of further options. A group
// (--render, --events with --snapshot, --layers, --jobs) lives in a file of
// its own, cli/run_NAME.{h,cpp}: its record, a function that adds its options
// to the subcommand, and a function for each step of the run it takes part
// in (checking the options before anything is loaded, naming its output
// files, setting up the stand-in before the activation, reporting after it,
// adding the files it writes), which command_run.cpp calls at that step with
// the group's record and the settings the step needs. The groups' files
// never include this one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_files.h"
#include "cli/output_settings.h"
#include "cli/run_events.h"
#include "cli/run_jobs.h"
#include "cli/run_layers.h"
#include "cli/run_render.h"
#include "modeler/formats/object_files.h"

namespace cli {

struct RunOptions {
    // `convert`: the objects are loaded and saved, and no plug-in is loaded
    // or run (no server; the run's picture, events and layers are not given).
    bool convertOnly = false;
    std::string server;
    std::vector<std::string> inputs;  // "-": standard input; then those --files-from lists
    std::string filesFrom;            // --files-from: a list of objects, one a line ("-": standard input)
    std::string input;                // the one of this run
    std::string output;               // "-": standard output
    bool outputGiven = false;         // -o was given (possibly empty, which is refused)
    std::string outputDir;            // --output-dir: a batch's results
    std::string inputFormat;          // --input-format / --output-format as given ("obj")
    std::string outputFormat;
    std::string inputExtension;       // ... and as the extension they name (".obj")
    std::string outputExtension;
    std::string pluginPath;
    int32_t activationVersion = 3;
    modeler::ObjectFileOptions files;
    OutputSettings printing;          // --quiet, --timings
    SaveSettings saving;              // --break-links
    RenderRunOptions render;
    EventRunOptions events;
    LayerRunOptions layers;
    JobRunOptions jobs;
};

// Runs `run` (or `convert`) on the options' objects, one or a batch, and
// gives the exit code.
int runOnObjects(RunOptions* options);

}  // namespace cli
