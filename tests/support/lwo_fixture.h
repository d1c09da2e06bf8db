// LWO2 files put together byte by byte for tests, independent of the
// project's own writer, and the chunks of a file for comparing two of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxtest {

// Big-endian data of one chunk or sub-chunk.
struct IffData {
    std::string bytes;
    IffData& id(const char* four);
    IffData& u2(uint16_t v);
    IffData& u4(uint32_t v);
    IffData& f4(float v);
    IffData& vx(uint32_t index);      // 2 bytes below 0xFF00, else 4
    IffData& vx4(uint32_t index);     // always 4, as some writers do
    IffData& s0(const std::string& text);
    IffData& raw(const std::string& data);
    IffData& subChunk(const char* four, const IffData& data);  // U2 size, padded
};

// FORM LWO2 of the given chunks (each ID4, U4 size, data, pad).
class LwoFile {
public:
    LwoFile& chunk(const char* four, const IffData& data);
    std::string bytes() const;  // with the FORM header
    std::string body;
};

struct LwoChunk {
    std::string id;       // "PTAG"
    std::string subtype;  // the first four data bytes of PTAG, VMAP, VMAD and POLS, else ""
    std::string bytes;    // the whole chunk
};
// The FORM's chunks in order; empty when the bytes are no FORM.
std::vector<LwoChunk> lwoChunks(const std::string& file);

// What sets `after` apart from `before`, chunk by chunk in file order:
// "PTAG/SmGr" for a chunk whose bytes changed in its place, "+VMAD/NORM" for
// one added, "-PTAG" for one gone; empty when the files are the same.
std::vector<std::string> changedLwoChunks(const std::string& before, const std::string& after);

// Two layers (the second hidden, with a parent and a pivot), a layer with
// FACE, SUBD and CURV (flagged) polygons in three POLS chunks, SURF, SmGr and
// PART tags, TXUV and RGB point and corner maps, an RGBA map, a weight map, a CLIP,
// an ENVL, a surface with a texture block, an unknown chunk of odd size, and
// corner maps written with 4-byte indices and out of order.
std::string richLwoFixture();
// A cube of six quads on surface "Body" with SmGr tags, one layer.
std::string cubeLwoFixture();

}  // namespace qxtest
