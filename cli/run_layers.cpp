/*
 * Turns the text of --layers into the foreground flag of each layer. The text is checked for form
 * before a run and parsed again once the object is there, so layersBeforeRun drops the parser's
 * result and counts on checkLayerOptions having accepted the same text.
 */
#include "cli/run_layers.h"

#include <set>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "modeler/host/modeler.h"

namespace cli {

namespace {

// A trailing comma is refused: for "1," the second pass starts at 2, which equals the size, and
// finds an empty item.
bool parseLayerNumbers(const std::string& text, std::vector<uint32_t>* numbers, std::string* error) {
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // The digit and length tests come first so that std::stoul cannot throw; "65536" passes
        // them and fails on its value, while "00012" is taken as 12.
        if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(item) > 0xFFFF) {
            *error = "--layers: \"" + item + "\" is not a layer number (0 to 65535); give N[,M...]";
            return false;
        }
        numbers->push_back(uint32_t(std::stoul(item)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

}  // namespace

void addLayerRunOptions(CLI::App& run, LayerRunOptions& options) {
    run.add_option("--layers", options.numbers,
                   "Foreground layers by their stored numbers, N[,M...] (default: every layer not hidden); the "
                   "others are background and written back untouched");
}

int checkLayerOptions(const LayerRunOptions& options) {
    std::vector<uint32_t> numbers;
    std::string error;
    if (!options.numbers.empty() && !parseLayerNumbers(options.numbers, &numbers, &error)) return unusable(error);
    return kExitOk;
}

int layersBeforeRun(modeler::Modeler& host, const LayerRunOptions& options) {
    if (options.numbers.empty()) return kExitOk;
    std::vector<uint32_t> numbers;
    std::string error;
    parseLayerNumbers(options.numbers, &numbers, &error);
    std::vector<modeler::Layer>& layers = host.object().layers;
    std::set<uint32_t> wanted(numbers.begin(), numbers.end()), present;
    for (const modeler::Layer& layer : layers) present.insert(layer.number);
    // Every wanted number is looked up before a flag changes, so a refused run leaves the layers
    // as they were.
    for (uint32_t number : wanted)
        if (!present.count(number)) {
            std::string list;
            for (uint32_t p : present) list += (list.empty() ? "" : ", ") + std::to_string(p);
            return unusable("--layers: the object has no layer " + std::to_string(number) + " (it has: " + list + ")");
        }
    // Both ways are assigned: layers not named lose the flag.
    for (modeler::Layer& layer : layers) layer.foreground = wanted.count(layer.number) > 0;
    return kExitOk;
}

}  // namespace cli
