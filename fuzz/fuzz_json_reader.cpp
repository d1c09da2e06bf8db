// The JSON object reader on any bytes: a loaded object or a clear error,
// never a crash, an escaping exception or a sanitizer report. An object that
// loads is written again, what was written loads again and writes the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modeler/json_io.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "json reader: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<modeler::Object> object = modeler::parseObjectJson(text, &error);
    if (!object) {
        if (error.empty()) finding("refused without a reason", text);
        return 0;
    }
    std::string written, writeError;
    // Only text JSON cannot hold (invalid UTF-8 in a name) may fail to write.
    if (!modeler::objectToJson(*object, &written, &writeError)) {
        if (writeError.empty()) finding("writing failed without a reason", text);
        return 0;
    }
    std::string reloadError;
    std::optional<modeler::Object> reloaded = modeler::parseObjectJson(written, &reloadError);
    if (!reloaded) finding("a written object does not load", reloadError);
    std::string again;
    if (!modeler::objectToJson(*reloaded, &again, &writeError) || again != written)
        finding("a reloaded object writes other text", written);
    return 0;
}
