// A SURF chunk's look (materials.h): its channel sub-chunks (COLR, DIFF,
// LUMI, SPEC, TRAN, GLOS) and the image block on its colour channel (BLOK
// with an IMAP header whose CHAN is COLR, UV projection, the VMAP it names
// and the CLIP whose STIL path it takes), read into the surface's material
// and made from it again for writing. Every other sub-chunk, and every other
// block, stays the file's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modeler/formats/lwo/lwo_bytes.h"
#include "modeler/object/object.h"

namespace modeler {

constexpr uint32_t kIdCLIP = makeTypeId('C', 'L', 'I', 'P');
constexpr uint32_t kIdSTIL = makeTypeId('S', 'T', 'I', 'L');
constexpr uint32_t kIdCOLR = makeTypeId('C', 'O', 'L', 'R');

// The colour image block of a SURF: the CLIP it takes and its UV map.
struct LwoImageBlock {
    uint32_t clip = 0;
    std::string uvMap;
};

// Takes a SURF sub-chunk into the material when it is a channel this
// record holds, or the first enabled colour image block.
void readLwoSurfaceSubChunk(uint32_t id, const unsigned char* data, size_t length, Material* material,
                            std::optional<LwoImageBlock>* image);

// A CLIP chunk's index and its still image's path; false when it has none.
bool readLwoClip(const unsigned char* data, size_t size, uint32_t* index, std::string* path);

// Whether `id` is a channel sub-chunk the material holds.
bool isLwoChannel(uint32_t id);
// The channel's data from the material, with what the file's sub-chunk held
// after the value (its envelope) kept; false when the material has no value
// for it. `kept` is the file's data, empty for a new sub-chunk; a sub-chunk
// too short to hold the value is not the material's (false, kept as it is).
bool lwoChannelData(uint32_t id, const Material& material, std::string_view kept, std::string* data);
// Whether a kept channel sub-chunk of `length` holds a value this record reads.
bool lwoChannelReadable(uint32_t id, size_t length);
// The channels in the order the host writes them.
const uint32_t* lwoChannels(size_t* count);

// Whether a BLOK's data is a colour image block.
bool isLwoColourImageBlock(const unsigned char* data, size_t length);
// A new colour image block on UV map `uvMap`, taking CLIP `clip`.
std::string lwoColourImageBlock(uint32_t clip, const std::string& uvMap);
// A CLIP chunk's data: `index` and a STIL sub-chunk naming `path`.
void lwoClipData(LwoStream& out, uint32_t index, const std::string& path);

}  // namespace modeler
