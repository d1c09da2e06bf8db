/*
 * Builds object files in memory whose bulk is one small thing repeated. The LWO builders share the
 * helpers below: the tag texts come first, then a layer, then geometry on tag 0, "Skin", with the
 * repeated chunks after it unless they are the tags, layers or polygons themselves.
 * degenerateFiles turns a size in megabytes into a count by dividing by the rough number of bytes
 * one item takes, and hands that count to the builder of each kind.
 */
#include "support/degenerate_files.h"

#include "support/lwo_fixture.h"

namespace qxtest {

namespace {

// One triangle on surface "Skin", for the files that are mostly something else.
void addTriangle(LwoFile& file) {
    IffData points;
    points.f4(0).f4(0).f4(0).f4(1).f4(0).f4(0).f4(0).f4(1).f4(0);
    IffData polygons;
    polygons.id("FACE").u2(3).vx(0).vx(1).vx(2);
    IffData tag;
    tag.id("SURF").vx(0).u2(0);
    file.chunk("PNTS", points).chunk("POLS", polygons).chunk("PTAG", tag);
}

IffData layer(uint16_t number) {
    IffData data;
    data.u2(number).u2(0).f4(0).f4(0).f4(0).s0("");
    return data;
}

// "Skin" holds index 0 whatever the count, since addTriangle's PTAG points there; a count of 3
// with stem "t" gives Skin, t1, t2.
IffData tagTexts(size_t count, const std::string& stem) {
    IffData texts;
    texts.s0("Skin");
    for (size_t i = 1; i < count; ++i) texts.s0(stem + std::to_string(i));
    return texts;
}

DegenerateFile lwo(const std::string& what, const LwoFile& file, double timesItsSize = 8) {
    return {what, ".lwo", file.bytes(), timesItsSize};
}

}  // namespace

std::vector<DegenerateFile> degenerateFiles(double megabytes) {
    const size_t bytes = size_t(megabytes * 1e6);
    std::vector<DegenerateFile> files;

    LwoFile empty;
    empty.chunk("TAGS", tagTexts(1, "")).chunk("LAYR", layer(0));
    addTriangle(empty);
    // An empty chunk is just its 8-byte header, the id and a size of 0, hence bytes / 8 of them.
    for (size_t i = 0; i < bytes / 8; ++i) empty.chunk("ZZZZ", IffData{});
    files.push_back(lwo("many empty chunks", empty));

    files.push_back(manyLayersLwo(bytes / 26));

    LwoFile tiny;
    tiny.chunk("TAGS", tagTexts(1, "")).chunk("LAYR", layer(0));
    {
        // A strip: each triangle adds a point, as fine meshes do.
        size_t count = bytes / 24;
        // A triangle costs a 12-byte point, 2 + 3 * 2 bytes of polygon and 2 + 2 of tag, 24 in
        // all; indices from 0xFF00 on take four bytes each and add to that.
        IffData points, polygons, tags;
        for (size_t i = 0; i < count + 2; ++i) points.f4(float(i / 2)).f4(float(i % 2)).f4(0);
        polygons.id("FACE");
        tags.id("SURF");
        for (size_t i = 0; i < count; ++i) {
            polygons.u2(3).vx(uint32_t(i)).vx(uint32_t(i + 1)).vx(uint32_t(i + 2));
            tags.vx(uint32_t(i)).u2(0);
        }
        tiny.chunk("PNTS", points).chunk("POLS", polygons).chunk("PTAG", tags);
    }
    files.push_back(lwo("many tiny polygons", tiny));

    // As many as PTAG's two-byte indices reach, and the reader takes.
    files.push_back(manyTagsLwo(bytes / 8 < 65536 ? bytes / 8 : 65536));

    files.push_back(manyMapsLwo(bytes / 30));
    files.push_back(manySurfacesLwo(bytes / 40));
    files.push_back(manyMaterialsObj(bytes / 40));

    // Arrays in arrays as the value of a key the reader does not know.
    size_t depth = bytes / 2 < 100000 * size_t(megabytes) ? bytes / 2 : 100000 * size_t(megabytes);
    // At 2 MB, bytes / 2 would be 1000000 levels, but the cap gives 200000.
    files.push_back({"deeply nested JSON", ".json",
                     "{\"name\": \"deep\", \"extra\": " + std::string(depth, '[') + std::string(depth, ']') + "}"});

    std::string line = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    while (line.size() < bytes) line += " 1 2 3";
    files.push_back({"one huge OBJ line", ".obj", line + "\n", 32});
    return files;
}

DegenerateFile manyLayersLwo(size_t count) {
    LwoFile file;
    file.chunk("TAGS", tagTexts(1, ""));
    // The number field has two bytes, so numbering starts again at 0 after 65535. The triangle
    // follows the last layer and so belongs to it.
    for (size_t i = 0; i < count; ++i) file.chunk("LAYR", layer(uint16_t(i)));
    addTriangle(file);
    return lwo("many layers", file, 32);
}

DegenerateFile manyTagsLwo(size_t count) {
    LwoFile file;
    file.chunk("TAGS", tagTexts(count, "t")).chunk("LAYR", layer(0));
    addTriangle(file);
    return lwo("many tags", file);
}

DegenerateFile manyMapsLwo(size_t count) {
    LwoFile file;
    file.chunk("TAGS", tagTexts(1, "")).chunk("LAYR", layer(0));
    addTriangle(file);
    for (size_t i = 0; i < count; ++i) {
        IffData map;
        // i % 3 keeps the index on one of the triangle's three points.
        map.id("WGHT").u2(1).s0("w" + std::to_string(i)).vx(uint32_t(i % 3)).f4(0.5f);
        file.chunk("VMAP", map);
    }
    return lwo("many maps of one value", file, 32);
}

DegenerateFile manySurfacesLwo(size_t count) {
    LwoFile file;
    file.chunk("TAGS", tagTexts(1, "")).chunk("LAYR", layer(0));
    addTriangle(file);
    for (size_t i = 0; i < count; ++i) {
        IffData surface;
        surface.s0(i == 0 ? "Skin" : "s" + std::to_string(i)).s0("");
        file.chunk("SURF", surface);
    }
    return lwo("many surfaces", file, 32);
}

DegenerateFile manyMaterialsObj(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        std::string x = std::to_string(i);
        // Negative indices count back from the newest vertex, so each face uses the three just
        // written.
        text += "v " + x + " 0 0\nv " + x + " 1 0\nv " + x + " 0 1\nusemtl m" + x + "\nf -3 -2 -1\n";
    }
    return {"many materials", ".obj", text, 32};
}

}  // namespace qxtest
