// shadeloom run SERVER OBJECT [-o OUT]: activates one server on an object
// file in a fresh stand-in Modeler and saves what it left.
#include <cstdio>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/cli_common.h"
#include "cli/run_options.h"
#include "host/lw_types.h"
#include "modeler/json_io.h"
#include "modeler/modeler.h"

namespace cli {

namespace {

void printSummary(const modeler::Object& object) {
    size_t polygons = 0, selected = 0;
    for (const modeler::Layer& layer : object.layers)
        for (const modeler::Polygon& polygon : layer.polygons) {
            ++polygons;
            selected += polygon.selected ? 1 : 0;
        }
    std::printf("object \"%s\": %zu polygons, %zu selected\n", object.name.c_str(), polygons, selected);
    for (const modeler::VertexMap& map : object.vertexMaps)
        if (map.type == kTypeNORM)
            std::printf("normal map \"%s\": %zu corner values, %zu point values\n", map.name.c_str(),
                        map.cornerValues.size(), map.pointValues.size());
}

std::string serverList(const modeler::Modeler& host) {
    std::string list;
    for (const modeler::ServerInfo& server : host.servers()) list += (list.empty() ? "" : ", ") + server.name;
    return list;
}

int runServer(const RunOptions& options) {
    modeler::Object object;
    std::string error;
    if (!modeler::loadObjectFile(options.input, options.files, &object, &error)) return unusable(error);
    if (!options.output.empty() && !modeler::objectFileFormat(options.output))
        return unusable(options.output + ": cannot write this kind of file");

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

    if (!options.output.empty() && !modeler::saveObjectFile(options.output, host.object(), options.files, &error))
        return unusable(error);
    printSummary(host.object());
    return exitCode;
}

}  // namespace

void addRunCommand(CLI::App& app, int* exitCode) {
    auto options = std::make_shared<RunOptions>();
    options->pluginPath = defaultPluginPath();
    CLI::App* run = app.add_subcommand(
        "run", "Activate one server of the plug-in on an object file and save the result.\n"
               "Host messages go to standard error with their kind; a summary of the object to standard output.");
    run->add_option("server", options->server, "Server name, e.g. QX_UpdateVNorms")->required();
    run->add_option("object", options->input, "Object file to load (.json or .obj)")->required();
    run->add_option("-o,--output", options->output, "Where to save the object after the run (not saved without)");
    run->add_option("--plugin", options->pluginPath, "The plug-in library")->capture_default_str();
    run->add_option("--activation-version", options->activationVersion,
                    "Version passed to the activation (the plug-in serves 3)")
        ->capture_default_str();
    run->add_option("--smoothing-angle", options->files.smoothingAngleDegrees,
                    "Smoothing angle in degrees of surfaces made for files that carry none")
        ->capture_default_str();
    run->add_flag("--groups-as-mask", options->files.smoothingGroupsAsMask,
                  "Read numbered smoothing groups in files as bit masks instead of group numbers");
    for (const RunExtension& extension : runExtensions())
        if (extension.addOptions) extension.addOptions(*run, *options);
    run->callback([options, exitCode] { *exitCode = runServer(*options); });
}

}  // namespace cli
