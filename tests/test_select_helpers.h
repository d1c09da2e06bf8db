// Running "QX_SelBySmGroup" through the stand-in Modeler with a scripted
// panel, and reading the panel's toggles back from its picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/lw_types.h"
#include "modeler/host/modeler.h"
#include "modeler/panels/panels.h"
#include "support/test_support.h"

namespace selecttest {

constexpr const char* kServer = "QX_SelBySmGroup";

// The boxes the panel lays out: toggle i (0 to 15 top row, 16 to 31 bottom
// row) and the two row buttons.
inline int32_t toggleX(int32_t index) { return 5 + 21 * (index % 16); }
inline int32_t toggleY(int32_t index) { return index < 16 ? 1 : 22; }
constexpr int32_t kRowButtonX[2] = {260, 303};
constexpr int32_t kRowButtonY = 63;

// A click in the middle of a toggle's box.
inline std::string clickToggle(int32_t index) {
    return "click " + std::to_string(toggleX(index) + 11) + " " + std::to_string(toggleY(index) + 11) + "\n";
}
// A click on a row button at x offset `dx` from its box.
inline std::string clickRowButton(int32_t button, int32_t dx) {
    return "click " + std::to_string(kRowButtonX[button] + dx) + " " + std::to_string(kRowButtonY + 9) + "\n";
}

struct PolygonSpec {
    const char* tag = nullptr;  // nullptr: untagged; "" an empty tag text
    bool selected = false;
};

// One foreground triangle per entry, and a background triangle tagged
// "FFFF:FFFF" (selected when asked) that no pass may touch.
inline modeler::Object objectWith(const std::vector<PolygonSpec>& polygons, bool backgroundSelected = false) {
    qxtest::ObjectBuilder b;
    b.surface("Default", 60).layer("fg");
    for (size_t i = 0; i < polygons.size(); ++i) {
        double x = double(i) * 2;
        uint32_t p = b.point(x, 0, 0), q = b.point(x + 1, 0, 0), r = b.point(x, 1, 0);
        const char* tag = polygons[i].tag;
        b.polygon({p, q, r}, "", tag ? tag : "", polygons[i].selected);
        // The builder takes "" for no tag; an empty text is set directly.
        if (tag && tag[0] == '\0') b.currentLayer().polygons.setTag(b.currentLayer().polygons.size() - 1, kTypeSmGr, "");
    }
    b.background("bg");
    uint32_t p = b.point(0, 0, 5), q = b.point(1, 0, 5), r = b.point(0, 1, 5);
    b.polygon({p, q, r}, "", "FFFF:FFFF", backgroundSelected);
    return b.build();
}

inline std::vector<bool> foregroundSelection(const modeler::Object& object) {
    std::vector<bool> selected;
    for (const auto& polygon : object.layers[0].polygons) selected.push_back(polygon.selected);
    return selected;
}

inline bool backgroundSelected(const modeler::Object& object) {
    return object.layers[1].polygons[0].selected;
}

// Runs the command once with the script; the host must be left clean, the
// script fully followed and every panel and raster released.
inline int32_t runSelect(modeler::Modeler& host, const std::string& script) {
    std::string error;
    EXPECT_TRUE(host.panels().setEventScript(script, &error)) << error;
    int32_t result = host.activate(kServer);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(qxtest::hostIsClean(host));
    for (const std::string& e : host.panels().runErrors()) ADD_FAILURE() << "script: " << e;
    for (const std::string& f : host.panels().panelFaults()) ADD_FAILURE() << "panel fault: " << f;
    EXPECT_EQ(host.panels().livePanels(), 0);
    EXPECT_EQ(host.panels().liveRasters(), 0);
    return result;
}

inline std::unique_ptr<modeler::Modeler> hostWith(modeler::Object object, modeler::HostOptions options = {}) {
    return qxtest::loadedModeler(std::move(object), std::move(options));
}

// A toggle's state as its picture shows it: 1 disabled, 2 off, 4 on, 0 for
// anything else. Read just inside the frame, clear of the number.
inline int32_t toggleState(const modeler::Raster& picture, int32_t index) {
    uint32_t pixel = modeler::rasterPixel(picture, toggleX(index) + 2, toggleY(index) + 2);
    if (pixel == modeler::rgbWord(70, 70, 70)) return 1;
    if (pixel == modeler::rgbWord(102, 101, 105)) return 2;
    if (pixel == modeler::rgbWord(137, 191, 223)) return 4;
    return 0;
}

inline std::vector<int32_t> toggleStates(const modeler::Raster& picture) {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < 32; ++i) states.push_back(toggleState(picture, i));
    return states;
}

// States of all 32 toggles: `on` ones 4, other enabled ones 2, the rest 1.
inline std::vector<int32_t> statesOf(uint32_t enabledTop, uint32_t enabledBottom, uint32_t onTop,
                                     uint32_t onBottom) {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < 32; ++i) {
        uint32_t bit = 1u << (i % 16);
        uint32_t enabled = i < 16 ? enabledTop : enabledBottom;
        uint32_t on = i < 16 ? onTop : onBottom;
        states.push_back(!(enabled & bit) ? 1 : (on & bit) ? 4 : 2);
    }
    return states;
}

inline const modeler::ControlSummary* findControl(const modeler::PanelSummary& panel, const std::string& kind,
                                                  const std::string& label) {
    for (const modeler::ControlSummary& control : panel.controls)
        if (control.kind == kind && control.label == label) return &control;
    return nullptr;
}

}  // namespace selecttest
