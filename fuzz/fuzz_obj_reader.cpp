// The Wavefront OBJ reader on any bytes: a loaded object or a clear error,
// never a crash or a sanitizer report. An object that loads saves in every
// format or is refused with a reason; what is saved loads again and saves
// the same bytes again; saved as OBJ it loads to the same object (see
// fuzz_round_trip.h). Read again on three threads with chunks of a few
// bytes (the first byte picks how many), so that chunk boundaries fall
// everywhere, it gives the same object, bytes and message.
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
    options.threads = 1;
    std::optional<modeler::Object> object = modeler::parseObj(text, "fuzz.obj", options, &error);
    modeler::ObjectFileOptions chunked = options;
    chunked.threads = 3;
    chunked.chunkBytes = 1 + (data[0] >> 1) % 48;
    std::string chunkedError;
    std::optional<modeler::Object> again = modeler::parseObj(text, "fuzz.obj", chunked, &chunkedError);
    if (bool(again) != bool(object) || chunkedError != error ||
        (object && modeler::objText(*again, chunked) != modeler::objText(*object, options))) {
        std::fprintf(stderr, "obj reader: read in chunks of %zu bytes on 3 threads, the file gives another result\n",
                     chunked.chunkBytes);
        std::abort();
    }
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
