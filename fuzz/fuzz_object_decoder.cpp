/*
 * Builds a modeler object out of raw fuzzer bytes, so that a fuzz target gets structured and often
 * valid geometry mixed with damaged values. decodeObject draws the host settings and surfaces,
 * then has Decoder fill each layer with a shape, loose points, loose polygons and damage, and adds
 * a vertex map at the end. One FuzzedDataProvider feeds every choice in sequence, so adding,
 * removing or moving a draw changes what an existing input decodes to. Once the bytes run out, a
 * ranged draw gives its lowest value, which lets the decoding finish on short input.
 */
#include "fuzz/fuzz_object_decoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "host/lw_types.h"

namespace fuzzing {

namespace {

using modeler::Layer;
using modeler::Object;
using modeler::Polygon;
using modeler::Vec3;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

// One draw more than the table has entries: 0 to 14 pick an angle from it, 15 takes a number from
// the input. The table crowds around pi/2 and pi, where a comparison of angles may tip either way,
// and adds negative, huge and non-finite values.
double smoothingAngle(FuzzedDataProvider& in) {
    static const double angles[] = {0.0,   -0.5,  1e-300, 0.3,  1.0,   kPi / 2, 1.5620697, 1.5795229,
                                    kPi,   3.14159265358, 4.0, 1e300, kNaN, kInfinity, -kInfinity};
    size_t choice = in.ConsumeIntegralInRange<size_t>(0, std::size(angles));
    return choice < std::size(angles) ? angles[choice] : in.ConsumeFloatingPoint<double>();
}

// A coordinate that breaks arithmetic: not a number, infinite, so large that
// squares overflow, denormal, or negative zero.
double hostileCoordinate(FuzzedDataProvider& in) {
    static const double values[] = {kNaN,    kInfinity, -kInfinity, 1e308, -1e308, 1e200, -1e155,
                                    1e-310, -0.0,      1e-160,     5e-324, 1e16,  3.0e38};
    size_t choice = in.ConsumeIntegralInRange<size_t>(0, std::size(values));
    return choice < std::size(values) ? values[choice] : in.ConsumeFloatingPoint<double>();
}

// Small integers with a jitter: faces meet at many different angles, and
// points coincide now and then.
double plainCoordinate(FuzzedDataProvider& in) {
    // The high bit of the fraction drops it, so about half of the coordinates are whole and can
    // coincide. A whole part of 2 with fraction 64 gives 2.25, with fraction 200 just 2; the
    // results run from -4 to just under 4.5.
    int8_t whole = in.ConsumeIntegralInRange<int8_t>(-4, 4);
    uint8_t fraction = in.ConsumeIntegral<uint8_t>();
    return whole + (fraction & 0x80 ? 0.0 : fraction / 256.0);
}

// Writes two hexadecimal masks as "donor:smoothing"; the donor is zero in at least three of four
// draws. The longest text, eight digits on each side of the colon, fits the buffer.
std::string maskTag(FuzzedDataProvider& in) {
    // Mostly the low groups, so that neighbours share some; now and then any bits.
    auto mask = [&]() -> uint32_t {
        // A kind of 37 (0x25) keeps its low four bits and gives mask 5; a kind of 200 (0xC8) keeps
        // six and gives 8.
        uint8_t kind = in.ConsumeIntegral<uint8_t>();
        if (kind < 160) return kind & 0x0F;
        if (kind < 240) return kind & 0x3F;
        return in.ConsumeIntegral<uint32_t>();
    };
    uint32_t donor = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? mask() : 0;
    uint32_t smoothing = mask();
    char text[32];
    std::snprintf(text, sizeof text, "%X:%X", unsigned(donor), unsigned(smoothing));
    return text;
}

// No tag (empty optional), a written mask pair, or a text that tests the reader.
bool smoothGroupTag(FuzzedDataProvider& in, std::string* text) {
    // Kinds 0 to 3 give no tag, 4 to 7 a well-formed pair, 8 one of these texts and 9 up to 24
    // characters from the input. The result tells whether a tag exists at all, so callers must not
    // judge by the text.
    static const char* oddTexts[] = {"",    ":",       "3",        "3:",          ":5",  "-1:-1", "0x10:ff",
                                     "ffffffffff:1", " 1 : 2", "1:2:3", "0:0", "+F:-0x1", "\t8:\n8", "z:z"};
    uint8_t kind = in.ConsumeIntegralInRange<uint8_t>(0, 9);
    if (kind < 4) return false;
    if (kind < 8) {
        *text = maskTag(in);
        return true;
    }
    if (kind == 8) {
        *text = oddTexts[in.ConsumeIntegralInRange<size_t>(0, std::size(oddTexts) - 1)];
        return true;
    }
    *text = in.ConsumeRandomLengthString(24);
    return true;
}

// Of 256 kinds 236 are faces, 14 patches and 3 curves; the last 3 take any 32-bit number, so code
// that reads the object meets types it does not know.
uint32_t polygonType(FuzzedDataProvider& in) {
    uint8_t kind = in.ConsumeIntegral<uint8_t>();
    if (kind < 236) return kTypeFACE;
    if (kind < 250) return kTypePTCH;
    if (kind < 253) return kTypeCURV;
    return in.ConsumeIntegral<uint32_t>();
}

// Fills the layers of one object. It holds references to the input and the object, which must
// outlive it, and the point budget is shared by all layers, so a large first layer leaves less for
// the next.
struct Decoder {
    FuzzedDataProvider& in;
    Object& object;
    size_t pointBudget = kMaxPoints;

