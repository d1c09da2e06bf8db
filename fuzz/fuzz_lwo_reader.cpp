// The LWO2 reader on any bytes: a loaded object or a clear error, never a
// crash or a sanitizer report. An object that loads is written back as the
// same bytes; what was written loads again and writes the same bytes again;
// and it saves in every other format and loads again, as the JSON and OBJ
// readers' objects do (fuzz_round_trip.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_round_trip.h"
#include "modeler/formats/lwo/lwo_io.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "lwo reader: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string written(const modeler::Object& object) {
    std::string bytes, error;
    if (!fuzzing::lwoBytes(object, {}, &bytes, &error)) finding("a loaded object is not written", error);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    modeler::Object object;
    std::string error;
    if (!modeler::loadLwo("fuzz.lwo", bytes, {}, &object, &error)) {
        if (error.empty()) finding("refused without a reason", "");
        return 0;
    }
    std::string first = written(object);
    if (first != bytes) finding("an unchanged object is written as other bytes", std::to_string(size) + " bytes read");
    modeler::Object again;
    if (!modeler::loadLwo("written.lwo", first, {}, &again, &error)) finding("a written object does not load", error);
    if (written(again) != first) finding("a reloaded object writes other bytes", "");
    fuzzing::checkRoundTrips(object, "", {}, "lwo reader");
    return 0;
}
