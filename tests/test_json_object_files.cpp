// The JSON object file: bad files are rejected with the place named and
// nothing loaded; floats round-trip to the bit; indices come out in scan order.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <tuple>

#include <nlohmann/json.hpp>

#include "host/lw_types.h"
#include "modeler/formats/json/json_io.h"
#include "modeler/formats/object_files.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using modeler::Object;

// A small valid file; the bad cases each break one thing in it.
std::string validFile(const std::string& polygons = R"([{"points": [0, 1, 2], "surface": "S"}])",
                      const std::string& extra = "") {
    // The first argument replaces the whole polygon array. The second is pasted after the layers,
    // inside the outer object, so it has to begin with a comma. The one layer has three points,
    // which makes 2 the highest valid point index, and S is the only surface.
    return R"({"hostVersion": "9.5", "name": "T", "surfaces": [{"name": "S", "smoothingAngle": 1.0}],
               "layers": [{"points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": )" +
           polygons + "}]" + extra + "}";
}

TEST(JsonLoad, RejectsBadFilesNamingThePlace) {
    struct Case {
        std::string text;
        std::string message;  // the error must contain this
    };
    // Each message is only a part of the expected error, mostly the path to the offending value
    // and the start of the complaint.
    const std::vector<Case> cases = {
        {"{\"layers\": [", "not valid JSON"},
        {"[]", "expected an object, found an array"},
        {validFile(R"([{"points": [0, 1, 9], "surface": "S"}])"),
         "layers[0].polygons[0].points[2]: point index 9 out of range (layer has 3 points)"},
        {validFile(R"([{"points": [0, -1, 2], "surface": "S"}])"), "layers[0].polygons[0].points[1]: expected a non-negative whole number"},
        {validFile(R"([{"points": [0, 1.5, 2], "surface": "S"}])"), "layers[0].polygons[0].points[1]: expected a non-negative whole number, found 1.5"},
        {validFile(R"([{"points": [0, 1, 2], "surface": "Nope"}])"), "layers[0].polygons[0].surface: unknown surface \"Nope\""},
        {validFile(R"([{"points": [0, 1, 2], "surface": "S", "tags": {"SmGr": 3}}])"),
         "layers[0].polygons[0].tags.SmGr: a tag is text, found a number"},
        {validFile(R"([{"points": [0, 1, 2], "surface": "S", "tags": {"Sm": "1"}}])"), "tags.Sm: a tag type is four characters"},
        {validFile(R"([{"points": [0, 1, 2], "surface": "S", "type": "FACES"}])"), "layers[0].polygons[0].type: a type is four characters"},
        {validFile(R"([{"points": [], "surface": "S"}])"), "layers[0].polygons[0].points: a polygon needs at least one point"},
        {validFile(R"([{"points": [0, 1, 2]}])"), "layers[0].polygons[0]: a polygon needs a \"surface\""},
        {validFile(R"([{"points": [0, 1, 2], "surface": "S", "selected": 1}])"), "selected: expected true or false, found a number"},
        {validFile(R"([{"pionts": [0, 1, 2], "surface": "S"}])"), "layers[0].polygons[0].pionts: unknown key"},
        {validFile(R"([])", R"(, "hostVersion2": "9")"), "hostVersion2: unknown key"},
        // A key given twice is refused at its place, not "the last one wins".
        {R"({"name": "A", "name": "B"})", "name: the key \"name\" is given twice in one object"},
        {validFile(R"([{"points": [0, 1, 2], "surface": "S"}, {"points": [0, 1, 2], "points": [2, 1, 0], "surface": "S"}])"),
         "layers[0].polygons[1].points: the key \"points\" is given twice"},
        {validFile(R"([{"points": [0, 1, 2], "surface": "S", "tags": {"SmGr": "1", "PART": "a", "SmGr": "2"}}])"),
         "layers[0].polygons[0].tags.SmGr: the key \"SmGr\" is given twice"},
        {R"({"layers": [{"points": [[0, 0, 0]], "pointSelection": [{"a": 1}, {"b": 1, "b": 2}]}]})",
         "layers[0].pointSelection[1].b: the key \"b\" is given twice"},
        {R"({"hostVersion": "nine"})", "hostVersion: expected a version"},
        {R"({"hostVersion": 9.5})", "hostVersion: expected a text, found a fractional number"},
        {R"({"selectionMode": "edges"})", "selectionMode: expected \"points\", \"polygons\" or \"volume\""},
        {R"({"surfaces": [{"name": "S"}, {"name": "S"}]})", "surfaces[1].name: a second surface named \"S\""},
        {R"({"surfaces": [{"name": "S", "normalMap": 5}]})", "surfaces[0].normalMap: expected a text"},
        {R"({"layers": [{"points": [[0, 0]]}]})", "layers[0].points[0]: a point is [x, y, z], found 2 values"},
        {R"({"layers": [{"points": [[0, 0, "1"]]}]})", "layers[0].points[0][2]: expected a number, found a text"},
        {R"({"layers": [{"points": [[0, 0, 0]], "pointSelection": [1]}]})", "layers[0].pointSelection[0]: point index 1 out of range"},
        {validFile("[]", R"(, "vertexMaps": [{"type": "NORM", "name": "N", "pointValues": [[1, 0, 0, 0, 1]]}])"),
         "vertexMaps[0].pointValues[0][0]: layer index 1 out of range (object has 1 layer)"},
        {validFile("[]", R"(, "vertexMaps": [{"type": "NORM", "name": "N", "pointValues": [[0, 0, 0, 1]]}])"),
         "vertexMaps[0].pointValues[0]: a point value is [layer, point, x, y, z], found 4 values"},
        {validFile("[]", R"(, "vertexMaps": [{"type": "NORM", "name": "N", "pointValues": [[0, 0, 0, 0, 1], [0, 0, 1, 0, 0]]}])"),
         "vertexMaps[0].pointValues[1]: a second value for layer 0 point 0"},
        {validFile("[]", R"(, "vertexMaps": [{"type": "NORM", "name": "N", "pointValues": [[0, 0, 0, 0, 1e39]]}])"),
         "vertexMaps[0].pointValues[0][4]: value 1e+39 is beyond the range of a float"},
        {validFile("[]", R"(, "vertexMaps": [{"type": "NORM", "name": "N", "cornerValues": [[0, 0, 0, 0, 0, 1]]}])"),
         "vertexMaps[0].cornerValues[0][2]: polygon index 0 out of range (layer has 0 polygons)"},
        {validFile(R"([{"points": [0, 1], "surface": "S"}])",
                   R"(, "vertexMaps": [{"type": "NORM", "name": "N", "cornerValues": [[0, 2, 0, 0, 0, 1]]}])"),
         "vertexMaps[0].cornerValues[0]: polygon 0 has no point 2"},
        {validFile("[]", R"(, "vertexMaps": [{"type": "NORM", "name": "N", "dimension": 4}])"),
         "vertexMaps[0].dimension: the stand-in holds vertex maps of dimension 1 to 3, found 4"},
        {validFile("[]", R"(, "vertexMaps": [{"type": "TXUV", "name": "UV", "dimension": 2,
                               "pointValues": [[0, 1, 0.5, 0.5, 0]]}])"),
         "vertexMaps[0].pointValues[0]: a point value is [layer, point, x, y], found 5 values"},
        {validFile("[]", R"(, "vertexMaps": [{"type": "NORM", "name": "N"}, {"type": "NORM", "name": "N"}])"),
         "vertexMaps[1]: a second NORM map named \"N\""},
    };
    for (const Case& c : cases) {
        // Adds the input text to any failure below, since the cases share the same lines of code.
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(modeler::parseObjectJson(c.text, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << "error was: " << error;
    }
    std::string error;
    // The unchanged base file must load; otherwise the cases built from it could be failing for a
    // reason of its own.
    EXPECT_TRUE(modeler::parseObjectJson(validFile(), &error)) << error;
}

TEST(JsonLoad, AFailedLoadLeavesTheCallersObjectAlone) {
    qxtest::ScratchFolder scratch;
    std::string path = scratch.file("json_bad_object.json");
    // The first polygon is good and the second names point 7 of three. The failure therefore comes
    // when part of the file has already been read, which is when a careless loader would have
    // changed the caller's object.
    std::ofstream(path) << validFile(R"([{"points": [0, 1, 2], "surface": "S"}, {"points": [7], "surface": "S"}])");
    Object object = qxtest::ObjectBuilder().name("Kept").grid(1, 1).build();
    std::string error;
    EXPECT_FALSE(modeler::loadObjectFile(path, {}, &object, &error));
    EXPECT_NE(error.find("layers[0].polygons[1].points[0]"), std::string::npos) << error;
    // The name and the single polygon of the 1x1 grid must both be intact, so neither a partial
    // load nor a cleared object passes.
    EXPECT_EQ(object.name, "Kept");
    EXPECT_EQ(object.polygonCount(), 1u);
    // Neither this path nor the next was ever written; both loads have to return false.
    EXPECT_FALSE(modeler::loadObjectFile(scratch.file("no_such_file.json"), {}, &object, &error));
    EXPECT_FALSE(modeler::loadObjectFile(path + ".txt", {}, &object, &error));
    std::remove(path.c_str());
}

// Finite floats of random bits, from `tries` draws.
void addRandomFiniteFloats(uint32_t seed, int tries, std::vector<float>* values) {
    // The caller's list is appended to, not replaced. A draw with all exponent bits set is
    // infinite or not a number and is dropped, about one in 256, so slightly fewer than tries
    // values arrive.
    std::mt19937 random(seed);
    for (int i = 0; i < tries; ++i) {
        // Reinterpreting the bits reaches tiny and huge magnitudes alike, while a uniform range
        // would hardly produce a small exponent.
        float f = std::bit_cast<float>(uint32_t(random()));
        if (std::isfinite(f)) values->push_back(f);
    }
}

// An object whose map holds the values, three per point, in point order.
Object holdingValues(const std::vector<float>& values) {
    qxtest::ObjectBuilder b;
    b.layer();
    Object object = b.build();
    modeler::VertexMap map{kTypeNORM, "N", 3, {}, {}};
    // Comparing i + 2 keeps the unsigned arithmetic from wrapping on a short list. One or two
    // values left over at the end are dropped: ten values make three points and the last is not
    // stored.
    for (size_t i = 0; i + 2 < values.size(); i += 3) {
        object.layers[0].points.push_back({{0, 0, 0}, false});
        // The point has just been added, so size() - 1 is its own index; the key is layer 0 and
        // that point.
        map.pointValues[{0, uint32_t(object.layers[0].points.size() - 1)}] = {values[i], values[i + 1], values[i + 2]};
    }
    object.vertexMaps.push_back(map);
    return object;
}

TEST(JsonFloats, EveryFloatReadsBackToTheSameBits) {
    // Values where a writer tends to slip: both zeros, a third, the limits of the normal range,
    // the smallest subnormal, the neighbour of 1 and the infinities.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.1f, 1.0f / 3.0f, 5e-5f, -0.70710677f,
                                 std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min(), std::nextafter(1.0f, 2.0f),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    addRandomFiniteFloats(12345, 20000, &values);
    Object object = holdingValues(values);
    const modeler::VertexMap& map = object.vertexMaps[0];
    std::string text, error;
    ASSERT_TRUE(modeler::objectToJson(object, &text, &error)) << error;
    std::optional<Object> back = modeler::parseObjectJson(text, &error);
    ASSERT_TRUE(back) << error;
    const auto& read = back->vertexMaps.at(0).pointValues;
    // Equal sizes together with the lookup of each key below show that no value was lost and none
    // was added.
    ASSERT_EQ(read.size(), map.pointValues.size());
    // Bits are compared instead of values because 0.0 == -0.0 would hide a lost sign.
    for (const auto& [ref, value] : map.pointValues)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(std::bit_cast<uint32_t>(read.at(ref)[k]), std::bit_cast<uint32_t>(value[k]))
                << "point " << ref.point << " written as " << modeler::floatText(value[k]);
    // NaN has no JSON number; it survives as text.
    EXPECT_TRUE(std::isnan(*modeler::parseObjectJson(
        validFile("[]", R"(, "vertexMaps": [{"type": "NORM", "name": "N", "pointValues": [[0, 0, "NaN", 0, 1]]}])"),
        &error)->vertexMaps[0].pointValues.at({0, 0}).data()));
}

TEST(JsonFloats, AreWrittenShort) {
    // 0.1f is really 0.100000001490116..., but 0.1 already reads back to the same float. floatText
    // leaves a whole number without a fraction, so -1 here, while numbers in a saved file get the
    // .0.
    EXPECT_EQ(modeler::floatText(0.1f), "0.1");
    EXPECT_EQ(modeler::floatText(-1.0f), "-1");
    EXPECT_EQ(modeler::floatText(0.70710677f), "0.70710677");
}

// The number texts of a saved file's point values, per value in order.
std::vector<std::string> savedValueTexts(const std::string& text) {
    std::vector<std::string> numbers;
    size_t at = text.find("\"pointValues\": [");
    size_t end = text.find("\"cornerValues\"", at);
    // The searched key is 16 characters long including the array's own bracket, so the scan starts
    // behind it and the first bracket found opens an entry. The loop ends at the cornerValues key
    // or when no bracket is left.
    for (size_t open = text.find('[', at + 16); open < end; open = text.find('[', open + 1)) {
        size_t close = text.find(']', open);
        std::string entry = text.substr(open + 1, close - open - 1);
        std::vector<std::string> parts;
        // Each round moves past the comma and the space. After the last number comma equals the
        // entry's size, so the next start lies beyond it and the loop ends.
        for (size_t start = 0, comma; start <= entry.size(); start = comma + 2) {
            comma = entry.find(", ", start);
            if (comma == std::string::npos) comma = entry.size();
            parts.push_back(entry.substr(start, comma - start));
        }
        // The first two numbers are the layer and the point, not values. From 0, 0, 0.1,
        // 0.33333334, -2.5 the last three are kept.
        numbers.insert(numbers.end(), parts.begin() + 2, parts.end());
    }
    return numbers;
}

// The shortest text of p significant digits, in fixed or scientific
// notation ("1e-07", "250.0", "0.001"), for the decimal digits*10^exponent.
std::string shortestText(bool negative, std::string digits, int exponent) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back(), ++exponent;
    const int p = int(digits.size());
    // Digits 25 with exponent -1 give point 1 and so 2.5. Digits 1 with exponent -7 give point -6,
    // which puts six zeros after the decimal point.
    const int point = p + exponent;  // digits before the decimal point
    // Three cases: the number is below 1 and needs leading zeros, it is whole and may need
    // trailing ones, or the decimal point falls among the digits.
    std::string fixed = point <= 0 ? "0." + std::string(size_t(-point), '0') + digits
                        : point >= p ? digits + std::string(size_t(point - p), '0')
                                     : digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
    // A whole number is written as a fraction, so that JSON reads a float (-0 too).
    if (fixed.find('.') == std::string::npos) fixed += ".0";
    // Scientific notation has one digit before its point, so its exponent is one less than the
    // count of digits there.
    const int e = point - 1;
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", e < 0 ? '-' : '+', std::abs(e));
    std::string scientific = digits.substr(0, 1) + (p > 1 ? "." + digits.substr(1) : "") + power;
    // On equal length the fixed form wins: 100.0 and 1e+02 both have five characters. For the
    // digit 1 with exponent -7, 1e-07 beats 0.0000001.
    std::string best = fixed.size() <= scientific.size() ? fixed : scientific;
    return negative ? "-" + best : best;
}