    std::string surfaceName() {
        size_t count = object.surfaces.size();
        // With two surfaces the draw runs from 0 to 16: 16 gives the unlisted name, and 5 gives
        // surface 5 % 2 = 1. With no surfaces the range shrinks to 0, which is the unlisted case,
        // so the remainder by zero below is not reached.
        size_t choice = in.ConsumeIntegralInRange<size_t>(0, count * 8);
        if (choice == count * 8) return kUnlistedSurface;
        return object.surfaces[choice % count].name;
    }

    // Takes one point off the budget without a check; callers make sure beforehand that enough is
    // left, since the unsigned count would wrap around below zero. The result is the point's index
    // within its own layer.
    uint32_t addPoint(Layer& layer, Vec3 position) {
        layer.points.push_back({position, in.ConsumeIntegralInRange<int>(0, 7) == 0});
        --pointBudget;
        return uint32_t(layer.points.size() - 1);
    }

    // The corners are indices into this layer's points and are not checked here, so callers must
    // pass points that exist already. Repeated corners and lists of fewer than three are let
    // through on purpose by loosePolygons.
    void addPolygon(Layer& layer, std::vector<uint32_t> points, uint32_t type) {
        modeler::NewPolygon polygon;
        polygon.type = type;
        polygon.points = std::move(points);
        polygon.surface = surfaceName();
        polygon.selected = in.ConsumeIntegralInRange<int>(0, 3) == 0;
        std::string tag;
        if (smoothGroupTag(in, &tag)) polygon.tags[kTypeSmGr] = tag;
        layer.polygons.add(polygon);
    }

