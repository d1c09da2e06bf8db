// The one in-process host of the unit tests: a foreground of points, polygons
// (with tags, selection and a layer flag) and surfaces behind the mesh-edit,
// surface, state-query and message functions; panel and control records that
// remember every attribute; rasters that are real pixel buffers; and logs of
// the normal-map writes, surface namings and edit closings in the order made.
// It binds itself into hostServices as a command start would, so the
// plug-in's internal functions run against it directly. The end-to-end tests
// use the stand-in Modeler instead.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/messages.h"
#include "modeler/object/geometry.h"

namespace fakehost {

struct Vec {
    double x = 0, y = 0, z = 0;
};

struct FakePolygon {
    // Indices into FakeHost::points, as point() gives them; polyScan turns them into handles
    // without checking that the points exist.
    std::vector<uint32_t> points;
    std::string surface = "Default";
    // No value means the polygon has no SmGr tag, and polyTag then gives nullptr. A text without a
    // colon is a different case: a tag that is there but does not parse.
    std::optional<std::string> tag;
    uint32_t type = kTypeFACE;
    std::optional<Vec> normal;  // what polyNormal gives in place of Newell's normal
    bool selected = false;
    bool foreground = true;  // a background polygon is never scanned, read or written
};

// byName stops at the first surface of a name, so a later one with the same name cannot be reached
// that way.
struct FakeSurface {
    std::string name;
    double angle = 0;  // radians
    std::optional<std::string> normalMap;
};

// One pntVPMap call, its handles turned back into indices and its value copied. A corner written
// twice leaves two records, which cornerWrites gives in order.
struct Write {
    uint32_t point;
    uint32_t polygon;
    std::array<float, 3> value;
};

struct Message {
    int32_t kind;  // kMessageInfo, kMessageWarning or kMessageError
    std::string text;
};

struct Pixel {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Pixel& other) const { return r == other.r && g == other.g && b == other.b; }
};

// Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x102030 gives 16, 32, 48. Bits 24
// to 31 are dropped.
inline Pixel fromPacked(uint32_t colour) {
    return {uint8_t((colour >> 16) & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t(colour & 0xFF)};
}

// Found by GoogleTest when a pixel comparison fails; without the int casts the channels would
// print as characters.
inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ")";
}

// Text leaves the pixels alone: drawText logs the call here, so tests compare wording, colour and
// place.
struct TextCall {
    std::string text;
    uint32_t colour = 0;
    int32_t x = 0, y = 0;
};

// Pixels lie row by row: in a raster 10 wide, (3, 2) is element 23.
struct FakeRaster {
    int32_t width = 0, height = 0;
    std::vector<Pixel> pixels;
    std::vector<TextCall> texts;
    // Set by rasterDestroy while the object stays in FakeHost::rasters, so that rasterOf can
    // report a later use and tests can still read the pixels.
    bool destroyed = false;

    // x must be below width: only the combined index is range-checked, and at() throws when that
    // runs past the end.
    Pixel at(int32_t x, int32_t y) const { return pixels.at(size_t(y) * size_t(width) + size_t(x)); }
    // Drops pixels outside the raster, so the drawing callbacks need no clipping of their own.
    void put(int32_t x, int32_t y, Pixel p) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = p;
    }
};

