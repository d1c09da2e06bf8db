// --smoothing-angle, --groups-as-mask and --name: the settings for reading
// object files that lack the host's state, shared by the subcommands that
// read objects.
#pragma once

#include "modeler/formats/object_files.h"

namespace CLI {
class App;
}

namespace cli {

// The angle is checked: finite, 0 to 180 degrees.
void addFileReadingOptions(CLI::App& command, modeler::ObjectFileOptions& options);

}  // namespace cli
