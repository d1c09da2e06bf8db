/*
 * Turns MTL text into surface materials, and surface materials back into MTL text. On reading,
 * readObjMaterials splits each library entry into names, loads each file and passes its text to
 * parseMtl, which feeds a MtlReader line by line; the results are then matched to the object's
 * surfaces by name. On writing, companionMtlPath decides whether a library goes beside the OBJ
 * file, and mtlText builds its text. The reader keeps state between lines: a statement applies to
 * the material that the latest `newmtl` opened, so lines must arrive in file order.
 */
#include "modeler/formats/obj/mtl_io.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "modeler/formats/common/materials.h"
#include "modeler/formats/common/text_check.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/obj/obj_syntax.h"
#include "modeler/object/name_index.h"

namespace modeler {

namespace fs = std::filesystem;

namespace {

// Options of a map statement: how many values each takes (at most; the
// numbers of -o, -s and -t may stop early), and whether they are words.
struct MapOption {
    std::string_view name;
    int values;
    bool words;
};

// Compares the whole token, case included, so a file name that merely begins with '-' is no option
// and ends the option list in mapFileName. The pointer stays valid because the table is static.
const MapOption* mapOption(std::string_view token) {
    static const MapOption kOptions[] = {
        {"-blendu", 1, true}, {"-blendv", 1, true}, {"-cc", 1, true},     {"-clamp", 1, true},
        {"-imfchan", 1, true}, {"-type", 1, true},  {"-bm", 1, false},    {"-boost", 1, false},
        {"-mm", 2, false},     {"-o", 3, false},    {"-s", 3, false},     {"-t", 3, false},
        {"-texres", 1, false},
    };
    for (const MapOption& option : kOptions)
        if (token == option.name) return &option;
    return nullptr;
}

// The file name of a map statement, after its options: the rest of the
// line, so that a name with blanks stays whole.
std::string_view mapFileName(std::string_view rest) {
    // Each round takes one option with its values, until a token is no option; `before` still
    // includes that token, so the name is returned from its first character. For `-s 1 1 wood
    // grain.png`, -s takes the two numbers, stops at `wood`, and the result is `wood grain.png`.
    for (;;) {
        std::string_view before = rest;
        std::string_view token = nextToken(&rest);
        if (token.empty()) return {};
        const MapOption* option = mapOption(token);
        if (!option) return trimmed(before);
        for (int k = 0; k < option->values; ++k) {
            std::string_view peek = rest;
            std::string_view value = nextToken(&peek);
            double number = 0;
            // Only `peek` has moved past the value so far. Breaking here leaves a non-number in
            // `rest`, where the outer loop reads it as the next option or the file name.
            if (value.empty() || (!option->words && !readObjNumber(value, &number))) break;
            rest = peek;
        }
    }
}

// Holds references to the path and options, so it must not outlive the parseMtl call that makes
// it.
struct MtlReader {
    const std::string& path;
    const ObjectFileOptions& options;
    size_t lineNumber = 0;
    std::vector<NamedMaterial> materials;

    void warn(const std::string& problem) {
        addFileNote(options, true, path + ":" + std::to_string(lineNumber) + ": " + problem + "; the line is passed over");
    }

    // Reads up to `count` numbers and ignores any tokens after them. On false a warning has been
    // given and `values` may be partly overwritten, so callers use them only on true.
    bool numbers(std::string_view rest, size_t count, const char* what, double* values) {
        size_t n = 0;
        for (std::string_view token = nextToken(&rest); !token.empty() && n < count; token = nextToken(&rest))
            if (!readObjNumber(token, &values[n++])) return warn(std::string("malformed number in ") + what), false;
        // One value stands for all three (`Kd 0.5`), as readers take it.
        if (n == 1)
            for (size_t k = 1; k < count; ++k) values[k] = values[0];
        if (n == 0) return warn(std::string(what) + " gives no value"), false;
        return true;
    }

