// shadeloom run SERVER OBJECT [-o OUT]: activates one server on an object
// file in a fresh stand-in Modeler and saves what it left, only when the run
// succeeded. With several objects and --output-dir, a batch: each object in
// a stand-in of its own, one line per object, the worst exit code.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/counted_noun.h"
#include "cli/exit_codes.h"
#include "cli/file_list.h"
#include "cli/file_reading_options.h"
#include "cli/format_option.h"
#include "cli/host_report.h"
#include "cli/nearest_name.h"
#include "cli/object_by_path.h"
#include "cli/output_files.h"
#include "cli/phases.h"
#include "cli/run_jobs.h"
#include "cli/run_options.h"
#include "cli/subcommands.h"
#include "host/lw_types.h"
#include "modeler/host/modeler.h"
#include "modeler/saving/scratch_files.h"
#include "modeler/system/dynamic_library.h"

namespace cli {

namespace {

// To standard output, unless the object itself goes there; not with --quiet.
void printSummary(FILE* to, const modeler::Object& object, const OutputSettings& printing) {
    if (printing.quiet) return;
    size_t polygons = 0, selected = 0;
    for (const modeler::Layer& layer : object.layers)
        for (const modeler::Polygon& polygon : layer.polygons) {
            ++polygons;
            selected += polygon.selected ? 1 : 0;
        }
    std::fprintf(to, "object \"%s\": %s, %zu selected\n", object.name.c_str(), countOf(polygons, "polygon").c_str(),
                 selected);
    for (const modeler::VertexMap& map : object.vertexMaps)
        if (map.type == kTypeNORM)
            std::fprintf(to, "normal map \"%s\": %s, %s\n", map.name.c_str(),
                         countOf(map.cornerValues.size(), "corner value").c_str(),
                         countOf(map.pointValues.size(), "point value").c_str());
}

std::string serverList(const modeler::Modeler& host) {
    std::string list;
    for (const modeler::ServerInfo& server : host.servers()) list += (list.empty() ? "" : ", ") + server.name;
    return list;
}

std::string noServerMessage(const modeler::Modeler& host, const std::string& server) {
    // A server is also suggested for its name in Modeler ("QX Update VNormals").
    std::vector<std::string> names;
    std::map<std::string, std::string> serverOf;
    for (const modeler::ServerInfo& info : host.servers()) {
        names.push_back(info.name);
        serverOf[info.name] = info.name;
        for (const auto& [code, text] : info.tags)
            if (code == kTagUserName) {
                names.push_back(text);
                serverOf[text] = info.name;
            }
    }
    std::string message = "the plug-in has no server \"" + server + "\" (it has: " + serverList(host) + ")";
    std::string nearest = nearestName(server, names);
    return nearest.empty() ? message : message + "; did you mean " + serverOf[nearest] + "?";
}

// The server is looked up in the plug-in before any object is loaded, so
// that a misspelt name costs no wait on a large file: in a stand-in of its
// own without a core library, as `info` reads the servers.
int checkServer(const RunOptions& options) {
    modeler::Object empty;
    empty.coreLibrary = false;
    modeler::Modeler host(std::move(empty));
    std::string error;
    if (!host.loadPlugin(options.pluginPath, &error)) return unusable(error);
    std::vector<modeler::ServerInfo> servers = host.servers();
    bool known = std::any_of(servers.begin(), servers.end(),
                             [&](const modeler::ServerInfo& info) { return info.name == options.server; });
    int code = known ? kExitOk : unusable(noServerMessage(host, options.server));
    host.unloadPlugin();
    return code;
}

int checkOptions(const RunOptions& options) {
    std::string error;
    // A batch's process of one object: the batch removed what killed runs
    // left beside its outputs before it started any, and scanning the folder
    // again for every object would make a batch slower the more it has saved.
    LeftTemporaries left = options.jobs.batchItem >= 0 ? LeftTemporaries::RemovedAlready : LeftTemporaries::Remove;
    if (options.outputGiven &&
        !checkOutputPath("-o", options.output, OutputKind::Object, options.saving, options.printing, &error, left))
        return unusable(error);
    std::vector<NamedOutput> named;
    if (options.outputGiven && !isStandardStream(options.output)) named.push_back({"-o", options.output});
    if (int code = checkRenderOptions(options.render, options.saving, options.printing); code != kExitOk) return code;
    renderNamedOutputs(options.render, &named);
    if (int code = checkEventOptions(options.events, options.saving, options.printing); code != kExitOk) return code;
    eventNamedOutputs(options.events, &named);
    if (int code = checkLayerOptions(options.layers); code != kExitOk) return code;
    if (!checkDistinctOutputs(named, &error)) return unusable(error);
    return kExitOk;
}

// The summary, written out in full; false with the reason when standard
// output cannot take it (a full disk, a closed pipe). Standard error, where
// messages go, is not held to that.
bool summaryWritten(FILE* to, const modeler::Object& object, const OutputSettings& printing, std::string* error) {
    printSummary(to, object, printing);
    return to != stdout || flushStream(to, error);
}

// The files the run writes when it succeeds, the object last. The host
// outlives the writes.
std::vector<PendingOutput> runOutputs(modeler::Modeler& host, const RunOptions& options, FILE* summary) {
    std::vector<PendingOutput> outputs;
    addRenderOutputs(host, options.render, summary, options.printing, &outputs);
    addEventOutputs(host, &outputs);
    if (options.outputGiven)
        outputs.push_back(PendingOutput{
            options.output, [&](const std::string& path, modeler::SaveGroup* group, std::string* error) {
                return saveObject(path, options.outputExtension, host.object(), options.files, options.printing,
                                  group, error);
            }});
    return outputs;
}

// The outputs of a successful run, all or none; the summary is printed once
// they are written and before they are put in place, so that a summary that
// cannot be printed fails the run too. In a batch's child process, that is
// the batch's printing of it.
int saveOutputs(const modeler::Object& object, std::vector<PendingOutput> outputs, FILE* summary,
                const RunOptions& options) {
    for (PendingOutput& output : outputs)
        output.write = [write = std::move(output.write), phase = output.phase, &options](
                           const std::string& path, modeler::SaveGroup* group, std::string* error) {
            Phase timed(phase, options.printing, path);
            return write(path, group, error);
        };
    std::string error;
    auto printed = [&](std::string* reason) {
        return summaryWritten(summary, object, options.printing, reason) &&
               (options.jobs.batchItem < 0 || batchLetsOutputsIn(reason));
    };
    if (!writeOutputs(outputs, options.saving, &error, printed)) {
        if (!error.empty()) unusable(error);
        if (outputs.size() > 1) std::fprintf(stderr, "nothing was written: every output is as it was before the run\n");
        return kExitUnusable;
    }
    return kExitOk;
}

int runServer(const RunOptions& options) {
    if (int code = checkOptions(options); code != kExitOk) return code;
    modeler::Object object;
    std::string error;
    {
        Phase load("load", options.printing, options.input);
        if (!loadObject(options.input, options.inputExtension, options.files, options.printing, &object, &error))
            return unusable(error);
    }
    // What the output's format cannot store is refused now, not after the run.
    if (options.outputGiven && !checkObjectForOutput(options.output, options.outputExtension, object, options.files,
                                                     &error))
        return unusable(options.output + ": " + error);

    modeler::Modeler host(std::move(object));
    FILE* summary = isStandardStream(options.output) ? stderr : stdout;
    if (options.convertOnly) return saveOutputs(host.object(), runOutputs(host, options, summary), summary, options);
    if (!host.loadPlugin(options.pluginPath, &error)) return unusable(error);
    if (int code = eventsBeforeRun(host, options.events); code != kExitOk) return code;
    if (int code = layersBeforeRun(host, options.layers); code != kExitOk) return code;

    int32_t result = 0;
    {
        Phase command("command", options.printing, options.server);
        result = host.activate(options.server, options.activationVersion);
    }
    if (result == -1) return unusable(noServerMessage(host, options.server));
    if (panelRanWithoutEvents(host, options.events)) {
        printHostReport(host, options.printing);
        return unusable(options.server + " opens a panel, which takes its user's events from --events, e.g. " +
                        "--events 'key 1; ok' (see 'shadeloom run --help'); none were given, so the panel was " +
                        "closed and nothing was saved");
    }
    int exitCode = printHostReport(host, options.printing) ? kExitPluginError : kExitOk;
    if (result != 0) {
        std::fprintf(stderr, "the activation returned %d\n", result);
        exitCode = kExitPluginError;
    }
    if (int code = eventsAfterRun(host, options.events, options.printing); code != kExitOk) exitCode = code;

    std::vector<PendingOutput> outputs = runOutputs(host, options, summary);
    if (exitCode == kExitOk) return saveOutputs(host.object(), std::move(outputs), summary, options);
    if (!outputs.empty()) std::fprintf(stderr, "nothing was written, since the run failed\n");
    if (!summaryWritten(summary, host.object(), options.printing, &error)) return unusable(error);
    return exitCode;
}

// The inputs and the format options they go with (`inputs` of the run's
// objects): no input is a folder, a format is named for standard input and
// output, and a file's own extension must agree with it.
int checkFormats(RunOptions* options, const std::vector<std::string>& inputs) {
    std::string error;
    for (const std::string& input : inputs)
        if (!checkObjectInput(input, &error)) return unusable(error);
    if (!checkInputFormat(options->inputFormat, inputs, &options->inputExtension, &error)) return unusable(error);
    if (!options->outputFormat.empty() &&
        !formatExtension("--output-format", options->outputFormat, true, &options->outputExtension, &error))
        return unusable(error);
    if (options->outputGiven && isStandardStream(options->output) && options->outputExtension.empty())
        return unusable("writing standard output (-o -) wants --output-format (" + modeler::formatNames(true) + ")");
    if (options->outputGiven && !isStandardStream(options->output) && !options->outputExtension.empty()) {
        const modeler::ObjectFileFormat* format = modeler::objectFileFormat(options->output);
        if (!(format && options->outputExtension == format->extension))
            return unusable("--output-format " + options->outputFormat + " does not match -o " + options->output);
    }
    return kExitOk;
}

// DIR/NAME of the input, with --output-format's extension when given.
std::string batchOutputPath(const RunOptions& options, const std::string& input) {
    std::filesystem::path name = std::filesystem::path(input).filename();
    if (!options.outputExtension.empty()) name.replace_extension(options.outputExtension);
    return (std::filesystem::path(options.outputDir) / name).string();
}

// --output-dir's folder, made with its parents when it is not there.
int makeOutputFolder(const RunOptions& options) {
    namespace fs = std::filesystem;
    std::error_code failure;
    if (fs::is_directory(options.outputDir, failure)) return kExitOk;
    if (fs::exists(fs::symlink_status(options.outputDir, failure)))
        return unusable("--output-dir: " + options.outputDir + " is not a folder");
    if (!fs::create_directories(options.outputDir, failure) && failure)
        return unusable("--output-dir: cannot make the folder " + options.outputDir + ": " + failure.message());
    if (!options.printing.quiet)
        std::fprintf(stderr, "shadeloom: made the folder %s for the results\n", options.outputDir.c_str());
    return kExitOk;
}

int checkBatch(const RunOptions& options) {
    if (options.outputGiven) return unusable("give either -o (one object) or --output-dir (a batch), not both");
    if (!options.render.path.empty() || !options.events.snapshots.empty())
        return unusable("--render and --snapshot name one file each, so they take one object, not a batch");
    std::map<std::string, std::string> savedFrom;
    std::vector<std::string> outputs;
    for (const std::string& input : options.inputs) {
        if (isStandardStream(input)) return unusable("a batch reads files; standard input (\"-\") takes -o");
        std::string output = batchOutputPath(options, input);
        const modeler::ObjectFileFormat* format = modeler::objectFileFormat(output);
        std::string error;
        if ((!format || !format->save) && !modeler::checkReadableFile(input, &error)) return unusable(error);
        if (!format || !format->save)
            return unusable(input + ": its result would be saved as " + output +
                            ", whose extension names no format the tool writes; give --output-format (" +
                            modeler::formatNames(true) + ")");
        auto [at, fresh] = savedFrom.emplace(std::filesystem::absolute(output).lexically_normal().string(), input);
        if (!fresh) return unusable(at->second + " and " + input + " would both be saved as " + output);
        outputs.push_back(output);
    }
    // Made only once the batch is known to be usable, so that a refused one
    // leaves no folder behind.
    if (int code = makeOutputFolder(options); code != kExitOk) return code;
    std::string error;
    for (const std::string& output : outputs)
        if (!checkOutputPath("--output-dir", output, OutputKind::Object, options.saving, options.printing, &error,
                             LeftTemporaries::RemovedAlready))
            return unusable(error);
    // Once for all outputs: one at a time, the folder would be read once
    // for every object, which for a folder that holds a batch's results
    // already grows with the square of the objects.
    removeLeftTemporaries(outputs, options.printing);
    return kExitOk;
}

// One object of a batch, in this process, as the loop runs it.
int runBatchItem(const RunOptions& options, size_t index) {
    setBatchPosition(index, options.inputs.size());
    RunOptions one = options;
    one.input = options.inputs[index];
    one.output = batchOutputPath(options, one.input);
    one.outputGiven = true;
    one.printing.objectPrefix = one.input + ": ";
    return runServer(one);
}

// The objects of a batch that got their line, and of them those saved.
struct BatchTotals {
    size_t reported = 0, saved = 0;
};

void reportBatchItem(const RunOptions& options, size_t index, int code, BatchTotals* totals) {
    const std::string& input = options.inputs[index];
    ++totals->reported;
    totals->saved += code == kExitOk;
    if (code == kExitOk) {
        if (!options.printing.quiet)
            std::printf("%s: saved as %s\n", input.c_str(), batchOutputPath(options, input).c_str());
    }
    else std::printf("%s: failed with exit code %d, nothing saved\n", input.c_str(), code);
    std::fflush(stdout);
    // This object's run is over: a stop signal that came while an object run
    // in this process put its outputs in place ends the batch now.
    modeler::releaseStopSignals();
}

int runBatch(const RunOptions& options) {
    if (int code = checkBatch(options); code != kExitOk) return code;
    // Each object in a process of its own, whatever the number of jobs, so
    // that one object's fault or memory never reaches the others.
    BatchTotals totals;
    int worst = runBatchInProcesses(
        options.jobs, options.inputs, options.printing,
        BatchItems{[&](size_t index) { return runBatchItem(options, index); },
                   [&](size_t index, int code) { reportBatchItem(options, index, code, &totals); },
                   [&](size_t index) { return batchOutputPath(options, options.inputs[index]); }});
    // The batch's totals: what a job system adds up over its machines'
    // shares. An object a child's signal ended has a line of its own but no
    // report, and counts as refused.
    const size_t objects = options.inputs.size();
    if (!options.printing.quiet || totals.saved < objects) {
        writeAboveProgressLine([&] {
            std::printf("%s: %zu saved, %zu refused\n", countOf(objects, "object").c_str(), totals.saved,
                        objects - totals.saved);
            std::fflush(stdout);
        });
    }
    return worst;
}

// The objects given as arguments, then those --files-from lists.
int gatherObjects(RunOptions* options) {
    if (!options->filesFrom.empty()) {
        std::string error;
        if (options->filesFrom == "-" &&
            std::find(options->inputs.begin(), options->inputs.end(), "-") != options->inputs.end())
            return unusable("--files-from - reads the list from standard input, so no object can come from there too");
        if (!readFileList("--files-from", options->filesFrom, &options->inputs, &error)) return unusable(error);
        options->jobs.objectsFromList = true;
    }
    if (options->inputs.empty()) return unusable("give the objects to run on, or --files-from FILE to list them");
    return kExitOk;
}

int runObjects(RunOptions* options) {
    // A child of a batch that read its objects from a list is given its own.
    if (!options->jobs.batchObject.empty()) {
        if (options->jobs.batchItem != 0) return unusable("--batch-object goes with --batch-item 0");
        options->inputs = {options->jobs.batchObject};
    }
    else if (int code = gatherObjects(options); code != kExitOk) return code;
    // A child process of a batch: the batch's checks were made before it
    // started; of the other objects it only needs the count.
    if (long long item = options->jobs.batchItem; item >= 0) {
        if (options->outputDir.empty() || options->outputGiven || size_t(item) >= options->inputs.size())
            return unusable("--batch-item names one object of a batch saved under --output-dir");
        if (int code = checkFormats(options, {options->inputs[size_t(item)]}); code != kExitOk) return code;
        options->saving.batchFlushesFolders = true;
        return runBatchItem(*options, size_t(item));
    }
    if (int code = checkFormats(options, options->inputs); code != kExitOk) return code;
    if (!options->convertOnly)
        if (int code = checkServer(*options); code != kExitOk) return code;
    if (!options->outputDir.empty() || options->inputs.size() > 1) {
        if (options->outputDir.empty()) return unusable("several objects want --output-dir for their results");
        return runBatch(*options);
    }
    options->input = options->inputs.front();
    return runServer(*options);
}

}  // namespace

int runOnObjects(RunOptions* options) {
    int code = runObjects(options);
    printTimings(options->printing);
    return code;
}

void addRunCommand(CLI::App& app, int* exitCode) {
    auto options = std::make_shared<RunOptions>();
    options->pluginPath = modeler::pluginBesideExecutable();
    CLI::App* run = app.add_subcommand(
        "run", "Activate one server of the plug-in on object files and save the results.\n"
               "Host messages go to standard error with their kind; a summary of the object to standard output\n"
               "(to standard error when the object itself goes there). Nothing is written unless the run\n"
               "succeeds (exit code 0). Several objects make a batch: each runs on its own, is saved under\n"
               "--output-dir, and gets one line; the exit code is the worst of the runs.");
    run->add_option("server", options->server, "Server name, e.g. QX_UpdateVNorms")->required();
    run->add_option("object", options->inputs,
                    "Object files (one or more) to load (" + readableExtensions() + "); - reads standard input");
    run->add_option("--files-from", options->filesFrom,
                    "Also run on the objects FILE lists, one path a line (- reads the list from standard input)");
    CLI::Option* output = run->add_option("-o,--output", options->output,
                                          "Where to save the object after the run (not saved without); - for "
                                          "standard output");
    run->add_option("--output-dir", options->outputDir, "Folder to save a batch's results in, under the inputs' names");
    run->add_option("--input-format", options->inputFormat, "Format of standard input: " + modeler::formatNames(false));
    run->add_option("--output-format", options->outputFormat,
                    "Format of standard output, or of a batch's results: " + modeler::formatNames(true));
    run->add_option("--plugin", options->pluginPath, "The plug-in library")->capture_default_str();
    run->add_option("--activation-version", options->activationVersion,
                    "Version passed to the activation (the plug-in serves 3)")
        ->capture_default_str();
    addFileReadingOptions(*run, options->files);
    addOutputOptions(*run, options->printing);
    addSaveOptions(*run, options->saving);
    CLI::Option* render = addRenderRunOptions(*run, options->render);
    addEventRunOptions(*run, options->events);
    addLayerRunOptions(*run, options->layers);
    addJobRunOptions(*run, options->jobs);
    run->callback([options, exitCode, output, render] {
        options->outputGiven = output->count() > 0;
        options->render.given = render->count() > 0;
        *exitCode = runOnObjects(options.get());
    });
}

}  // namespace cli