    // A shape of the given scale: the bulk that makes big objects from few bytes.
    void shape(Layer& layer) {
        // Kinds 0 and 5 add no shape, so some layers consist of loose parts alone; the scale is
        // drawn even then.
        uint8_t kind = in.ConsumeIntegralInRange<uint8_t>(0, 5);
        size_t scale = in.ConsumeIntegralInRange<size_t>(1, 150);
        switch (kind) {
        case 1: {  // a grid of quads (or triangles), bent along x
            // The sides are halved until the points fit, ny first. With 1000 points left, 150 by
            // 150 cells shrink to 150 by 4, which needs 151 * 5 = 755 points. If even one cell
            // does not fit, the layer gets no grid.
            size_t nx = scale, ny = in.ConsumeIntegralInRange<size_t>(1, 150);
            while ((nx + 1) * (ny + 1) > pointBudget && ny > 1) ny /= 2;
            while ((nx + 1) * (ny + 1) > pointBudget && nx > 1) nx /= 2;
            if ((nx + 1) * (ny + 1) > pointBudget) return;
            double bend = in.ConsumeIntegralInRange<int>(0, 8) * 0.1;
            bool triangles = in.ConsumeBool();
            uint32_t first = uint32_t(layer.points.size());
            for (size_t y = 0; y <= ny; ++y)
                for (size_t x = 0; x <= nx; ++x) addPoint(layer, {double(x), double(y), bend * double(x % 3)});
            // Points lie row by row with nx + 1 in a row: for nx = 2, at(1, 1) is first + 4. The
            // offset `first` keeps the indices right if the layer has points already.
            auto at = [&](size_t x, size_t y) { return uint32_t(first + y * (nx + 1) + x); };
            for (size_t y = 0; y < ny; ++y)
                for (size_t x = 0; x < nx; ++x) {
                    if (triangles) {
                        addPolygon(layer, {at(x, y), at(x + 1, y), at(x + 1, y + 1)}, kTypeFACE);
                        addPolygon(layer, {at(x, y), at(x + 1, y + 1), at(x, y + 1)}, kTypeFACE);
                    } else {
                        addPolygon(layer, {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}, kTypeFACE);
                    }
                }
            break;
        }
        case 2: {  // a fan: one point shared by many polygons (overflow entries)
            // The centre needs a point besides the n on the rim, hence the reserve; testing for
            // more than 2 first keeps the unsigned subtraction from wrapping.
            size_t n = std::min(scale * 4, pointBudget > 2 ? pointBudget - 2 : 0);
            if (n < 3) return;
            double height = in.ConsumeIntegralInRange<int>(-4, 4) * 0.25;
            uint32_t centre = addPoint(layer, {0, 0, height});
            uint32_t first = uint32_t(layer.points.size());
            for (size_t i = 0; i < n; ++i) {
                double a = 2 * kPi * double(i) / double(n);
                addPoint(layer, {std::cos(a), std::sin(a), 0});
            }
            // The remainder closes the ring: for n = 4 the last triangle joins rim points 3 and 0.
            for (size_t i = 0; i < n; ++i)
                addPolygon(layer, {centre, uint32_t(first + i), uint32_t(first + (i + 1) % n)}, kTypeFACE);
            break;
        }
        case 3: {  // a many-sided polygon, beyond the 128 corners that get normals
            size_t n = std::min(scale * 2, pointBudget);
            if (n < 3) return;
            std::vector<uint32_t> points;
            for (size_t i = 0; i < n; ++i) {
                double a = 2 * kPi * double(i) / double(n);
                // Every other corner is raised by 0.1, so the polygon is not flat.
                points.push_back(addPoint(layer, {std::cos(a), std::sin(a), 0.1 * double(i % 2)}));
            }
            addPolygon(layer, points, kTypeFACE);
            // A cap that shares the rim, so the rim points have neighbours.
            if (in.ConsumeBool() && pointBudget > 0) {
                uint32_t apex = addPoint(layer, {0, 0, 1});
                // Triangles stand on every second rim edge and run along it against the polygon's
                // own direction, as neighbouring faces of a consistent surface do. For n = 5 these
                // are the edges 0-1 and 2-3, and corner 4 stays without one.
                for (size_t i = 0; i + 1 < n; i += 2) addPolygon(layer, {points[i + 1], points[i], apex}, kTypeFACE);
            }
            break;
        }
        case 4: {  // a cube
            if (pointBudget < 8) return;
            uint32_t first = uint32_t(layer.points.size());
            // The bits of i are the coordinates: corner 5 (binary 101) is at x = 1, y = 0, z = 1.
            // The faces below list their corners so that the right-hand rule points outward.
            for (int i = 0; i < 8; ++i) addPoint(layer, {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
            static const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                 {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
            for (const auto& face : faces)
                addPolygon(layer, {first + face[0], first + face[1], first + face[2], first + face[3]}, kTypeFACE);
            break;
        }
        default: break;
        }
    }

    void loosePoints(Layer& layer) {
        size_t count = std::min(in.ConsumeIntegralInRange<size_t>(0, 48), pointBudget);
        for (size_t i = 0; i < count; ++i) {
            // About one point in sixteen is hostile, and then in x alone; damage can spoil the
            // other components.
            bool hostile = in.ConsumeIntegralInRange<int>(0, 15) == 0;
            Vec3 p;
            p.x = hostile ? hostileCoordinate(in) : plainCoordinate(in);
            p.y = plainCoordinate(in);
            p.z = plainCoordinate(in);
            addPoint(layer, p);
        }
    }

    void loosePolygons(Layer& layer) {
        if (layer.points.empty()) return;
        size_t count = in.ConsumeIntegralInRange<size_t>(0, 48);
        uint32_t last = uint32_t(layer.points.size() - 1);
        for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
            uint32_t type = polygonType(in);
            uint8_t sizeKind = in.ConsumeIntegral<uint8_t>();
            // Three ranges: mostly 3 to 6 corners, sometimes a degenerate 0 to 2, and from 240 up
            // a huge polygon of 340 to 355 corners. Points are reused here, so the budget is not
            // touched.
            size_t n = sizeKind < 200 ? 3 + sizeKind % 4 : sizeKind < 240 ? sizeKind % 3 : 100 + sizeKind;
            std::vector<uint32_t> points;
            // Near the previous corner mostly, so loose polygons share points.
            uint32_t at = in.ConsumeIntegralInRange<uint32_t>(0, last);
            for (size_t k = 0; k < n; ++k) {
                uint8_t step = in.ConsumeIntegral<uint8_t>();
                // With ten points, corner 8 and step 13 lead to (8 + 3) % 10 = 1. Steps from 200
                // to 229 jump anywhere, and higher ones repeat the corner. With the input used up
                // the step is 0, which repeats it as well.
                if (step < 200) at = (at + step % 5) % (last + 1);
                else if (step < 230) at = in.ConsumeIntegralInRange<uint32_t>(0, last);
                // else: the same point again
                points.push_back(at);
            }
            addPolygon(layer, std::move(points), type);
        }
    }

    // Changes made after the shapes: hostile points, reversed or doubled corners.
    void damage(Layer& layer) {
        size_t count = in.ConsumeIntegralInRange<size_t>(0, 12);
        for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
            uint8_t kind = in.ConsumeIntegralInRange<uint8_t>(0, 3);
            if (kind == 0 && !layer.points.empty()) {
                Vec3& p = layer.points[in.ConsumeIntegralInRange<size_t>(0, layer.points.size() - 1)].position;
                // Picks x half of the time, y and z a quarter each, given evenly spread input.
                double* component = in.ConsumeBool() ? &p.x : in.ConsumeBool() ? &p.y : &p.z;
                *component = hostileCoordinate(in);
            } else if (kind == 1 && !layer.points.empty()) {
                // Two points on top of each other: zero-length edges.
                size_t a = in.ConsumeIntegralInRange<size_t>(0, layer.points.size() - 1);
                size_t b = in.ConsumeIntegralInRange<size_t>(0, layer.points.size() - 1);
                layer.points[a].position = layer.points[b].position;
            } else if (!layer.polygons.empty()) {
                size_t chosen = in.ConsumeIntegralInRange<size_t>(0, layer.polygons.size() - 1);
                std::span<const uint32_t> was = layer.polygons[chosen].points;
                if (was.empty()) continue;
                // The corners are copied because the span just views them, and setPoints is about
                // to replace what it views.
                std::vector<uint32_t> points(was.begin(), was.end());
                // Kind 2 turns the face over. Otherwise one corner is inserted again at any place,
                // the end included, so the double need not be next to its twin: 4, 7, 9 may become
                // 4, 7, 9, 7.
                if (kind == 2)
                    std::reverse(points.begin(), points.end());
                else
                    points.insert(points.begin() + in.ConsumeIntegralInRange<size_t>(0, points.size()),
                                  points[in.ConsumeIntegralInRange<size_t>(0, points.size() - 1)]);
                layer.polygons.setPoints(chosen, points);
            }
        }
    }

    // Values the map holds already: some on corners the update writes, some
    // on corners it must leave alone, some per point.
    void existingMap() {
        // Half of the kinds add no map. Kinds 0 and 1 add a normal map, kind 2 one of another type
        // under the same name, which a search by name alone would confuse with it.
        uint8_t kind = in.ConsumeIntegralInRange<uint8_t>(0, 5);
        if (kind >= 3) return;
        modeler::VertexMap map;
        map.type = kind == 2 ? makeTypeId('T', 'X', 'U', 'V') : kTypeNORM;  // another type, same name
        map.name = kNormalMapName;
        map.dimension = 3;
        size_t count = in.ConsumeIntegralInRange<size_t>(0, 16);
        for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
            // Layers are chosen by index, so this must run once they are all in the object; at
            // least one is needed for the range to be valid.
            uint32_t l = in.ConsumeIntegralInRange<uint32_t>(0, uint32_t(object.layers.size() - 1));
            const Layer& layer = object.layers[l];
            if (layer.polygons.empty()) continue;
            uint32_t q = in.ConsumeIntegralInRange<uint32_t>(0, uint32_t(layer.polygons.size() - 1));
            const Polygon& polygon = layer.polygons[q];
            if (polygon.points.empty()) continue;
            // The point is taken from the polygon's own corners, so a corner key always names a
            // point and polygon that belong together.
            uint32_t p = polygon.points[in.ConsumeIntegralInRange<size_t>(0, polygon.points.size() - 1)];
            modeler::Float3 value = {in.ConsumeFloatingPoint<float>(), 0.5f, -0.5f};
            if (in.ConsumeBool())
                map.cornerValues[{l, p, q}] = value;
            else
                map.pointValues[{l, p}] = value;
        }
        object.vertexMaps.push_back(std::move(map));
    }
};

}  // namespace

DecodedObject decodeObject(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    DecodedObject decoded;
    Object& object = decoded.object;

    // Five of eight draws give version 11.0, so most inputs get past the version check and reach
    // the geometry.
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: object.hostMajor = 9, object.hostMinor = 4; break;  // refused
    case 1: object.hostMajor = 9, object.hostMinor = 5; break;
    case 2: object.hostMajor = 10, object.hostMinor = 0; break;
    default: object.hostMajor = 11, object.hostMinor = 0; break;
    }
    object.coreLibrary = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    object.selectionMode = static_cast<modeler::SelectionMode>(in.ConsumeIntegralInRange<int>(0, 2));
    decoded.idScheme = static_cast<modeler::IdScheme>(in.ConsumeIntegralInRange<int>(0, 2));
    object.name = "Fuzzed";