// The raster is held by pointer, not copied: its pixels read through here are the current ones,
// not those at the moment of the blit.
struct BlitCall {
    FakeRaster* raster = nullptr;
    int32_t srcX = 0, srcY = 0;
    LWPanelID panel = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The plug-in sees only the address of `record`; fakeOf gets from there to the rest. The object
// must therefore stay where it is, which is why FakeHost holds it by unique_ptr.
struct FakeControl {
    LWControl record{};
    std::string kind;
    std::string label;
    LWPanControlDesc desc{};
    // The last value set for each attribute; controlGet answers from here, except for the hot size
    // and the panel.
    std::map<int32_t, LWValue> values;
    std::vector<int32_t> drawModes;
};

// Pointer-like handles 64 bytes apart, one range per kind.
constexpr uintptr_t kPointBase = 0x7F1000000040ull;
constexpr uintptr_t kPolygonBase = 0x7F2000000080ull;
constexpr uintptr_t kSurfaceBase = 0x7F30000000C0ull;

// Point 2 has the handle kPointBase + 128, and pointIndex gets 2 back by subtracting the base and
// dividing by 64. The handles are plain numbers with no object behind them, so nothing may read
// through them.
inline PointId pointId(size_t i) { return reinterpret_cast<PointId>(kPointBase + i * 64); }
inline PolygonId polygonId(size_t i) { return reinterpret_cast<PolygonId>(kPolygonBase + i * 64); }
inline SurfaceId surfaceId(size_t i) { return reinterpret_cast<SurfaceId>(kSurfaceBase + i * 64); }

class FakeHost;
// One host at a time; the C callbacks reach it through this pointer.
inline FakeHost* activeHost = nullptr;

// A test fills the mesh side, calls the plug-in's functions and then reads the logs. The function
// tables lead to static callbacks, which find the object through activeHost. A second host made
// while one is alive would take over the callbacks, and the first destructor to run would cut off
// both.
class FakeHost {
public:
    // Mesh side.
    std::vector<Vec> points;
    std::vector<FakePolygon> polygons;
    std::vector<FakeSurface> surfaces;
    int32_t selectionMode = kSelectionModePolygons;
    int32_t pointScanError = 0;      // given by pointScan after a full pass when non-zero
    int32_t scanError = 0;           // given by polyScan after a full pass when non-zero
    int32_t extraCountedPoints = 0;  // pointCount says this many more than scanned
    // Read in bind() alone: after changing it, call bind() again for hostServices to follow.
    bool withSetter = true;          // the core library's normal-map setter is there

    // What the plug-in did.
    std::vector<Write> writes;
    std::vector<Message> messages;
    std::vector<std::pair<uint32_t, std::string>> surfacesNamed;  // setter calls
    std::vector<int32_t> doneCodes;
    int32_t tagWrites = 0;
    // Indexed like `polygons`; entries of background polygons, and those after an early stop, keep
    // their defaults. The `points` pointers lead to a buffer local to polyScan and hold only
    // during the callback.
    std::vector<PolygonInfo> infos;  // the records the last polygon scan handed out

    // Panel side.
    LWPanelFuncs panelFuncs{};
    LWPanelDrawFuncs drawFuncs{};
    LWDisplayMetrics metrics{};
    LWRasterFuncs rasterFuncs{};
    int32_t panelToken = 0;  // the address of this stands for the one panel
    std::vector<std::unique_ptr<FakeControl>> controls;
    std::vector<std::unique_ptr<FakeRaster>> rasters;
    std::vector<BlitCall> blits;
    // These two switches make addControl and rasterCreate give nullptr; a refused request is not
    // recorded.
    bool failControls = false;
    bool failRasters = false;

    MeshEditOp edit{};
    LWSurfaceFuncs surfaceFuncs{};
    LWStateQueryFuncs query{};
    LWMessageFuncs messageFuncs{};

    FakeHost() {
        activeHost = this;
        // The edit callbacks leave their first argument unused and go through self().
        edit.state = this;
        edit.done = &done;
        edit.pointCount = &pointCount;
        edit.polyCount = &polyCount;
        edit.pointScan = &pointScan;
        edit.polyScan = &polyScan;
        edit.pointInfo = &pointInfo;
        edit.polyNormal = &polyNormal;
        edit.polyTag = &polyTag;
        edit.polTag = &polTag;
        edit.pntVPMap = &pntVPMap;
        surfaceFuncs.byName = &byName;
        surfaceFuncs.getFlt = &getFlt;
        surfaceFuncs.normalMap = &normalMap;
        query.object = &objectName;
        query.mode = &mode;
        messageFuncs.info = &info;
        messageFuncs.error = &error;
        messageFuncs.warning = &warning;
        // With textWidth's 7 pixels a character this gives fixed text measures, so expected
        // layouts do not depend on a font.
        metrics.textHeight = 12;
        drawFuncs.textWidth = textWidth;
        drawFuncs.dispMetrics = dispMetrics;
        panelFuncs.addControl = addControl;
        panelFuncs.drawFuncs = &drawFuncs;
        rasterFuncs.create = rasterCreate;
        rasterFuncs.destroy = rasterDestroy;
        rasterFuncs.drawLine = drawLine;
        rasterFuncs.drawRGBBox = drawRGBBox;
        rasterFuncs.drawText = drawText;
        rasterFuncs.blitPanel = blitPanel;
        bind();
    }
    ~FakeHost() {
        // hostServices holds pointers into this object, so it is emptied before the object goes.
        hostServices = HostServices{};
        activeHost = nullptr;
    }
    // A copy's tables would still point into the first object (edit.state, panelFuncs.drawFuncs),
    // and activeHost would not know of the copy.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Rebinds hostServices with an open edit, as a command start would.
    void bind() {
        // Starting from an empty record keeps anything an earlier run stored there from leaking
        // into the next one.
        hostServices = HostServices{};
        hostServices.hostVersion = productVersionWord(11, 0);
        hostServices.stateQuery = &query;
        hostServices.surfaceFuncs = &surfaceFuncs;
        hostServices.messageFuncs = &messageFuncs;
        hostServices.panelFuncs = &panelFuncs;
        hostServices.rasterFuncs = &rasterFuncs;
        hostServices.normalMapSetter = withSetter ? &setNormalMap : nullptr;
        // done() clears this pointer, so a test that runs a second command on the same host calls
        // bind() first.
        hostServices.meshEdit = &edit;
    }

