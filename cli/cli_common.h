// What every subcommand of `shadeloom` shares: exit codes, the default
// plug-in path, and how host messages and faults are printed.
#pragma once

#include <cstddef>
#include <string>

#include "modeler/formats/object_files.h"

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

// "1 polygon", "2 polygons"; the second form for nouns with a verb or an
// irregular plural: countOf(n, "event was", "events were").
std::string countOf(size_t count, const std::string& noun);
std::string countOf(size_t count, const std::string& one, const std::string& many);

// --smoothing-angle (checked: finite, 0 to 180 degrees) and --groups-as-mask,
// the settings for reading files that lack the host's state.
void addObjectFileOptions(CLI::App& command, modeler::ObjectFileOptions& options);

// An object file by its extension, or standard input / output for "-" in
// the format `extension` names (".obj"); both give false with the reason.
bool loadObject(const std::string& path, const std::string& extension, const modeler::ObjectFileOptions& options,
                modeler::Object* object, std::string* error);
// A save into a file joins `group` (null: a save of its own).
bool saveObject(const std::string& path, const std::string& extension, const modeler::Object& object,
                const modeler::ObjectFileOptions& options, modeler::SaveGroup* group, std::string* error);

// Whether the object can be saved at `path` (in `extension`'s format for
// "-", else by the path's), false with the reason naming the element that
// the format cannot store.
bool checkObjectForOutput(const std::string& path, const std::string& extension, const modeler::Object& object,
                          const modeler::ObjectFileOptions& options, std::string* error);

// A format named on the command line ("obj", ".OBJ") as the extension of
// the table (".obj"), or false with the reason naming `option`.
bool formatExtension(const std::string& option, const std::string& name, bool forWriting, std::string* extension,
                     std::string* error);

// Adds the subcommands; each sets *exitCode when it runs.
void addInfoCommand(CLI::App& app, int* exitCode);
void addRunCommand(CLI::App& app, int* exitCode);
void addRenderCommand(CLI::App& app, int* exitCode);

}  // namespace cli
