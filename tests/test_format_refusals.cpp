// A writer never writes what its reader would refuse or read differently: a
// value a format cannot store fails the save before a byte is written, and
// the message names the element. One table, every output format.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>

#include "host/lw_types.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/object_files.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using modeler::Object;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Saves the object in the extension's format: refused with `message` in
// the reason, by the save and by the check before a run alike, writing
// nothing; or, for "", saved, and read back where the format is read.
void expectSaveOutcome(const qxtest::ScratchFolder& folder, const Object& object, const char* extension,
                       const char* message) {
    SCOPED_TRACE(extension);
    const std::string path = folder.file(std::string("out") + extension);
    std::string error;
    bool saved = modeler::saveObjectFile(path, object, {}, &error);
    if (*message == '\0') {
        EXPECT_TRUE(saved) << error;
        // What was saved loads again (glTF is written only).
        Object back;
        if (saved && modeler::objectFileFormat(path)->load) {
            EXPECT_TRUE(modeler::loadObjectFile(path, {}, &back, &error)) << error;
        }
        std::filesystem::remove(path);
        return;
    }
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_TRUE(folder.names().empty()) << "a refused save left a file";
    // The check the command line asks before a run gives the same answer.
    std::string early;
    EXPECT_FALSE(modeler::checkObjectForFormat(extension, object, {}, &early));
    EXPECT_EQ(early, error);
}

// A textured, tagged cube whose surface is the second of two.
Object cube() {
    qxtest::ObjectBuilder b;
    b.surface("Unused", 30).surface("Skin", 60).cube(1.0, "Skin");
    Object object = b.build();
    modeler::VertexMap uv{modeler::kTypeTXUV, modeler::kObjTextureMap, 3, {}, {}};
    for (uint32_t p = 0; p < object.layers[0].points.size(); ++p) uv.pointValues[{0, p}] = {0.5f, 0.5f, 0};
    object.vertexMaps.push_back(uv);
    return object;
}

// A change to the cube and what each format makes of it: the part of the
// message it gives, "" where it saves; LWO only where named.
struct Case {
    const char* what;
    std::function<void(Object&)> change;
    const char* json;
    const char* obj;
    const char* gltf;
    const char* lwo = nullptr;
};

void expectEveryCase(std::span<const Case> cases) {
    qxtest::ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object object = cube();
        c.change(object);
        const std::pair<const char*, const char*> expected[] = {
            {".json", c.json}, {".obj", c.obj}, {".gltf", c.gltf}, {".glb", c.gltf}, {".lwo", c.lwo}};
        for (const auto& [extension, message] : expected)
            if (message) expectSaveOutcome(folder, object, extension, message);
    }
}

TEST(FormatRefusals, AValueAFormatCannotStoreFailsTheSaveNamingTheElementAndWritesNothing) {
    auto renameSkin = [](const std::string& name) {
        return [name](Object& o) {
            o.surfaces[1].name = name;
            for (size_t p = 0; p < o.layers[0].polygons.size(); ++p) o.layers[0].polygons.setSurface(p, name);
        };
    };
    auto tag = [](uint32_t type, const char* text) {
        return [type, text](Object& o) { o.layers[0].polygons.setTag(2, type, text); };
    };
    const Case cases[] = {
        {"a surface name that adds a point and a face", renameSkin("a\nv 9 9 9\nf 1 2 5"), "",
         "surface 2's name holds a line break, which OBJ cannot store", ""},
        {"a lone carriage return", renameSkin("a\rb"), "", "surface 2's name holds a line break", ""},
        {"a NUL", renameSkin(std::string("a\0b", 3)), "", "surface 2's name holds a NUL byte", ""},
        {"a leading #", renameSkin("#skin"), "", "surface 2's name holds a '#' (it would start a comment)", ""},
        // The host's default surface: OBJ's default, that of faces before any usemtl.
        {"an empty name", renameSkin(""), "", "", ""},
        {"blanks at the end", renameSkin("skin "), "", "surface 2's name starts or ends with a blank", ""},
        {"a backslash at the end", renameSkin("skin\\"), "", "ends in a backslash", ""},
        {"a group name with a control byte", tag(modeler::kTagObjGroup, "g\x01"), "",
         "polygon 3 of layer 1's PART tag holds the control byte 0x01", ""},
        {"an object name with a line break", tag(modeler::kTagObjObject, "o\nf 1 2 3"), "",
         "polygon 3 of layer 1's OBJO tag holds a line break", ""},
        {"a surface name that is not UTF-8", renameSkin("sk\xE9n"),
         "surface 2's name holds the byte 0xE9 at byte 3, which is not UTF-8, which JSON cannot store", "",
         "surface 2's name holds the byte 0xE9 at byte 3, which is not UTF-8, which glTF cannot store"},
        {"a tag that is not UTF-8", tag(kTypeSmGr, "0:1\xC0\xAF"), "polygon 3 of layer 1's SmGr tag holds the byte 0xC0",
         "", ""},
        {"an object name that is not UTF-8", [](Object& o) { o.name = "\xED\xA0\x80"; },
         "the object's name holds the byte 0xED", "", "the object's name holds the byte 0xED"},
        {"a texture coordinate that is NaN", [](Object& o) { o.vertexMaps[0].pointValues[{0, 3}][1] = kNaN; }, "",
         "the texture coordinate of polygon", "the texture coordinate of polygon"},
        {"a normal that is infinite",
         [](Object& o) {
             o.vertexMaps.push_back({kTypeNORM, "QX_VNormals", 3, {}, {}});
             o.vertexMaps.back().cornerValues[{0, o.layers[0].polygons[4].points[1], 4}] = {0, kInfinity, 0};
         },
         "", "the normal of polygon 5 of layer 1 at point", ""},
        // Coordinates: the next test.
    };
    expectEveryCase(cases);
}

