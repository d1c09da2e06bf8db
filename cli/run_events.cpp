// run --events SCRIPT [--snapshot PANEL.png ...]: drives the panel a command
// opens with a script of mouse and keyboard events, and takes pictures of it.
// The script is read in full before the command runs, so a mistake in it
// stops the run before the object is touched.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "cli/cli_common.h"
#include "cli/run_options.h"
#include "modeler/modeler.h"
#include "modeler/panel_script.h"
#include "modeler/panels.h"

namespace cli {

namespace {

// "@file" names a file holding the script; anything else is the script.
bool scriptText(const std::string& argument, std::string* text, std::string* where, std::string* error) {
    if (argument.empty() || argument[0] != '@') {
        *text = argument;
        *where = "--events";
        return true;
    }
    std::string path = argument.substr(1);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "--events: cannot read the script file \"" + path + "\"";
        return false;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    *text = contents.str();
    *where = path;
    return true;
}

}  // namespace

void addEventRunOptions(CLI::App& run, RunOptions& options) {
    run.add_option("--events", options.events,
                   "Events for the command's panel: the script itself, or @FILE to read it from a file\n"
                   "(the language is described below)");
    run.add_option("--snapshot", options.panelSnapshots,
                   "Write a PNG picture of the panel as its modal run ends; repeat for the runs after it");
    std::string footer = run.get_footer();
    run.footer(footer + (footer.empty() ? "" : "\n\n") + modeler::panelScriptHelp());
}

int eventsBeforeRun(modeler::Modeler& host, const RunOptions& options) {
    if (options.events.empty() && options.panelSnapshots.empty()) return kExitOk;
    std::string text, where, error;
    if (!scriptText(options.events, &text, &where, &error)) return unusable(error);
    modeler::PanelScript script;
    if (!modeler::parsePanelScript(text, &script, &error)) return unusable(where + ": " + error);
    host.panels().setEventScript(std::move(script));
    host.panels().setRunSnapshots(options.panelSnapshots);
    return kExitOk;
}

int eventsAfterRun(modeler::Modeler& host, const RunOptions& options) {
    if (options.events.empty() && options.panelSnapshots.empty()) return kExitOk;
    const modeler::PanelHost& panels = host.panels();
    for (const std::string& note : panels.runNotes()) std::fprintf(stderr, "events: note: %s\n", note.c_str());
    if (panels.modalRuns() == 0)
        std::fprintf(stderr, "events: warning: the command opened no panel, so no event was delivered\n");
    else if (panels.pendingEvents() > 0)
        std::fprintf(stderr, "events: warning: %zu events were left over when the panel closed\n",
                     panels.pendingEvents());
    if (options.panelSnapshots.size() > size_t(panels.modalRuns()))
        std::fprintf(stderr, "events: warning: %zu --snapshot files were not written (no panel run for them)\n",
                     options.panelSnapshots.size() - size_t(panels.modalRuns()));
    for (const std::string& fault : panels.panelFaults())
        std::fprintf(stderr, "host fault: %s\n", fault.c_str());
    if (!panels.runErrors().empty()) {
        for (const std::string& failure : panels.runErrors())
            std::fprintf(stderr, "events: error: %s (the panel was closed)\n", failure.c_str());
        return kExitUnusable;
    }
    return panels.panelFaults().empty() ? kExitOk : kExitPluginError;
}

}  // namespace cli
