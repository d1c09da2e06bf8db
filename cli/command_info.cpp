// shadeloom info: the plug-in's module descriptor and servers, as the host reads them.
#include <cstdio>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "cli/host_report.h"
#include "cli/subcommands.h"
#include "modeler/host/modeler.h"
#include "modeler/system/dynamic_library.h"
#include "qx_version.h"

namespace cli {

namespace {

// An unlisted code still gets a word, and the caller prints its number beside it, so no tag is
// lost from the listing.
const char* tagMeaning(uint32_t code) {
    switch (code) {
    case kTagUserName: return "user name";
    case kTagDescription: return "description";
    case kTagSelectionMode: return "selection mode";
    default: return "tag";
    }
}

struct InfoOptions {
    std::string pluginPath;
    OutputSettings printing;  // info takes no --quiet: every message shows
};

// A plug-in that fails to load ends with kExitUnusable and no host report. After a load, the exit
// code depends on what printHostReport finds.
int runInfo(const InfoOptions& options) {
    modeler::Object object;
    object.coreLibrary = false;  // only the descriptor is read
    modeler::Modeler host(std::move(object));
    std::string error;
    if (!host.loadPlugin(options.pluginPath, &error)) return unusable(error);
    // Dereferenced only after loadPlugin has succeeded, and last used before unloadPlugin below;
    // keep new uses between the two.
    const ModuleDescriptor& descriptor = *host.descriptor();
    std::printf("shadeloom %s\n", QX_SHADELOOM_VERSION);
    std::printf("plug-in: %s\n", options.pluginPath.c_str());
    std::printf("module: synchronisation word 0x%08X, system version %u, machine word 0x%X\n",
                descriptor.syncWord, descriptor.systemVersion, descriptor.machineWord);
    std::vector<modeler::ServerInfo> servers = host.servers();
    std::printf("servers: %zu\n", servers.size());
    for (const modeler::ServerInfo& server : servers) {
        std::printf("  %s (%s)\n", server.name.c_str(), server.className.c_str());
        // The column is 15 wide because the longest label, "selection mode:" with its colon, has
        // exactly 15 characters; a longer one would push its text out of line.
        for (const auto& [code, text] : server.tags)
            std::printf("    0x%05X %-15s \"%s\"\n", code, (std::string(tagMeaning(code)) + ":").c_str(), text.c_str());
    }
    // Unloading comes before the report, so anything the host records while unloading is printed
    // and counted in the exit code too.
    host.unloadPlugin();
    return printHostReport(host, options.printing) ? kExitPluginError : kExitOk;
}

}  // namespace

void addInfoCommand(CLI::App& app, int* exitCode) {
    // The callback holds a copy of this pointer, which keeps the options alive after this function
    // returns; the parser writes into them later.
    auto options = std::make_shared<InfoOptions>();
    // Set before add_option, since capture_default_str takes the value for the help text at that
    // moment.
    options->pluginPath = modeler::pluginBesideExecutable();
    CLI::App* info = app.add_subcommand("info", "Print the plug-in's servers with their tags, as the host reads them.");
    info->add_option("--plugin", options->pluginPath, "The plug-in library")->capture_default_str();
    info->callback([options, exitCode] { *exitCode = runInfo(*options); });
}

}  // namespace cli