// Every writer that stores positions or angles as floats refuses what lies
// past their range, and one that stores no NaN refuses it, before a byte
// is written: glTF no longer leaves such faces out, LWO no longer writes an
// angle as infinity (which the JSON writer would then refuse).
TEST(FormatRefusals, FloatLimitsAreRefusedBeforeWritingByEveryWriter) {
    const Case cases[] = {
        {"a coordinate past a float", [](Object& o) { o.layers[0].points[2].position.y = -1e39; }, "", "",
         "point 3 of layer 1 lies past the range of a float", "layer 1, point 2: past the range of a float"},
        {"a coordinate that is NaN", [](Object& o) { o.layers[0].points[2].position.x = std::nan(""); },
         "layers[0].points[2] has a coordinate that is not a finite number",
         "point 3 of layer 1 has a coordinate that is not a finite number",
         "point 3 of layer 1 has a coordinate that is not a finite number", ""},
        {"a coordinate that is infinite", [](Object& o) { o.layers[0].points[2].position.z = HUGE_VAL; },
         "layers[0].points[2] has a coordinate that is not a finite number",
         "point 3 of layer 1 has a coordinate that is not a finite number",
         "point 3 of layer 1 has a coordinate that is not a finite number", ""},
        {"a smoothing angle past a float", [](Object& o) { o.surfaces[1].smoothingAngle = 1e39; }, "", "", "",
         "surface \"Skin\": its smoothing angle is past the range of a float"},
        {"the largest float as an angle and a coordinate",
         [](Object& o) {
             o.surfaces[1].smoothingAngle = double(std::numeric_limits<float>::max());
             o.layers[0].points[2].position.y = double(std::numeric_limits<float>::max());
         },
         "", "", "", ""},
    };
    expectEveryCase(cases);
}

// Values the writers never save are no reason to refuse: a NaN normal of a
// polygon that is not a face, a NaN texture coordinate of a face whose other
// corners have none (it is saved without any).
TEST(FormatRefusals, ValuesNoWriterSavesAreNoReasonToRefuse) {
    Object object = cube();
    object.layers[0].polygons.setType(0, kTypePTCH);
    object.vertexMaps.push_back({kTypeNORM, "QX_VNormals", 3, {}, {}});
    object.vertexMaps.back().cornerValues[{0, object.layers[0].polygons[0].points[0], 0}] = {kNaN, 0, 0};
    modeler::VertexMap& uv = object.vertexMaps[0];
    uv.pointValues.clear();
    uv.cornerValues[{0, object.layers[0].polygons[1].points[0], 1}] = {kNaN, 0, 0};
    for (const char* extension : {".json", ".obj", ".gltf", ".glb"}) {
        std::string error;
        EXPECT_TRUE(modeler::checkObjectForFormat(extension, object, {}, &error)) << extension << ": " << error;
    }
}

TEST(FormatRefusals, TheCommandLineRefusesBeforeTheRunAndWritesNothing) {
    qxtest::ScratchFolder folder;
    const std::string input = folder.file("in.json");
    const std::string output = folder.file("out.obj");
    std::string json = qxtest::fileText(qxtest::examplePath("cylinder.json"));
    size_t name = json.find("\"name\": \"", json.find("\"surfaces\""));
    ASSERT_NE(name, std::string::npos);
    size_t start = name + 9, end = json.find('"', start);
    const std::string surface = json.substr(start, end - start);
    for (size_t at = 0; (at = json.find('"' + surface + '"', at)) != std::string::npos; at += surface.size())
        json.replace(at, surface.size() + 2, "\"a\\nv 9 9 9\\nf 1 2 5\"");
    qxtest::writeFileBytes(input, json);
    qxtest::ShadeloomRun run =
        qxtest::runShadeloom("run QX_UpdateVNorms " + qxtest::inQuotes(input) + " -o " + qxtest::inQuotes(output), "obj");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(qxtest::contains(run.err, "'s name holds a line break, which OBJ cannot store")) << run.err;
    EXPECT_FALSE(qxtest::contains(run.err, "QX")) << "the run went ahead: " << run.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
