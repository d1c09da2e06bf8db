// The Wavefront OBJ reader on any bytes: a loaded object or a clear error,
// never a crash or a sanitizer report. An object that loads is written as
// OBJ again, what was written loads again and writes the same text; written
// as JSON it loads again too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modeler/json_io.h"
#include "modeler/obj_io.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "obj reader: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reader's settings.
    modeler::ObjectFileOptions options;
    options.smoothingGroupsAsMask = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    std::optional<modeler::Object> object = modeler::parseObj(text, "fuzz.obj", options, &error);
    if (!object) {
        if (error.empty()) finding("refused without a reason", text);
        return 0;
    }
    std::string written = modeler::objText(*object, options);
    std::string reloadError;
    std::optional<modeler::Object> reloaded = modeler::parseObj(written, "written.obj", options, &reloadError);
    if (!reloaded) finding("a written object does not load", reloadError + "\n--- written:\n" + written);
    if (modeler::objText(*reloaded, options) != written)
        finding("a reloaded object writes other text", "--- written:\n" + written);
    // Names that are not UTF-8 are the one thing JSON cannot hold.
    std::string json, jsonError;
    if (modeler::objectToJson(*object, &json, &jsonError) && !modeler::parseObjectJson(json, &jsonError))
        finding("an object written as JSON does not load", jsonError);
    return 0;
}
