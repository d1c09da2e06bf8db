/*
 * Decodes surface sub-chunks into a Material and an image block, and encodes them again as
 * big-endian bytes. The reading side gets one sub-chunk per call and walks nested ones with
 * eachSubChunk; the writing side fills Bytes buffers from the inside out, because a sub-chunk's
 * size comes before its data. Both sides share the channel list and valueSize, so they agree on
 * which channels the material holds. Nothing is remembered between calls: the caller's material
 * and image carry the result from one sub-chunk to the next.
 */
#include "modeler/formats/lwo/lwo_surface.h"

#include <cstring>
#include <utility>

namespace modeler {

namespace {

constexpr uint32_t kIdDIFF = makeTypeId('D', 'I', 'F', 'F');
constexpr uint32_t kIdLUMI = makeTypeId('L', 'U', 'M', 'I');
constexpr uint32_t kIdSPEC = makeTypeId('S', 'P', 'E', 'C');
constexpr uint32_t kIdTRAN = makeTypeId('T', 'R', 'A', 'N');
constexpr uint32_t kIdGLOS = makeTypeId('G', 'L', 'O', 'S');
constexpr uint32_t kIdIMAP = makeTypeId('I', 'M', 'A', 'P');
constexpr uint32_t kIdCHAN = makeTypeId('C', 'H', 'A', 'N');
constexpr uint32_t kIdENAB = makeTypeId('E', 'N', 'A', 'B');
constexpr uint32_t kIdOPAC = makeTypeId('O', 'P', 'A', 'C');
constexpr uint32_t kIdTMAP = makeTypeId('T', 'M', 'A', 'P');
constexpr uint32_t kIdCNTR = makeTypeId('C', 'N', 'T', 'R');
constexpr uint32_t kIdSIZE = makeTypeId('S', 'I', 'Z', 'E');
constexpr uint32_t kIdROTA = makeTypeId('R', 'O', 'T', 'A');
constexpr uint32_t kIdFALL = makeTypeId('F', 'A', 'L', 'L');
constexpr uint32_t kIdOREF = makeTypeId('O', 'R', 'E', 'F');
constexpr uint32_t kIdCSYS = makeTypeId('C', 'S', 'Y', 'S');
constexpr uint32_t kIdPROJ = makeTypeId('P', 'R', 'O', 'J');
constexpr uint32_t kIdAXIS = makeTypeId('A', 'X', 'I', 'S');
constexpr uint32_t kIdIMAG = makeTypeId('I', 'M', 'A', 'G');
constexpr uint32_t kIdWRAP = makeTypeId('W', 'R', 'A', 'P');
constexpr uint16_t kProjectionUv = 5;

// Each id here but COLR needs a case in scalarOf, whose result is dereferenced unchecked.
const uint32_t kChannels[] = {kIdCOLR, kIdDIFF, kIdLUMI, kIdSPEC, kIdTRAN, kIdGLOS};

// Big-endian pieces of small sub-chunks.
struct Bytes {
    std::string text;
    void u2(uint16_t v) {
        text += char(v >> 8);
        text += char(v & 0xFF);
    }
    void u4(uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) text += char((v >> shift) & 0xFF);
    }
    void f4(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u4(bits);
    }
    // The pad depends on the length of the whole buffer, so the string must start at an even
    // offset: "(none)" takes 6 bytes, a NUL and one pad, 8 in all.
    void s0(const std::string& s) {
        text += s;
        text += '\0';
        if (text.size() & 1) text += '\0';
    }
    // The size written leaves out the pad byte, as eachSubChunk expects when it steps over odd
    // data.
    void sub(uint32_t id, const std::string& data) {
        u4(id);
        u2(uint16_t(data.size()));
        text += data;
        if (data.size() & 1) text += '\0';
    }
};

std::optional<float>* scalarOf(uint32_t id, Material* m) {
    switch (id) {
        case kIdDIFF: return &m->diffuse;
        case kIdLUMI: return &m->luminosity;
        case kIdSPEC: return &m->specular;
        case kIdTRAN: return &m->transparency;
        case kIdGLOS: return &m->glossiness;
        default: return nullptr;
    }
}

// Any id but COLR gets 4, so an unknown id must be ruled out first, as lwoChannelReadable does.
size_t valueSize(uint32_t id) { return id == kIdCOLR ? 12 : 4; }

// Walks the sub-chunks (U2 sizes) of `data`, giving each to `visit` until it says stop.
template <typename Visit>
void eachSubChunk(const unsigned char* data, size_t length, Visit visit) {
    for (size_t at = 0; at + 6 <= length;) {
        uint32_t id = readU4(data + at);
        size_t size = readU2(data + at + 4);
        // The loop condition keeps length - at at 6 or more, so this subtraction cannot wrap. A
        // size that overruns the data ends the walk.
        if (size > length - at - 6) return;
        if (!visit(id, data + at + 6, size)) return;
        // Data of 5 bytes moves on by 12: 6 of header, 5 of data, 1 of pad. If the last pad is
        // absent, `at` passes the end and the loop stops.
        at += 6 + size + (size & 1);
    }
}

}  // namespace