    void line(std::string_view text) {
        size_t hash = text.find('#');
        std::string_view rest = text.substr(0, hash);
        std::string_view keyword = nextToken(&rest);
        if (keyword == "newmtl") {
            // A repeated name opens a second entry instead of reopening the first;
            // readObjMaterials assigns entries in order, so the last one wins.
            materials.push_back({std::string(trimmed(rest)), {}});
            return;
        }
        // Statements ahead of the first `newmtl` have no material to go to and are dropped without
        // a note.
        if (materials.empty()) return;
        Material& m = materials.back().material;
        double v[3];
        // numbers() runs only once its keyword matches, and when it fails the remaining
        // comparisons do not match either, so the material stays unchanged. Specular is a single
        // number here, the largest channel: `Ks 0.2 0.5 0.3` gives 0.5. `d` and `Tr` set the same
        // field from opposite ends, `d 0.25` giving transparency 0.75 and `Tr 0.25` giving 0.25;
        // the later line wins.
        if (keyword == "Kd" && numbers(rest, 3, "Kd", v)) m.color = Float3{float(v[0]), float(v[1]), float(v[2])};
        else if (keyword == "Ke" && numbers(rest, 3, "Ke", v)) m.emission = Float3{float(v[0]), float(v[1]), float(v[2])};
        else if (keyword == "Ks" && numbers(rest, 3, "Ks", v)) m.specular = float(std::max({v[0], v[1], v[2]}));
        else if (keyword == "Ns" && numbers(rest, 1, "Ns", v)) m.glossiness = glossinessFromShininess(v[0]);
        else if (keyword == "d" && numbers(rest, 1, "d", v)) m.transparency = float(1.0 - v[0]);
        else if (keyword == "Tr" && numbers(rest, 1, "Tr", v)) m.transparency = float(v[0]);
        else if (keyword == "map_Kd") {
            std::string_view name = mapFileName(rest);
            if (name.empty()) return warn("map_Kd names no file");
            SurfaceImage image;
            image.path = std::string(name);
            // Both forms are kept: mtlText writes the resolved path relative to the new library,
            // and falls back on the path as written when the resolved one is empty.
            image.resolved = resolveNamedPath(image.path, path);
            m.colorImage = std::move(image);
        }
    }
};

std::string floatText(float value) {
    char text[32];
    // Without a precision, to_chars gives the shortest digits that read back as the same float,
    // with '.' whatever the locale: 0.1f becomes "0.1".
    auto [end, failed] = std::to_chars(text, text + sizeof text, value);
    return failed == std::errc() ? std::string(text, end) : "0";
}

void colorLine(std::string* out, const char* keyword, const Float3& color) {
    *out += keyword;
    for (float channel : color) *out += " " + floatText(channel);
    *out += '\n';
}

// The libraries an `mtllib` line names: the whole rest when it is one file
// beside the OBJ (Blender writes names with blanks as they are), else each word.
std::vector<std::string> libraryNames(const std::string& names, const std::string& objPath) {
    if (fs::exists(resolveNamedPath(names, objPath))) return {names};
    std::vector<std::string> each;
    std::string_view rest = names;
    for (std::string_view token = nextToken(&rest); !token.empty(); token = nextToken(&rest)) each.emplace_back(token);
    return each;
}

}  // namespace

std::vector<NamedMaterial> parseMtl(std::string_view text, const std::string& path, const ObjectFileOptions& options) {
    MtlReader reader{path, options, 0, {}};
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // A last line without a line end is still read; `start` then goes past the size and ends
        // the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++reader.lineNumber;
        reader.line(line);
        start = end + 1;
    }
    return std::move(reader.materials);
}

void readObjMaterials(Object* object, const std::vector<std::string>& libraries, const std::string& objPath,
                      const ObjectFileOptions& options) {
    if (libraries.empty()) return;
    // Built once, before any library is read. Below, only materials are replaced, so names and
    // surface positions hold throughout. The index hands out const surfaces, hence the step back
    // to a writable one through its offset from data().
    const ObjectNames surfaceNames(*object);
    for (const std::string& names : libraries)
        for (const std::string& name : libraryNames(names, objPath)) {
            std::string path = resolveNamedPath(name, objPath);
            std::string text, error;
            if (!readTextFile(path, &text, &error)) {
                addFileNote(options, true,
                            (objPath == "-" ? std::string("stdin") : objPath) + ": material library \"" + name +
                                "\" cannot be read (" + error + "); its surfaces keep the default look");
                // One unreadable library does not stop the rest: the loop goes on to the next
                // name.
                continue;
            }
            // A later library's material of a name wins, as later statements do.
            for (NamedMaterial& named : parseMtl(text, path, options))
                if (const Surface* surface = surfaceNames.surface(named.name))
                    object->surfaces[size_t(surface - object->surfaces.data())].material = std::move(named.material);
        }
}

std::string companionMtlPath(const Object& object, const std::string& objPath) {
    if (objFileMemory(object) || objPath.empty() || objPath == "-") return "";
    bool any = std::any_of(object.surfaces.begin(), object.surfaces.end(),
                           [](const Surface& surface) { return !surface.material.empty(); });
    // Surfaces whose materials are all empty would give a library of bare names, so none is asked
    // for.
    if (!any) return "";
    // An OBJ written under a library's name would be replaced by its library.
    std::string extension = fs::path(objPath).extension().string();
    // Lower case makes `.MTL` count as well; the unsigned char parameter keeps tolower defined for
    // bytes above 127.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".mtl" ? "" : fs::path(objPath).replace_extension(".mtl").string();
}

std::string mtlText(const Object& object, const std::string& mtlPath) {
    std::string out = "# Materials of " + object.name + ", written by QX Shadeloom\n";
    for (const Surface& surface : object.surfaces) {
        const Material& m = surface.material;
        // The unnamed surface is written under the default name. When another surface already has
        // that name, the unnamed one is skipped, since two `newmtl` entries of one name would
        // leave readers with the later.
        if (surface.name.empty() && object.findSurface(kObjDefaultSurface)) continue;
        // The host's default surface is OBJ's default.
        out += "\nnewmtl " + (surface.name.empty() ? std::string(kObjDefaultSurface) : surface.name) + "\n";
        if (std::optional<Float3> color = shownColor(m)) colorLine(&out, "Kd", *color);
        if (m.specular) colorLine(&out, "Ks", {*m.specular, *m.specular, *m.specular});
        if (m.glossiness) out += "Ns " + floatText(float(shininessFromGlossiness(*m.glossiness))) + "\n";
        // Undoes what reading `d` does: transparency 0.25 is written as `d 0.75`. A field that is
        // not set writes no line.
        if (m.transparency) out += "d " + floatText(1.0f - *m.transparency) + "\n";
        if (std::optional<Float3> glow = shownEmission(m)) colorLine(&out, "Ke", *glow);
        if (m.colorImage)
            out += "map_Kd " +
                   (m.colorImage->resolved.empty() ? m.colorImage->path
                                                   : pathRelativeToFile(m.colorImage->resolved, mtlPath)) +
                   "\n";
    }
    return out;
}

}  // namespace modeler
