// Two unit squares meeting along the x axis: A flat (normal +z), B turned up
// by `degrees` about the x axis (normal (0, -sin, cos)). Both have right
// angles at the shared points O = (0,0,0) and X = (1,0,0), so a blended corner
// there points half-way between the two normals.
//
// Built into any test host with point(x, y, z) and polygon(points, surface,
// tag), the tag in that host's own form: the unit tests' fake host and the
// object builder of the stand-in's tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace qxtest {

struct Hinge {
    uint32_t o, x, a1, a2, b1, b2;  // points
    uint32_t a, b;                  // polygons
    double cosine, sine;            // of the angle B is turned up by
};

template <class Host, class Tag>
Hinge addHinge(Host& host, double degrees, const std::string& surfaceA, const std::string& surfaceB, const Tag& tagA,
               const Tag& tagB) {
    Hinge h;
    double radians = degrees * 3.141592653589793 / 180;
    h.cosine = std::cos(radians);
    h.sine = std::sin(radians);
    h.o = host.point(0, 0, 0);
    h.x = host.point(1, 0, 0);
    h.a1 = host.point(1, -1, 0);
    h.a2 = host.point(0, -1, 0);
    h.b1 = host.point(1, h.cosine, h.sine);
    h.b2 = host.point(0, h.cosine, h.sine);
    h.a = host.polygon({h.a2, h.a1, h.x, h.o}, surfaceA, tagA);
    h.b = host.polygon({h.o, h.x, h.b1, h.b2}, surfaceB, tagB);
    return h;
}

}  // namespace qxtest
