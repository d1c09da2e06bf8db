// An independent reader of the LWO files this project writes: Debian's
// assimp reads the examples, an updated grid and the two-layer fixture, and
// finds the positions, faces and per-corner normals that were written.
//
// assimp takes a NORM map's values only from a map named "vert_normals" (the
// name another modeller gives its normals), so the normals are checked on a
// copy of each object whose "QX_VNormals" map carries that name; the bytes
// of the map are written by the same code either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "host/lw_types.h"
#include "modeler/formats/object_files.h"
#include "support/lwo_fixture.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

#ifdef QX_HAVE_ASSIMP
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef QX_HAVE_ASSIMP

struct Corner {
    std::array<float, 3> position, normal;
    bool written = false;  // the map holds the normal
};

std::string positionKey(const Corner& c) {
    std::string key;
    for (float v : c.position) key += std::to_string(std::lround(v * 1e5)) + ",";
    return key;
}

// The face with its corners from the least position on, in the direction
// whose second corner is the lesser: a reader may start a face at another
// corner or turn its winding.
std::vector<Corner> canonical(std::vector<Corner> face) {
    auto least = std::min_element(face.begin(), face.end(),
                                  [](const Corner& a, const Corner& b) { return positionKey(a) < positionKey(b); });
    std::rotate(face.begin(), least, face.end());
    if (face.size() > 2 && positionKey(face.back()) < positionKey(face[1])) std::reverse(face.begin() + 1, face.end());
    return face;
}

std::string faceKey(const std::vector<Corner>& face) {
    std::string key;
    for (const Corner& c : face) key += positionKey(c) + " ";
    return key;
}

// Faces of three or more points as written: positions, and the normal of
// each corner (corner value, else point value), when there is a map.
std::multimap<std::string, std::vector<Corner>> writtenFaces(const modeler::Object& object, const std::string& map) {
    std::multimap<std::string, std::vector<Corner>> faces;
    const modeler::VertexMap* normals = object.findVertexMap(kTypeNORM, map);
    for (uint32_t l = 0; l < object.layers.size(); ++l)
        for (uint32_t i = 0; i < object.layers[l].polygons.size(); ++i) {
            const modeler::Polygon& polygon = object.layers[l].polygons[i];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            std::vector<Corner> face;
            for (uint32_t p : polygon.points) {
                const modeler::Vec3& v = object.layers[l].points[p].position;
                Corner c{{float(v.x), float(v.y), float(v.z)}, {0, 0, 0}};
                if (normals) {
                    auto corner = normals->cornerValues.find({l, p, i});
                    auto point = normals->pointValues.find({l, p});
                    c.written = corner != normals->cornerValues.end() || point != normals->pointValues.end();
                    if (corner != normals->cornerValues.end()) c.normal = corner->second;
                    else if (point != normals->pointValues.end()) c.normal = point->second;
                }
                face.push_back(c);
            }
            face = canonical(face);
            faces.emplace(faceKey(face), face);
        }
    return faces;
}

std::multimap<std::string, std::vector<Corner>> assimpFaces(const std::string& path, std::string* error) {
    std::multimap<std::string, std::vector<Corner>> faces;
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    if (!scene) {
        *error = aiGetErrorString();
        return faces;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            std::vector<Corner> face;
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                unsigned i = mesh->mFaces[f].mIndices[k];
                // assimp turns the host's left-handed axes into its own
                // right-handed ones by turning the positions' z around; the
                // normal map's values it hands on as they were.
                Corner c{{mesh->mVertices[i].x, mesh->mVertices[i].y, -mesh->mVertices[i].z}, {0, 0, 0}};
                if (mesh->mNormals) c.normal = {mesh->mNormals[i].x, mesh->mNormals[i].y, mesh->mNormals[i].z};
                face.push_back(c);
            }
            face = canonical(face);
            if (face.size() >= 3) faces.emplace(faceKey(face), face);
        }
    }
    aiReleaseImport(scene);
    return faces;
}

// Every written face is one assimp read, corner by corner; with
// `normals`, the normals of the corners the map holds agree too (assimp
// makes its own for the others).
void expectAssimpReads(const std::string& path, const modeler::Object& object, bool normals) {
    SCOPED_TRACE(path);
    std::string error;
    auto read = assimpFaces(path, &error);
    ASSERT_TRUE(error.empty()) << "assimp: " << error;
    auto written = writtenFaces(object, "vert_normals");
    EXPECT_EQ(read.size(), written.size());
    size_t compared = 0;
    for (const auto& [key, face] : written) {
        auto found = read.find(key);
        ASSERT_NE(found, read.end()) << "a written face assimp did not read: " << key;
        if (normals)
            for (size_t k = 0; k < face.size(); ++k)
                for (int a = 0; a < 3 && face[k].written; ++a) {
                    EXPECT_NEAR(found->second[k].normal[a], face[k].normal[a], 1e-6) << key << " corner " << k;
                    ++compared;
                }
        read.erase(found);
    }
    if (normals) {
        EXPECT_GT(compared, 0u);
    }
}

