// run --layers N[,M...]: the layers (by the numbers the file stores) that are
// the foreground of the run; every other layer is background, which the
// commands leave as it was. Without it, every layer that is not hidden.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace modeler {
class Modeler;
}

namespace cli {

struct LayerRunOptions {
    std::string numbers;  // "N[,M...]"; empty: every visible layer
};

void addLayerRunOptions(CLI::App& run, LayerRunOptions& options);
int checkLayerOptions(const LayerRunOptions& options);
// Makes the layers named the foreground, or refuses a number the object lacks.
int layersBeforeRun(modeler::Modeler& host, const LayerRunOptions& options);

}  // namespace cli