// The shortest text (in characters) any decimal of the fewest significant
// digits that reads back to `value` has.
std::string shortestReadingBack(float value) {
    // Nine significant digits are enough to tell any two floats apart, so a finite value other
    // than zero is found by the last round.
    for (int p = 1; p <= 9; ++p) {
        char text[64];
        // The precision counts digits after the point, so p - 1 gives p significant digits.
        std::snprintf(text, sizeof text, "%.*e", p - 1, double(value));
        // The nearest p-digit decimal and its two neighbours.
        std::string mantissa(text, std::strchr(text, 'e'));
        // Makes the digits a whole number with a matching exponent. A third at p = 8 prints as
        // 3.3333334e-01, which becomes 33333334 with exponent -1 - 7 = -8.
        int exponent = std::atoi(std::strchr(text, 'e') + 1) - (p - 1);
        bool negative = mantissa[0] == '-';
        std::string digits;
        for (char c : mantissa)
            if (c >= '0' && c <= '9') digits += c;
        long long n = std::stoll(digits);
        std::string best;
        // A neighbour may be shorter than the nearest decimal when it ends in zeros, which
        // shortestText strips. The nearest comes first, so it keeps its place when lengths are
        // equal.
        for (long long tried : {n, n - 1, n + 1}) {
            // A single digit 1 has 0 as its lower neighbour, which is no spelling of a value other
            // than zero.
            if (tried <= 0) continue;
            std::string candidate = shortestText(negative, std::to_string(tried), exponent);
            // Comparing bits makes the sign count too.
            if (std::bit_cast<uint32_t>(float(std::strtod(candidate.c_str(), nullptr))) != std::bit_cast<uint32_t>(value))
                continue;
            if (best.empty() || candidate.size() < best.size()) best = candidate;
        }
        if (!best.empty()) return best;
    }
    return "";
}