    // Gives the new point's index, for polygon() and cornerWrites(); pointId() turns it into the
    // handle the plug-in sees.
    uint32_t point(double x, double y, double z) {
        points.push_back({x, y, z});
        return uint32_t(points.size() - 1);
    }
    uint32_t polygon(std::vector<uint32_t> pts, std::string surface = "Default",
                     std::optional<std::string> tag = std::nullopt, uint32_t type = kTypeFACE) {
        // The list ends at `normal`, so the polygon starts unselected and in the foreground; a
        // test changes that through `polygons`.
        polygons.push_back({std::move(pts), std::move(surface), std::move(tag), type, std::nullopt});
        return uint32_t(polygons.size() - 1);
    }
    // A polygon that only carries a tag, for the scans that read nothing else.
    void add(std::optional<std::string> tag, bool selected = false, bool foreground = true) {
        FakePolygon p;
        p.tag = std::move(tag);
        p.selected = selected;
        p.foreground = foreground;
        polygons.push_back(std::move(p));
    }
    uint32_t surface(std::string name, double radians, std::optional<std::string> normalMap = std::nullopt) {
        surfaces.push_back({std::move(name), radians, std::move(normalMap)});
        return uint32_t(surfaces.size() - 1);
    }

    // Values written for one corner, in order.
    std::vector<std::array<float, 3>> cornerWrites(uint32_t point, uint32_t polygon) const {
        // An empty result means the corner was left alone; more than one entry means it was
        // written again.
        std::vector<std::array<float, 3>> found;
        for (const Write& w : writes)
            if (w.point == point && w.polygon == polygon) found.push_back(w.value);
        return found;
    }

    // The host's own polygon normal, the value polyNormal gives: the one the
    // stand-in Modeler gives (Newell's method), so a polygon has the same
    // normal in both hosts; {0, 0, 0} for none, as for a polygon naming a
    // point this host does not hold.
    Vec newellNormal(const FakePolygon& polygon) const {
        // A set normal wins before the points are looked at, and is given as it stands, without
        // scaling to unit length.
        if (polygon.normal) return *polygon.normal;
        for (uint32_t point : polygon.points)
            if (point >= points.size()) return {0, 0, 0};
        auto position = [&](size_t i) {
            const Vec& p = points[polygon.points[i]];
            return modeler::Vec3{p.x, p.y, p.z};
        };
        modeler::Vec3 n;
        if (!modeler::newellNormal(polygon.points.size(), position, &n)) return {0, 0, 0};
        return {n.x, n.y, n.z};
    }

    LWPanelID panel() { return reinterpret_cast<LWPanelID>(&panelToken); }

    // Compares addresses instead of casting back, so a pointer that is not one of this host's
    // controls fails the test and gives nullptr without being read.
    static FakeControl* fakeOf(LWControl* control) {
        for (auto& c : self().controls)
            if (&c->record == control) return c.get();
        ADD_FAILURE() << "unknown control";
        return nullptr;
    }
    // A released raster is reported but still returned, so the test runs on to its other checks.
    // rasterDestroy comes through here as well, which makes a second release of the same raster a
    // failure too.
    static FakeRaster* rasterOf(LWRasterID raster) {
        for (auto& r : self().rasters)
            if (reinterpret_cast<LWRasterID>(r.get()) == raster) {
                EXPECT_FALSE(r->destroyed) << "a released raster was used";
                return r.get();
            }
        ADD_FAILURE() << "unknown raster";
        return nullptr;
    }

private:
    static FakeHost& self() { return *activeHost; }
    // Holds only for handles made by pointId(); where a handle may be foreign, knownPoint() must
    // come first.
    static uint32_t pointIndex(PointId id) { return uint32_t((reinterpret_cast<uintptr_t>(id) - kPointBase) / 64); }
    static uint32_t polygonIndex(PolygonId id) {
        return uint32_t((reinterpret_cast<uintptr_t>(id) - kPolygonBase) / 64);
    }
    static bool knownPoint(PointId id) {
        uintptr_t v = reinterpret_cast<uintptr_t>(id);
        // The lower bound is tested first because the unsigned subtraction would wrap below the
        // base. With 2 points, kPointBase + 128 gives index 2 and is unknown.
        return v >= kPointBase && (v - kPointBase) % 64 == 0 && pointIndex(id) < self().points.size();
    }
    // For the tag callbacks: a handle past the last polygon throws from at(), while a background
    // polygon fails the test and is still returned.
    static FakePolygon& foregroundPolygon(PolygonId id) {
        FakePolygon& p = self().polygons.at(polygonIndex(id));
        EXPECT_TRUE(p.foreground) << "a background polygon was touched";
        return p;
    }

