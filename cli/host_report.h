// What the host was told during a command, as lines on standard error.
#pragma once

#include "cli/output_settings.h"

namespace modeler {
class Modeler;
}

namespace cli {

// Host messages one line each with its kind ("error: ...", second line
// indented below; info messages not with --quiet); host faults as
// "host fault: ...". Gives true when an error message or a host fault was
// printed.
bool printHostReport(const modeler::Modeler& modeler, const OutputSettings& printing);

}  // namespace cli
