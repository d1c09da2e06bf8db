/*
 * Turns an Object into JSON text and JSON text back into an Object. Loading first tries the quick
 * reader; when that gives nothing, the text is parsed into a tree by CheckedDocument, and
 * readObjectFile walks the tree in a fixed order: surfaces, then layers, then vertex maps, because
 * polygons name surfaces and map values index the points and polygons of layers. The readers
 * refuse by throwing LoadError, which parseObjectJson turns into a message that names the place.
 * Saving runs checkJsonObject over the whole object before the first character is made, then
 * writeObject sends text through a TextOut, with the long lists made in chunks on threads and
 * joined in order.
 */
#include "modeler/formats/json/json_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <functional>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "host/lw_types.h"
#include "modeler/formats/common/text_check.h"
#include "modeler/formats/json/json_fast_read.h"
#include "modeler/object/name_index.h"
#include "modeler/object/object_texts.h"
#include "modeler/saving/atomic_file.h"
#include "modeler/system/mapped_file.h"
#include "modeler/system/work_progress.h"
#include "modeler/formats/common/file_threads.h"
#include "modeler/formats/common/text_chunks.h"

namespace modeler {

using nlohmann::json;

namespace {

// --- Reading ---------------------------------------------------------------

struct LoadError {
    // Complete with its place in front; parseObjectJson hands it on as it is and loadJsonText puts
    // the file's name before it.
    std::string message;
};

// Does not return, so the readers use a value straight after its test without an else, and
// readSelectionMode can end in this call. An empty place stands for the root of the document and
// gets no colon.
[[noreturn]] void fail(const std::string& place, const std::string& problem) {
    throw LoadError{place.empty() ? problem : place + ": " + problem};
}

// The root's place is the empty text, so its keys get no leading dot: "" and "layers" give
// "layers", while "layers[0]" and "name" give "layers[0].name".
std::string at(const std::string& place, const std::string& key) {
    return place.empty() ? key : place + "." + key;
}

std::string at(const std::string& place, size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

// Goes by how the parser stored the value, not by its size: 3.0 is kept as a floating number and
// so is called fractional. Signed and unsigned whole numbers share the default case.
const char* typeName(const json& value) {
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a text";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::number_float: return "a fractional number";
    default: return "a number";
    }
}

// The message is put together only when the test has failed, as this runs for each number of a
// file.
void expect(const json& value, bool ok, const std::string& place, const char* wanted) {
    if (!ok) fail(place, std::string("expected ") + wanted + ", found " + typeName(value));
}

// Every key of an object must be one the format knows: a misspelt key would
// otherwise be ignored and its value silently lost.
void onlyKeys(const json& object, std::initializer_list<const char*> keys, const std::string& place) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = std::any_of(keys.begin(), keys.end(), [&](const char* k) { return it.key() == k; });
        if (!known) fail(at(place, it.key()), "unknown key");
    }
}

// Null when the key is absent; a key given as null yields a pointer to a null value, which the
// readers refuse except for "normalMap". The pointer leads into the tree and holds only as long as
// the tree does. Callers make sure of an object first with readObject, since onlyKeys asks the
// iterators for keys.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string readText(const json& value, const std::string& place) {
    expect(value, value.is_string(), place, "a text");
    return value.get<std::string>();
}

bool readBool(const json& value, const std::string& place) {
    expect(value, value.is_boolean(), place, "true or false");
    return value.get<bool>();
}

// Whole numbers are taken too. Beyond 2^53 they are rounded to the nearest double.
double readNumber(const json& value, const std::string& place) {
    expect(value, value.is_number(), place, "a number");
    return value.get<double>();
}

// The three texts stand for values JSON has no number for. Other texts are refused and not parsed,
// so "1.5" in quotes is an error.
float readFloat(const json& value, const std::string& place) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (text == "NaN") return std::numeric_limits<float>::quiet_NaN();
        if (text == "Infinity") return std::numeric_limits<float>::infinity();
        if (text == "-Infinity") return -std::numeric_limits<float>::infinity();
        fail(place, "expected a number, \"NaN\", \"Infinity\" or \"-Infinity\", found \"" + text + "\"");
    }
    // Read as a double first, so that the range can be tested before the value is narrowed.
    double number = readNumber(value, place);
    // Half a unit in the last place above the largest float: from here on a
    // value would round to infinity.
    const double limit = double(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
    // The largest float is 2^128 - 2^104, so the limit is 2^128 - 2^103, which a double holds
    // exactly. 3.4028235e38 lies a little above the largest float but below the limit and rounds
    // down to it; the limit itself would round to infinity, hence "at least" and not "above".
    if (std::fabs(number) >= limit)
        fail(place, "value " + value.dump() + " is beyond the range of a float");
    // The small end has no test: 1e-50 becomes 0 without a message.
    return float(number);
}

// Judged by the parsed kind, so 3.0 is refused though its value is whole, and so is a number of
// 2^64 or more, which the parser keeps as a double. The signed branch is there for "-0", which is
// parsed as a signed 0.
uint64_t readIndex(const json& value, const std::string& place) {
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<int64_t>() >= 0))
        fail(place, std::string("expected a non-negative whole number, found ") +
                        (value.is_number() ? value.dump() : typeName(value)));
    return value.get<uint64_t>();
}

// The limit is exclusive, so an empty list refuses every index. It must not exceed 2^32, or the
// cast at the end could cut the index. The caller makes limitText, so that a long list can make it
// once before its loop.
uint32_t readIndexBelow(const json& value, size_t limit, const std::string& place, const char* what,
                        const std::string& limitText) {
    uint64_t index = readIndex(value, place);
    if (index >= limit)
        fail(place, std::string(what) + " index " + std::to_string(index) + " out of range (" + limitText + ")");
    return uint32_t(index);
}

