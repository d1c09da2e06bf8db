// "QX_UpdateVNorms" on generated objects, compared with a recording of what
// the update gave when the recording was made: the bits of every float
// written, the order of the writes, the messages and the surfaces named. The
// objects reach every path where the result depends on the order of the work
// or on the exact arithmetic: points with more than six corner entries (the
// walking order decides the sums and the donor), donors and receivers, corners
// snapped to the value last written at their point, polygons over 128 corners,
// several surfaces with different smoothing angles, degenerate polygons and
// the update's failures. Any change to the engine must leave this recording
// unchanged; the Win64 build under Wine compares against the same file.
//
// The recording is tests/data/update_recorded_output.txt. Setting
// QX_RECORD_UPDATE_OUTPUT to a file name writes what this build gives there
// instead of comparing (only to be used when the output is meant to change).
//
// The objects are made with integer arithmetic and divisions only, so both
// targets build them bit for bit alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/lw_meshedit.h"
#include "host/lw_module.h"
#include "host/lw_types.h"
#include "modeler/host/element_ids.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using modeler::Object;
using qxtest::ObjectBuilder;

// A fixed pseudo-random sequence (the same on every target).
struct Sequence {
    uint32_t state;
    explicit Sequence(uint32_t seed) : state(seed) {}
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // A value in [-amplitude, amplitude] in steps of amplitude / 512.
    double offset(double amplitude) { return amplitude * (double(int32_t(next() % 1025) - 512) / 512.0); }
};

std::string hex(uint32_t value) {
    std::ostringstream text;
    text << std::uppercase << std::hex << value;
    return text.str();
}
std::string groupTag(uint32_t donor, uint32_t smoothing) { return hex(donor) + ":" + hex(smoothing); }

// Tags of every kind: none, smoothing groups, donors (also with groups above
// bit 15), both, and texts that count as no groups.
std::string tagFor(uint32_t k) {
    switch (k % 13) {
        case 0: return "";
        case 1: return groupTag(0, 1);
        case 2: return groupTag(1, 0);
        case 3: return groupTag(3, 0x8001);
        case 4: return groupTag(0, 3);
        case 5: return groupTag(2, 6);
        case 6: return groupTag(0x8000, 0x8000);
        case 7: return groupTag(0x10000, 1);
        case 8: return groupTag(0, 0);
        case 9: return "garbage";
        case 10: return "1:";
        case 11: return groupTag(4, 1);
        default: return groupTag(0, 2);
    }
}

// A bumpy grid over surfaces of many smoothing angles, some quads split in
// triangles, every kind of tag.
Object wavyGrid() {
    ObjectBuilder b;
    b.surface("Sharp", 30).surface("Medium", 60).surface("Wide", 89.5).surface("Right", 90).surface("Flat", 0)
        .surface("AllPass", 180).surface("Named", 45, std::string("OtherMap")).surface("Narrow", 12.5);
    const char* surfaces[] = {"Sharp", "Medium", "Wide", "Right", "Flat", "AllPass", "Named", "Narrow"};
    b.layer("wavy");
    Sequence random(12);
    const int n = 18;
    std::vector<uint32_t> grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) grid.push_back(b.point(x * 0.375, y * 0.4375, random.offset(0.35)));
    uint32_t k = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x, ++k) {
            uint32_t a = grid[y * (n + 1) + x], c = grid[y * (n + 1) + x + 1];
            uint32_t d = grid[(y + 1) * (n + 1) + x + 1], e = grid[(y + 1) * (n + 1) + x];
            const char* surface = surfaces[((x / 4) + 2 * (y / 5)) % 8];
            std::string tag = tagFor(random.next());
            if (k % 4 == 1) {
                b.polygon({a, c, d}, surface, tag);
                b.polygon({a, d, e}, surface, tagFor(random.next()));
            } else {
                b.polygon({a, c, d, e}, surface, tag);
            }
        }
    return b.build();
}