    // Mesh edit.
    static void done(void*, int32_t code, int32_t) {
        // Closing the edit also clears hostServices.meshEdit. pntVPMap and setNormalMap test that
        // pointer, and so enforce the order: corner normals before the close, surface names after
        // it.
        self().doneCodes.push_back(code);
        hostServices.meshEdit = nullptr;
    }
    static int32_t pointCount(void*, int32_t layers, int32_t mode) {
        EXPECT_EQ(layers, kLayersForeground);
        EXPECT_EQ(mode, kCountAll);
        // extraCountedPoints makes the count disagree with what pointScan delivers, to test code
        // that sizes its storage by the count.
        return int32_t(self().points.size()) + self().extraCountedPoints;
    }
    static int32_t polyCount(void*, int32_t layers, int32_t mode) {
        EXPECT_EQ(layers, kLayersForeground);
        int32_t count = 0;
        // Any mode other than kCountAll counts the selected foreground polygons only.
        for (const FakePolygon& p : self().polygons)
            if (p.foreground && (mode == kCountAll || p.selected)) ++count;
        return count;
    }
    static int32_t pointScan(void*, PointScanFunc func, void* data, int32_t) {
        FakeHost& host = self();
        // Sized before the first callback, so the records do not move during the scan; they last
        // until the next point scan.
        host.pointInfos_.assign(host.points.size(), PointInfo{});
        for (size_t i = 0; i < host.points.size(); ++i) {
            PointInfo& info = host.pointInfos_[i];
            info.pointId = pointId(i);
            info.position[0] = host.points[i].x;
            info.position[1] = host.points[i].y;
            info.position[2] = host.points[i].z;
            // A non-zero result from the callback ends the scan and becomes its code;
            // pointScanError is given only after a full pass.
            if (int32_t result = func(data, &info)) return result;
        }
        return host.pointScanError;
    }
    static int32_t polyScan(void*, PolygonScanFunc func, void* data, int32_t layers) {
        EXPECT_EQ(layers, kLayersForeground);
        FakeHost& host = self();
        // One entry for each polygon, background ones included, so that infos[i] goes with
        // polygons[i].
        host.infos.assign(host.polygons.size(), PolygonInfo{});
        std::vector<PointId> ids;
        for (size_t i = 0; i < host.polygons.size(); ++i) {
            const FakePolygon& p = host.polygons[i];
            if (!p.foreground) continue;
            // The same buffer serves each polygon in turn, so a callback that needs the point list
            // later has to copy it.
            ids.clear();
            for (uint32_t k : p.points) ids.push_back(pointId(k));
            PolygonInfo& info = host.infos[i];
            info.polygonId = polygonId(i);
            info.flags = p.selected ? kElementSelected : 0;
            info.pointCount = int32_t(ids.size());
            info.points = ids.data();
            info.surface = p.surface.c_str();
            info.type = p.type;
            if (int32_t result = func(data, &info)) return result;
        }
        return host.scanError;
    }
    static const PointInfo* pointInfo(void*, PointId id) {
        FakeHost& host = self();
        if (!knownPoint(id)) return nullptr;
        // One record serves all calls: asking for a second point overwrites the first, so a caller
        // copies the position before the next call.
        static PointInfo info;
        uint32_t i = pointIndex(id);
        info = PointInfo{};
        info.pointId = id;
        info.position[0] = host.points[i].x;
        info.position[1] = host.points[i].y;
        info.position[2] = host.points[i].z;
        return &info;
    }
    static int32_t polyNormal(void*, PolygonId id, double out[3]) {
        FakeHost& host = self();
        Vec n = host.newellNormal(host.polygons.at(polygonIndex(id)));
        // No normal is told by the result 0, and `out` is then left as the caller had it.
        if (n.x == 0 && n.y == 0 && n.z == 0) return 0;
        out[0] = n.x;
        out[1] = n.y;
        out[2] = n.z;
        return 1;
    }
    static const char* polyTag(void*, PolygonId id, uint32_t type) {
        EXPECT_EQ(type, kTypeSmGr);
        const FakePolygon& p = foregroundPolygon(id);
        // Points into the stored string, so it holds only until the tag is next written or the
        // polygon list changes.
        return p.tag ? p.tag->c_str() : nullptr;
    }
    static int32_t polTag(void*, PolygonId id, uint32_t type, const char* text) {
        EXPECT_EQ(type, kTypeSmGr);
        FakePolygon& p = foregroundPolygon(id);
        // A null text removes the tag. Either way the call counts in tagWrites, even when the tag
        // ends up as it was, so tests can see needless writes.
        if (text)
            p.tag = std::string(text);
        else
            p.tag.reset();
        ++self().tagWrites;
        return 0;
    }
    static int32_t pntVPMap(void*, PointId point, PolygonId polygon, uint32_t type, const char* name,
                            int32_t dimension, const float* value) {
        EXPECT_EQ(type, kTypeNORM);
        EXPECT_STREQ(name, "QX_VNormals");
        EXPECT_EQ(dimension, 3);
        EXPECT_NE(value, nullptr);
        EXPECT_NE(hostServices.meshEdit, nullptr) << "written after the edit was closed";
        // The three floats are copied, so the caller may reuse its buffer for the next corner.
        self().writes.push_back({pointIndex(point), polygonIndex(polygon), {value[0], value[1], value[2]}});
        return 0;
    }

