// PNG encoding through stb_image_write, into memory first; the file is then
// written whole or not at all.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "modeler/pictures/png_writer.h"

#include "modeler/saving/atomic_file.h"

#include <cstdio>

namespace modeler {

namespace {

void appendBytes(void* context, void* data, int size) {
    // Appending keeps the result right however many pieces the encoder hands over; the context is
    // the vector whose address encodePng passes.
    auto* bytes = static_cast<std::vector<unsigned char>*>(context);
    auto* begin = static_cast<unsigned char*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

}  // namespace

std::vector<unsigned char> encodePng(const Raster& raster) {
    std::vector<unsigned char> bytes;
    if (raster.width < 1 || raster.height < 1) return bytes;
    std::vector<unsigned char> rgb(size_t(raster.width) * size_t(raster.height) * 3);
    // The buffer is sized from the sides but filled by the pixel count, so the two must agree, as
    // resizeRaster leaves them. The word 0x003C3E42 becomes the bytes 3C 3E 42; the high byte is
    // dropped.
    for (size_t i = 0; i < raster.pixels.size(); ++i) {
        uint32_t pixel = raster.pixels[i];
        rgb[3 * i] = (pixel >> 16) & 0xFF;
        rgb[3 * i + 1] = (pixel >> 8) & 0xFF;
        rgb[3 * i + 2] = pixel & 0xFF;
    }
    if (!stbi_write_png_to_func(appendBytes, &bytes, raster.width, raster.height, 3, rgb.data(),
                                raster.width * 3))
        bytes.clear();
    return bytes;
}

bool writePng(const Raster& raster, const std::string& path, SaveGroup* group, std::string* error) {
    std::vector<unsigned char> bytes = encodePng(raster);
    // encodePng gives no bytes both for an empty raster and for a failed encoding, so both end
    // here with one message, before any writing starts.
    if (bytes.empty()) {
        if (error) *error = "there is no picture to write";
        return false;
    }
    return writeFileAtomically(
        path, [&](OutputSink* sink, std::string*) { return writeBytes(sink, bytes.data(), bytes.size()); }, group,
        error);
}

}  // namespace modeler
