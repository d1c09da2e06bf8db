// The options of `shadeloom run`, and the hook through which further options
// join the run: a RunExtension adds its options to the subcommand and gets a
// call before and after the activation. To add one, write it in a file of its
// own (cli/run_*.cpp) and add one line to the table in run_extensions.cpp;
// fields it needs go at the end of RunOptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/render_picture.h"
#include "modeler/object_files.h"

namespace CLI {
class App;
}

namespace modeler {
class Modeler;
}

namespace cli {

struct RunOptions {
    std::string server;
    std::string input;
    std::string output;  // empty: not saved
    std::string pluginPath;
    int32_t activationVersion = 3;
    modeler::ObjectFileOptions files;
    // Options of run extensions go below.
    std::string renderPath;  // --render (run_render.cpp); empty: no picture
    PictureOptions renderPicture;
    std::string events;                       // --events (run_events.cpp): a script or @FILE
    std::vector<std::string> panelSnapshots;  // --snapshot, one per modal run
};

struct RunExtension {
    // Adds the extension's options to the run subcommand.
    void (*addOptions)(CLI::App& run, RunOptions& options);
    // Called with the object loaded and the plug-in loaded, before the
    // activation; an exit code other than kExitOk stops the run (the
    // extension has printed why). May be null.
    int (*beforeActivation)(modeler::Modeler& host, const RunOptions& options);
    // Called after the activation and before the object is saved; an exit
    // code other than kExitOk becomes the run's exit code. May be null.
    int (*afterActivation)(modeler::Modeler& host, const RunOptions& options);
};

const std::vector<RunExtension>& runExtensions();

// run_render.cpp
void addRenderRunOptions(CLI::App& run, RunOptions& options);
int renderAfterRun(modeler::Modeler& host, const RunOptions& options);

// run_events.cpp
void addEventRunOptions(CLI::App& run, RunOptions& options);
int eventsBeforeRun(modeler::Modeler& host, const RunOptions& options);
int eventsAfterRun(modeler::Modeler& host, const RunOptions& options);

}  // namespace cli