float readBack(const std::string& text) { return float(std::strtod(text.c_str(), nullptr)); }

// Saved values read back to the same bits in the shortest text that does:
// none is longer than the shortest text of a decimal of the fewest
// significant digits that reads back to the float.
TEST(JsonFloats, AreSavedInTheShortestTextThatReadsBackToTheSameBits) {
    std::vector<float> values = {0.1f, 1.0f / 3.0f, -2.5f, 1e-7f, 16777216.0f, 3.4028235e38f, 1.17549435e-38f,
                                 1.4e-45f, 0.3f, 100.0f};
    addRandomFiniteFloats(2024, 9000, &values);
    Object object = holdingValues(values);
    std::string text, error;
    ASSERT_TRUE(modeler::objectToJson(object, &text, &error)) << error;
    // The golden case, as the file has it.
    EXPECT_NE(text.find("[0, 0, 0.1, 0.33333334, -2.5]"), std::string::npos) << text.substr(0, 400);
    // The texts come back in point order, three per point, which is the order of values, so both
    // lists can be walked with one index.
    const std::vector<std::string> saved = savedValueTexts(text);
    // holdingValues stores whole triples only, so the expected count is rounded down to a multiple
    // of three.
    ASSERT_EQ(saved.size(), values.size() / 3 * 3);
    for (size_t i = 0; i < saved.size(); ++i) {
        const std::string& number = saved[i];
        const float value = values[i];
        ASSERT_EQ(std::bit_cast<uint32_t>(readBack(number)), std::bit_cast<uint32_t>(value)) << number;
        // shortestReadingBack has no text for zero, and no number could be as short as its empty
        // answer.
        if (value == 0) continue;
        const std::string shortest = shortestReadingBack(value);
        // Not longer, rather than equal: the search tries only the nearest decimal and its two
        // neighbours at the fewest digits, so it gives an upper bound.
        EXPECT_LE(number.size(), shortest.size()) << number << " is longer than " << shortest << ", which reads back too";
    }
}

