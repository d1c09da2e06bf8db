// What every subcommand of `shadeloom` shares: exit codes, the default
// plug-in path, and how host messages and faults are printed.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace modeler {
class Modeler;
}

namespace cli {

constexpr int kExitOk = 0;           // the command ran and showed no error
constexpr int kExitPluginError = 1;  // the plug-in showed an error message (or misused the host)
constexpr int kExitUnusable = 2;     // unusable arguments or files

// The plug-in library built beside this program.
std::string defaultPluginPath();

// Host messages to standard error, one line each with its kind
// ("error: ...", second line indented below); host faults as "host fault: ...".
// Gives true when an error message or a host fault was printed.
bool printHostReport(const modeler::Modeler& modeler);

// Reports an unusable argument or file on standard error; gives kExitUnusable.
int unusable(const std::string& message);

// Adds the subcommands; each sets *exitCode when it runs.
void addInfoCommand(CLI::App& app, int* exitCode);
void addRunCommand(CLI::App& app, int* exitCode);
void addRenderCommand(CLI::App& app, int* exitCode);

}  // namespace cli