bool isLwoChannel(uint32_t id) {
    for (uint32_t channel : kChannels)
        if (id == channel) return true;
    return false;
}

const uint32_t* lwoChannels(size_t* count) {
    *count = sizeof kChannels / sizeof kChannels[0];
    return kChannels;
}

bool lwoChannelReadable(uint32_t id, size_t length) { return isLwoChannel(id) && length >= valueSize(id); }

bool isLwoColourImageBlock(const unsigned char* data, size_t length) {
    if (length < 6 || readU4(data) != kIdIMAP) return false;
    size_t headerSize = readU2(data + 4);
    if (headerSize > length - 6) return false;
    const unsigned char* header = data + 6;
    std::string ordinal;
    // The ordinal is read only to find where the header's own sub-chunks begin.
    size_t at = readS0(header, headerSize, &ordinal);
    if (at == 0) return false;
    // A header without CHAN is not a colour one, while one without ENAB counts as enabled. The
    // walk never stops early, so the last of each decides.
    bool colour = false, enabled = true;
    eachSubChunk(header + at, headerSize - at, [&](uint32_t id, const unsigned char* d, size_t size) {
        if (id == kIdCHAN && size >= 4) colour = readU4(d) == kIdCOLR;
        if (id == kIdENAB && size >= 2) enabled = readU2(d) != 0;
        return true;
    });
    return colour && enabled;
}

void readLwoSurfaceSubChunk(uint32_t id, const unsigned char* data, size_t length, Material* material,
                            std::optional<LwoImageBlock>* image) {
    if (lwoChannelReadable(id, length)) {
        if (id == kIdCOLR) material->color = Float3{readF4(data), readF4(data + 4), readF4(data + 8)};
        else *scalarOf(id, material) = readF4(data);
        return;
    }
    // A channel too short for its value also ends here, leaving the material as it was. A colour
    // block turned down below leaves `image` empty, so a later block can still be taken.
    if (id != kIdBLOK || image->has_value() || !isLwoColourImageBlock(data, length)) return;
    LwoImageBlock block;
    // A block without a PROJ sub-chunk is taken as UV mapped.
    uint16_t projection = kProjectionUv;
    bool hasImage = false;
    eachSubChunk(data, length, [&](uint32_t sub, const unsigned char* d, size_t size) {
        if (sub == kIdPROJ && size >= 2) projection = readU2(d);
        if (sub == kIdIMAG && readVx(d, size, &block.clip) > 0) hasImage = true;
        if (sub == kIdVMAP) readS0(d, size, &block.uvMap);
        return true;
    });
    // Planar, cylindrical and the other projections lay the image by axes,
    // which no other format here holds.
    if (hasImage && projection == kProjectionUv && block.clip != 0) *image = std::move(block);
}