// Points where many polygons meet: fans of 5 to 40 triangles around one
// centre, with donors and receivers among them, so that the entries beyond
// the sixth at a point (walked newest first) decide sums and donors.
Object fans() {
    ObjectBuilder b;
    b.surface("Smooth", 75).surface("Tight", 20).surface("AllPass", 180);
    b.layer("fans");
    Sequence random(99);
    const uint32_t counts[] = {5, 6, 7, 8, 9, 13, 40};
    double cx = 0;
    for (uint32_t count : counts) {
        uint32_t centre = b.point(cx, 0, random.offset(0.2));
        std::vector<uint32_t> rim;
        for (uint32_t i = 0; i < count; ++i) {
            // A rough circle from rational directions, good enough for a fan.
            double t = double(i) / double(count);
            double u = 4 * t * (1 - t);  // 0..1..0
            double sx = (t < 0.5 ? 1.0 : -1.0);
            rim.push_back(b.point(cx + sx * u + random.offset(0.05), (1 - 2 * u) * 0.9 + random.offset(0.05),
                                  random.offset(0.4)));
        }
        for (uint32_t i = 0; i < count; ++i) {
            const char* surface = i % 5 == 4 ? "Tight" : (i % 7 == 6 ? "AllPass" : "Smooth");
            // Donors of bits 0 and 1 at several places around the centre.
            std::string tag = i % 3 == 0 ? groupTag(1u << (i % 2), 0) : (i % 3 == 1 ? groupTag(0, 3) : tagFor(random.next()));
            b.polygon({centre, rim[i], rim[(i + 1) % count]}, surface, tag);
        }
        cx += 3;
    }
    // A polygon that visits a point twice keeps its first entry there.
    uint32_t p0 = b.point(30, 0, 0), p1 = b.point(31, 0, 0.25), p2 = b.point(31, 1, 0), p3 = b.point(30, 1, 0.125);
    uint32_t p4 = b.point(29, 1, 0.5), p5 = b.point(29, 0, 0.25);
    b.polygon({p0, p1, p2, p0, p3, p4}, "Smooth", "0:1");
    b.polygon({p0, p4, p5}, "Smooth", "1:1");
    b.polygon({p1, p0, p5}, "Smooth", "0:1");
    return b.build();
}

// Polygons of 129 and 200 corners (only the first 128 get normals) with
// small neighbours along their rims, also beyond the 128th corner.
Object largePolygons() {
    ObjectBuilder b;
    b.surface("Smooth", 60).surface("Other", 35);
    b.layer("discs");
    Sequence random(7);
    const uint32_t sizes[] = {128, 129, 200};
    double cx = 0;
    for (uint32_t size : sizes) {
        std::vector<uint32_t> ring, outer;
        for (uint32_t i = 0; i < size; ++i) {
            // Points on a square's outline, walked around once.
            double t = 4.0 * i / size, x, y;
            if (t < 1) x = t, y = 0;
            else if (t < 2) x = 1, y = t - 1;
            else if (t < 3) x = 3 - t, y = 1;
            else x = 0, y = 4 - t;
            ring.push_back(b.point(cx + 2 * x, 2 * y, random.offset(0.01)));
            outer.push_back(b.point(cx + 2 * x + (x - 0.5) * 0.5, 2 * y + (y - 0.5) * 0.5, 0.2 + random.offset(0.1)));
        }
        b.polygon(ring, "Smooth", size == 200 ? "1:0" : "");
        for (uint32_t i = 0; i < size; i += 3) {
            uint32_t j = (i + 1) % size;
            b.polygon({ring[j], ring[i], outer[i], outer[j]}, i % 2 ? "Other" : "Smooth", i % 4 ? "0:1" : "");
        }
        cx += 4;
    }
    return b.build();
}

// Corners of zero-length edges, of edges pointing the same way and straight
// corners; polygons with too few points or no normal; patches; a polygon
// whose surface the object lacks.
Object degenerate() {
    ObjectBuilder b;
    b.surface("Smooth", 80).surface("Flat", 0);
    b.layer("degenerate");
    uint32_t a = b.point(0, 0, 0), c = b.point(1, 0, 0), d = b.point(1, 1, 0), e = b.point(0, 1, 0.25);
    uint32_t twin = b.point(1, 0, 0);  // at the same place as c
    uint32_t mid = b.point(0.5, 0, 0);  // on the edge a-c
    uint32_t far = b.point(2, 0, 0.5), spike = b.point(2, 0.001, 0.5), top = b.point(0.5, 2, 0.75);
    b.polygon({a, mid, c, d, e}, "Smooth", "0:1");    // straight corner at mid
    b.polygon({c, twin, far, d}, "Smooth", "");       // zero-length edge c-twin
    b.polygon({d, far, spike}, "Smooth", "0:1");      // nearly flat spike
    b.polygon({d, spike, far, top}, "Smooth", "2:1"); // folded, non-planar
    b.polygon({a, c}, "Smooth");                      // too few points
    b.polygon({a, mid, c}, "Smooth");                 // no area, no normal
    b.polygon({e, d, top}, "Smooth", "0:1", false, kTypePTCH);
    b.polygon({a, e, top}, "Missing", "0:1");        // surface not in the object
    b.polygon({c, d, top}, "Flat", "0:1");
    return b.build();
}