TEST(JsonSave, WritesEverythingInScanOrderAndReadsBackTheSame) {
    qxtest::ObjectBuilder b;
    // Many settings differ from one another and the name contains quotes, so a field that is
    // dropped, or written without escaping, shows up after the round trip.
    b.host(10, 0).coreLibrary(false).selectionMode(modeler::SelectionMode::Points).name("Two \"layers\"");
    b.surface("S", 45, std::string("QX_VNormals")).surface("T", 0);
    b.layer("front").grid(2, 1, "S");
    b.object().layers[0].points[3].selected = true;
    // The 2x1 grid supplies polygons 0 and 1, so this one is polygon 2 of the front layer, the
    // index checked after loading.
    b.polygon({0, 1, 4}, "T", "3:1", true, kTypePTCH);
    b.background("back").fan(5, "T");
    Object object = b.build();
    modeler::VertexMap map{kTypeNORM, "QX_VNormals", 3, {}, {}};
    // The keys are layer, point, polygon. They are inserted in falling order, with layer 1 first,
    // so insertion order cannot pass for scan order.
    map.cornerValues[{1, 2, 1}] = {0, 0, 1};
    map.cornerValues[{0, 4, 1}] = {0.5f, 0, 1};
    map.cornerValues[{0, 1, 0}] = {0, 0.25f, 1};
    map.pointValues[{1, 0}] = {1, 0, 0};
    object.vertexMaps.push_back(map);

    std::string text, error;
    ASSERT_TRUE(modeler::objectToJson(object, &text, &error));
    // Values sorted by layer, point, polygon, whatever order the map holds them in.
    size_t first = text.find("[0, 1, 0, 0.0, 0.25, 1.0]"), second = text.find("[0, 4, 1, 0.5, 0.0, 1.0]"),
           third = text.find("[1, 2, 1, 0.0, 0.0, 1.0]");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos) << text;
    EXPECT_NE(text.find(R"({"type": "PTCH", "points": [0, 1, 4], "surface": "T", "selected": true, "tags": {"SmGr": "3:1"}})"),
              std::string::npos)
        << text;

    std::optional<Object> back = modeler::parseObjectJson(text, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->hostMajor, 10u);
    EXPECT_FALSE(back->coreLibrary);
    EXPECT_EQ(back->selectionMode, modeler::SelectionMode::Points);
    EXPECT_EQ(back->name, "Two \"layers\"");
    ASSERT_EQ(back->layers.size(), 2u);
    EXPECT_FALSE(back->layers[1].foreground);
    EXPECT_TRUE(back->layers[0].points[3].selected);
    EXPECT_EQ(back->layers[0].polygons[2].tags.at(kTypeSmGr), "3:1");
    EXPECT_EQ(back->surfaces[0].smoothingAngle, object.surfaces[0].smoothingAngle);
    EXPECT_EQ(back->surfaces[0].normalMap, std::string("QX_VNormals"));
    EXPECT_FALSE(back->surfaces[1].normalMap);
    std::string again;
    ASSERT_TRUE(modeler::objectToJson(*back, &again, &error));
    // Saving the loaded object must give the same bytes, which covers the fields not compared one
    // by one above.
    EXPECT_EQ(again, text);
}

