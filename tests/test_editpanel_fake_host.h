// A tiny in-process host for the unit tests of the toggles, the history and
// the census: panel and control records that remember every attribute, rasters
// that are real pixel buffers, and a foreground of tagged polygons behind a
// mesh edit. Only what those units call is there; the end-to-end tests use the
// stand-in Modeler instead.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace fakehost {

// A colour without alpha. Comparison is exact per channel, so tests need the very value that was
// drawn, not a near one.
struct Pixel {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Pixel& other) const { return r == other.r && g == other.g && b == other.b; }
};

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; higher bits are dropped.
// For example, 0x262826 gives (38, 40, 38).
inline Pixel fromPacked(uint32_t colour) {
    return {uint8_t((colour >> 16) & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t(colour & 0xFF)};
}

// Lets a failed gtest comparison print the channels. The casts to int matter: a uint8_t would be
// streamed as a character.
inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ")";
}

struct TextCall {
    std::string text;
    uint32_t colour = 0;
    int32_t x = 0, y = 0;
};

// Pixels are stored row by row from the top left. Destroying a raster only sets the flag, so tests
// can still inspect it and late uses are noticed.
struct FakeRaster {
    int32_t width = 0, height = 0;
    std::vector<Pixel> pixels;
    std::vector<TextCall> texts;
    bool destroyed = false;

    Pixel at(int32_t x, int32_t y) const { return pixels.at(size_t(y) * size_t(width) + size_t(x)); }
    // Drawing outside the raster is silently clipped.
    void put(int32_t x, int32_t y, Pixel p) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = p;
    }
};

struct BlitCall {
    FakeRaster* raster = nullptr;
    int32_t srcX = 0, srcY = 0;
    LWPanelID panel = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The code under test holds a pointer to the record inside; fakeOf finds the whole entry again by
// that address.
struct FakeControl {
    LWControl record{};
    std::string kind;
    std::string label;
    LWPanControlDesc desc{};
    // The last value set for each attribute; an attribute missing here was never set.
    std::map<int32_t, LWValue> values;
    std::vector<int32_t> drawModes;
};

struct FakeHost;
// The host tables hold plain function pointers without a context argument, so the static callbacks
// reach their instance through this. Only one host can be active at a time.
inline FakeHost* activeHost = nullptr;

struct FakeHost {
    // Panel side.
    LWPanelFuncs panelFuncs{};
    LWPanelDrawFuncs drawFuncs{};
    LWDisplayMetrics metrics{};
    LWRasterFuncs rasterFuncs{};
    int32_t panelToken = 0;  // the address of this stands for the one panel
    // Held by pointer so that records already handed out keep their address when the vector grows.
    std::vector<std::unique_ptr<FakeControl>> controls;
    std::vector<std::unique_ptr<FakeRaster>> rasters;
    std::vector<BlitCall> blits;
    bool failControls = false;
    bool failRasters = false;

    // Mesh side: the foreground's polygons and their SmGr tags.
    struct Polygon {
        std::optional<std::string> tag;
        bool selected = false;
    };
    std::vector<Polygon> polygons;
    // Returned by polyScan after every polygon has been delivered, unless the callback stopped the
    // scan earlier with its own result.
    int32_t scanError = 0;
    // Kept in the host so the records passed to a scan callback outlive that scan; the next scan
    // rebuilds them.
    std::vector<PolygonInfo> infos;
    MeshEditOp edit{};
    LWStateQueryFuncs query{};
    int32_t selectionMode = kSelectionModePolygons;

    static FakeHost& self() { return *activeHost; }

    LWPanelID panel() { return reinterpret_cast<LWPanelID>(&panelToken); }

    static FakeControl* fakeOf(LWControl* control) {
        for (auto& c : self().controls)
            if (&c->record == control) return c.get();
        ADD_FAILURE() << "unknown control";
        return nullptr;
    }
    // A destroyed raster fails the test but is still returned, so the call goes on. Since
    // rasterDestroy also looks up its raster here, releasing one twice is reported too.
    static FakeRaster* rasterOf(LWRasterID raster) {
        for (auto& r : self().rasters)
            if (reinterpret_cast<LWRasterID>(r.get()) == raster) {
                EXPECT_FALSE(r->destroyed) << "a released raster was used";
                return r.get();
            }
        ADD_FAILURE() << "unknown raster";
        return nullptr;
    }