// The index is set even when no STIL is found and the result is false: planImageClips counts such
// clips too when it numbers new ones after the highest.
bool readLwoClip(const unsigned char* data, size_t size, uint32_t* index, std::string* path) {
    if (size < 4) return false;
    *index = readU4(data);
    bool found = false;
    eachSubChunk(data + 4, size - 4, [&](uint32_t id, const unsigned char* d, size_t length) {
        if (id != kIdSTIL) return true;
        found = readS0(d, length, path) > 0;
        return false;
    });
    return found;
}

// For DIFF with 6 kept bytes, the first 4 are replaced by the material's value and the last 2 are
// copied. On false, `data` is left untouched.
bool lwoChannelData(uint32_t id, const Material& material, std::string_view kept, std::string* data) {
    const size_t size = valueSize(id);
    if (!kept.empty() && kept.size() < size) return false;
    Bytes out;
    if (id == kIdCOLR) {
        if (!material.color) return false;
        for (float channel : *material.color) out.f4(channel);
    } else {
        // The cast only lets scalarOf serve both directions; the material is not changed through
        // it.
        const std::optional<float>& value = *scalarOf(id, const_cast<Material*>(&material));
        if (!value) return false;
        out.f4(*value);
    }
    // The envelope (VX) the file gave, else none (0).
    if (kept.size() > size) out.text.append(kept.substr(size));
    else out.u2(0);
    *data = std::move(out.text);
    return true;
}

std::string lwoColourImageBlock(uint32_t clip, const std::string& uvMap) {
    Bytes header;
    header.s0("\x80");
    Bytes chan;
    chan.u4(kIdCOLR);
    header.sub(kIdCHAN, chan.text);
    Bytes opacity;
    opacity.u2(0);
    opacity.f4(1.0f);
    opacity.u2(0);
    header.sub(kIdOPAC, opacity.text);
    Bytes enable;
    enable.u2(1);
    header.sub(kIdENAB, enable.text);

    Bytes vector, one;
    for (int k = 0; k < 3; ++k) vector.f4(0.0f);
    vector.u2(0);
    for (int k = 0; k < 3; ++k) one.f4(1.0f);
    one.u2(0);
    Bytes fall;
    fall.u2(0);
    for (int k = 0; k < 3; ++k) fall.f4(0.0f);
    fall.u2(0);
    Bytes reference, system;
    reference.s0("(none)");
    system.u2(0);
    Bytes mapping;
    // The first pair names its type so that the braced ones can follow it. CNTR and ROTA share the
    // same zero vector.
    for (const auto& [id, data] : {std::pair{kIdCNTR, &vector}, {kIdSIZE, &one}, {kIdROTA, &vector}, {kIdFALL, &fall},
                                   {kIdOREF, &reference}, {kIdCSYS, &system}})
        mapping.sub(id, data->text);

    Bytes projection, axis, image, wrap, map;
    projection.u2(kProjectionUv);
    axis.u2(2);
    // A first byte of FF marks the four-byte form, so 0xFEFF is the last index written in two
    // bytes; 0xFF00 becomes FF 00 FF 00. The index must fit in 24 bits.
    if (clip < 0xFF00) image.u2(uint16_t(clip));
    else image.u4(0xFF000000u | clip);
    wrap.u2(1);
    wrap.u2(1);
    map.s0(uvMap);

    Bytes block;
    // IMAP must come first, since isLwoColourImageBlock looks for it at the start of the block.
    for (const auto& [id, data] : {std::pair{kIdIMAP, &header}, {kIdTMAP, &mapping}, {kIdPROJ, &projection},
                                   {kIdAXIS, &axis}, {kIdIMAG, &image}, {kIdWRAP, &wrap}, {kIdVMAP, &map}})
        block.sub(id, data->text);
    return block.text;
}

void lwoClipData(LwoStream& out, uint32_t index, const std::string& path) {
    out.u4(index);
    out.u4(kIdSTIL);
    // Counts the NUL and the pad: a path of 4 characters gives 6, and so does one of 5. The size
    // is thus even and STIL needs no pad of its own. planImageClips skips paths over 0xFFF0 bytes,
    // which keeps it within a U2.
    size_t size = path.size() + 1 + ((path.size() + 1) & 1);
    out.u2(uint16_t(size));
    out.s0(path);
}

}  // namespace modeler
