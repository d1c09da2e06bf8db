// The Wavefront OBJ reader on any bytes: a loaded object or a clear error,
// never a crash or a sanitizer report. An object that loads is written as
// OBJ again, and what was written loads again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    if (!modeler::parseObj(written, "written.obj", options, &reloadError))
        finding("a written object does not load", reloadError + "\n--- written:\n" + written);
    return 0;
}