    // Controls: hot rectangle = the position set plus the canvas size asked for.
    static void controlGet(LWControl* control, int32_t attribute, LWValue* value) {
        FakeControl* c = fakeOf(control);
        if (!c) return;
        // A position never set reads as 0. The count test keeps the lookup from inserting an entry
        // into values.
        auto intOf = [c](int32_t a) { return c->values.count(a) ? c->values[a].intValue : 0; };
        switch (attribute) {
        case kCtlHotX: value->intValue = intOf(kCtlX); return;
        case kCtlHotY: value->intValue = intOf(kCtlY); return;
        case kCtlHotW: value->intValue = c->desc.canvas.width; return;
        case kCtlHotH: value->intValue = c->desc.canvas.height; return;
        case kCtlPanel: value->ptrValue = self().panel(); return;
        default:
            // An attribute that was never set leaves the caller's value untouched.
            if (c->values.count(attribute)) *value = c->values[attribute];
        }
    }
    static void controlSet(LWControl* control, int32_t attribute, const LWValue* value) {
        if (FakeControl* c = fakeOf(control)) c->values[attribute] = *value;
    }
    static void controlDraw(LWControl* control, int32_t mode) {
        if (FakeControl* c = fakeOf(control)) c->drawModes.push_back(mode);
    }
    // Controls are listed in order of creation. A refused one returns null and leaves no entry
    // behind.
    static LWControl* addControl(LWPanelID, const char* kind, const LWPanControlDesc* desc, const char* label) {
        FakeHost& host = self();
        if (host.failControls) return nullptr;
        auto c = std::make_unique<FakeControl>();
        c->kind = kind;
        c->label = label ? label : "";
        // The descriptor is copied because controlGet later answers the hot width and height from
        // it.
        c->desc = *desc;
        c->record.get = controlGet;
        c->record.set = controlSet;
        c->record.draw = controlDraw;
        host.controls.push_back(std::move(c));
        return &host.controls.back()->record;
    }
    // Every character counts as 7 wide, so "12" measures 14.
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
        // Starts out magenta, so pixels the drawing code missed stand out from drawn ones.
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
        // Both ends are included and may come in either order: from (2, 22) to (19, 22) sets 18
        // pixels.
        for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
            for (int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x) r->put(x, y, fromPacked(colour));
    }
    static void drawRGBBox(LWRasterID raster, int32_t red, int32_t green, int32_t blue, int32_t x, int32_t y,
                           int32_t width, int32_t height) {
        FakeRaster* r = rasterOf(raster);
        if (!r) return;
        // The far edges are excluded, unlike in drawLine: x = 1 with width 20 fills columns 1 to
        // 20.
        for (int32_t j = y; j < y + height; ++j)
            for (int32_t i = x; i < x + width; ++i) r->put(i, j, Pixel{uint8_t(red), uint8_t(green), uint8_t(blue)});
    }
    // Text is only recorded with its colour and position; the pixels stay as they were.
    static void drawText(LWRasterID raster, const char* text, uint32_t colour, int32_t x, int32_t y) {
        if (FakeRaster* r = rasterOf(raster)) r->texts.push_back({text, colour, x, y});
    }
    static void blitPanel(LWRasterID raster, int32_t srcX, int32_t srcY, LWPanelID panel, int32_t x, int32_t y,
                          int32_t width, int32_t height) {
        // Records the raster itself, not a copy of its pixels, so anything drawn into it later
        // shows through this entry as well.
        self().blits.push_back({rasterOf(raster), srcX, srcY, panel, x, y, width, height});
    }

    // Mesh edit.
    static PolygonId idOf(size_t index) {
        return reinterpret_cast<PolygonId>(uintptr_t(0x5EED00000000ull + index * 48));
    }
    // Undoes idOf: an offset of 96 gives index 2 again. Callers look the index up with at(), which
    // throws when it is out of range.
    static size_t indexOf(PolygonId id) { return (reinterpret_cast<uintptr_t>(id) - 0x5EED00000000ull) / 48; }
    // Any mode other than kCountAll counts the selected polygons.
    static int32_t polyCount(void*, int32_t, int32_t mode) {
        int32_t count = 0;
        for (const Polygon& p : self().polygons)
            if (mode == kCountAll || p.selected) ++count;
        return count;
    }
    static int32_t polyScan(void*, PolygonScanFunc func, void* data, int32_t layers) {
        EXPECT_EQ(layers, kLayersForeground);
        FakeHost& host = self();
        // Sized before the loop, so the pointers given to the callback stay valid while the scan
        // runs.
        host.infos.assign(host.polygons.size(), PolygonInfo{});
        for (size_t i = 0; i < host.polygons.size(); ++i) {
            host.infos[i].polygonId = idOf(i);
            host.infos[i].flags = host.polygons[i].selected ? kElementSelected : 0;
            host.infos[i].type = kTypeFACE;
            // A nonzero result from the callback ends the scan at once and becomes the scan's
            // result.
            if (int32_t result = func(data, &host.infos[i])) return result;
        }
        return host.scanError;
    }
    static const char* polyTag(void*, PolygonId polygon, uint32_t type) {
        EXPECT_EQ(type, kTypeSmGr);
        const Polygon& p = self().polygons.at(indexOf(polygon));
        // The pointer refers to the stored tag, so it holds only until that polygon's tag is
        // changed or the polygon list grows.
        return p.tag ? p.tag->c_str() : nullptr;
    }
    static int32_t polTag(void*, PolygonId polygon, uint32_t, const char* text) {
        Polygon& p = self().polygons.at(indexOf(polygon));
        if (text)
            p.tag = std::string(text);
        else
            p.tag.reset();
        return 0;
    }
    static int32_t mode(int32_t) { return self().selectionMode; }

    // Fills the function tables and publishes them through the global hostServices, replacing
    // whatever was there. Code under test must run while this object is alive.
    FakeHost() {
        activeHost = this;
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
        edit.polyCount = polyCount;
        edit.polyScan = polyScan;
        edit.polyTag = polyTag;
        edit.polTag = polTag;
        query.mode = mode;
        // Resets every service first, so those not assigned below keep their defaults instead of
        // leftovers from an earlier test.
        hostServices = HostServices{};
        hostServices.panelFuncs = &panelFuncs;
        hostServices.rasterFuncs = &rasterFuncs;
        hostServices.stateQuery = &query;
        hostServices.meshEdit = &edit;
    }
    // Takes the tables out of the globals before their storage goes away.
    ~FakeHost() {
        hostServices = HostServices{};
        activeHost = nullptr;
    }
    // A copy would hold tables pointing into the first host, while the globals still named that
    // one.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Polygons get their ids from the order of these calls; pass std::nullopt for one without a
    // tag.
    void add(std::optional<std::string> tag, bool selected = false) { polygons.push_back({std::move(tag), selected}); }
};

}  // namespace fakehost
