// The Wavefront OBJ reader on any bytes: a loaded object or a clear error,
// never a crash or a sanitizer report. An object that loads saves in every
// format or is refused with a reason; what is saved loads again and saves
// the same bytes again; saved as OBJ it loads to the same object (see
// fuzz_round_trip.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_round_trip.h"
#include "modeler/formats/obj/obj_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reader's settings.
    modeler::ObjectFileOptions options;
    options.smoothingGroupsAsMask = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    std::optional<modeler::Object> object = modeler::parseObj(text, "fuzz.obj", options, &error);
    if (!object) {
        if (error.empty()) {
            std::fprintf(stderr, "obj reader: refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    fuzzing::checkRoundTrips(*object, ".obj", options, "obj reader");
    return 0;
}