TEST(JsonSave, RefusesTextJsonCannotHold) {
    Object object;
    // The byte 0xFF does not occur in UTF-8, and JSON text has no way to carry it, so the save has
    // to fail with a message.
    object.name = "bad \xff name";
    std::string text, error;
    EXPECT_FALSE(modeler::objectToJson(object, &text, &error));
    EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
}

// The parser's own exception texts never reach the user: the place as line
// and column, and what was found there.
TEST(JsonLoad, SyntaxErrorsNameTheLineAndColumnInTheToolsOwnWords) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Lines and columns count from 1. In the first case two spaces, the quoted key, a colon, a
    // space and the opening bracket fill 13 columns, so the brace stands in column 14. Where the
    // text ends too early the column is one past the last character: 12 characters give column 13.
    const std::vector<Case> cases = {
        {"{\n  \"name\": \"A\",\n  \"layers\": [}\n", "not valid JSON at line 3, column 14: unexpected '}'"},
        {"{\"name\": \"A\"", "not valid JSON at line 1, column 13: the text ends in the middle of a value"},
        {"", "not valid JSON at line 1, column 1: the text is empty"},
        {"{\"name\": \"two\nlines\"}", "not valid JSON at line 1, column 14: unexpected line break"},
        {"{\"name\": \"\xFF\"}", "unexpected byte 0xFF (not UTF-8 text)"},
        {"{\"layers\": 1e400}", "not valid JSON at line 1, column 12: a number beyond the range of a double"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(modeler::parseObjectJson(c.text, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The library starts its own messages with this prefix, so finding it would mean that one
        // was passed through.
        EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
    }
}

// Whatever is saved loads again: a number JSON cannot hold fails the save
// (it used to be written as null, which no load takes back).
TEST(JsonSave, NumbersJsonCannotHoldFailTheSaveInsteadOfBecomingNull) {
    for (double angle : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Object object = qxtest::ObjectBuilder().cube().build();
        object.surfaces[0].smoothingAngle = angle;
        std::string text, error;
        EXPECT_FALSE(modeler::objectToJson(object, &text, &error));
        EXPECT_NE(error.find("smoothing angle that is not a finite number"), std::string::npos) << error;
        // A fresh object has a finite angle again, so the second failure can only come from the
        // coordinate. The loop variable is reused as that coordinate.
        object = qxtest::ObjectBuilder().cube().build();
        object.layers[0].points[3].position.y = angle;
        EXPECT_FALSE(modeler::objectToJson(object, &text, &error));
        EXPECT_NE(error.find("layers[0].points[3]"), std::string::npos) << error;
    }
    std::string error;
    // 21 is the length of the replaced text, key and number together. 1e308 is still a finite
    // double, so the syntax is accepted and the refusal has to come from the check on the angle.
    EXPECT_FALSE(modeler::parseObjectJson(validFile().replace(validFile().find("\"smoothingAngle\": 1.0"), 21,
                                                              "\"smoothingAngleDegrees\": 1e308"),
                                          &error));
    EXPECT_NE(error.find("surfaces[0].smoothingAngleDegrees: the angle is beyond the range"), std::string::npos) << error;
}

// Point and corner values are written in key order however the map keeps
// them: in any order, a corner value in its polygon's group or beside it (a
// polygon of more corners than a group holds), or with a point the layer
// does not have; on any threads.
TEST(JsonSave, MapValuesInKeyOrderWhereverTheMapKeepsThem) {
    // Both rounds use the same object; the second adds one corner value and one point value for a
    // point index that its layer lacks.
    for (bool pointBeyondTheLayer : {false, true}) {
        SCOPED_TRACE(pointBeyondTheLayer ? "a point beyond the layer's" : "points of the layer");
        qxtest::ObjectBuilder b;
        b.surface("S", 45);
        b.layer("one").grid(3, 2, "S");
        b.layer("two");
        std::vector<uint32_t> ring;
        // Steps of 0.26 radians bring the last of the 24 points to 5.98, just short of a full
        // turn, so no two points of the ring coincide.
        for (uint32_t i = 0; i < 24; ++i) ring.push_back(b.point(std::cos(i * 0.26), std::sin(i * 0.26), 0));
        b.polygon(ring, "S");
        // Shares points with the ring, so a point of this layer can have corner values in two
        // polygons and the polygon index has to settle their order.
        b.polygon({0, 1, 2}, "S");
        Object object = b.build();
        modeler::VertexMap map{kTypeNORM, "N", 3, {}, {}};
        // Testing before the decrement lets an unsigned counter run from 23 down to 0 without
        // wrapping. The corners thus go in against key order.
        for (uint32_t i = 24; i-- > 0;) map.cornerValues[{1, ring[i], 0}] = {float(i), 0, 1};
        map.cornerValues[{1, 1, 1}] = {0, 1, 0};
        // These go in polygon by polygon, while the key compares the point before the polygon, so
        // the writer has to reorder them.
        for (uint32_t p = 0; p < object.layers[0].polygons.size(); ++p)
            for (uint32_t point : object.layers[0].polygons[p].points) map.cornerValues[{0, point, p}] = {0, 0, float(p)};
        // Layer 1 comes before layer 0 and the points run from last to first. Every third point is
        // skipped, so the values have gaps and cannot be written by counting.
        for (uint32_t l : {1u, 0u})
            for (uint32_t p = uint32_t(object.layers[l].points.size()); p-- > 0;)
                if (p % 3) map.pointValues[{l, p}] = {float(p), 1, 0};
        // The layers have 12 and 24 points, so index 99 exists in neither. Such values are still
        // expected in the output, in their sorted place.
        if (pointBeyondTheLayer) map.cornerValues[{0, 99, 0}] = {1, 1, 1}, map.pointValues[{1, 99}] = {1, 1, 1};
        object.vertexMaps.push_back(map);

        std::string text, error;
        ASSERT_TRUE(modeler::objectToJson(object, &text, &error)) << error;
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> written;
        // Reads the text with the library rather than with parseObjectJson, which keeps the order
        // of the arrays and does not depend on the project's own loader.
        const nlohmann::json document = nlohmann::json::parse(text);
        for (const auto& entry : document["vertexMaps"][0]["cornerValues"])
            written.emplace_back(entry[0].get<uint32_t>(), entry[1].get<uint32_t>(), entry[2].get<uint32_t>());
        // The count, the sorted order and the absence of equal neighbours together show that no
        // key is missing or written twice.
        EXPECT_EQ(written.size(), object.vertexMaps[0].cornerValues.size());
        EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
        EXPECT_TRUE(std::adjacent_find(written.begin(), written.end()) == written.end());
        std::vector<std::pair<uint32_t, uint32_t>> points;
        for (const auto& entry : document["vertexMaps"][0]["pointValues"]) {
            points.emplace_back(entry[0].get<uint32_t>(), entry[1].get<uint32_t>());
            // The first component was set to the point's index, so it shows that a value has
            // stayed with its key while being sorted. The added point 99 holds 1 instead.
            EXPECT_EQ(entry[2].get<float>(), float(points.back().second == 99 ? 1 : points.back().second));
        }
        EXPECT_EQ(points.size(), object.vertexMaps[0].pointValues.size());
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
        EXPECT_TRUE(std::adjacent_find(points.begin(), points.end()) == points.end());
        // The bytes must not depend on how the work is split, so other thread counts are compared
        // with the text from the default call.
        for (unsigned threads : {3u, 8u}) {
            std::string again;
            ASSERT_TRUE(modeler::objectToJson(object, &again, &error, threads)) << error;
            EXPECT_EQ(again, text) << threads << " threads";
        }
    }
}

}  // namespace
