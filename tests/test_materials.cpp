// Materials through the program: MTL libraries and LWO2 surfaces to glTF
// (colour, alpha, glow, roughness, texture and its TEXCOORD set), .glb with
// the image inside and .gltf naming it, a library that is missing, and
// LWO <-> OBJ with the library as a second output of the same save. Every
// glTF file written passes the Khronos validator and gltfpack where they
// are installed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <stb_image_write.h>

#include "modeler/formats/lwo/lwo_surface.h"
#include "modeler/formats/object_files.h"
#include "modeler/object/shared_names.h"
#include "modeler/pictures/png_writer.h"
#include "modeler/pictures/raster.h"
#include "support/gltf_checks.h"
#include "support/gltf_reader.h"
#include "support/lwo_fixture.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qxtest::contains;
using qxtest::fileText;
using qxtest::IffData;
using qxtest::inQuotes;
using qxtest::LwoFile;

// Four quads side by side, one per surface named, each with UVs.
std::string quadsObj(const std::string& library, const std::vector<std::string>& surfaces) {
    // Builds the text of an OBJ file that names the library first and then gives each surface a
    // unit quad of its own, so that a test can tell materials apart by surface name alone.
    std::string text = "mtllib " + library + "\n";
    // One column of two points more than there are quads, since neighbours share an edge: eight
    // surfaces give nine columns and 18 points. With < in place of <= the last face would name
    // points that do not exist.
    for (size_t q = 0; q <= surfaces.size(); ++q) text += "v " + std::to_string(q) + " 0 0\nv " + std::to_string(q) + " 1 0\n";
    text += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    for (size_t q = 0; q < surfaces.size(); ++q) {
        // OBJ counts points from 1, and column q starts at point 2q + 1. For q = 1 the face is 3/1
        // 5/2 6/3 4/4, running round the quad from its lower left corner; the four UVs are shared
        // by all quads.
        uint32_t a = uint32_t(2 * q + 1);
        text += "usemtl " + surfaces[q] + "\nf " + std::to_string(a) + "/1 " + std::to_string(a + 2) + "/2 " +
                std::to_string(a + 3) + "/3 " + std::to_string(a + 1) + "/4\n";
    }
    return text;
}

