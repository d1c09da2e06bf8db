/*
 * Writes LWO2 files by appending big-endian values to byte strings, and takes such files apart
 * again for comparison. Data is built up by chained calls, wrapped with an id and a size as a
 * sub-chunk or chunk, and given the FORM header last, when the total size is known. The two
 * fixtures at the end are made this way, and their chunk order matters because polygon tags refer
 * to the polygon chunk before them.
 */
#include "support/lwo_fixture.h"

#include <cstring>

namespace qxtest {

// Takes exactly four characters, which is why shorter ids are written with a trailing space, as in
// "RGB ".
IffData& IffData::id(const char* four) {
    bytes.append(four, 4);
    return *this;
}
IffData& IffData::u2(uint16_t v) {
    bytes += char(v >> 8);
    bytes += char(v);
    return *this;
}
IffData& IffData::u4(uint32_t v) {
    u2(uint16_t(v >> 16));
    return u2(uint16_t(v));
}
// Copies the bit pattern rather than converting the value, so 1.0f is written as 3F 80 00 00.
IffData& IffData::f4(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u4(bits);
}
// A first byte of FF marks the 4-byte form, so the 2-byte form has to end at 0xFEFF.
IffData& IffData::vx(uint32_t index) { return index < 0xFF00 ? u2(uint16_t(index)) : vx4(index); }
// Index 5 becomes FF 00 00 05. The index must fit in 24 bits, or it would run into the marker
// byte.
IffData& IffData::vx4(uint32_t index) { return u4(0xFF000000u | index); }
// The terminating zero counts towards the even length: "Body" takes 5 bytes and gets one more,
// while "0:1" fills 4 and gets none.
IffData& IffData::s0(const std::string& text) {
    bytes += text;
    bytes += '\0';
    if (bytes.size() & 1) bytes += '\0';  // callers keep their data even before a string
    return *this;
}
IffData& IffData::raw(const std::string& data) {
    bytes += data;
    return *this;
}
// The size leaves out both the 6-byte header and the pad byte, and has to fit in 16 bits.
IffData& IffData::subChunk(const char* four, const IffData& data) {
    id(four).u2(uint16_t(data.bytes.size())).raw(data.bytes);
    if (data.bytes.size() & 1) bytes += '\0';
    return *this;
}

LwoFile& LwoFile::chunk(const char* four, const IffData& data) {
    IffData header;
    header.id(four).u4(uint32_t(data.bytes.size()));
    body += header.bytes + data.bytes;
    if (data.bytes.size() & 1) body += '\0';
    return *this;
}

// The FORM size counts the "LWO2" id and the chunks, but not the 8 bytes of "FORM" and the size
// itself, hence the 4.
std::string LwoFile::bytes() const {
    IffData form;
    form.id("FORM").u4(uint32_t(body.size() + 4)).id("LWO2");
    return form.bytes + body;
}

std::vector<LwoChunk> lwoChunks(const std::string& file) {
    std::vector<LwoChunk> chunks;
    if (file.size() < 12 || file.compare(0, 4, "FORM") != 0) return chunks;
    auto u4 = [&](size_t at) {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(file.data()) + at;
        return (uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3];
    };
    for (size_t at = 12; at + 8 <= file.size();) {
        // Header, data and pad byte together: 5 data bytes make 8 + 5 + 1 = 14. The minimum cuts a
        // chunk that claims more than is left, so the next start never passes the end of the file.
        size_t size = u4(at + 4), whole = std::min(file.size() - at, 8 + size + (size & 1));
        LwoChunk chunk{file.substr(at, 4), "", file.substr(at, whole)};
        if ((chunk.id == "PTAG" || chunk.id == "VMAP" || chunk.id == "VMAD" || chunk.id == "POLS") && size >= 4)
            chunk.subtype = file.substr(at + 8, 4);
        chunks.push_back(chunk);
        at += whole;
    }
    return chunks;
}

// Walks both lists at once, with i at the first chunk of `before` not yet accounted for. An added
// chunk leaves i where it is, so the next chunk is held against the same old one.
std::vector<std::string> changedLwoChunks(const std::string& before, const std::string& after) {
    std::vector<LwoChunk> a = lwoChunks(before), b = lwoChunks(after);
    std::vector<std::string> changed;
    size_t i = 0;
    for (const LwoChunk& chunk : b) {
        std::string name = chunk.id + (chunk.subtype.empty() ? "" : "/" + chunk.subtype);
        // The order of these tests decides the report. A match one chunk ahead is tried before
        // "changed in place", so that dropping the first of two PTAG chunks reads as "-PTAG" and
        // not as a change to the first and a loss of the second.
        if (i < a.size() && a[i].bytes == chunk.bytes) ++i;
        else if (i + 1 < a.size() && a[i + 1].bytes == chunk.bytes) {
            changed.push_back("-" + a[i].id);
            i += 2;
        }
        else if (i < a.size() && a[i].id == chunk.id && a[i].subtype == chunk.subtype) {
            changed.push_back(name);
            ++i;
        }
        else changed.push_back("+" + name);
    }
    for (; i < a.size(); ++i) changed.push_back("-" + a[i].id);
    return changed;
}

namespace {

// Points 0 to 3 go round the square at z = -1 and 4 to 7 round the one at z = 1 in the same order.
// The face indices below rely on this.
IffData cubePoints() {
    IffData points;
    const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (const auto& c : corners) points.f4(c[0]).f4(c[1]).f4(c[2]);
    return points;
}

// Each face is ordered so that the cross product of its first two edges points out of the cube:
// {0, 3, 2, 1} runs along +y and then +x, which gives -z.
IffData cubeFaces() {
    const uint16_t faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    IffData pols;
    pols.id("FACE");
    for (const auto& f : faces) pols.u2(4).vx(f[0]).vx(f[1]).vx(f[2]).vx(f[3]);
    return pols;
}

IffData bounds(float low, float high) {
    IffData box;
    box.f4(low).f4(low).f4(low).f4(high).f4(high).f4(high);
    return box;
}

IffData textureBlock() {
    IffData header;
    header.s0("\x80").subChunk("CHAN", IffData().id("COLR")).subChunk("ENAB", IffData().u2(1));
    IffData block;
    block.subChunk("IMAP", header).subChunk("PROJ", IffData().u2(5)).subChunk("IMAG", IffData().vx(1));
    return block;
}

}  // namespace

std::string richLwoFixture() {
    LwoFile f;
    IffData tags;
    // Tags are referred to by their place in this list: in the PTAG chunks below 0 is "Body", 2 is
    // "0:1" and 4 is "Handle". A new tag belongs at the end, or those numbers shift.
    for (const char* text : {"Body", "Trim", "0:1", "1:0", "Handle", "0:2"}) tags.s0(text);
    f.chunk("TAGS", tags);
    f.chunk("LAYR", IffData().u2(1).u2(0).f4(0).f4(0).f4(0).s0("base"));
    f.chunk("PNTS", cubePoints());
    f.chunk("BBOX", bounds(-1, 1));
    IffData uv;
    uv.id("TXUV").u2(2).s0("UVMap");
    for (uint16_t p = 0; p < 8; ++p) uv.vx(p).f4(p * 0.125f).f4(1 - p * 0.125f);
    f.chunk("VMAP", uv);
    f.chunk("VMAP", IffData().id("RGBA").u2(4).s0("Paint").vx(0).f4(1).f4(0).f4(0).f4(1).vx(1).f4(0).f4(1).f4(0)
                        .f4(0.5f));
    f.chunk("VMAP", IffData().id("RGB ").u2(3).s0("Tint").vx(1).f4(0.5f).f4(0.25f).f4(1).vx(6).f4(0).f4(1).f4(0));
    f.chunk("VMAP", IffData().id("WGHT").u2(1).s0("Weight").vx(2).f4(0.25f).vx(3).f4(0.75f));
    f.chunk("POLS", cubeFaces());
    f.chunk("PTAG", IffData().id("SURF").vx(0).u2(0).vx(1).u2(0).vx(2).u2(0).vx(3).u2(0).vx(4).u2(1).vx(5).u2(1));
    // Polygons 3 to 5 get no SmGr tag, so the file has tagged and untagged polygons side by side.
    f.chunk("PTAG", IffData().id("SmGr").vx(0).u2(2).vx(1).u2(2).vx(2).u2(3));
    f.chunk("PTAG", IffData().id("PART").vx(4).u2(4).vx(5).u2(4));
    // Out of polygon order and with 4-byte indices, as another writer may have it.
    f.chunk("VMAD", IffData().id("TXUV").u2(2).s0("UVMap").vx4(5).vx4(1).f4(0.5f).f4(0.5f).vx4(0).vx4(0).f4(0.1f)
                        .f4(0.9f));
    // The first entry has 4-byte indices and the second 2-byte ones, so a reader must decide the
    // width index by index.
    f.chunk("VMAD", IffData().id("RGB ").u2(3).s0("Tint").vx4(2).vx4(4).f4(1).f4(1).f4(0).vx(0).vx(0).f4(0).f4(0)
                        .f4(1));
    f.chunk("POLS", IffData().id("SUBD").u2(4).vx(0).vx(1).vx(2).vx(3));
    // Polygon numbers start again at 0 with each POLS chunk, so this tags the SUBD polygon and not
    // the first cube face.
    f.chunk("PTAG", IffData().id("SURF").vx(0).u2(0));
    // The low 10 bits are the point count and the upper 6 hold flags: (3 << 10) | 3 is 0x0C03,
    // three points with flags 3.
    f.chunk("POLS", IffData().id("CURV").u2(uint16_t((3 << 10) | 3)).vx(4).vx(5).vx(6));
    f.chunk("PTAG", IffData().id("SURF").vx(0).u2(1));
    f.chunk("LAYR", IffData().u2(2).u2(1).f4(1).f4(2).f4(3).s0("detail").u2(1));
    f.chunk("PNTS", IffData().f4(0).f4(0).f4(3).f4(1).f4(0).f4(3).f4(0).f4(1).f4(3));
    f.chunk("BBOX", IffData().f4(0).f4(0).f4(3).f4(1).f4(1).f4(3));
    f.chunk("POLS", IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
    f.chunk("PTAG", IffData().id("SURF").vx(0).u2(1));
    f.chunk("PTAG", IffData().id("SmGr").vx(0).u2(5));
    f.chunk("CLIP", IffData().u4(1).subChunk("STIL", IffData().s0("images/wood.png")));
    f.chunk("ENVL", IffData().vx(1).subChunk("TYPE", IffData().u2(0x0401)).subChunk("PRE ", IffData().u2(1))
                        .subChunk("KEY ", IffData().f4(0).f4(1)).subChunk("SPAN", IffData().id("TCB ").f4(0).f4(0).f4(0)));
    f.chunk("ZZZQ", IffData().raw("abcde"));
    f.chunk("SURF", IffData().s0("Body").s0("").subChunk("COLR", IffData().f4(0.8f).f4(0.6f).f4(0.4f).vx(0))
                        .subChunk("SMAN", IffData().f4(1.0f)).subChunk("BLOK", textureBlock()));
    f.chunk("SURF", IffData().s0("Trim").s0("").subChunk("SMAN", IffData().f4(0.5f)).subChunk("DIFF", IffData().f4(1)
                        .vx(0)));
    return f.bytes();
}

std::string cubeLwoFixture() {
    LwoFile f;
    IffData tags;
    for (const char* text : {"Body", "0:1", "1:0"}) tags.s0(text);
    f.chunk("TAGS", tags);
    f.chunk("LAYR", IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0("cube"));
    f.chunk("PNTS", cubePoints());
    f.chunk("BBOX", bounds(-1, 1));
    IffData uv;
    uv.id("TXUV").u2(2).s0("UVMap");
    for (uint16_t p = 0; p < 8; ++p) uv.vx(p).f4(p * 0.125f).f4(0.5f);
    f.chunk("VMAP", uv);
    f.chunk("POLS", cubeFaces());
    f.chunk("PTAG", IffData().id("SURF").vx(0).u2(0).vx(1).u2(0).vx(2).u2(0).vx(3).u2(0).vx(4).u2(0).vx(5).u2(0));
    // Faces 0 to 2 get tag 1, "0:1", face 3 gets tag 2, "1:0", and faces 4 and 5 stay without one.
    f.chunk("PTAG", IffData().id("SmGr").vx(0).u2(1).vx(1).u2(1).vx(2).u2(1).vx(3).u2(2));
    f.chunk("ZZZQ", IffData().raw("xyz"));
    f.chunk("SURF", IffData().s0("Body").s0("").subChunk("SMAN", IffData().f4(1.0f)).subChunk("BLOK", textureBlock()));
    return f.bytes();
}

}  // namespace qxtest