// Nearly flat rows whose normals differ by less than the snapping tolerance,
// by about as much, and by more, so corners are snapped to the value written
// before them at their point, or not, in every combination.
Object snapping() {
    ObjectBuilder b;
    b.surface("Smooth", 89.5).surface("Sharp", 40);
    b.layer("nearly flat");
    Sequence random(2024);
    const int n = 16;
    const double amplitudes[] = {2e-7, 2e-6, 1.2e-5, 3e-5, 6e-5, 2e-4};
    std::vector<uint32_t> grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) grid.push_back(b.point(x * 0.5, y * 0.5, random.offset(amplitudes[(y / 3) % 6])));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint32_t a = grid[y * (n + 1) + x], c = grid[y * (n + 1) + x + 1];
            uint32_t d = grid[(y + 1) * (n + 1) + x + 1], e = grid[(y + 1) * (n + 1) + x];
            b.polygon({a, c, d, e}, x % 7 == 3 ? "Sharp" : "Smooth", x % 5 == 2 ? "0:1" : "");
        }
    // A second foreground layer and a background layer that stays untouched.
    b.layer("second");
    b.cube(0.8, "Sharp").tagAll("0:1");
    b.background("untouched").cube(2.0, "Smooth");
    return b.build();
}

Object withCurve() {
    ObjectBuilder b;
    b.surface("Smooth", 60);
    b.grid(3, 2, "Smooth");
    uint32_t p = b.point(5, 5, 0), q = b.point(6, 5, 0), r = b.point(6, 6, 1);
    b.polygon({p, q, r}, "Smooth", "", false, kTypeCURV);
    return b.build();
}

Object nothingUsable() {
    ObjectBuilder b;
    b.surface("Smooth", 60);
    uint32_t p = b.point(0, 0, 0), q = b.point(1, 0, 0), r = b.point(2, 0, 0);
    b.polygon({p, q}, "Smooth");
    b.polygon({p, q, r}, "Smooth");  // on a line: no normal
    return b.build();
}

struct Case {
    std::string name;
    Object object;
    modeler::IdScheme scheme = modeler::IdScheme::Pointers;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    all.push_back({"wavy grid", wavyGrid()});
    all.push_back({"wavy grid, crowded IDs", wavyGrid(), modeler::IdScheme::Crowded});
    all.push_back({"fans", fans()});
    all.push_back({"fans, repeated low halves", fans(), modeler::IdScheme::RepeatLow32});
    all.push_back({"large polygons", largePolygons()});
    all.push_back({"degenerate polygons", degenerate()});
    all.push_back({"snapping", snapping()});
    all.push_back({"a curve among faces", withCurve()});
    all.push_back({"no usable polygon", nothingUsable()});
    return all;
}

// The pntVPMap calls of one activation, in order, as lines of text.
struct WriteLog {
    const modeler::ElementIds* ids = nullptr;
    MeshEditOp* hostEdit = nullptr;
    MeshEditOp edit{};
    std::string text;
    std::string lastMap;
    LWModCommand* hostCommand = nullptr;
};
WriteLog* activeLog = nullptr;

std::string bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::ostringstream text;
    text << std::hex;
    text.width(8);
    text.fill('0');
    text << bits;
    return text.str();
}

int32_t loggedPntVPMap(void* state, PointId point, PolygonId polygon, uint32_t type, const char* name,
                       int32_t dimension, const float* value) {
    WriteLog& log = *activeLog;
    auto p = log.ids->point(uint64_t(reinterpret_cast<uintptr_t>(point)));
    auto q = log.ids->polygon(uint64_t(reinterpret_cast<uintptr_t>(polygon)));
    // The map a write goes to is noted only when it differs from the last one.
    std::string map = hex(type) + " " + (name ? name : "(null)") + " " + std::to_string(dimension);
    if (map != log.lastMap) log.text += "map " + map + "\n";
    log.lastMap = map;
    std::ostringstream line;
    line << "w " << (p ? std::to_string(p->layer) + " " + std::to_string(p->index) : "? ?") << " "
         << (q ? std::to_string(q->layer) + " " + std::to_string(q->index) : "? ?");
    if (value)
        for (int k = 0; k < dimension && k < 4; ++k) line << " " << bitsOf(value[k]);
    log.text += line.str() + "\n";
    return log.hostEdit->pntVPMap(state, point, polygon, type, name, dimension, value);
}