// Gives "1 point" but "0 points" and "2 points".
std::string count(size_t n, const char* thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Returns its own argument, so that a caller can check and bind an element in one line, as the
// vertex map entries do.
const json& readArray(const json& value, const std::string& place) {
    expect(value, value.is_array(), place, "an array");
    return value;
}

const json& readObject(const json& value, const std::string& place) {
    expect(value, value.is_object(), place, "an object");
    return value;
}

void readHostVersion(const json& value, const std::string& place, Object& object) {
    std::string text = readText(value, place);
    unsigned major = 0, minor = 0;
    size_t dot = text.find('.');
    // At most two digits a part, so std::stoul below cannot throw: it gets neither an empty text
    // nor a number too large.
    auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 2 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Split at the first dot. "9." fails for its empty second part, and "9.5.1" because "5.1" is
    // not all digits. Leading zeros pass: "09.5" is read as 9.5.
    if (dot == std::string::npos || !digits(text.substr(0, dot)) || !digits(text.substr(dot + 1)))
        fail(place, "expected a version \"MAJOR.MINOR\" such as \"9.5\" or \"11.0\", found \"" + text + "\"");
    major = unsigned(std::stoul(text.substr(0, dot)));
    minor = unsigned(std::stoul(text.substr(dot + 1)));
    // Two digits allow up to 99, so the range needs a test of its own. The object is changed only
    // after both parts have passed.
    if (major > 15 || minor > 15) fail(place, "major and minor version must each be at most 15");
    object.hostMajor = major;
    object.hostMinor = minor;
}

SelectionMode readSelectionMode(const json& value, const std::string& place) {
    std::string text = readText(value, place);
    if (text == "points") return SelectionMode::Points;
    if (text == "polygons") return SelectionMode::Polygons;
    if (text == "volume") return SelectionMode::Volume;
    fail(place, "expected \"points\", \"polygons\" or \"volume\", found \"" + text + "\"");
}

uint32_t readType(const json& value, const std::string& place) {
    std::string text = readText(value, place);
    std::optional<uint32_t> type = typeFromText(text);
    if (!type) fail(place, "a type is four characters (e.g. \"FACE\"), found \"" + text + "\"");
    return *type;
}

// Exactly three values, so a fourth one for opacity is refused. They are not held to 0 to 1, and
// readFloat's three texts are taken here as well.
Float3 readColour(const json& value, const std::string& place) {
    readArray(value, place);
    if (value.size() != 3) fail(place, "a colour is three numbers (red, green, blue), found " + std::to_string(value.size()));
    return Float3{readFloat(value[0], at(place, 0)), readFloat(value[1], at(place, 1)), readFloat(value[2], at(place, 2))};
}

// Every member optional, as the formats give them.
Material readMaterial(const json& value, const std::string& place) {
    readObject(value, place);
    onlyKeys(value, {"color", "diffuse", "transparency", "luminosity", "emission", "specular", "glossiness", "colorImage"},
             place);
    Material material;
    if (const json* v = member(value, "color")) material.color = readColour(*v, at(place, "color"));
    if (const json* v = member(value, "emission")) material.emission = readColour(*v, at(place, "emission"));
    // The members that are one float each, as a table of key and field. A new one must also be
    // added to the key list above, or onlyKeys refuses it, and to materialText, or saving drops
    // it.
    const std::pair<const char*, std::optional<float> Material::*> scalars[] = {
        {"diffuse", &Material::diffuse},       {"transparency", &Material::transparency},
        {"luminosity", &Material::luminosity}, {"specular", &Material::specular},
        {"glossiness", &Material::glossiness},
    };
    for (const auto& [key, field] : scalars)
        if (const json* v = member(value, key)) material.*field = readFloat(*v, at(place, key));
    // Only "path" is required. "resolved" and "uvMap" keep the defaults of SurfaceImage when they
    // are absent, and without "colorImage" the material's optional stays empty.
    if (const json* image = member(value, "colorImage")) {
        const std::string imagePlace = at(place, "colorImage");
        readObject(*image, imagePlace);
        onlyKeys(*image, {"path", "resolved", "uvMap"}, imagePlace);
        SurfaceImage read;
        const json* path = member(*image, "path");
        if (!path) fail(imagePlace, "an image needs a \"path\"");
        read.path = readText(*path, at(imagePlace, "path"));
        if (const json* v = member(*image, "resolved")) read.resolved = readText(*v, at(imagePlace, "resolved"));
        if (const json* v = member(*image, "uvMap")) read.uvMap = readText(*v, at(imagePlace, "uvMap"));
        material.colorImage = std::move(read);
    }
    return material;
}

Surface readSurface(const json& value, const std::string& place) {
    readObject(value, place);
    onlyKeys(value, {"name", "smoothingAngle", "smoothingAngleDegrees", "normalMap", "material"}, place);
    Surface surface;
    const json* name = member(value, "name");
    if (!name) fail(place, "a surface needs a \"name\"");
    surface.name = readText(*name, at(place, "name"));
    const json* radians = member(value, "smoothingAngle");
    const json* degrees = member(value, "smoothingAngleDegrees");
    // Were both allowed, the one assigned last would win and the other be lost without a word.
    if (radians && degrees) fail(place, "give \"smoothingAngle\" (radians) or \"smoothingAngleDegrees\", not both");
    if (radians) surface.smoothingAngle = readNumber(*radians, at(place, "smoothingAngle"));
    if (degrees)
        surface.smoothingAngle = readNumber(*degrees, at(place, "smoothingAngleDegrees")) * 3.14159265358979323846 / 180.0;
    // The parser refuses numbers beyond a double, but the conversion can still overflow: 1e308
    // degrees times pi is infinite before the division by 180 could bring it back. The message
    // names the key that was given.
    if (!std::isfinite(surface.smoothingAngle))
        fail(at(place, radians ? "smoothingAngle" : "smoothingAngleDegrees"), "the angle is beyond the range of a number");
    // Null is how writeObject spells a surface without a normal map, so here alone it counts the
    // same as an absent key.
    if (const json* map = member(value, "normalMap"); map && !map->is_null())
        surface.normalMap = readText(*map, at(place, "normalMap"));
    if (const json* material = member(value, "material")) surface.material = readMaterial(*material, at(place, "material"));
    return surface;
}

// Stays in doubles, so the float limit does not apply. The values in the braces are read from left
// to right, so the first bad coordinate is the one reported. Pivots are read with it too.
Vec3 readPosition(const json& value, const std::string& place) {
    readArray(value, place);
    if (value.size() != 3) fail(place, "a point is [x, y, z], found " + count(value.size(), "value"));
    return {readNumber(value[0], at(place, 0)), readNumber(value[1], at(place, 1)),
            readNumber(value[2], at(place, 2))};
}

// Checks a polygon against what is already read: the layer's points must be complete and
// `surfaces` must hold the names of the whole file.
NewPolygon readPolygon(const json& value, const std::string& place, const Layer& layer, const NameIndex& surfaces) {
    readObject(value, place);
    onlyKeys(value, {"type", "points", "surface", "selected", "tags", "flags"}, place);
    NewPolygon polygon;
    // The type of a polygon that gives none. The writer gives one for each polygon, so this serves
    // texts written by others.
    polygon.type = kTypeFACE;
    if (const json* type = member(value, "type")) polygon.type = readType(*type, at(place, "type"));
    const json* points = member(value, "points");
    if (!points) fail(place, "a polygon needs \"points\"");
    std::string pointsPlace = at(place, "points");
    readArray(*points, pointsPlace);
    // An empty list is refused, but one or two points pass: the least is one, whatever the
    // polygon's type.
    if (points->empty()) fail(pointsPlace, "a polygon needs at least one point");
    std::string limit = "layer has " + count(layer.points.size(), "point");
    for (size_t i = 0; i < points->size(); ++i)
        polygon.points.push_back(readIndexBelow((*points)[i], layer.points.size(), at(pointsPlace, i), "point", limit));
    const json* surface = member(value, "surface");
    if (!surface) fail(place, "a polygon needs a \"surface\"");
    polygon.surface = readText(*surface, at(place, "surface"));
    // Found by name, so a file without a "surfaces" list cannot hold a polygon at all.
    if (!surfaces.contains(polygon.surface))
        fail(at(place, "surface"), "unknown surface \"" + polygon.surface + "\" (not in \"surfaces\")");
    if (const json* selected = member(value, "selected")) polygon.selected = readBool(*selected, at(place, "selected"));
    if (const json* flags = member(value, "flags")) {
        uint64_t bits = readIndex(*flags, at(place, "flags"));
        // 0x3F is 63, the lowest six bits. Tested on the 64-bit value, before the cast to 16 bits
        // could hide higher ones: 65536 would be cut to 0.
        if (bits > 0x3F) fail(at(place, "flags"), "the host keeps six polygon flag bits (0 to 63), found " + std::to_string(bits));
        polygon.flags = uint16_t(bits);
    }
    if (const json* tags = member(value, "tags")) {
        std::string tagsPlace = at(place, "tags");
        readObject(*tags, tagsPlace);
        // The keys are the tag types themselves, so they cannot go through onlyKeys; each is held
        // to the four-character form instead.
        for (auto it = tags->begin(); it != tags->end(); ++it) {
            std::string tagPlace = at(tagsPlace, it.key());
            std::optional<uint32_t> type = typeFromText(it.key());
            if (!type) fail(tagPlace, "a tag type is four characters (e.g. \"SmGr\")");
            if (!it->is_string()) fail(tagPlace, std::string("a tag is text, found ") + typeName(*it));
            polygon.tags[*type] = it->get<std::string>();
        }
    }
    return polygon;
}

// Members are looked up by key, so their order in the text does not matter. Their order here does:
// the selection and the polygons are checked against the points.
Layer readLayer(const json& value, const std::string& place, const NameIndex& surfaces) {
    readObject(value, place);
    onlyKeys(value, {"name", "foreground", "points", "pointSelection", "polygons", "number", "hidden", "pivot", "parent"},
             place);
    Layer layer;
    if (const json* name = member(value, "name")) layer.name = readText(*name, at(place, "name"));
    if (const json* fg = member(value, "foreground")) layer.foreground = readBool(*fg, at(place, "foreground"));
    // The host's own layer settings, as LWO files carry them.
    auto layerNumber = [&](const char* key) {
        // Takes what member() returns without testing it, so this may be called only for a key
        // that is there, as both uses below make sure.
        uint64_t number = readIndex(*member(value, key), at(place, key));
        if (number > 0xFFFF) fail(at(place, key), "layer numbers go from 0 to 65535, found " + std::to_string(number));
        return uint16_t(number);
    };
    if (member(value, "number")) layer.number = layerNumber("number");
    if (const json* hidden = member(value, "hidden")) layer.hidden = readBool(*hidden, at(place, "hidden"));
    if (const json* pivot = member(value, "pivot")) layer.pivot = readPosition(*pivot, at(place, "pivot"));
    if (member(value, "parent")) layer.parent = layerNumber("parent");
    if (const json* points = member(value, "points")) {
        std::string pointsPlace = at(place, "points");
        readArray(*points, pointsPlace);
        layer.points.reserve(points->size());
        // Each point starts unselected; "pointSelection" then sets the flag on the points it
        // lists.
        for (size_t i = 0; i < points->size(); ++i)
            layer.points.push_back({readPosition((*points)[i], at(pointsPlace, i)), false});
    }
    if (const json* selection = member(value, "pointSelection")) {
        std::string selectionPlace = at(place, "pointSelection");
        readArray(*selection, selectionPlace);
        std::string limit = "layer has " + count(layer.points.size(), "point");
        // An index listed twice only sets the same flag again, so duplicates are no error here.
        for (size_t i = 0; i < selection->size(); ++i)
            layer.points[readIndexBelow((*selection)[i], layer.points.size(), at(selectionPlace, i), "point", limit)]
                .selected = true;
    }
    if (const json* polygons = member(value, "polygons")) {
        std::string polygonsPlace = at(place, "polygons");
        readArray(*polygons, polygonsPlace);
        layer.polygons.reserve(polygons->size());
        for (size_t i = 0; i < polygons->size(); ++i) {
            reportProgress(i, polygons->size());
            // The layer is passed while it is still being filled. readPolygon looks only at its
            // points, which are complete by now, and not at the polygons added so far.
            layer.polygons.add(readPolygon((*polygons)[i], at(polygonsPlace, i), layer, surfaces));
        }
    }
    return layer;
}

// The map's `dimension` values from `first` on; the unused ones are 0.
Float3 readValue(const json& entry, size_t first, int32_t dimension, const std::string& place) {
    Float3 value{};
    // The entry must have at least `first` + `dimension` elements, as a const json array does not
    // check its index; both callers compare the size beforehand. For a corner value of dimension
    // 2, `first` is 3, and entry[3] and entry[4] go to value[0] and value[1].
    for (int32_t k = 0; k < dimension; ++k) value[size_t(k)] = readFloat(entry[first + size_t(k)], at(place, first + size_t(k)));
    return value;
}

// "x, y" for a map of two values.
std::string valueNames(int32_t dimension) {
    // Three names, so the dimension must be 3 at most; readVertexMap has tested that before it
    // builds a message with them.
    static const char* names[] = {"x", "y", "z"};
    std::string text;
    for (int32_t k = 0; k < dimension; ++k) text += std::string(k ? ", " : "") + names[k];
    return text;
}

// Needs the layers complete with points and polygons, since each value is checked against the
// layer, point and polygon it names.
VertexMap readVertexMap(const json& value, const std::string& place, const Object& object) {
    readObject(value, place);
    onlyKeys(value, {"type", "name", "dimension", "pointValues", "cornerValues"}, place);
    VertexMap map;
    const json* type = member(value, "type");
    const json* name = member(value, "name");
    if (!type || !name) fail(place, "a vertex map needs a \"type\" and a \"name\"");
    map.type = readType(*type, at(place, "type"));
    map.name = readText(*name, at(place, "name"));
    // Read before the values, whose length depends on it. Without the key, the default of
    // VertexMap holds.
    if (const json* dimension = member(value, "dimension")) {
        uint64_t d = readIndex(*dimension, at(place, "dimension"));
        if (d < 1 || d > 3)
            fail(at(place, "dimension"), "the stand-in holds vertex maps of dimension 1 to 3, found " + std::to_string(d));
        map.dimension = int32_t(d);
    }
    const size_t d = size_t(map.dimension);
    std::string layersLimit = "object has " + count(object.layers.size(), "layer");
    if (const json* values = member(value, "pointValues")) {
        std::string valuesPlace = at(place, "pointValues");
        readArray(*values, valuesPlace);
        for (size_t i = 0; i < values->size(); ++i) {
            std::string entryPlace = at(valuesPlace, i);
            const json& entry = readArray((*values)[i], entryPlace);
            // Two indices and then the values: a map of dimension 2 wants four elements, as in [0,
            // 17, 0.5, 0.25].
            if (entry.size() != 2 + d)
                fail(entryPlace, "a point value is [layer, point, " + valueNames(map.dimension) + "], found " +
                                     count(entry.size(), "value"));
            uint32_t layer = readIndexBelow(entry[0], object.layers.size(), at(entryPlace, 0), "layer", layersLimit);
            // The limit for the point is that of the layer just read, so the layer's index has to
            // be checked first.
            size_t points = object.layers[layer].points.size();
            uint32_t point = readIndexBelow(entry[1], points, at(entryPlace, 1), "point", "layer has " + count(points, "point"));
            // emplace leaves a value that is already there as it is and says so in `second`, so
            // the same point twice is refused rather than one value winning.
            if (!map.pointValues.emplace(PointRef{layer, point}, readValue(entry, 2, map.dimension, entryPlace)).second)
                fail(entryPlace, "a second value for layer " + std::to_string(layer) + " point " + std::to_string(point));
        }
    }
    if (const json* values = member(value, "cornerValues")) {
        std::string valuesPlace = at(place, "cornerValues");
        readArray(*values, valuesPlace);
        for (size_t i = 0; i < values->size(); ++i) {
            reportProgress(i, values->size());
            std::string entryPlace = at(valuesPlace, i);
            const json& entry = readArray((*values)[i], entryPlace);
            // Three indices and then the values, so five elements for a map of dimension 2.
            if (entry.size() != 3 + d)
                fail(entryPlace, "a corner value is [layer, point, polygon, " + valueNames(map.dimension) +
                                     "], found " + count(entry.size(), "value"));
            uint32_t layer = readIndexBelow(entry[0], object.layers.size(), at(entryPlace, 0), "layer", layersLimit);
            const Layer& l = object.layers[layer];
            uint32_t point = readIndexBelow(entry[1], l.points.size(), at(entryPlace, 1), "point",
                                            "layer has " + count(l.points.size(), "point"));
            uint32_t polygon = readIndexBelow(entry[2], l.polygons.size(), at(entryPlace, 2), "polygon",
                                              "layer has " + count(l.polygons.size(), "polygon"));
            // Point and polygon may both be in range and still not belong together, so the point
            // is looked up among the polygon's own.
            const auto& corners = l.polygons[polygon].points;
            if (std::find(corners.begin(), corners.end(), point) == corners.end())
                fail(entryPlace, "polygon " + std::to_string(polygon) + " has no point " + std::to_string(point));
            if (!map.cornerValues.emplace(CornerRef{layer, point, polygon}, readValue(entry, 3, map.dimension, entryPlace)).second)
                fail(entryPlace, "a second value for layer " + std::to_string(layer) + " point " +
                                     std::to_string(point) + " polygon " + std::to_string(polygon));
        }
    }
    return map;
}

// Every member is optional: "{}" is a valid file and gives an Object with its defaults. The place
// of the root is the empty text.
Object readObjectFile(const json& root) {
    readObject(root, "");
    onlyKeys(root, {"hostVersion", "coreLibrary", "selectionMode", "name", "surfaces", "layers", "vertexMaps"}, "");
    Object object;
    if (const json* v = member(root, "hostVersion")) readHostVersion(*v, "hostVersion", object);
    if (const json* v = member(root, "coreLibrary")) object.coreLibrary = readBool(*v, "coreLibrary");
    if (const json* v = member(root, "selectionMode")) object.selectionMode = readSelectionMode(*v, "selectionMode");
    if (const json* v = member(root, "name")) object.name = readText(*v, "name");
    NameIndex surfaceNames;
    if (const json* surfaces = member(root, "surfaces")) {
        readArray(*surfaces, "surfaces");
        for (size_t i = 0; i < surfaces->size(); ++i) {
            Surface surface = readSurface((*surfaces)[i], at("surfaces", i));
            // Polygons refer to surfaces by name alone, so with two of one name it could not be
            // told which is meant.
            if (!surfaceNames.add(surface.name, i))
                fail(at(at("surfaces", i), "name"), "a second surface named \"" + surface.name + "\"");
            object.surfaces.push_back(std::move(surface));
        }
    }
    if (const json* layers = member(root, "layers")) {
        readArray(*layers, "layers");
        for (size_t i = 0; i < layers->size(); ++i)
            object.layers.push_back(readLayer((*layers)[i], at("layers", i), surfaceNames));
    }
    // Last, because the values are checked against object.layers. Names are kept together with the
    // type, so two maps may share a name when their types differ.
    if (const json* maps = member(root, "vertexMaps")) {
        readArray(*maps, "vertexMaps");
        NameIndex mapNames;
        for (size_t i = 0; i < maps->size(); ++i) {
            VertexMap map = readVertexMap((*maps)[i], at("vertexMaps", i), object);
            if (!mapNames.add(vertexMapKey(map.type, map.name), i))
                fail(at("vertexMaps", i), "a second " + typeText(map.type) + " map named \"" + map.name + "\"");
            object.vertexMaps.push_back(std::move(map));
        }
    }
    return object;
}

// The parser's own wording names its internals; users get the place and the
// character that broke the text.
std::string syntaxProblem(std::string_view text, size_t byte, int id) {
    // `byte` counts the characters read, the offending one included.
    size_t offset = byte == 0 ? 0 : byte - 1;
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') ++line, lineStart = i + 1;
    std::string place = "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
    std::string what;
    // The library's id for a number too large to store. It comes first because the character at
    // the offset is then a plain digit or sign and not the trouble.
    if (id == 406) {
        what = "a number beyond the range of a double";
    } else if (offset >= text.size()) {
        // Beyond the last byte there is no character to show, so blank text is told apart from
        // text that was cut off.
        what = text.find_first_not_of(" \t\r\n") == std::string_view::npos ? "the text is empty"
                                                                             : "the text ends in the middle of a value";
    } else {
        // Unsigned, since with a signed char the bytes from 0x80 up would be negative and fall
        // into the test for control characters. The line break is tested before those because it
        // is one itself.
        unsigned char c = static_cast<unsigned char>(text[offset]);
        char shown[64];
        if (c == '\n') std::snprintf(shown, sizeof shown, "line break (inside a text it must be written \\n)");
        else if (c < 0x20 || c == 0x7F) std::snprintf(shown, sizeof shown, "control character 0x%02X", c);
        else if (c >= 0x80) std::snprintf(shown, sizeof shown, "byte 0x%02X (not UTF-8 text)", c);
        else std::snprintf(shown, sizeof shown, "'%c'", char(c));
        what = std::string("unexpected ") + shown;
    }
    return "not valid JSON at " + place + ": " + what;
}

// Builds the document as the library's own parser does and refuses a key
// given twice in one object (the library would keep the last value and drop
// the first without a word), naming its place as the readers name theirs.
// The library's parser that takes a callback walks the whole enclosing array
// after every object it ends, looking for values the callback dropped: a map
// of millions of corner records took minutes to read. This one hooks the
// events the document builder gets instead.
class CheckedDocument : public nlohmann::detail::json_sax_dom_parser<json> {
    using Builder = nlohmann::detail::json_sax_dom_parser<json>;

public:
    // The second argument makes the builder throw on a syntax error, which is why parseObjectJson
    // need not look at what sax_parse returns.
    explicit CheckedDocument(json& root) : Builder(root, true) {}

    // The parser is a template over the type of its handler, so these methods hide the builder's
    // without being virtual. Each event that ends a value goes through valueDone; one passed
    // straight to the builder would leave the array counts, and so the places in messages, behind.
    bool null() { return valueDone(Builder::null()); }
    bool boolean(bool value) { return valueDone(Builder::boolean(value)); }
    bool number_integer(json::number_integer_t value) { return valueDone(Builder::number_integer(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return valueDone(Builder::number_unsigned(value)); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return valueDone(Builder::number_float(value, text));
    }
    bool string(json::string_t& value) { return valueDone(Builder::string(value)); }
    bool binary(json::binary_t& value) { return valueDone(Builder::binary(value)); }
    bool start_object(std::size_t size) {
        // Tested before the frame is added, so 64 open brackets are taken and the 65th is refused
        // before it costs memory.
        checkDepth();
        frames_.push_back(Frame{true, {}, 0});
        return Builder::start_object(size);
    }
    bool start_array(std::size_t size) {
        checkDepth();
        frames_.push_back(Frame{false, {}, 0});
        return Builder::start_array(size);
    }
    bool key(json::string_t& key) {
        Frame& frame = frames_.back();
        // A plain search through the keys so far, which is cheap for the few keys that objects of
        // this format have.
        if (std::find(frame.keys.begin(), frame.keys.end(), key) != frame.keys.end())
            fail(at(place(), key), "the key \"" + key + "\" is given twice in one object");
        // Also the key of the value that comes next: place() takes the last one of each enclosing
        // object.
        frame.keys.push_back(key);
        return Builder::key(key);
    }
    bool end_object() {
        // The frame goes first, so that valueDone counts the finished object in the array around
        // it. In end_array the other order would add one to the array that has just ended.
        frames_.pop_back();
        return valueDone(Builder::end_object());
    }
    bool end_array() {
        frames_.pop_back();
        return valueDone(Builder::end_array());
    }

private:
    struct Frame {
        bool isObject = false;
        std::vector<std::string> keys;  // of an object, in order
        size_t done = 0;                // values of an array read so far
    };
    // The open objects and arrays, the outermost first. Empty before the root value starts and
    // after it has ended.
    std::vector<Frame> frames_;

    // An object file nests five levels deep (a corner value in a map in the
    // list of maps); text nested far deeper is no object file, and each
    // level would cost memory far beyond its two bytes.
    static constexpr size_t kDeepest = 64;
    void checkDepth() const {
        if (frames_.size() >= kDeepest)
            fail(place(), "values nested more than " + std::to_string(kDeepest) + " levels deep, which no object file holds");
    }

    // A value read whole counts in the array it is an element of.
    bool valueDone(bool accepted) {
        if (!frames_.empty() && !frames_.back().isObject) ++frames_.back().done;
        return accepted;
    }
    // The place of the value being read, as "layers[0].polygons[3]".
    std::string place() const {
        // The innermost frame is left out, so the result is the place of the innermost open
        // container, to which key() adds its key. With frames for the root, "layers" at 0, a
        // layer, "polygons" at 3 and a polygon, the text grows from "layers" to "layers[0]",
        // "layers[0].polygons" and "layers[0].polygons[3]".
        std::string text;
        for (size_t i = 0; i + 1 < frames_.size(); ++i)
            text = frames_[i].isObject ? at(text, frames_[i].keys.back()) : at(text, frames_[i].done);
        return text;
    }
};

// --- Writing ---------------------------------------------------------------

// JSON text of one string; throws nlohmann's type_error on invalid UTF-8.
std::string quoted(const std::string& text) {
    std::string into;
    appendQuoted(into, text);
    return into;
}

// For numbers written singly. The long lists append straight to their chunk's text and so spare a
// string for each number.
std::string number(double value) {
    std::string into;
    appendDoubleNumber(into, value);
    return into;
}

// The float's own shortest text ("0.1", "1e-07"), not the library's text
// of the double nearest it, which reads back too but often in up to 17
// digits (json_numbers.h).
std::string floatNumber(float value) {
    std::string into;
    appendFloatNumber(into, value);
    return into;
}

std::string materialText(const Material& m) {
    std::string text;
    auto add = [&](const char* key, const std::string& value) {
        // The first member brings the opening brace, the later ones a comma. With no member set
        // the brace would be missing, so this is called only for a material that is not empty.
        text += (text.empty() ? "{" : ", ") + quoted(key) + ": " + value;
    };
    auto colour = [](const Float3& c) {
        return "[" + floatNumber(c[0]) + ", " + floatNumber(c[1]) + ", " + floatNumber(c[2]) + "]";
    };
    if (m.color) add("color", colour(*m.color));
    if (m.diffuse) add("diffuse", floatNumber(*m.diffuse));
    if (m.transparency) add("transparency", floatNumber(*m.transparency));
    if (m.luminosity) add("luminosity", floatNumber(*m.luminosity));
    if (m.emission) add("emission", colour(*m.emission));
    if (m.specular) add("specular", floatNumber(*m.specular));
    if (m.glossiness) add("glossiness", floatNumber(*m.glossiness));
    if (m.colorImage)
        add("colorImage", "{\"path\": " + quoted(m.colorImage->path) + ", \"resolved\": " +
                              quoted(m.colorImage->resolved) + ", \"uvMap\": " + quoted(m.colorImage->uvMap) + "}");
    return text + "}";
}

const char* selectionModeText(SelectionMode mode) {
    switch (mode) {
    case SelectionMode::Points: return "points";
    case SelectionMode::Polygons: return "polygons";
    case SelectionMode::Volume: return "volume";
    }
    // Reached only by a value outside the three cases above.
    return "polygons";
}

// "[", the items each on a line of its own after `indent`, "]"; write(i, text)
// appends item i.
template <class Write>
void writeList(TextOut& out, size_t count, const char* indent, Write write) {
    // An empty list becomes "[]" on the same line. An item may itself write a list to the same
    // `out`, as the layers do, so the code goes back to out.text each time.
    out.text += "[";
    for (size_t i = 0; i < count; ++i) {
        out.text += i == 0 ? "\n" : ",\n";
        out.text += indent;
        write(i, out.text);
    }
    // The closing bracket stands two columns left of the items, so `indent` needs at least two
    // characters, or the subtraction would wrap round.
    if (count) out.text += "\n" + std::string(std::char_traits<char>::length(indent) - 2, ' ');
    out.text += "]";
}

// The same for the long lists (points, polygons, values): the items a chunk
// per thread, joined in order; `progress` counts them as they go out.
// makeWriter() gives each chunk a writer of its own, write(i, text), which
// may keep what it has made for the items before (a polygon's surface text).
struct ListChunks {
    // Must be at least 1, as sortedEntries divides by a count of parts derived from it. Both
    // public writers raise 0 to 1.
    unsigned threads = 1;
    size_t items = 16384;  // per chunk
};

template <class MakeWriter>
void writeLongList(TextOut& out, const ListChunks& chunks, size_t count, const char* indent, MakeWriter makeWriter,
                   bool progress = false) {
    out.text += "[";
    const std::string_view lead = indent;
    writeTextInChunksAsMade(
        out, chunks.threads, count, chunks.items,
        [&](size_t first, size_t end, TextOut& chunk) {
            // Made inside the chunk's own call, so the text or position a writer remembers is not
            // shared between threads. What the writers share, the object and the orders, they may
            // only read.
            auto write = makeWriter();
            for (size_t i = first; i < end; ++i) {
                // i counts through the whole list and not the chunk, so only the very first item
                // goes without a comma and the chunks can be joined as they are.
                chunk.text += i == 0 ? "\n" : ",\n";
                chunk.text += lead;
                write(i, chunk.text);
            }
        },
        [&](size_t end) {
            if (progress) reportProgress(end, count);
        });
    if (count) out.text += "\n" + std::string(lead.size() - 2, ' ');
    out.text += "]";
}

void appendIndex(std::string& into, uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion always fits and its error code
    // need not be tested.
    char digits[24];
    into.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The quoted text of a polygon's type, surface or tag, made once for a run
// of polygons that share it (the texts of a table stay where they are).
struct QuotedText {
    const std::string* text = nullptr;
    std::string quoted;
    const std::string& of(const std::string& given) {
        // Compares addresses and not characters. The same address must therefore mean the same
        // text for as long as the writer lives; an equal text at another address is just quoted
        // again.
        if (text != &given) text = &given, quoted.clear(), appendQuoted(quoted, given);
        return quoted;
    }
};

struct QuotedType {
    uint32_t type = 0;
    std::string quoted;
    const std::string& of(uint32_t given) {
        // Quoted text holds at least its two quotes, so an empty one means that nothing has been
        // made yet. The type alone could not tell, as 0 may be a given type.
        if (quoted.empty() || type != given) type = given, quoted.clear(), appendQuoted(quoted, typeText(given));
        return quoted;
    }
};

// A map's values in the order of their keys. They mostly come in that order
// already; else they are sorted a part per thread and the parts merged (keys
// are distinct, so any way gives the one order).
template <class Entry>
std::vector<Entry> sortedEntries(std::vector<Entry> entries, unsigned threads) {
    // Looks at the keys alone; the values have no part in the order.
    auto less = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    // One part for each full 65536 entries, at least one and at most one per thread. 200000
    // entries on 8 threads make 3 parts with the bounds 0, 66666, 133333 and 200000.
    size_t parts = std::min<size_t>(threads, std::max<size_t>(entries.size() / 65536, 1));
    std::vector<size_t> bounds;
    for (size_t k = 0; k <= parts; ++k) bounds.push_back(entries.size() * k / parts);
    // char and not bool: the threads write neighbouring elements at the same time, and a vector of
    // bool would pack them into shared bytes.
    std::vector<char> inOrder(parts);
    forEachOnFileThreads(threads, parts, [&](size_t k) {
        auto first = entries.begin() + ptrdiff_t(bounds[k]), last = entries.begin() + ptrdiff_t(bounds[k + 1]);
        // Each part also compares its first entry with the last one of the part before; otherwise
        // parts in order by themselves could pass while the whole is not.
        inOrder[k] = std::is_sorted(first, last, less) && (k == 0 || first == last || less(first[-1], *first));
    });
    if (std::all_of(inOrder.begin(), inOrder.end(), [](char sorted) { return sorted; })) return entries;
    forEachOnFileThreads(threads, parts, [&](size_t k) {
        std::sort(entries.begin() + ptrdiff_t(bounds[k]), entries.begin() + ptrdiff_t(bounds[k + 1]), less);
    });
    // Each round merges neighbouring runs of `width` parts. With 3 parts, the first round merges
    // parts 0 and 1 and leaves part 2, whose partner is empty because the bounds are capped at
    // `parts`; the second, of width 2, merges that pair with part 2. The merges of a round touch
    // separate ranges and so can run side by side.
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t merges = (parts + 2 * width - 1) / (2 * width);
        forEachOnFileThreads(threads, merges, [&](size_t m) {
            size_t first = bounds[std::min(parts, 2 * width * m)], middle = bounds[std::min(parts, 2 * width * m + width)],
                   last = bounds[std::min(parts, 2 * width * m + 2 * width)];
            std::inplace_merge(entries.begin() + ptrdiff_t(first), entries.begin() + ptrdiff_t(middle),
                               entries.begin() + ptrdiff_t(last), less);
        });
    }
    return entries;
}

// A map's point values in the order of their keys (layer, point), as the
// points that have one, without a copy of the values and without a sort.
// Only for keys within their layers' points.
struct PointOrder {
    struct LayerOrder {
        uint32_t layer = 0;
        size_t first = 0;              // its first value's place in the whole order
        std::vector<uint32_t> points;  // the points with a value, in order
    };
    // Only layers that have a value, by rising index. None is empty, which the walk relies on when
    // it steps to the next one.
    std::vector<LayerOrder> layers;

    // The key at `place`, then walking on from it.
    struct Walk {
        const PointOrder* order = nullptr;
        size_t layer = 0, at = 0;
        // `place` must be below the number of values, or the search runs off the end of the
        // layers. With 5 values in the first layer and 3 in the second, place 6 gives layer 1 and
        // at 1.
        void start(const PointOrder& given, size_t place) {
            order = &given;
            layer = 0;
            while (place >= given.layers[layer].first + given.layers[layer].points.size()) ++layer;
            at = place - given.layers[layer].first;
        }
        // Gives the current key and moves on, so it must be called once for each item, in order,
        // and not after the last value. At the end of a layer it goes over to the next before
        // reading.
        PointRef key() {
            while (at == order->layers[layer].points.size()) ++layer, at = 0;
            return PointRef{order->layers[layer].layer, order->layers[layer].points[at++]};
        }
    };
};

// Marks the points that have a value in a table per layer, then lists the marked ones in index
// order. On false, `order` is still as it was given, and the caller sorts copies instead.
template <class Values>
bool orderPoints(const Object& object, const Values& values, PointOrder* order) {
    // With fewer values than layers a table for each layer is not worth making. It also sends a
    // map without values to the sorting way, where there is then nothing to copy.
    if (object.layers.size() > values.size()) return false;
    std::vector<std::vector<char>> has(object.layers.size());
    for (const auto& [ref, value] : values) {
        if (ref.layer >= object.layers.size() || ref.point >= object.layers[ref.layer].points.size()) return false;
        std::vector<char>& layer = has[ref.layer];
        // Made when the layer's first value turns up. The range test above has shown that the
        // layer has points, so a table still empty afterwards means a layer without values, as the
        // loop below takes it.
        if (layer.empty()) layer.assign(object.layers[ref.layer].points.size(), 0);
        layer[ref.point] = 1;
    }
    size_t placed = 0;
    for (uint32_t l = 0; l < has.size(); ++l) {
        if (has[l].empty()) continue;
        PointOrder::LayerOrder& layer = order->layers.emplace_back();
        layer.layer = l;
        layer.first = placed;
        for (uint32_t p = 0; p < has[l].size(); ++p)
            if (has[l][p]) layer.points.push_back(p);
        // Swapped with an empty one to give the memory back now; clear() would keep it.
        std::vector<char>().swap(has[l]);
        placed += layer.points.size();
    }
    return true;
}

// A map's corner values in the order of their keys (layer, point, polygon)
// without a copy of them: per layer, the polygons of each point's values,
// counted and placed point by point (a twentieth of the memory of copies of
// the values, and no sort). Only for keys within their layers' points.
struct CornerOrder {
    struct LayerOrder {
        uint32_t layer = 0;
        size_t first = 0;                  // its first value's place in the whole order
        // One longer than the layer's points. If three points have 2, 0 and 1 values, this is 0,
        // 2, 2, 3: point 1 starts where point 2 does and so has none.
        std::vector<uint32_t> pointStart;  // by point, where its polygons start; the end last
        std::vector<uint32_t> polygons;
    };
    std::vector<LayerOrder> layers;  // the layers with values, in order

    // The key at `place`, then walking on from it.
    struct Walk {
        const CornerOrder* order = nullptr;
        size_t layer = 0, at = 0;
        uint32_t point = 0;
        void start(const CornerOrder& given, size_t place) {
            order = &given;
            layer = 0;
            while (place >= given.layers[layer].first + given.layers[layer].polygons.size()) ++layer;
            const LayerOrder& here = given.layers[layer];
            at = place - here.first;
            // The last point that starts at or before `at`, which passes over points without
            // values: in 0, 2, 2, 3 with at 2, the first larger start has index 3, so the point is
            // 2 and not 1.
            point = uint32_t(std::upper_bound(here.pointStart.begin(), here.pointStart.end(), at) - here.pointStart.begin() - 1);
        }
        CornerRef key() {
            // Goes round again only at the end of a layer, where the next one is entered from its
            // first point. As with PointOrder, this may be called only while values are left.
            for (;;) {
                const LayerOrder& here = order->layers[layer];
                if (at == here.polygons.size()) {
                    ++layer, at = 0, point = 0;
                    continue;
                }
                while (at >= here.pointStart[point + 1]) ++point;
                return CornerRef{here.layer, point, here.polygons[at++]};
            }
        }
    };
};

// A counting sort: one pass over the values counts them by point, the counts are summed into
// starts, and a second pass puts each polygon in its place. Returns false, before touching
// `order`, when the values are too many for 32-bit starts, fewer than the layers, or have a key
// outside its layer.
bool orderCorners(const Object& object, const CornerValueTable& values, unsigned threads, CornerOrder* order) {
    if (values.size() >= std::numeric_limits<uint32_t>::max() || object.layers.size() > values.size()) return false;
    std::vector<std::vector<uint32_t>> counts(object.layers.size());
    for (const auto& [ref, value] : values) {
        if (ref.layer >= object.layers.size() || ref.point >= object.layers[ref.layer].points.size()) return false;
        std::vector<uint32_t>& layer = counts[ref.layer];
        if (layer.empty()) layer.assign(object.layers[ref.layer].points.size() + 1, 0);
        // Counted one slot further on, so that the sums below turn the counts into starts within
        // the same array.
        ++layer[ref.point + 1];
    }
    size_t placed = 0;
    for (uint32_t l = 0; l < counts.size(); ++l) {
        if (counts[l].empty()) continue;
        CornerOrder::LayerOrder& layer = order->layers.emplace_back();
        layer.layer = l;
        layer.first = placed;
        layer.pointStart = std::move(counts[l]);
        // Counts of 2, 0 and 1 stand here as 0, 2, 0, 1 and become 0, 2, 2, 3. The last element is
        // then the number of values in the layer.
        for (size_t p = 1; p < layer.pointStart.size(); ++p) layer.pointStart[p] += layer.pointStart[p - 1];
        layer.polygons.resize(layer.pointStart.back());
        placed += layer.polygons.size();
    }
    // Placed with the starts as cursors, each left at the next point's start.
    std::vector<size_t> layerOf(object.layers.size(), 0);
    for (size_t k = 0; k < order->layers.size(); ++k) layerOf[order->layers[k].layer] = k;
    for (const auto& [ref, value] : values) {
        CornerOrder::LayerOrder& layer = order->layers[layerOf[ref.layer]];
        // Moves the point's start along as it fills. Starts of 0, 2, 2, 3 end up as 2, 2, 3, 3.
        layer.polygons[layer.pointStart[ref.point]++] = ref.polygon;
    }
    for (CornerOrder::LayerOrder& layer : order->layers) {
        std::vector<uint32_t>& start = layer.pointStart;
        // Shifts them back by one: 2, 2, 3, 3 becomes 0, 2, 2, 3 again. It runs from the end, so
        // that each element is read before it is overwritten.
        for (size_t p = start.size() - 1; p > 0; --p) start[p] = start[p - 1];
        start[0] = 0;
        // Values kept beside the polygons' own (a table's spill) come after
        // them: a point's polygons are put in order where they are not.
        const size_t points = start.size() - 1, parts = std::min<size_t>(threads, points / 4096 + 1);
        // Divided by points, so all polygons of one point fall into the same part and the threads
        // sort separate ranges. 10000 points on 8 threads make 3 parts.
        forEachOnFileThreads(threads, parts, [&](size_t k) {
            for (size_t p = points * k / parts; p < points * (k + 1) / parts; ++p) {
                auto first = layer.polygons.begin() + ptrdiff_t(start[p]), last = layer.polygons.begin() + ptrdiff_t(start[p + 1]);
                if (!std::is_sorted(first, last)) std::sort(first, last);
            }
        });
    }
    return true;
}

// Expects an object that checkJsonObject has passed. The keys must be those the readers accept, as
// onlyKeys refuses others on loading. A failing sink does not show here; writeJsonObject asks the
// sink for it afterwards.
void writeObject(const Object& object, const ListChunks& chunks, TextOut& out) {
    const unsigned threads = chunks.threads;
    std::string& text = out.text;
    text += "{\n";
    text += "  \"hostVersion\": \"" + std::to_string(object.hostMajor) + "." + std::to_string(object.hostMinor) + "\",\n";
    text += std::string("  \"coreLibrary\": ") + (object.coreLibrary ? "true" : "false") + ",\n";
    text += std::string("  \"selectionMode\": \"") + selectionModeText(object.selectionMode) + "\",\n";
    text += "  \"name\": " + quoted(object.name) + ",\n";
    text += "  \"surfaces\": ";
    writeList(out, object.surfaces.size(), "    ", [&](size_t i, std::string& into) {
        const Surface& s = object.surfaces[i];
        into += "{\"name\": " + quoted(s.name) + ", \"smoothingAngle\": " + number(s.smoothingAngle) +
                ", \"normalMap\": " + (s.normalMap ? quoted(*s.normalMap) : "null");
        // Only a surface with a look of its own says so, so that objects
        // without materials are written as before.
        if (!s.material.empty()) into += ", \"material\": " + materialText(s.material);
        into += "}";
    });
    out.text += ",\n  \"layers\": ";
    // The string parameter is left unnamed because it is out.text itself, and the long lists
    // inside need the whole TextOut to hand their chunks on.
    writeList(out, object.layers.size(), "    ", [&](size_t l, std::string&) {
        const Layer& layer = object.layers[l];
        out.text += "{\n      \"name\": " + quoted(layer.name) + ",\n      \"foreground\": " +
                    (layer.foreground ? "true" : "false");
        // Written only where they are not the defaults, so objects made here
        // are written as before.
        if (layer.number) out.text += ",\n      \"number\": " + std::to_string(layer.number);
        if (layer.hidden) out.text += ",\n      \"hidden\": true";
        if (layer.pivot.x || layer.pivot.y || layer.pivot.z)
            out.text += ",\n      \"pivot\": [" + number(layer.pivot.x) + ", " + number(layer.pivot.y) + ", " +
                        number(layer.pivot.z) + "]";
        // Tests whether there is a parent, not its number, so parent 0 is written. `number` above
        // is left out when it is 0.
        if (layer.parent) out.text += ",\n      \"parent\": " + std::to_string(*layer.parent);
        out.text += ",\n      \"points\": ";
        writeLongList(out, chunks, layer.points.size(), "        ", [&] {
            return [&](size_t i, std::string& into) {
                const Vec3& p = layer.points[i].position;
                into += '[';
                appendDoubleNumber(into, p.x);
                into += ", ";
                appendDoubleNumber(into, p.y);
                into += ", ";
                appendDoubleNumber(into, p.z);
                into += ']';
            };
        });
        // Written in one piece on one line, from the flags of the points, so the indices always
        // rise, whatever order a loaded file listed them in.
        out.text += ",\n      \"pointSelection\": [";
        bool first = true;
        for (size_t i = 0; i < layer.points.size(); ++i)
            if (layer.points[i].selected) {
                out.text += first ? "" : ", ";
                appendIndex(out.text, i);
                first = false;
            }
        out.text += "],\n      \"polygons\": ";
        writeLongList(
            out, chunks, layer.polygons.size(), "        ",
            [&] {
                // State of one chunk's writer. Polygon types and tag types have a memory each, so
                // that a polygon's tags do not push out the type text that the next polygon is
                // likely to need again.
                return [&, type = QuotedType(), surface = QuotedText(), tagType = QuotedType(),
                        tagText = QuotedText()](size_t p, std::string& into) mutable {
                    const Polygon polygon = layer.polygons[p];
                    into += "{\"type\": ";
                    into += type.of(polygon.type);
                    into += ", \"points\": [";
                    for (size_t i = 0; i < polygon.points.size(); ++i) {
                        if (i) into += ", ";
                        appendIndex(into, polygon.points[i]);
                    }
                    into += "], \"surface\": ";
                    // QuotedText goes by address, so this relies on polygon.surface referring to
                    // the text in the table. A copy inside the local polygon could have the same
                    // address each time and bring back the surface of the polygon before.
                    into += surface.of(polygon.surface);
                    if (polygon.selected) into += ", \"selected\": true";
                    if (polygon.flags) {
                        into += ", \"flags\": ";
                        appendIndex(into, polygon.flags);
                    }
                    if (!polygon.tags.empty()) {
                        into += ", \"tags\": {";
                        bool firstTag = true;
                        for (const auto& [tag, text] : polygon.tags) {
                            if (!firstTag) into += ", ";
                            into += tagType.of(tag);
                            into += ": ";
                            into += tagText.of(text);
                            firstTag = false;
                        }
                        into += "}";
                    }
                    into += "}";
                };
            },
            true);
        out.text += "\n    }";
    });
    out.text += ",\n  \"vertexMaps\": ";
    writeList(out, object.vertexMaps.size(), "    ", [&](size_t m, std::string&) {
        const VertexMap& map = object.vertexMaps[m];
        out.text += "{\n      \"type\": " + quoted(typeText(map.type)) + ",\n      \"name\": " + quoted(map.name) +
                    ",\n      \"dimension\": " + std::to_string(map.dimension) + ",\n      \"pointValues\": ";
        // Also closes the bracket that writeEntry opens. The test against 3 keeps the index within
        // a Float3, whatever the dimension says.
        auto writeValue = [&](const Float3& v, std::string& into) {
            for (int32_t k = 0; k < map.dimension && k < 3; ++k) {
                into += ", ";
                appendFloatNumber(into, v[size_t(k)]);
            }
            into += "]";
        };
        // "[layer, point, (polygon,) values]"
        auto writeEntry = [&](std::initializer_list<uint32_t> key, const Float3& v, std::string& into) {
            into += '[';
            for (const uint32_t* k = key.begin(); k != key.end(); ++k) {
                if (k != key.begin()) into += ", ";
                appendIndex(into, *k);
            }
            writeValue(v, into);
        };
        PointOrder pointOrder;
        if (orderPoints(object, map.pointValues, &pointOrder)) {
            writeLongList(out, chunks, map.pointValues.size(), "        ", [&] {
                return [&, walk = PointOrder::Walk(), started = false](size_t i, std::string& into) mutable {
                    // A writer learns where its chunk begins only from its first item. The walk is
                    // set there once and then steps along with the items, which come one after
                    // another.
                    if (!started) walk.start(pointOrder, i), started = true;
                    const PointRef ref = walk.key();
                    // The keys were taken from this same map, so find has a value for each and its
                    // result is used without a test.
                    writeEntry({ref.layer, ref.point}, map.pointValues.find(ref)->second, into);
                };
            });
        } else {
            using PointEntry = std::pair<std::tuple<uint32_t, uint32_t>, Float3>;
            // The way for maps that orderPoints turned down: all entries are copied and sorted,
            // with tuple keys that compare the layer first and then the point.
            std::vector<PointEntry> points;
            points.reserve(map.pointValues.size());
            for (const auto& [ref, v] : map.pointValues) points.push_back({{ref.layer, ref.point}, v});
            points = sortedEntries(std::move(points), threads);
            writeLongList(out, chunks, points.size(), "        ", [&] {
                return [&](size_t i, std::string& into) {
                    const auto& [ref, v] = points[i];
                    writeEntry({std::get<0>(ref), std::get<1>(ref)}, v, into);
                };
            });
        }
        // Gives its memory back before the order of the corners is built.
        pointOrder = PointOrder();
        out.text += ",\n      \"cornerValues\": ";
        CornerOrder order;
        if (orderCorners(object, map.cornerValues, threads, &order)) {
            writeLongList(
                out, chunks, map.cornerValues.size(), "        ",
                [&] {
                    return [&, walk = CornerOrder::Walk(), started = false](size_t i, std::string& into) mutable {
                        // As for the point values: the walk starts at the chunk's first item and
                        // then goes on by itself.
                        if (!started) walk.start(order, i), started = true;
                        const CornerRef ref = walk.key();
                        writeEntry({ref.layer, ref.point, ref.polygon}, (*map.cornerValues.find(ref)).second, into);
                    };
                },
                true);
        } else {
            using CornerEntry = std::pair<std::tuple<uint32_t, uint32_t, uint32_t>, Float3>;
            // The copying way again, with the polygon as the third part of the key.
            std::vector<CornerEntry> corners;
            corners.reserve(map.cornerValues.size());
            for (const auto& [ref, v] : map.cornerValues) corners.push_back({{ref.layer, ref.point, ref.polygon}, v});
            corners = sortedEntries(std::move(corners), threads);
            writeLongList(
                out, chunks, corners.size(), "        ",
                [&] {
                    return [&](size_t i, std::string& into) {
                        const auto& [ref, v] = corners[i];
                        writeEntry({std::get<0>(ref), std::get<1>(ref), std::get<2>(ref)}, v, into);
                    };
                },
                true);
        }
        out.text += "\n    }";
    });
    out.text += "\n}\n";
    // Sends out what is still held after the last list; without it the end of the text would not
    // reach the sink.
    out.flush();
}

}  // namespace

// The full reader. `error` may be null, as it is when the quick reader calls this for the text
// without its lists. On success it is left untouched.
std::optional<Object> parseObjectJson(std::string_view text, std::string* error) {
    try {
        json root;
        CheckedDocument document(root);
        // Fills `root` through the document's events. Text after the end of the root value is
        // refused as a syntax error.
        json::sax_parse(text, &document);
        return readObjectFile(root);
    } catch (const LoadError& e) {
        if (error) *error = e.message;
    } catch (const json::parse_error& e) {
        if (error) *error = syntaxProblem(text, e.byte, e.id);
    } catch (const json::out_of_range& e) {
        // A number beyond a double: the library names the number, not its place.
        std::string what = e.what();
        // The message ends in, say, parsing '1e999'. The part searched for is 9 characters long,
        // so the number starts at open + 9 and runs to the last quote; its first occurrence in the
        // text is taken as the place.
        size_t open = what.find("parsing '"), close = what.rfind('\'');
        size_t at = open == std::string::npos || close <= open + 9
                        ? std::string_view::npos
                        : text.find(std::string_view(what).substr(open + 9, close - open - 9));
        if (error) *error = syntaxProblem(text, at == std::string_view::npos ? 0 : at + 1, e.id);
    } catch (const json::exception& e) {
        // Not reached by any text (the readers check every type first); the
        // library's tag stays out of the message all the same.
        std::string what = e.what();
        size_t tag = what.find("] ");
        if (error) *error = "cannot read the object: " + (tag == std::string::npos ? what : what.substr(tag + 2));
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
    }
    return std::nullopt;
}

// Runs in full before anything is written, so an object refused here puts no text into the sink.
// The first problem found is the one reported.
bool checkJsonObject(const Object& object, std::string* error) {
    // Returns false, so that each check can report and leave in one statement.
    auto refuse = [error](const std::string& problem) {
        if (error) *error = "cannot write the object as JSON: " + problem;
        return false;
    };
    // JSON has no number for these (a library would write null, which no
    // loader takes back): the save fails rather than write a file that
    // cannot be read again.
    for (size_t i = 0; i < object.surfaces.size(); ++i)
        if (!std::isfinite(object.surfaces[i].smoothingAngle))
            return refuse("surface \"" + object.surfaces[i].name + "\" has a smoothing angle that is not a finite number");
    for (const Surface& surface : object.surfaces)
        if (const std::optional<SurfaceImage>& image = surface.material.colorImage)
            for (const std::string* text : {&image->path, &image->resolved, &image->uvMap})
                if (std::string bad = utf8Problem(*text); !bad.empty())
                    return refuse("surface \"" + surface.name + "\"'s colour image " + bad);
    for (size_t l = 0; l < object.layers.size(); ++l) {
        const Vec3& pivot = object.layers[l].pivot;
        if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y) || !std::isfinite(pivot.z))
            return refuse("layers[" + std::to_string(l) + "] has a pivot that is not a finite number");
    }
    // The reader refuses other dimensions, and writeEntry puts out at most three values, so such a
    // map could not be read back as it was.
    for (const VertexMap& map : object.vertexMaps)
        if (map.dimension < 1 || map.dimension > 3)
            return refuse("vertex map \"" + map.name + "\" has dimension " + std::to_string(map.dimension) +
                          "; the stand-in holds 1 to 3 values");
    for (size_t l = 0; l < object.layers.size(); ++l)
        for (size_t i = 0; i < object.layers[l].points.size(); ++i) {
            const Vec3& p = object.layers[l].points[i].position;
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return refuse("layers[" + std::to_string(l) + "].points[" + std::to_string(i) +
                              "] has a coordinate that is not a finite number");
        }
    // JSON text is UTF-8; a name in another encoding (from an OBJ file, say)
    // is refused here, naming it, rather than by the library midway.
    std::string problem;
    // Polygons mostly name the texts of the polygon before (kept once in
    // their table): each is checked once.
    const std::string* lastChecked = nullptr;
    bool texts = everyText(object, [&](const TextPlace& place, const std::string& text) {
        // The same address means the same text, so a run of polygons with one surface costs one
        // test.
        if (&text == lastChecked) return true;
        if (std::string bad = utf8Problem(text); !bad.empty()) problem = placeText(place) + " " + bad;
        lastChecked = &text;
        return problem.empty();
    });
    if (!texts) return refuse(problem + ", which JSON cannot store");
    // A type is four bytes that need not be UTF-8, and it is written as a JSON text like the
    // names.
    auto badType = [](uint32_t type) { return firstNonUtf8Byte(typeText(type)) != std::string_view::npos; };
    auto refuseType = [&](uint32_t type, const std::string& what) {
        return refuse(what + " " + utf8Problem(typeText(type)) + ", which JSON cannot store");
    };
    // "FACE" is plain ASCII, so the type most polygons are likely to have needs no test, and a run
    // of some other type is tested at its first polygon only.
    uint32_t lastGoodType = kTypeFACE;
    for (size_t l = 0; l < object.layers.size(); ++l)
        for (size_t p = 0; p < object.layers[l].polygons.size(); ++p) {
            const Polygon& polygon = object.layers[l].polygons[p];
            // A function, so that the words are put together only for a refusal. Layers and
            // polygons count from 1 here, unlike the indices in places such as "layers[0]".
            auto what = [&] { return "polygon " + std::to_string(p + 1) + " of layer " + std::to_string(l + 1) + "'s "; };
            if (polygon.type != lastGoodType && badType(polygon.type)) return refuseType(polygon.type, what() + "type");
            lastGoodType = polygon.type;
            for (const auto& tag : polygon.tags)
                if (badType(tag.type)) return refuseType(tag.type, what() + "tag type");
        }
    for (size_t m = 0; m < object.vertexMaps.size(); ++m)
        if (badType(object.vertexMaps[m].type))
            return refuseType(object.vertexMaps[m].type, "vertex map " + std::to_string(m + 1) + "'s type");
    return true;
}

