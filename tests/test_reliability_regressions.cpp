// Faults found by fuzzing and the sanitizers, each pinned by the smallest case
// that showed it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "host/lw_types.h"
#include "modeler/formats/obj/obj_io.h"
#include "normals/portable_math.h"
#include "support/test_support.h"

namespace {

using modeler::Float3;
using qxtest::ObjectBuilder;

// Huge angles used to be reduced by subtracting whole turns, which left
// values from about 1e19 on unreduced: the quadrant count then overflowed its
// integer cast (undefined behaviour) and the result was no cosine at all.
TEST(ReliabilityRegressions, CosineOfHugeAnglesIsACosine) {
    const double twoPi = 0x1.921fb54442d18p+2;
    for (double x : {2e6, 1e10, 1e19, 1e20, 1e100, 1e300, DBL_MAX}) {
        double c = portableCos(x);
        EXPECT_LE(std::fabs(c), 1.0) << x;
        // Reduced through the double nearest 2 pi, as documented.
        EXPECT_NEAR(c, std::cos(std::fmod(x, twoPi)), 1e-9) << x;
        EXPECT_EQ(portableCos(-x), c) << x;
    }
}

// A surface whose smoothing angle is huge gives its polygons' entries the
// cosine of that angle as their limit; the update must still write unit normals.
TEST(ReliabilityRegressions, UpdateOnASurfaceWithAHugeSmoothingAngle) {
    ObjectBuilder b;
    b.surface("Huge", 1e300);
    uint32_t p0 = b.point(0, 0, 0), p1 = b.point(1, 0, 0), p2 = b.point(1, 1, 0), p3 = b.point(0, 1, 0);
    uint32_t p4 = b.point(2, 0, 0.2), p5 = b.point(2, 1, 0.2);
    b.polygon({p0, p1, p2, p3}, "Huge");
    b.polygon({p1, p4, p5, p2}, "Huge");
    qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", b.build());
    EXPECT_TRUE(run.messages.empty());
    for (uint32_t polygon : {0u, 1u}) {
        for (uint32_t point : {p1, p2}) {
            const Float3* value = qxtest::cornerValue(run.object, "QX_VNormals", 0, point, polygon);
            ASSERT_NE(value, nullptr);
            double length = std::sqrt(double((*value)[0]) * (*value)[0] + double((*value)[1]) * (*value)[1] +
                                      double((*value)[2]) * (*value)[2]);
            EXPECT_NEAR(length, 1.0, 1e-6);
        }
    }
}

// OBJ normals and texture coordinates are floats: a number that fits a double
// but not a float used to load as infinity, and the written file then held
// "inf", which the reader refuses.
TEST(ReliabilityRegressions, ObjNumbersBeyondTheFloatRangeAreRefused) {
    const std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1 2/1/1 3/1/1\n";
    for (const char* line : {"vn 1e39 0 0\nvt 0 0\n", "vn 0 0 1\nvt 0 -4e38\n"}) {
        std::string error;
        EXPECT_FALSE(modeler::parseObj(line + faces, "big.obj", {}, &error)) << line;
        EXPECT_EQ(error.rfind("big.obj:", 0), 0u) << error;
        EXPECT_NE(error.find("out of range for a float"), std::string::npos) << error;
    }
    // The largest float itself, written to the last digit, still loads and writes back.
    std::string error;
    auto object = modeler::parseObj("vn 3.4028235e38 0 0\nvt 0 0\n" + faces, "max.obj", {}, &error);
    ASSERT_TRUE(object) << error;
    EXPECT_TRUE(modeler::parseObj(modeler::objText(*object, {}), "again.obj", {}, &error)) << error;
}

}  // namespace
