// The JSON object reader on any bytes: a loaded object or a clear error,
// never a crash, an escaping exception or a sanitizer report. An object that
// loads saves in every format or is refused with a reason; what is saved
// loads again and saves the same bytes again; saved as JSON it loads to the
// same object (see fuzz_round_trip.h). The reader's quick way, on threads
// and in chunks a few bytes long, gives up or makes the very object the
// full reader makes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_round_trip.h"
#include "modeler/formats/json/json_fast_read.h"
#include "modeler/formats/json/json_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<modeler::Object> object = modeler::parseObjectJson(text, &error);
    const size_t chunkBytes = size ? 1 + data[0] % 16 : 1;
    std::optional<modeler::Object> quick = modeler::readJsonQuickly(
        text, 3, chunkBytes, [](std::string_view rest) { return modeler::parseObjectJson(rest, nullptr); });
    if (quick) {
        std::string full, fast, unused;
        if (!object || modeler::objectToJson(*object, &full, &unused) != modeler::objectToJson(*quick, &fast, &unused) ||
            full != fast) {
            std::fprintf(stderr, "json reader: the quick way made another object than the full reader\n");
            std::abort();
        }
    }
    if (!object) {
        if (error.empty()) {
            std::fprintf(stderr, "json reader: refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    fuzzing::checkRoundTrips(*object, ".json", {}, "json reader");
    return 0;
}