    // Surfaces.
    static SurfaceId* byName(const char* name, const char*) {
        // One slot for the match and one for the closing nullptr. The list is shared by all calls,
        // so both slots are cleared first; an unknown name gives a list that is empty, not a null
        // pointer.
        static SurfaceId list[2];
        list[0] = list[1] = nullptr;
        const std::vector<FakeSurface>& all = self().surfaces;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].name == name) {
                list[0] = surfaceId(i);
                break;
            }
        }
        return list;
    }
    static size_t surfaceIndex(SurfaceId id) { return (reinterpret_cast<uintptr_t>(id) - kSurfaceBase) / 64; }
    static const double* getFlt(SurfaceId surface, const char* channel) {
        EXPECT_STREQ(channel, "SmoothingAngle");
        // The address of the stored angle, not a copy: it shows later changes, and adding surfaces
        // may leave it dangling.
        return &self().surfaces.at(surfaceIndex(surface)).angle;
    }
    static const char* normalMap(SurfaceId surface) {
        const FakeSurface& s = self().surfaces.at(surfaceIndex(surface));
        return s.normalMap ? s.normalMap->c_str() : nullptr;
    }
    static void setNormalMap(SurfaceId surface, const char* name) {
        EXPECT_EQ(hostServices.meshEdit, nullptr) << "surface named while the edit was open";
        FakeSurface& s = self().surfaces.at(surfaceIndex(surface));
        // A null name takes the normal map off the surface; normalMap() then gives nullptr.
        if (name)
            s.normalMap = std::string(name);
        else
            s.normalMap.reset();
        self().surfacesNamed.push_back({uint32_t(surfaceIndex(surface)), name ? name : ""});
    }

    // State query and messages.
    static const char* objectName() { return "Object"; }
    // The argument is ignored: whatever mode is asked about, the answer is the test's
    // selectionMode.
    static int32_t mode(int32_t) { return self().selectionMode; }
    static void info(const char* text, const char*) { self().messages.push_back({kMessageInfo, text}); }
    static void error(const char* text, const char*) { self().messages.push_back({kMessageError, text}); }
    static void warning(const char* text, const char*) { self().messages.push_back({kMessageWarning, text}); }

    // Controls: hot rectangle = the position set plus the canvas size asked for.
    static void controlGet(LWControl* control, int32_t attribute, LWValue* value) {
        FakeControl* c = fakeOf(control);
        if (!c) return;
        // An attribute that was not set reads as 0, so a control not yet placed has its hot corner
        // at 0, 0.
        auto intOf = [c](int32_t a) { return c->values.count(a) ? c->values[a].intValue : 0; };
        switch (attribute) {
        case kCtlHotX: value->intValue = intOf(kCtlX); return;
        case kCtlHotY: value->intValue = intOf(kCtlY); return;
        case kCtlHotW: value->intValue = c->desc.canvas.width; return;
        case kCtlHotH: value->intValue = c->desc.canvas.height; return;
        case kCtlPanel: value->ptrValue = self().panel(); return;
        default:
            // For an attribute nobody has set, *value stays as the caller filled it.
            if (c->values.count(attribute)) *value = c->values[attribute];
        }
    }
    static void controlSet(LWControl* control, int32_t attribute, const LWValue* value) {
        // Copies the value record alone: if it carries a pointer, what that leads to must outlive
        // the control's use of it.
        if (FakeControl* c = fakeOf(control)) c->values[attribute] = *value;
    }
    static void controlDraw(LWControl* control, int32_t mode) {
        if (FakeControl* c = fakeOf(control)) c->drawModes.push_back(mode);
    }
    static LWControl* addControl(LWPanelID, const char* kind, const LWPanControlDesc* desc, const char* label) {
        FakeHost& host = self();
        if (host.failControls) return nullptr;
        auto c = std::make_unique<FakeControl>();
        c->kind = kind;
        c->label = label ? label : "";
        c->desc = *desc;
        c->record.get = controlGet;
        c->record.set = controlSet;
        c->record.draw = controlDraw;
        host.controls.push_back(std::move(c));
        // The address stays good as `controls` grows, since the vector moves the unique_ptrs and
        // not the controls.
        return &host.controls.back()->record;
    }
    // Counts bytes, 7 pixels each: "Off" is 21 wide.
    static int32_t textWidth(LWPanelID, const char* text) { return int32_t(7 * std::string(text).size()); }
    static const LWDisplayMetrics* dispMetrics() { return &self().metrics; }

    // Rasters.
    static LWRasterID rasterCreate(int32_t width, int32_t height, int32_t flags) {
        EXPECT_EQ(flags, 0);
        FakeHost& host = self();
        if (host.failRasters) return nullptr;
        auto r = std::make_unique<FakeRaster>();
        r->width = width;
        r->height = height;
        // Starts out magenta, so a pixel the plug-in failed to paint stands out from a black or
        // grey one.
        r->pixels.assign(size_t(width) * size_t(height), Pixel{255, 0, 255});
        host.rasters.push_back(std::move(r));
        return reinterpret_cast<LWRasterID>(host.rasters.back().get());
    }
    static void rasterDestroy(LWRasterID raster) {
        if (FakeRaster* r = rasterOf(raster)) r->destroyed = true;
    }
    static void drawLine(LWRasterID raster, uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        FakeRaster* r = rasterOf(raster);
        if (!r) return;
        // The toggles draw axis-aligned lines only.
        EXPECT_TRUE(x1 == x2 || y1 == y2);
        // Both ends are painted, in whichever order they come: (2, 5) to (6, 5) sets five pixels.
        for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
            for (int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x) r->put(x, y, fromPacked(colour));
    }
    static void drawRGBBox(LWRasterID raster, int32_t red, int32_t green, int32_t blue, int32_t x, int32_t y,
                           int32_t width, int32_t height) {
        FakeRaster* r = rasterOf(raster);
        if (!r) return;
        // The far edges are left out: x = 2 with width 3 paints columns 2, 3 and 4, and a width or
        // height of 0 paints nothing.
        for (int32_t j = y; j < y + height; ++j)
            for (int32_t i = x; i < x + width; ++i) r->put(i, j, Pixel{uint8_t(red), uint8_t(green), uint8_t(blue)});
    }
    static void drawText(LWRasterID raster, const char* text, uint32_t colour, int32_t x, int32_t y) {
        if (FakeRaster* r = rasterOf(raster)) r->texts.push_back({text, colour, x, y});
    }
    static void blitPanel(LWRasterID raster, int32_t srcX, int32_t srcY, LWPanelID panel, int32_t x, int32_t y,
                          int32_t width, int32_t height) {
        // Only logs the call; no panel image exists. Going through rasterOf makes blitting a
        // released raster fail the test, and an unknown one is logged as nullptr.
        self().blits.push_back({rasterOf(raster), srcX, srcY, panel, x, y, width, height});
    }

    // Backs the records pointScan hands out, in the order of `points`.
    std::vector<PointInfo> pointInfos_;
};

// v must not be the zero vector: its length of 0 would turn the components into NaN.
inline Vec normalize(Vec v) {
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

}  // namespace fakehost
