/*
 * Carries a panel's event script and picture requests from the command line into the host, and the
 * outcome back out. The script is kept as text in the options and parsed anew by each function
 * that needs it. eventsBeforeRun hands the parsed script to the host's panels and must precede the
 * command; eventsAfterRun then reads their counts, notes and errors and picks the exit code.
 * Pictures stay with the panels until addEventOutputs turns them into pending outputs.
 */
#include "cli/run_events.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "cli/counted_noun.h"
#include "cli/exit_codes.h"
#include "modeler/host/modeler.h"
#include "modeler/panels/panel_script.h"
#include "modeler/panels/panels.h"
#include "modeler/pictures/png_writer.h"

namespace cli {

namespace {

// A --snapshot alone counts too; the script is then empty and still goes through the parser.
bool eventsWanted(const EventRunOptions& options) { return !options.script.empty() || !options.snapshots.empty(); }

// "@file" names a file holding the script; anything else is the script.
bool scriptText(const std::string& argument, std::string* text, std::string* where, std::string* error) {
    if (argument.empty() || argument[0] != '@') {
        *text = argument;
        *where = "--events";
        return true;
    }
    std::string path = argument.substr(1);
    std::error_code failure;
    // The error_code overload reports failure by returning false instead of throwing. A folder is
    // refused here, since on some systems a stream opens one and fails only on reading.
    if (!std::filesystem::is_regular_file(path, failure)) {
        *error = "--events: \"" + path + "\" is not a script file (" +
                 (std::filesystem::is_directory(path, failure) ? "it is a folder" : "no such file") + ")";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    // An empty file sets the fail bit of contents, not of file, so it passes the test below and
    // yields an empty script.
    if (file) contents << file.rdbuf();
    if (!file || file.bad()) {
        *error = "--events: cannot read the script file \"" + path + "\"";
        return false;
    }
    *text = contents.str();
    *where = path;
    return true;
}

bool readScript(const EventRunOptions& options, modeler::PanelScript* script, std::string* error) {
    std::string text, where;
    if (!scriptText(options.script, &text, &where, error)) return false;
    // The prefix tells where to look: a mistake in @panel.txt is reported as "panel.txt: ...", one
    // typed on the command line as "--events: ...".
    if (!modeler::parsePanelScript(text, script, error)) {
        *error = where + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace

void addEventRunOptions(CLI::App& run, EventRunOptions& options) {
    run.add_option("--events", options.script,
                   "Events for the command's panel: the script itself, or @FILE to read it from a file\n"
                   "(the language is described below)");
    // One file per use, so that the option never takes the object's path.
    run.add_option("--snapshot", options.snapshots,
                   "Write a PNG picture of the panel as its modal run ends: one file per --snapshot, repeated\n"
                   "for the modal runs after it")
        ->allow_extra_args(false);
    // Appends to the footer already set, after a blank line. A footer set on the command after
    // this call would replace the script help.
    std::string footer = run.get_footer();
    run.footer(footer + (footer.empty() ? "" : "\n\n") + modeler::panelScriptHelp());
}

int checkEventOptions(const EventRunOptions& options, const SaveSettings& saving, const OutputSettings& printing) {
    std::string error;
    for (const std::string& file : options.snapshots)
        if (!checkOutputPath("--snapshot", file, OutputKind::Picture, saving, printing, &error)) return unusable(error);
    if (!eventsWanted(options)) return kExitOk;
    modeler::PanelScript script;
    if (!readScript(options, &script, &error)) return unusable(error);
    // Snapshot events with no text name no file, so there is no path to check.
    for (const modeler::PanelEvent& event : script.events)
        if (event.kind == modeler::PanelEventKind::Snapshot && !event.text.empty() &&
            !checkOutputPath("--events: " + modeler::eventPosition(event) + ": snapshot", event.text,
                             OutputKind::Picture, saving, printing, &error))
            return unusable(error);
    return kExitOk;
}

int eventsBeforeRun(modeler::Modeler& host, const EventRunOptions& options) {
    // Without a script a panel gets no events, which is as strict a mistake
    // as a script that leaves it open.
    host.panels().setStrictScript(true);
    // Set before the early return, so it holds without a script as well; addEventOutputs relies on
    // it to find the pictures.
    host.panels().deferPictureFiles(true);
    if (!eventsWanted(options)) return kExitOk;
    modeler::PanelScript script;
    std::string error;
    if (!readScript(options, &script, &error)) return unusable(error);
    host.panels().setEventScript(std::move(script));
    host.panels().setRunSnapshots(options.snapshots);
    return kExitOk;
}

// Only the notes heed --quiet. The warnings leave the exit code alone, and run errors outrank
// panel faults: with both present, both are printed and the result is kExitUnusable.
int eventsAfterRun(modeler::Modeler& host, const EventRunOptions& options, const OutputSettings& printing) {
    const modeler::PanelHost& panels = host.panels();
    if (!printing.quiet)
        for (const std::string& note : panels.runNotes()) std::fprintf(stderr, "events: note: %s\n", note.c_str());
    // With no modal run every event is left over, so the second warning would only repeat the
    // first.
    if (eventsWanted(options) && panels.modalRuns() == 0)
        std::fprintf(stderr, "events: warning: the command opened no panel, so no event was delivered\n");
    else if (panels.pendingEvents() > 0)
        std::fprintf(stderr, "events: warning: %s left over when the panel closed\n",
                     countOf(panels.pendingEvents(), "event was", "events were").c_str());
    // Three --snapshot files and one modal run leave 3 - 1 = 2 unwritten. The comparison also
    // keeps the unsigned subtraction from wrapping.
    if (options.snapshots.size() > size_t(panels.modalRuns()))
        std::fprintf(stderr, "events: warning: %s not written (no panel run for them)\n",
                     countOf(options.snapshots.size() - size_t(panels.modalRuns()), "--snapshot file was",
                             "--snapshot files were")
                         .c_str());
    for (const std::string& fault : panels.panelFaults())
        std::fprintf(stderr, "host fault: %s\n", fault.c_str());
    if (!panels.runErrors().empty()) {
        for (const std::string& failure : panels.runErrors())
            std::fprintf(stderr, "events: error: %s (the panel was closed)\n", failure.c_str());
        return kExitUnusable;
    }
    return panels.panelFaults().empty() ? kExitOk : kExitPluginError;
}

// Meaningful only after the command has run, as it rests on the count of modal runs. A --snapshot
// without --events also makes this false.
bool panelRanWithoutEvents(modeler::Modeler& host, const EventRunOptions& options) {
    return !eventsWanted(options) && host.panels().modalRuns() > 0;
}

void eventNamedOutputs(const EventRunOptions& options, std::vector<NamedOutput>* outputs) {
    for (const std::string& file : options.snapshots) outputs->push_back({"--snapshot", file});
    modeler::PanelScript script;
    std::string ignored;
    // A script that cannot be read adds no names and no message here; checkEventOptions is what
    // reports it. The --snapshot files are listed by then.
    if (!eventsWanted(options) || !readScript(options, &script, &ignored)) return;
    for (const modeler::PanelEvent& event : script.events)
        if (event.kind == modeler::PanelEventKind::Snapshot && !event.text.empty())
            outputs->push_back({"--events: " + modeler::eventPosition(event) + ": snapshot", event.text});
}

// Each writer keeps a reference to the host's picture, not a copy, so the host and its list of
// pictures must stay as they are until the outputs are written. It writes to the path it is
// handed, which need not be file.path.
void addEventOutputs(modeler::Modeler& host, std::vector<PendingOutput>* outputs) {
    for (const modeler::PictureFile& file : host.panels().deferredPictureFiles())
        outputs->push_back(
            PendingOutput{file.path, [&file](const std::string& path, modeler::SaveGroup* group, std::string* error) {
                              return modeler::writePng(file.picture, path, group, error);
                          }});
}

}  // namespace cli