// A quad layer with two UV maps on surfaces "Coat" (its image on "Second")
// and "Trim" (on "First"), and the surfaces' channels.
std::string surfacesLwo() {
    // Chunks are appended in the order of the calls, and later ones refer to earlier ones by
    // number or name: PTAG to the places in TAGS, IMAG to the CLIP's number, a block's VMAP to a
    // map's name. Renaming or reordering one side means changing the other.
    LwoFile f;
    f.chunk("TAGS", IffData().s0("Coat").s0("Trim"));
    f.chunk("LAYR", IffData().u2(0).u2(0).f4(0).f4(0).f4(0).s0("quads"));
    IffData points;
    // Integer division and remainder lay the points out in columns: points 0 to 5 are (0,0),
    // (0,1), (1,0), (1,1), (2,0) and (2,1).
    for (int p = 0; p < 6; ++p) points.f4(float(p / 2)).f4(float(p % 2)).f4(0);
    f.chunk("PNTS", points);
    // "First" is stored before "Second" although the first surface, Coat, uses "Second". This is
    // deliberate input for the glTF test, which expects Coat on TEXCOORD 0 and Trim on 1: sets
    // numbered in file order would give the opposite.
    for (const char* name : {"First", "Second"}) {
        IffData uv;
        uv.id("TXUV").u2(2).s0(name);
        // U runs 0, 0.5, 1 over the three columns. Both maps hold the same values, so they differ
        // by name and not by their coordinates.
        for (uint16_t p = 0; p < 6; ++p) uv.vx(p).f4(float(p / 2) * 0.5f).f4(float(p % 2));
        f.chunk("VMAP", uv);
    }
    // The two quads share points 2 and 3, the middle column.
    f.chunk("POLS", IffData().id("FACE").u2(4).vx(0).vx(1).vx(3).vx(2).u2(4).vx(2).vx(3).vx(5).vx(4));
    // Polygon 0 gets tag 0, "Coat", and polygon 1 gets tag 1, "Trim"; the numbers are positions in
    // TAGS above.
    f.chunk("PTAG", IffData().id("SURF").vx(0).u2(0).vx(1).u2(1));
    f.chunk("CLIP", IffData().u4(1).subChunk("STIL", IffData().s0("tex.png")));
    // Both surfaces use the same image, clip 1, and their blocks differ in the UV map alone, so a
    // mixed-up map cannot be hidden by a different picture.
    auto block = [](const char* map) {
        IffData header;
        header.s0("\x80").subChunk("CHAN", IffData().id("COLR")).subChunk("ENAB", IffData().u2(1));
        return IffData()
            .subChunk("IMAP", header)
            .subChunk("PROJ", IffData().u2(5))
            .subChunk("IMAG", IffData().vx(1))
            .subChunk("VMAP", IffData().s0(map));
    };
    // Coat sets the channels that have to be combined or turned round: colour (0.2, 0.4, 0.6)
    // times diffuse 0.5 gives (0.1, 0.2, 0.3), transparency 0.25 gives alpha 0.75, and glossiness
    // 0.5 gives roughness 0.5.
    f.chunk("SURF", IffData()
                        .s0("Coat")
                        .s0("")
                        .subChunk("COLR", IffData().f4(0.2f).f4(0.4f).f4(0.6f).vx(0))
                        .subChunk("DIFF", IffData().f4(0.5f).vx(0))
                        .subChunk("TRAN", IffData().f4(0.25f).vx(0))
                        .subChunk("GLOS", IffData().f4(0.5f).vx(0))
                        .subChunk("BLOK", block("Second")));
    // Trim leaves out DIFF, TRAN and GLOS to cover the defaults: its colour stays unscaled, it is
    // opaque, and its roughness is 0.6. Luminosity 0.5 times the colour (1, 0.5, 0) gives the glow
    // (0.5, 0.25, 0).
    f.chunk("SURF", IffData()
                        .s0("Trim")
                        .s0("")
                        .subChunk("COLR", IffData().f4(1).f4(0.5f).f4(0).vx(0))
                        .subChunk("LUMI", IffData().f4(0.5f).vx(0))
                        .subChunk("BLOK", block("First")));
    return f.bytes();
}

// ASSERT_TRUE returns from this helper alone, which is why it has to be void; the calling test
// carries on after a failure here, though it is already marked as failed.
void writeTexture(const std::string& path) {
    modeler::Raster raster{2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}};
    std::string error;
    ASSERT_TRUE(modeler::writePng(raster, path, &error)) << error;
}