// The object at `path` as assimp sees it, and again with its normal map
// under the name assimp takes normals from.
void checkFile(const std::string& path, qxtest::ScratchFolder& folder) {
    modeler::Object object;
    std::string error;
    ASSERT_TRUE(modeler::loadObjectFile(path, {}, &object, &error)) << error;
    expectAssimpReads(path, object, false);
    modeler::VertexMap* map = object.findVertexMap(kTypeNORM, "QX_VNormals");
    if (!map) return;
    map->name = "vert_normals";
    for (modeler::Surface& surface : object.surfaces) surface.normalMap.reset();
    std::string renamed = folder.file("renamed_" + fs::path(path).filename().string());
    ASSERT_TRUE(modeler::saveObjectFile(renamed, object, {}, &error)) << error;
    expectAssimpReads(renamed, object, true);
}

TEST(LwoAssimp, ReadsWhatThisProjectWrites) {
    qxtest::ScratchFolder folder;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path(QX_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".lwo") files.push_back(entry.path().string());
    ASSERT_GE(files.size(), 2u);
    // The examples updated, a wavy grid updated, the two-layer fixture.
    qxtest::writeGridObj(folder.file("grid.obj"), 40);
    std::vector<std::string> inputs = files;
    inputs.push_back(folder.file("grid.obj"));
    for (const std::string& input : inputs) {
        std::string out = folder.file("updated_" + fs::path(input).stem().string() + ".lwo");
        qxtest::ShadeloomRun run = qxtest::runShadeloom(
            "run QX_UpdateVNorms " + qxtest::inQuotes(input) + " -o " + qxtest::inQuotes(out) + " -q", "update");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        files.push_back(out);
    }
    // The two-layer fixture as assimp can take it: assimp does not step over
    // the pad byte after a chunk of odd size (the fixture's unknown chunk;
    // every chunk this writer makes is even), and of several POLS chunks in
    // a layer it keeps the last, so the fixture goes without that chunk and
    // without its SUBD and CURV polygons.
    std::string rich = qxtest::richLwoFixture(), even;
    for (const qxtest::LwoChunk& chunk : qxtest::lwoChunks(rich))
        if (chunk.id != "ZZZQ") even += chunk.bytes;
    qxtest::IffData form;
    form.id("FORM").u4(uint32_t(even.size() + 4)).id("LWO2");
    modeler::Object fixture;
    std::string error, fixturePath = folder.file("fixture.lwo");
    ASSERT_TRUE(modeler::loadObjectFromBytes("fixture.lwo", form.bytes + even, ".lwo", {}, &fixture, &error));
    fixture.layers[0].polygons.keepFirst(6);
    ASSERT_TRUE(modeler::saveObjectFile(fixturePath, fixture, {}, &error)) << error;
    files.push_back(fixturePath);
    for (const std::string& file : files) checkFile(file, folder);
}

// The surface channels, image block and CLIP written for an OBJ file's
// materials are what assimp reads: the colour, the opacity and the image.
TEST(LwoAssimp, ReadsTheMaterialsWrittenFromAnMtlLibrary) {
    qxtest::ScratchFolder folder;
    qxtest::writeFileBytes(folder.file("tex.png"), "\x89PNG\r\n\x1a\n");
    qxtest::writeFileBytes(folder.file("look.mtl"), "newmtl Paint\nKd 0.5 0.25 1\nd 0.75\nmap_Kd tex.png\n");
    qxtest::writeFileBytes(folder.file("look.obj"), "mtllib look.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                    "vt 0 0\nvt 1 0\nvt 0 1\nusemtl Paint\nf 1/1 2/2 3/3\n");
    modeler::Object object;
    std::string error;
    ASSERT_TRUE(modeler::loadObjectFile(folder.file("look.obj"), {}, &object, &error)) << error;
    ASSERT_TRUE(modeler::saveObjectFile(folder.file("look.lwo"), object, {}, &error)) << error;
    const aiScene* scene = aiImportFile(folder.file("look.lwo").c_str(), 0);
    ASSERT_TRUE(scene) << aiGetErrorString();
    bool found = false;
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
        const aiMaterial* material = scene->mMaterials[m];
        aiString name;
        if (aiGetMaterialString(material, AI_MATKEY_NAME, &name) != AI_SUCCESS || std::string(name.C_Str()) != "Paint")
            continue;
        found = true;
        aiColor4D colour;
        ASSERT_EQ(aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &colour), AI_SUCCESS);
        EXPECT_NEAR(colour.r, 0.5, 1e-6);
        EXPECT_NEAR(colour.g, 0.25, 1e-6);
        EXPECT_NEAR(colour.b, 1.0, 1e-6);
        float opacity = 0;
        ASSERT_EQ(aiGetMaterialFloat(material, AI_MATKEY_OPACITY, &opacity), AI_SUCCESS);
        EXPECT_NEAR(opacity, 0.75, 1e-6);
        aiString texture;
        ASSERT_EQ(aiGetMaterialString(material, AI_MATKEY_TEXTURE_DIFFUSE(0), &texture), AI_SUCCESS);
        EXPECT_EQ(std::string(texture.C_Str()), "tex.png");
    }
    aiReleaseImport(scene);
    EXPECT_TRUE(found);
}

#else

TEST(LwoAssimp, ReadsWhatThisProjectWrites) { GTEST_SKIP() << "built without assimp (libassimp-dev)"; }
TEST(LwoAssimp, ReadsTheMaterialsWrittenFromAnMtlLibrary) { GTEST_SKIP() << "built without assimp (libassimp-dev)"; }

#endif

}  // namespace