namespace {

bool writeJson(TextOut& out, const Object& object, const ListChunks& chunks, std::string* error) {
    if (!checkJsonObject(object, error)) return false;
    try {
        writeObject(object, chunks, out);
        return true;
    } catch (const json::exception& e) {
        // For a text the library cannot quote after all. Part of the output may already have gone
        // to the sink by then, so the caller must drop it on false.
        if (error) *error = std::string("cannot write the object as JSON: ") + e.what();
        return false;
    }
}

}  // namespace

bool objectToJson(const Object& object, std::string* text, std::string* error, unsigned threads) {
    // Without a sink the whole text gathers in out.text, from where it is moved to the caller once
    // it is complete. On failure *text stays as it was.
    TextOut out(nullptr);
    if (!writeJson(out, object, ListChunks{std::max(threads, 1u)}, error)) return false;
    *text = std::move(out.text);
    return true;
}

namespace {

bool loadJsonText(const std::string& name, std::string_view text, Object* object, std::string* error, unsigned threads,
                  size_t chunkBytes, const std::function<void(size_t)>& consumed) {
    // The reader for the rest gets no error string: with the long lists taken out, its lines and
    // columns would not match the file. A refusal there only means that the full way below is
    // taken, and that one makes the message.
    std::optional<Object> quick = readJsonQuickly(
        text, threads, chunkBytes, [](std::string_view rest) { return parseObjectJson(rest, nullptr); }, consumed);
    if (quick) {
        *object = std::move(*quick);
        return true;
    }
    std::string reason;
    // Goes through the text from its start again, including bytes already reported to `consumed`.
    // Whoever gives memory back there must be able to supply those bytes once more.
    std::optional<Object> loaded = parseObjectJson(text, &reason);
    // *object is assigned only on success, here and above, so a failed load leaves the caller's
    // object as it was.
    if (!loaded) {
        if (error) *error = name + ": " + reason;
        return false;
    }
    *object = std::move(*loaded);
    return true;
}

}  // namespace