MeshEditOp* loggedEditBegin(int32_t pointDataSize, int32_t polygonDataSize, int32_t selection) {
    WriteLog& log = *activeLog;
    MeshEditOp* edit = log.hostCommand->editBegin(pointDataSize, polygonDataSize, selection);
    if (!edit) return nullptr;
    // The same host edit, seen through a record whose pntVPMap is logged.
    log.hostEdit = edit;
    log.edit = *edit;
    log.edit.pntVPMap = loggedPntVPMap;
    return &log.edit;
}

const char* kindName(modeler::MessageKind kind) { return modeler::messageKindName(kind); }

// What the update of one case gives, as text.
std::string runCase(const Case& c) {
    modeler::HostOptions options;
    options.idScheme = c.scheme;
    std::unique_ptr<modeler::Modeler> host = qxtest::loadedModeler(c.object, options);
    if (!host) return "not loaded\n";
    const ModuleDescriptor* descriptor = host->descriptor();
    ActivateFunc activate = nullptr;
    for (const ServerRecord* s = descriptor ? descriptor->servers : nullptr; s && s->name; ++s)
        if (std::string(s->name) == "QX_UpdateVNorms") activate = s->activate;
    if (!activate) {
        ADD_FAILURE() << "no server QX_UpdateVNorms";
        return "no server\n";
    }
    modeler::ElementIds ids(host->object(), c.scheme);
    WriteLog log;
    log.ids = &ids;
    activeLog = &log;
    int32_t result = host->activateWith(
        [&](int32_t version, GlobalFunc global, LWModCommand* command) {
            LWModCommand logged = *command;
            log.hostCommand = command;
            logged.editBegin = loggedEditBegin;
            return activate(version, global, &logged, nullptr);
        },
        "QX_UpdateVNorms");
    activeLog = nullptr;
    EXPECT_TRUE(qxtest::hostIsClean(*host)) << c.name;

    std::string out = "case " + c.name + "\nresult " + std::to_string(result) + "\n" + log.text;
    for (const modeler::HostMessage& message : host->messages())
        out += std::string("m ") + kindName(message.kind) + " " + message.text +
               (message.hasSecondLine ? " | " + message.secondLine : std::string()) + "\n";
    for (const modeler::Surface& surface : host->object().surfaces)
        out += "s " + surface.name + " " + (surface.normalMap ? *surface.normalMap : std::string("-")) + "\n";
    return out;
}

fs::path recordingPath() { return fs::path(__FILE__).parent_path() / "data" / "update_recorded_output.txt"; }

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> sections(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size()) {
        size_t next = text.find("\ncase ", start);
        size_t end = next == std::string::npos ? text.size() : next + 1;
        parts.push_back(text.substr(start, end - start));
        start = end;
    }
    return parts;
}

// The first line where two texts differ, with its number.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line) {
        bool moreE = bool(std::getline(e, le)), moreA = bool(std::getline(a, la));
        if (!moreE && !moreA) return "no difference";
        if (!moreE || !moreA || le != la)
            return "line " + std::to_string(line) + ": expected '" + (moreE ? le : "(end)") + "', got '" +
                   (moreA ? la : "(end)") + "'";
    }
}

TEST(UpdateRecordedOutput, EveryWriteMessageAndSurfaceAsRecorded) {
    std::vector<Case> all = cases();
    std::string actual;
    for (const Case& c : all) actual += runCase(c);

    if (const char* target = std::getenv("QX_RECORD_UPDATE_OUTPUT"); target && *target) {
        std::ofstream out(target, std::ios::binary);
        out << actual;
        ASSERT_TRUE(out.good()) << "could not write " << target;
        GTEST_SKIP() << "recorded into " << target;
    }
    std::string expected = readFile(recordingPath());
    ASSERT_FALSE(expected.empty()) << "no recording at " << recordingPath();
    std::vector<std::string> want = sections(expected), got = sections(actual);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        std::string name = want[i].substr(0, want[i].find('\n'));
        EXPECT_TRUE(want[i] == got[i]) << name << ": " << firstDifference(want[i], got[i]);
    }
}

}  // namespace
