// LWO2 layers as glTF nodes (names, parents, pivots) and every map glTF has
// an attribute for, each read back from the file; the validator and
// gltfpack take the files where they are installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/gltf_checks.h"
#include "support/gltf_reader.h"
#include "support/lwo_fixture.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"

namespace {

using nlohmann::json;
using qxtest::contains;
using qxtest::fileText;
using qxtest::IffData;
using qxtest::inQuotes;
using qxtest::LwoFile;

// A triangle layer: LAYR (number, pivot, name, parent) and three points
// around `at`.
void triangleLayer(LwoFile* f, uint16_t number, const std::array<float, 3>& pivot, const std::string& name,
                   int parent, const std::array<float, 3>& at) {
    IffData layer;
    layer.u2(number).u2(0).f4(pivot[0]).f4(pivot[1]).f4(pivot[2]).s0(name);
    if (parent >= 0) layer.u2(uint16_t(parent));
    f->chunk("LAYR", layer);
    f->chunk("PNTS", IffData()
                         .f4(at[0]).f4(at[1]).f4(at[2])
                         .f4(at[0] + 1).f4(at[1]).f4(at[2])
                         .f4(at[0]).f4(at[1] + 1).f4(at[2]));
}

std::string layeredLwo() {
    LwoFile f;
    triangleLayer(&f, 0, {1, 0, 0}, "Base", -1, {0, 0, 0});
    // Two UV maps, a colour, two weights whose names meet once made
    // attribute names, a morph, and a selection set, which glTF has no
    // place for.
    for (const char* name : {"First", "Second"})
        f.chunk("VMAP", IffData().id("TXUV").u2(2).s0(name).vx(0).f4(0.25f).f4(0.5f).vx(1).f4(1).f4(0).vx(2).f4(0).f4(1));
    f.chunk("VMAP", IffData().id("RGB ").u2(3).s0("Tint").vx(1).f4(0.5f).f4(0.25f).f4(1));
    f.chunk("VMAP", IffData().id("WGHT").u2(1).s0("a b").vx(2).f4(0.75f));
    f.chunk("VMAP", IffData().id("WGHT").u2(1).s0("a_b").vx(0).f4(0.5f));
    f.chunk("VMAP", IffData().id("MORF").u2(3).s0("Bend").vx(0).f4(0).f4(0).f4(1));
    f.chunk("VMAP", IffData().id("PICK").u2(0).s0("Chosen").vx(1));
    f.chunk("POLS", IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
    triangleLayer(&f, 1, {1, 2, 0}, "", 0, {0, 2, 0});
    f.chunk("POLS", IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
    // Points only: no node.
    triangleLayer(&f, 2, {0, 0, 0}, "Cloud", -1, {5, 5, 5});
    // A parent no layer has: a node at the top.
    triangleLayer(&f, 3, {0, 0, 3}, "Orphan", 9, {0, 0, 3});
    f.chunk("POLS", IffData().id("FACE").u2(3).vx(0).vx(1).vx(2));
    return f.bytes();
}

class GltfLayers : public ::testing::Test {
protected:
    void TearDown() override { folder.keepWhen(HasFailure()); }
    std::string file(const std::string& name) { return folder.file(name); }
    qxtest::ScratchFolder folder;
};

TEST_F(GltfLayers, LayersBecomeNodesWithParentsAndPivotsAndEveryMapAnAttribute) {
    qxtest::writeFileBytes(file("layers.lwo"), layeredLwo());
    std::vector<std::string> written;
    for (const char* extension : {".gltf", ".glb"}) {
        SCOPED_TRACE(extension);
        const std::string out = file(std::string("layers") + extension);
        qxtest::ShadeloomRun result =
            qxtest::runShadeloom("run QX_UpdateVNorms " + inQuotes(file("layers.lwo")) + " -o " + inQuotes(out), "run");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Only the selection set is named: glTF holds every other map.
        EXPECT_TRUE(contains(result.err, "glTF leaves out what it cannot hold: PICK map \"Chosen\"")) << result.err;
        for (const char* carried : {"TXUV", "RGB", "WGHT", "MORF"}) EXPECT_FALSE(contains(result.err, carried)) << result.err;
        written.push_back(out);
        qxtest::GltfFile gltf;
        std::string error;
        ASSERT_TRUE(qxtest::readGltf(fileText(out), &gltf, &error)) << error;
        const json& nodes = gltf.document["nodes"];
        ASSERT_EQ(nodes.size(), 3u) << nodes.dump();
        EXPECT_EQ(nodes[0]["name"], "Base");
        EXPECT_EQ(nodes[0]["translation"], json::array({1.0, 0.0, 0.0}));
        EXPECT_EQ(nodes[0]["children"], json::array({1}));
        EXPECT_EQ(nodes[1]["name"], "Layer 2");
        EXPECT_EQ(nodes[1]["translation"], json::array({0.0, 2.0, 0.0}));  // from its parent's pivot
        EXPECT_EQ(nodes[2]["name"], "Orphan");
        EXPECT_EQ(gltf.document["scenes"][0]["nodes"], json::array({0, 2}));
        // Each point at its place: stored less the layer's pivot.
        const std::array<std::array<float, 3>, 3> pivots = {{{1, 0, 0}, {1, 2, 0}, {0, 0, 3}}};
        const std::array<std::array<float, 3>, 3> firsts = {{{0, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
        ASSERT_EQ(gltf.primitives.size(), 3u);
        for (size_t n = 0; n < 3; ++n) {
            const qxtest::GltfPrimitive& primitive = gltf.primitives[n];
            EXPECT_EQ(primitive.mesh, nodes[n]["mesh"].get<size_t>());
            std::set<std::array<float, 3>> placed;
            for (const auto& p : primitive.positions) placed.insert({p[0] + pivots[n][0], p[1] + pivots[n][1], p[2] + pivots[n][2]});
            EXPECT_TRUE(placed.count(firsts[n])) << "node " << n;
        }
        // The maps of the first layer, read back per vertex by its position.
        const qxtest::GltfPrimitive& base = gltf.primitives[0];
        for (const char* name : {"TEXCOORD_0", "TEXCOORD_1", "COLOR_0", "_WEIGHT_A_B", "_WEIGHT_A_B_2"})
            EXPECT_TRUE(base.attributes.count(name)) << name;
        std::map<std::array<float, 3>, size_t> vertexAt;
        for (size_t v = 0; v < base.positions.size(); ++v) vertexAt[base.positions[v]] = v;
        const size_t p0 = vertexAt.at({-1, 0, 0}), p1 = vertexAt.at({0, 0, 0}), p2 = vertexAt.at({-1, 1, 0});
        const std::vector<float>& uv0 = base.attributes.at("TEXCOORD_0");
        EXPECT_EQ(uv0[2 * p0], 0.25f);
        EXPECT_EQ(uv0[2 * p0 + 1], 0.5f);  // v turned over: 1 - 0.5
        EXPECT_EQ(uv0[2 * p2 + 1], 0.0f);
        const std::vector<float>& colour = base.attributes.at("COLOR_0");
        EXPECT_EQ(std::vector<float>(colour.begin() + ptrdiff_t(3 * p1), colour.begin() + ptrdiff_t(3 * p1 + 3)),
                  (std::vector<float>{0.5f, 0.25f, 1}));
        EXPECT_EQ(colour[3 * p0], 1.0f);  // no colour: white
        EXPECT_EQ(base.attributes.at("_WEIGHT_A_B")[p2], 0.75f);
        EXPECT_EQ(base.attributes.at("_WEIGHT_A_B")[p0], 0.0f);
        EXPECT_EQ(base.attributes.at("_WEIGHT_A_B_2")[p0], 0.5f);
        // The morph as a target of the first layer's mesh only, moving point 0.
        const json& meshes = gltf.document["meshes"];
        EXPECT_EQ(meshes[0]["extras"]["targetNames"], json::array({"Bend"}));
        EXPECT_FALSE(meshes[1].contains("extras"));
        ASSERT_EQ(base.targets.size(), 1u);
        const std::vector<float>& moves = base.targets[0].at("POSITION");
        EXPECT_EQ(std::vector<float>(moves.begin() + ptrdiff_t(3 * p0), moves.begin() + ptrdiff_t(3 * p0 + 3)),
                  (std::vector<float>{0, 0, 1}));
        EXPECT_EQ(moves[3 * p1 + 2], 0.0f);
    }
    std::string why;
    if (qxtest::gltfValidatorAvailable(&why)) {
        EXPECT_EQ(qxtest::gltfValidatorProblems(written), "");
    }
    if (qxtest::gltfpackAvailable()) {
        EXPECT_EQ(qxtest::gltfpackProblems(written[1]), "");
    }
}

}  // namespace