bool loadJsonObject(const std::string& name, std::string_view text, Object* object, std::string* error, unsigned threads,
                    size_t chunkBytes) {
    // No `consumed` here: the text belongs to the caller, so there is nothing to give back.
    return loadJsonText(name, text, object, error, threads, chunkBytes, {});
}

bool loadJsonObjectFromFile(const std::string& path, Object* object, std::string* error, unsigned threads,
                            size_t chunkBytes) {
    // Whatever cannot be mapped (a pipe, a folder, a file that does not
    // open) is read as before, with the messages that reading gives. A pipe
    // is never opened twice: its writer would see the first end close.
    std::error_code unknown;
    // With the error code, is_regular_file does not throw; a path that cannot be examined counts
    // as not regular and takes the reading way below.
    std::FILE* file = std::filesystem::is_regular_file(path, unknown) ? std::fopen(path.c_str(), "rb") : nullptr;
    std::optional<MappedFile> mapped;
    if (file) mapped.emplace(file);
    if (file) std::fclose(file);
    // Empty bytes mean that the mapping failed or the file is empty. Both go through readTextFile,
    // so an empty file still gets the parser's message about empty text.
    if (!mapped || mapped->bytes().empty()) {
        std::string text;
        return readTextFile(path, &text, error) && loadJsonObject(path, text, object, error, threads, chunkBytes);
    }
    const std::string_view text = mapped->bytes();
    // Looks at the head only and so turns away a file of another kind before the parser goes
    // through it.
    if (!looksLikeText(path, text.substr(0, kTextHeadSize), error)) return false;
    // Given back in steps of 64 KiB, a whole number of pages.
    size_t released = 0;
    return loadJsonText(path, text, object, error, threads, chunkBytes, [&](size_t read) {
        // Rounded down, because the step being read is still needed: at 200000 bytes read, 196608
        // may go, which is three steps. `released` keeps a step from being given back twice.
        const size_t upTo = read / 65536 * 65536;
        if (upTo > released) mapped->release(released, upTo), released = upTo;
    });
}

bool writeJsonObject(OutputSink* sink, const Object& object, std::string* error, unsigned threads, size_t chunkItems) {
    // Straight to the sink as it is made: the text of a large object is
    // several times the object.
    TextOut out(sink);
    ListChunks chunks{std::max(threads, 1u)};
    // 0 keeps the usual 16384 items a chunk. The size decides how the work is divided and not what
    // the text says.
    if (chunkItems) chunks.items = chunkItems;
    // A failed write shows in the sink and not in *error, so false with an empty message sends the
    // caller to sink->failure.
    return writeJson(out, object, chunks, error) && sink->failure == 0;
}

bool loadJsonObjectFile(const std::string& path, Object* object, std::string* error) {
    return loadJsonObjectFromFile(path, object, error);
}

bool saveJsonObjectFile(const std::string& path, const Object& object, std::string* error) {
    // The callback reports through a string of its own, `reason`, which writeFileAtomically passes
    // in, while `error` is given to writeFileAtomically itself.
    return writeFileAtomically(
        path, [&](OutputSink* sink, std::string* reason) { return writeJsonObject(sink, object, reason); }, error);
}

}  // namespace modeler
