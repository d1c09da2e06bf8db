// The stand-in's picture of an object (what `shadeloom render` and
// `run --render` draw) on objects decoded from the fuzz input, as in
// fuzz_update: points that are not numbers, infinite or huge, polygons of any
// type and size, normal-map values of any bits. Each gives a picture of the
// size asked for or a reason, never a crash or a sanitizer report.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_object_decoder.h"
#include "modeler/pictures/render.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "render fuzz finding: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the picture, the rest is the object.
    modeler::RenderOptions options;
    options.view = static_cast<modeler::RenderView>(data[0] % 7);
    options.sideBySide = data[0] & 0x08;
    options.normals = data[0] & 0x10 ? modeler::RenderNormals::FaceNormals : modeler::RenderNormals::NormalMap;
    options.width = 1 + data[1] % 96;
    options.height = 1 + (data[1] >> 1) % 72;
    fuzzing::DecodedObject decoded = fuzzing::decodeObject(data + 2, size - 2);

    modeler::Raster picture;
    std::string error;
    if (!modeler::renderObject(decoded.object, options, &picture, &error)) {
        if (error.empty()) finding("no picture and no reason");
        return 0;
    }
    int32_t width = options.sideBySide ? 2 * options.width : options.width;
    int32_t height = options.sideBySide ? options.height + modeler::kRenderLabelHeight : options.height;
    if (picture.width != width || picture.height != height)
        finding("a picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", not " +
                std::to_string(width) + "x" + std::to_string(height));
    return 0;
}