// The callback stb_image_write hands its output to. It may be called several times for one image,
// each time with the next piece, so it has to append to the string behind context and not replace
// it.
void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// Encodes in memory and then writes the bytes with the same helper as the other fixtures. The
// picture gives the glTF test its one image/jpeg case.
void writeJpeg(const std::string& path) {
    const unsigned char pixels[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::string bytes;
    ASSERT_TRUE(stbi_write_jpg_to_func(appendBytes, &bytes, 2, 2, 3, pixels, 90));
    qxtest::writeFileBytes(path, bytes);
}

void expectNumbers(const json& values, const std::vector<double>& expected, const std::string& what) {
    // A fatal check, because the loop below indexes values by the length of expected. The dump
    // shows what was there when the lengths differ.
    ASSERT_EQ(values.size(), expected.size()) << what << ": " << values.dump();
    // The values have been through float and decimal text, so 0.1 need not come back as the same
    // double; hence a tolerance and not equality.
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(values[k].get<double>(), expected[k], 1e-6) << what;
}

class Materials : public ::testing::Test {
protected:
    // HasFailure covers fatal and non-fatal failures of the test body, which has finished by now,
    // so the folder learns the final outcome before it is destroyed with the fixture.
    void TearDown() override { folder.keepWhen(HasFailure()); }
    std::string file(const std::string& name) { return folder.file(name); }
    qxtest::ShadeloomRun run(const std::string& arguments) { return qxtest::runShadeloom(arguments, "run"); }

    // Reads a saved glTF file and notes its path for expectPeersAccept. The check is non-fatal
    // because ASSERT cannot be used in a function that returns a value; after a failed read the
    // caller gets whatever the reader left in gltf.
    qxtest::GltfFile readBack(const std::string& path) {
        qxtest::GltfFile gltf;
        std::string error;
        EXPECT_TRUE(qxtest::readGltf(fileText(path), &gltf, &error)) << error;
        written.push_back(path);
        return gltf;
    }
    // The validator, and gltfpack for every .glb, on each file read back.
    void expectPeersAccept() {
        // Call this at the end of a test, since it covers the files readBack has noted so far. A
        // tool that is not available is passed over without failing the test.
        std::string why;
        if (qxtest::gltfValidatorAvailable(&why)) {
            // The validator takes the whole list in one call, while gltfpack below gets one file
            // at a time.
            EXPECT_EQ(qxtest::gltfValidatorProblems(written), "");
        }
        if (!qxtest::gltfpackAvailable()) return;
        for (const std::string& path : written)
            if (fs::path(path).extension() == ".glb") {
                EXPECT_EQ(qxtest::gltfpackProblems(path), "");
            }
    }

    qxtest::ScratchFolder folder;
    // Filled by readBack and read by expectPeersAccept. GoogleTest makes a new fixture for each
    // test, so paths do not carry over from one test to the next.
    std::vector<std::string> written;
};

TEST_F(Materials, MtlAndLwoSurfacesBecomeGltfMaterialsWithTheirTextures) {
    writeTexture(file("tex.png"));
    writeJpeg(file("stone.jpg"));
    fs::create_directory(file("my textures"));
    writeTexture(file("my textures/bark.png"));
    // One material per feature. Glass and Veil reach their alpha by opposite routes, d 0.25 as it
    // is and Tr 0.5 as 1 - 0.5. Wood and Stone put options before the file name, with and without
    // numbers, which must not be taken for part of it. Bark's file name contains a blank and must
    // not be cut there.
    qxtest::writeFileBytes(file("look.mtl"), "# a library\nnewmtl Red\nKd 0.8 0.1 0.1\nillum 2\n"
                                             "newmtl Glass\nKd 0.2 0.4 0.6\nd 0.25\n"
                                             "newmtl Veil\nTr 0.5\n"
                                             "newmtl Glow\nKe 1 0.5 0\n"
                                             "newmtl Shiny\nNs 250\n"
                                             "newmtl Wood\nKd 1 1 1\nmap_Kd -s 1 1 1 tex.png\n"
                                             "newmtl Stone\nmap_Kd -clamp on stone.jpg\n"
                                             "newmtl Bark\nmap_Kd my textures/bark.png\n");
    qxtest::writeFileBytes(file("look.obj"),
                           quadsObj("look.mtl", {"Red", "Glass", "Veil", "Glow", "Shiny", "Wood", "Stone", "Bark"}));
    qxtest::writeFileBytes(file("surfaces.lwo"), surfacesLwo());
    // The output goes one folder below the images, so a .gltf has to name them relative to itself,
    // with "../", and not repeat the path from the library.
    fs::create_directory(file("out"));

    // The defaults describe a surface that sets nothing but its colour: opaque, no glow, roughness
    // 0.6 and no texture. A row in the table below spells out values up to the last one that
    // differs.
    struct Expected {
        std::vector<double> baseColor;
        bool blend = false;
        std::vector<double> emissive = {};  // empty: none
        double roughness = 0.6;
        int texCoord = -1;                  // -1: no texture
    };
    struct Case {
        const char* input;
        std::map<std::string, Expected> materials;
    };
    // Materials without a Kd line (Veil, Glow, Shiny, Stone and Bark) expect the default grey
    // (0.8, 0.79, 0.76). Shiny's Ns 250 stands for glossiness 0.5 and so for roughness 0.5.
    const Case cases[] = {
        {"look.obj",
         {{"Red", {{0.8, 0.1, 0.1, 1}}},
          {"Glass", {{0.2, 0.4, 0.6, 0.25}, true}},
          {"Veil", {{0.8, 0.79, 0.76, 0.5}, true}},
          {"Glow", {{0.8, 0.79, 0.76, 1}, false, {1, 0.5, 0}}},
          {"Shiny", {{0.8, 0.79, 0.76, 1}, false, {}, 0.5}},
          {"Wood", {{1, 1, 1, 1}, false, {}, 0.6, 0}},
          {"Stone", {{0.8, 0.79, 0.76, 1}, false, {}, 0.6, 0}},
          {"Bark", {{0.8, 0.79, 0.76, 1}, false, {}, 0.6, 0}}}},
        // The colour times DIFF; TRAN as alpha; LUMI glowing in the
        // colour; GLOS as 1 - roughness; each image on its own UV map,
        // the first surface's map first.
        {"surfaces.lwo",
         {{"Coat", {{0.1, 0.2, 0.3, 0.75}, true, {}, 0.5, 0}},
          {"Trim", {{1, 0.5, 0, 1}, false, {0.5, 0.25, 0}, 0.6, 1}}}},
    };
    for (const Case& c : cases) {
        for (const char* extension : {".gltf", ".glb"}) {
            SCOPED_TRACE(std::string(c.input) + " to " + extension);
            const std::string out = file("out/" + fs::path(c.input).stem().string() + extension);
            qxtest::ShadeloomRun result = run("run QX_UpdateVNorms " + inQuotes(file(c.input)) + " -o " + inQuotes(out));
            ASSERT_EQ(result.exitCode, 0) << result.err;
            // A missing library or image leaves the exit code at 0, as the next test shows, so a
            // texture lost on the way has to be caught through the warning text.
            EXPECT_FALSE(contains(result.err, "warning")) << result.err;
            const qxtest::GltfFile gltf = readBack(out);
            const json& document = gltf.document;
            std::map<std::string, json> byName;
            // Looked up by name, so that the test does not depend on the order in which materials
            // are written.
            for (const json& material : document["materials"]) byName[material["name"].get<std::string>()] = material;
            for (const auto& [name, expected] : c.materials) {
                SCOPED_TRACE(name);
                // This has to come before byName[name], which would otherwise insert an empty
                // entry for a missing material and fail further down with a less clear message.
                ASSERT_TRUE(byName.count(name));
                const json& material = byName[name];
                const json& pbr = material["pbrMetallicRoughness"];
                expectNumbers(pbr["baseColorFactor"], expected.baseColor, "baseColorFactor");
                // glTF takes a missing alphaMode as OPAQUE, so an opaque material passes whether
                // the file spells it out or not.
                EXPECT_EQ(material.value("alphaMode", "OPAQUE"), expected.blend ? "BLEND" : "OPAQUE");
                if (expected.emissive.empty()) EXPECT_FALSE(material.contains("emissiveFactor"));
                else expectNumbers(material["emissiveFactor"], expected.emissive, "emissiveFactor");
                EXPECT_NEAR(pbr["roughnessFactor"].get<double>(), expected.roughness, 1e-6);
                // glTF takes a missing metallicFactor as 1, fully metal, so the 0 has to be
                // written in the file.
                EXPECT_EQ(pbr["metallicFactor"].get<double>(), 0.0);
                // Fatal, since the lines below index into the texture entry; it also catches a
                // texture on a material that should have none.
                ASSERT_EQ(pbr.contains("baseColorTexture"), expected.texCoord >= 0);
                if (expected.texCoord < 0) continue;
                // A missing texCoord means set 0 in glTF, hence the default in value().
                EXPECT_EQ(pbr["baseColorTexture"].value("texCoord", 0), expected.texCoord);
                // The texture's index is used directly as the image's index. That holds while the
                // writer numbers textures and images alike; glTF itself links them through the
                // texture's source, so follow that if the numbering ever changes.
                const json& image = document["images"][pbr["baseColorTexture"]["index"].get<size_t>()];
                const bool jpeg = name == "Stone";
                // A path from the scratch folder, used both for the expected URI and for the file
                // size. Coat and Trim fall through to tex.png, the image of their clip.
                const std::string picture = jpeg ? "stone.jpg" : name == "Bark" ? "my textures/bark.png" : "tex.png";
                EXPECT_EQ(image["mimeType"], jpeg ? "image/jpeg" : "image/png");
                if (std::string(extension) == ".gltf") {
                    // A URI: the blank percent-encoded.
                    EXPECT_EQ(image["uri"], name == "Bark" ? "../my%20textures/bark.png" : "../" + picture);
                } else {
                    // The image's bytes are in the .glb's buffer.
                    const json& view = document["bufferViews"][image["bufferView"].get<size_t>()];
                    // Equal to the size of the file on disk, so the picture goes in as it is, not
                    // encoded again, and any padding after it is not counted in the view.
                    EXPECT_EQ(view["byteLength"].get<size_t>(), fs::file_size(file(picture)));
                }
            }
            // Every TEXCOORD set a texture uses is on the primitives of its material.
            for (const qxtest::GltfPrimitive& primitive : gltf.primitives) {
                // at() throws when a primitive names a material that is not in the table, which
                // GoogleTest reports as a failure of the test.
                const Expected& expected = c.materials.at(primitive.material);
                if (expected.texCoord >= 0) {
                    EXPECT_TRUE(primitive.attributes.count("TEXCOORD_" + std::to_string(expected.texCoord)));
                }
            }
        }
    }
    // By now four files have been read back, two inputs times two extensions; the validator gets
    // all four and gltfpack the two .glb files.
    expectPeersAccept();
}

TEST_F(Materials, AMissingLibraryOrImageIsAWarningNamingItAndTheRestIsSaved) {
    // gone.mtl is not written anywhere, so surface Red exists in the object but has no definition
    // to take its look from.
    qxtest::writeFileBytes(file("lost.obj"), quadsObj("gone.mtl", {"Red"}));
    qxtest::ShadeloomRun result = run("run QX_UpdateVNorms " + inQuotes(file("lost.obj")) + " -o " + inQuotes(file("lost.glb")));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "warning: " + file("lost.obj") + ": material library \"gone.mtl\" cannot be read"))
        << result.err;
    const qxtest::GltfFile lost = readBack(file("lost.glb"));
    expectNumbers(lost.document["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"], {0.8, 0.79, 0.76, 1},
                  "the default grey");

    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The file exists and can be read, so it leads to the "neither PNG nor JPEG" warning and not
    // to the one for nowhere.png.
    qxtest::writeFileBytes(file("old.tga"), std::string("\0\0\2\0\0\0\0\0", 8));
    qxtest::writeFileBytes(file("img.mtl"), "newmtl Red\nKd 1 0 0\nmap_Kd nowhere.png\nnewmtl Old\nmap_Kd old.tga\n");
    qxtest::writeFileBytes(file("img.obj"), quadsObj("img.mtl", {"Red", "Old"}));
    result = run("run QX_UpdateVNorms " + inQuotes(file("img.obj")) + " -o " + inQuotes(file("img.gltf")));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "warning: glTF: texture \"nowhere.png\" of surface \"Red\" left out: it cannot be read"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "warning: glTF: texture \"old.tga\" of surface \"Old\" left out: it is neither PNG "
                                     "nor JPEG, the images glTF holds"))
        << result.err;
    const qxtest::GltfFile img = readBack(file("img.gltf"));
    // Losing the image does not cost the surface its colour: Kd 1 0 0 is still there.
    expectNumbers(img.document["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"], {1, 0, 0, 1}, "red");
    // With both textures left out the key itself must be absent, because glTF does not allow an
    // empty images array.
    EXPECT_FALSE(img.document.contains("images"));
    expectPeersAccept();
}

