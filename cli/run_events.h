// run --events SCRIPT [--snapshot PANEL.png ...]: drives the panel a command
// opens with a script of mouse and keyboard events, and takes pictures of it.
// The script is read in full before the object is loaded, so a mistake in it
// stops the run before anything is touched. Scripts are strict: one that
// leaves a panel open, or picks an entry a popup lacks, fails the run.
// Pictures are kept until the run has succeeded and written with the object.
#pragma once

#include <string>
#include <vector>

#include "cli/output_files.h"

namespace CLI {
class App;
}

namespace modeler {
class Modeler;
}

namespace cli {

struct EventRunOptions {
    std::string script;                  // --events: the script, or @FILE
    std::vector<std::string> snapshots;  // --snapshot, one per modal run
};

void addEventRunOptions(CLI::App& run, EventRunOptions& options);
int checkEventOptions(const EventRunOptions& options, const SaveSettings& saving, const OutputSettings& printing);
void eventNamedOutputs(const EventRunOptions& options, std::vector<NamedOutput>* outputs);
// Sets up the stand-in's panels for the run, with or without a script.
int eventsBeforeRun(modeler::Modeler& host, const EventRunOptions& options);
// Reports how the script went; an exit code other than kExitOk fails the run.
// Notes not with --quiet.
int eventsAfterRun(modeler::Modeler& host, const EventRunOptions& options, const OutputSettings& printing);
// Whether the command opened a panel though no --events were given: a
// mistake of the command line, reported as such in place of the script's.
bool panelRanWithoutEvents(modeler::Modeler& host, const EventRunOptions& options);
// The panel pictures the run kept, as outputs of the run.
void addEventOutputs(modeler::Modeler& host, std::vector<PendingOutput>* outputs);

}  // namespace cli
