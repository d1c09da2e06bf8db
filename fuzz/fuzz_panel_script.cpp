// The panel event-script parser on any text: a script or an error that says
// where ("line L:C: ..."), never a crash. A parsed script's events carry
// positions inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modeler/panels/panel_script.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "panel script parser: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    modeler::PanelScript script;
    std::string error;
    if (!modeler::parsePanelScript(text, &script, &error)) {
        if (error.rfind("line ", 0) != 0) finding("an error without its place: \"" + error + "\"");
        return 0;
    }
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    for (const modeler::PanelEvent& event : script.events)
        if (event.line < 1 || size_t(event.line) > lines || event.column < 1)
            finding("an event placed at " + modeler::eventPosition(event));
    return 0;
}
