// The LWO2 reader on any bytes: a loaded object or a clear error, never a
// crash or a sanitizer report. An object that loads is written back as the
// same bytes; what was written loads again and writes the same bytes again;
// and it saves in every other format and loads again, as the JSON and OBJ
// readers' objects do (fuzz_round_trip.h). Read and written again on three
// threads with ranges and pieces of a few bytes (the input's size picks how
// many), so that their ends fall everywhere, it gives the same bytes and
// message.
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

std::string written(const modeler::Object& object, const modeler::ObjectFileOptions& options) {
    std::string bytes, error;
    if (!fuzzing::lwoBytes(object, options, &bytes, &error)) finding("a loaded object is not written", error);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    modeler::ObjectFileOptions alone;
    alone.threads = 1;
    modeler::ObjectFileOptions chunked;
    chunked.threads = 3;
    chunked.chunkBytes = 1 + size % 48;
    modeler::Object object, onThreads;
    std::string error, threadsError;
    bool loaded = modeler::loadLwo("fuzz.lwo", bytes, alone, &object, &error);
    bool loadedOnThreads = modeler::loadLwo("fuzz.lwo", bytes, chunked, &onThreads, &threadsError);
    if (loaded != loadedOnThreads || error != threadsError)
        finding("read on threads, the file gives another result", threadsError);
    if (!loaded) {
        if (error.empty()) finding("refused without a reason", "");
        return 0;
    }
    std::string first = written(object, alone);
    if (first != bytes) finding("an unchanged object is written as other bytes", std::to_string(size) + " bytes read");
    if (written(onThreads, chunked) != first) finding("read and written on threads, the object gives other bytes", "");
    modeler::Object again;
    if (!modeler::loadLwo("written.lwo", first, alone, &again, &error)) finding("a written object does not load", error);
    if (written(again, alone) != first) finding("a reloaded object writes other bytes", "");
    fuzzing::checkRoundTrips(object, "", {}, "lwo reader");
    return 0;
}