// LWO to OBJ writes the library beside the OBJ file in the same save, so
// that the OBJ reads back with the LWO's look; OBJ to LWO writes the
// channels, an image block and its CLIP, which read back the same.
TEST_F(Materials, LwoAndObjCarryEachOthersMaterialsWithTheLibraryAsASecondOutput) {
    writeTexture(file("tex.png"));
    qxtest::writeFileBytes(file("surfaces.lwo"), surfacesLwo());
    modeler::Object lwo;
    std::string error;
    ASSERT_TRUE(modeler::loadObjectFile(file("surfaces.lwo"), {}, &lwo, &error)) << error;
    // A reference into lwo, which therefore has to outlive it; the same object is saved again
    // further down.
    const modeler::Material& coat = lwo.findSurface("Coat")->material;
    ASSERT_TRUE(coat.colorImage);
    EXPECT_EQ(coat.colorImage->path, "tex.png");
    EXPECT_EQ(coat.colorImage->uvMap, "Second");

    fs::create_directory(file("obj"));
    ASSERT_EQ(run("run QX_UpdateVNorms " + inQuotes(file("surfaces.lwo")) + " -o " + inQuotes(file("obj/look.obj"))).exitCode, 0);
    // rfind with position 0 can match at the start alone, so this is a "starts with" test; it
    // shows the OBJ file naming the library written beside it.
    EXPECT_EQ(fileText(file("obj/look.obj")).rfind("mtllib look.mtl\n", 0), 0u);
    const std::string library = fileText(file("obj/look.mtl"));
    // MTL has no diffuse channel, so Kd holds colour times diffuse, 0.2 * 0.5 = 0.1 for red.
    // Transparency 0.25 becomes d 0.75, glossiness 0.5 becomes Ns 250, and the image path is
    // rewritten for the obj folder.
    EXPECT_TRUE(contains(library, "newmtl Coat\nKd 0.1 0.2 0.3\nNs 250\nd 0.75\nmap_Kd ../tex.png\n")) << library;
    // Trim has no Ns or d line: channels the surface does not set are left out and not written as
    // defaults.
    EXPECT_TRUE(contains(library, "newmtl Trim\nKd 1 0.5 0\nKe 0.5 0.25 0\nmap_Kd ../tex.png\n")) << library;
    modeler::Object obj;
    ASSERT_TRUE(modeler::loadObjectFile(file("obj/look.obj"), {}, &obj, &error)) << error;
    const modeler::Material& back = obj.findSurface("Coat")->material;
    // Fatal, because the optional values are dereferenced right after.
    ASSERT_TRUE(back.color && back.transparency && back.glossiness && back.colorImage);
    EXPECT_NEAR((*back.color)[2], 0.3, 1e-6);
    EXPECT_NEAR(*back.transparency, 0.25, 1e-6);
    EXPECT_EQ(*back.glossiness, 0.5f);
    // Compared in canonical form, since a path resolved through "../" can be spelled differently
    // and still mean the same file.
    EXPECT_EQ(fs::canonical(back.colorImage->resolved), fs::canonical(file("tex.png")));

    // Both files or neither: a folder where the library goes fails the
    // save, and the OBJ file is not written either.
    fs::create_directory(file("obj/blocked.mtl"));
    qxtest::ShadeloomRun blocked =
        run("run QX_UpdateVNorms " + inQuotes(file("surfaces.lwo")) + " -o " + inQuotes(file("obj/blocked.obj")));
    EXPECT_EQ(blocked.exitCode, 2);
    EXPECT_TRUE(contains(blocked.err, "cannot write the object as OBJ: its material library \"" +
                                          file("obj/blocked.mtl") + "\" is not a file"))
        << blocked.err;
    EXPECT_FALSE(fs::exists(file("obj/blocked.obj")));
    // Refused before the run; a save that meets it still writes neither.
    ASSERT_FALSE(modeler::saveObjectFile(file("obj/blocked.obj"), lwo, {}, &error));
    EXPECT_FALSE(fs::exists(file("obj/blocked.obj")));

    // OBJ to OBJ keeps its mtllib line and writes no library.
    ASSERT_EQ(run("run QX_UpdateVNorms " + inQuotes(file("obj/look.obj")) + " -o " + inQuotes(file("again.obj"))).exitCode, 0);
    // The line still says look.mtl and not again.mtl: an object that came with a library keeps
    // that name, whatever the new file is called.
    EXPECT_EQ(fileText(file("again.obj")).rfind("mtllib look.mtl\n", 0), 0u);
    EXPECT_FALSE(fs::exists(file("again.mtl")));

    // OBJ to LWO: the channels, the image block and a CLIP naming the image.
    ASSERT_EQ(run("run QX_UpdateVNorms " + inQuotes(file("obj/look.obj")) + " -o " + inQuotes(file("obj/back.lwo"))).exitCode,
              0);
    // Joins the contents of the CLIP chunks, so the search below does not depend on how many there
    // are or which one holds the image.
    std::string clips;
    for (const qxtest::LwoChunk& chunk : qxtest::lwoChunks(fileText(file("obj/back.lwo"))))
        if (chunk.id == "CLIP") clips += chunk.bytes;
    // The sub-chunk's size is 0x0C = 12: ten characters of "../tex.png", a terminating zero and
    // one more to make the length even. With the four letters of STIL and two bytes of size that
    // makes 18, which must be given because of the zeros inside.
    EXPECT_TRUE(contains(clips, std::string("STIL\0\x0C../tex.png\0\0", 18))) << clips;
    modeler::Object again;
    ASSERT_TRUE(modeler::loadObjectFile(file("obj/back.lwo"), {}, &again, &error)) << error;
    const modeler::Material& coatAgain = again.findSurface("Coat")->material;
    ASSERT_TRUE(coatAgain.color && coatAgain.diffuse && coatAgain.colorImage);
    EXPECT_EQ(*coatAgain.color, *back.color);
    // Kd already contains the diffuse factor, so diffuse comes back as 1. Writing 0.5 again would
    // darken the colour a second time, from 0.1 to 0.05.
    EXPECT_EQ(*coatAgain.diffuse, 1.0f);
    EXPECT_EQ(coatAgain.transparency, back.transparency);
    EXPECT_EQ(coatAgain.glossiness, back.glossiness);
    EXPECT_EQ(coatAgain.colorImage->path, "../tex.png");
    // OBJ does not name its UV set, so the name "Second" is lost on the way and the fixed name for
    // OBJ textures takes its place.
    EXPECT_EQ(coatAgain.colorImage->uvMap, modeler::kObjTextureMap);
    EXPECT_EQ(fs::canonical(coatAgain.colorImage->resolved), fs::canonical(file("tex.png")));

    // Unchanged, each LWO file writes back byte for byte; JSON holds every
    // material value as it is.
    for (const char* name : {"surfaces.lwo", "obj/back.lwo"}) {
        SCOPED_TRACE(name);
        modeler::Object read;
        ASSERT_TRUE(modeler::loadObjectFile(file(name), {}, &read, &error)) << error;
        ASSERT_TRUE(modeler::saveObjectFile(file("same.lwo"), read, {}, &error)) << error;
        // obj/back.lwo is saved one folder up here and still matches, so its "../tex.png" is kept
        // as it was read and not rewritten for the new place, unlike the path in the OBJ's
        // library.
        EXPECT_EQ(fileText(file("same.lwo")), fileText(file(name)));
        ASSERT_TRUE(modeler::saveObjectFile(file("same.json"), read, {}, &error)) << error;
        // From here to the end of the loop body this name hides the json type brought in at the
        // top of the file.
        modeler::Object json;
        ASSERT_TRUE(modeler::loadObjectFile(file("same.json"), {}, &json, &error)) << error;
        for (const modeler::Surface& surface : read.surfaces) {
            ASSERT_TRUE(json.findSurface(surface.name));
            // Compares the whole material exactly, without a tolerance, so JSON has to write
            // floats with enough digits to read back the same value.
            EXPECT_TRUE(json.findSurface(surface.name)->material == surface.material) << surface.name;
        }
    }
}

}  // namespace
