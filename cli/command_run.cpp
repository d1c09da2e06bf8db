// shadeloom run SERVER OBJECT [-o OUT]: activates one server on an object
// file in a fresh stand-in Modeler and saves what it left, only when the run
// succeeded.
#include <cstdio>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/cli_common.h"
#include "cli/output_files.h"
#include "cli/run_options.h"
#include "host/lw_types.h"
#include "modeler/modeler.h"
#include "modeler/panels.h"

namespace cli {

namespace {

// To standard output, unless the object itself goes there.
void printSummary(FILE* to, const modeler::Object& object) {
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

int checkOptions(const RunOptions& options) {
    std::string error;
    if (options.outputGiven && !checkOutputPath("-o", options.output, OutputKind::Object, &error))
        return unusable(error);
    for (const RunExtension& extension : runExtensions())
        if (extension.checkOptions)
            if (int code = extension.checkOptions(options); code != kExitOk) return code;
    return kExitOk;
}

// The outputs of a successful run, the object last, all or none.
int saveOutputs(modeler::Modeler& host, const RunOptions& options) {
    std::vector<PendingOutput> outputs;
    for (const RunExtension& extension : runExtensions())
        if (extension.addOutputs) extension.addOutputs(host, options, &outputs);
    if (options.outputGiven)
        outputs.push_back(PendingOutput{options.output, [&](const std::string& path, std::string* error) {
                                            return saveObject(path, host.object(), options.files, error);
                                        }});
    std::string error;
    if (!writeOutputs(outputs, &error)) {
        if (!error.empty()) unusable(error);
        return kExitUnusable;
    }
    return kExitOk;
}

int runServer(const RunOptions& options) {
    if (int code = checkOptions(options); code != kExitOk) return code;
    modeler::Object object;
    std::string error;
    if (!loadObject(options.input, options.files, &object, &error)) return unusable(error);

    modeler::Modeler host(std::move(object));
    if (!host.loadPlugin(options.pluginPath, &error)) return unusable(error);
    for (const RunExtension& extension : runExtensions())
        if (extension.beforeActivation)
            if (int code = extension.beforeActivation(host, options); code != kExitOk) return code;

    int32_t result = host.activate(options.server, options.activationVersion);
    if (result == -1)
        return unusable("the plug-in has no server \"" + options.server + "\" (it has: " + serverList(host) + ")");
    int exitCode = printHostReport(host) ? kExitPluginError : kExitOk;
    if (result != 0) {
        std::fprintf(stderr, "the activation returned %d\n", result);
        exitCode = kExitPluginError;
    }
    for (const RunExtension& extension : runExtensions())
        if (extension.afterActivation)
            if (int code = extension.afterActivation(host, options); code != kExitOk) exitCode = code;

    if (exitCode == kExitOk) exitCode = saveOutputs(host, options);
    else if (options.outputGiven || !host.panels().deferredPictureFiles().empty() || !options.renderPath.empty())
        std::fprintf(stderr, "nothing was written, since the run failed\n");
    printSummary(isStandardStream(options.output) ? stderr : stdout, host.object());
    return exitCode;
}

}  // namespace

void addRunCommand(CLI::App& app, int* exitCode) {
    auto options = std::make_shared<RunOptions>();
    options->pluginPath = defaultPluginPath();
    CLI::App* run = app.add_subcommand(
        "run", "Activate one server of the plug-in on an object file and save the result.\n"
               "Host messages go to standard error with their kind; a summary of the object to standard output.\n"
               "Nothing is written unless the run succeeds (exit code 0).");
    run->add_option("server", options->server, "Server name, e.g. QX_UpdateVNorms")->required();
    run->add_option("object", options->input, "Object file to load (.json or .obj)")->required();
    CLI::Option* output =
        run->add_option("-o,--output", options->output, "Where to save the object after the run (not saved without)");
    run->add_option("--plugin", options->pluginPath, "The plug-in library")->capture_default_str();
    run->add_option("--activation-version", options->activationVersion,
                    "Version passed to the activation (the plug-in serves 3)")
        ->capture_default_str();
    addObjectFileOptions(*run, options->files);
    for (const RunExtension& extension : runExtensions())
        if (extension.addOptions) extension.addOptions(*run, *options);
    run->callback([options, exitCode, output, run] {
        options->outputGiven = output->count() > 0;
        options->renderGiven = run->get_option("--render")->count() > 0;
        *exitCode = runServer(*options);
    });
}

}  // namespace cli
