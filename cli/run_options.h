// The options of `shadeloom run`, and the hook through which further options
// join the run: a RunExtension adds its options to the subcommand, checks
// them before anything is loaded, gets a call before and after the
// activation, and names the files it wants written when the run succeeded.
// To add one, write it in a file of its
// own (cli/run_*.cpp) and add one line to the table in run_extensions.cpp;
// fields it needs go at the end of RunOptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_files.h"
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
    std::vector<std::string> inputs;  // "-": standard input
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
    // Options of run extensions go below.
    std::string renderPath;  // --render (run_render.cpp); empty: no picture
    bool renderGiven = false;
    PictureOptions renderPicture;
    std::string events;                       // --events (run_events.cpp): a script or @FILE
    std::vector<std::string> panelSnapshots;  // --snapshot, one per modal run
    std::string layers;                       // --layers (run_layers.cpp): "N[,M...]"; empty: every visible layer
    unsigned jobs = 1;                        // --jobs (run_jobs.cpp): a batch's processes at once
    long long batchItem = -1;                 // --batch-item: the one object a child of a batch runs
};

struct RunExtension {
    // Adds the extension's options to the run subcommand.
    void (*addOptions)(CLI::App& run, RunOptions& options);
    // Called before the object is loaded: refuses options that cannot be
    // used (an output that cannot be written, a script with a mistake) with
    // an exit code other than kExitOk, having printed why. May be null.
    int (*checkOptions)(const RunOptions& options);
    // Called with the object loaded and the plug-in loaded, before the
    // activation; an exit code other than kExitOk stops the run (the
    // extension has printed why). May be null.
    int (*beforeActivation)(modeler::Modeler& host, const RunOptions& options);
    // Called after the activation; an exit code other than kExitOk becomes
    // the run's exit code. Writes no file. May be null.
    int (*afterActivation)(modeler::Modeler& host, const RunOptions& options);
    // Called only when the run succeeded: adds the files the extension
    // writes, which are written before the object, all or none. The host
    // outlives the writes. May be null.
    void (*addOutputs)(modeler::Modeler& host, const RunOptions& options, std::vector<PendingOutput>* outputs);
    // Called after checkOptions: adds the files the options name for the
    // extension to write, so that no file is named twice. May be null.
    void (*namedOutputs)(const RunOptions& options, std::vector<NamedOutput>* outputs) = nullptr;
};

const std::vector<RunExtension>& runExtensions();

// run_render.cpp
void addRenderRunOptions(CLI::App& run, RunOptions& options);
int renderAfterRun(modeler::Modeler& host, const RunOptions& options);
// run_render_outputs.cpp: --render's picture, checked first and drawn last
int checkRenderOptions(const RunOptions& options);
void addRenderOutputs(modeler::Modeler& host, const RunOptions& options, std::vector<PendingOutput>* outputs);
void renderNamedOutputs(const RunOptions& options, std::vector<NamedOutput>* outputs);

// run_events.cpp
void addEventRunOptions(CLI::App& run, RunOptions& options);
int checkEventOptions(const RunOptions& options);
int eventsBeforeRun(modeler::Modeler& host, const RunOptions& options);
int eventsAfterRun(modeler::Modeler& host, const RunOptions& options);
void addEventOutputs(modeler::Modeler& host, const RunOptions& options, std::vector<PendingOutput>* outputs);
void eventNamedOutputs(const RunOptions& options, std::vector<NamedOutput>* outputs);

// run_layers.cpp
void addLayerRunOptions(CLI::App& run, RunOptions& options);
int checkLayerOptions(const RunOptions& options);
int layersBeforeRun(modeler::Modeler& host, const RunOptions& options);

// run_jobs.cpp: --jobs, and the hidden --batch-item K by which a child
// process of a batch runs the K-th object
void addJobRunOptions(CLI::App& run, RunOptions& options);

}  // namespace cli