    size_t surfaceCount = in.ConsumeIntegralInRange<size_t>(1, 4);
    for (size_t i = 0; i < surfaceCount; ++i) {
        modeler::Surface surface;
        surface.name = "Surface" + std::to_string(i);
        surface.smoothingAngle = smoothingAngle(in);
        // Half of the draws leave the surface's default; case 0 names the same map that
        // existingMap may add, while the other two name maps this decoder does not make.
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: surface.normalMap = kNormalMapName; break;
        case 1: surface.normalMap = "Other"; break;
        case 2: surface.normalMap = "QX_VNormalsX"; break;
        default: break;
        }
        object.surfaces.push_back(std::move(surface));
    }

    // The surfaces must exist by now, because each polygon looks its surface name up in the
    // object's list.
    Decoder decoder{in, object};
    size_t layerCount = in.ConsumeIntegralInRange<size_t>(1, 3);
    for (size_t l = 0; l < layerCount; ++l) {
        Layer layer;
        layer.name = "Layer " + std::to_string(l + 1);
        layer.foreground = l == 0 ? in.ConsumeIntegralInRange<int>(0, 7) != 0 : in.ConsumeBool();
        // The order counts: loose polygons pick among the points made before them, and damage
        // works on finished points and polygons. A layer joins the object once it is complete.
        decoder.shape(layer);
        decoder.loosePoints(layer);
        decoder.loosePolygons(layer);
        decoder.damage(layer);
        object.layers.push_back(std::move(layer));
    }
    decoder.existingMap();
    return decoded;
}

}  // namespace fuzzing
