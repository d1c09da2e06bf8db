// Running the Edit Smooth Groups command end to end: the stand-in Modeler
// loads the built plug-in, the panel runs a script of user events, and the
// test reads back the tags, the panel's pictures and what the host recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modeler/panels/panels.h"
#include "support/test_support.h"

namespace editpanel {

constexpr uint32_t kSmGr = 0x536D4772;

// Panel coordinates of toggle i's box and of points in its two parts.
constexpr int32_t boxX(int32_t i) { return 5 + 21 * i; }
constexpr int32_t kBoxY = 1;
inline std::string upper(int32_t i) {
    return "click " + std::to_string(boxX(i) + 10) + " " + std::to_string(kBoxY + 10);
}
inline std::string lower(int32_t i) {
    return "click " + std::to_string(boxX(i) + 10) + " " + std::to_string(kBoxY + 32);
}

// One loaded plug-in for a sequence of commands: what the panel remembers
// lasts from one run to the next, as it does in a real host.
struct Session {
    std::unique_ptr<modeler::Modeler> host;

    explicit Session(modeler::Object object, modeler::HostOptions options = {})
        : host(qxtest::loadedModeler(std::move(object), std::move(options))) {}

    // Runs the command with the script and gives the number of undo steps it
    // left: 1 when the panel wrote tags (the command kept its edit, or the
    // panel's undo group), 0 when the command dropped its edit. The run must
    // follow every event, and afterwards no edit may be open, no host resource
    // kept and no fault recorded.
    int32_t run(const std::string& script) {
        if (!host) return -1;
        std::string error;
        EXPECT_TRUE(host->panels().setEventScript(script, &error)) << error;
        host->panels().clearRecords();
        size_t stepsBefore = host->undoSteps().size();
        EXPECT_EQ(host->activate("QX_EditSmGroups"), 0);
        int32_t result = int32_t(host->undoSteps().size() - stepsBefore);
        EXPECT_TRUE(host->panels().runErrors().empty()) << host->panels().runErrors().front();
        EXPECT_TRUE(host->panels().panelFaults().empty()) << host->panels().panelFaults().front();
        EXPECT_EQ(host->panels().pendingEvents(), 0u) << "the panel closed before the script ended";
        EXPECT_TRUE(qxtest::hostIsClean(*host));
        EXPECT_EQ(host->panels().livePanels(), 0);
        EXPECT_EQ(host->panels().liveRasters(), 0);
        return result;
    }

    modeler::Object& object() { return host->object(); }
    modeler::Polygon polygon(size_t index, size_t layer = 0) { return object().layers[layer].polygons[index]; }
    std::optional<std::string> tag(size_t index, size_t layer = 0) {
        const std::string* text = polygon(index, layer).tags.text(kSmGr);
        if (!text) return std::nullopt;
        return *text;
    }
    std::vector<std::optional<std::string>> tags(size_t layer = 0) {
        std::vector<std::optional<std::string>> result;
        for (size_t i = 0; i < object().layers[layer].polygons.size(); ++i) result.push_back(tag(i, layer));
        return result;
    }
    // The last Edit Smooth Groups panel the host made.
    modeler::PanelSummary lastPanel() {
        std::vector<modeler::PanelSummary> panels = host->panels().panelSummaries();
        if (panels.empty()) {
            ADD_FAILURE() << "no panel was made";
            return {};
        }
        return panels.back();
    }
    const modeler::ControlSummary* control(const modeler::PanelSummary& panel, const std::string& kind,
                                           const std::string& label, int nth = 0) {
        for (const modeler::ControlSummary& c : panel.controls)
            if (c.kind == kind && c.label == label && nth-- == 0) return &c;
        ADD_FAILURE() << "no " << kind << " \"" << label << "\"";
        return nullptr;
    }
};

// Polygons of one layer with the given tags ("" for none), in a row of quads.
inline modeler::Object quadsTagged(const std::vector<std::string>& tags, uint32_t hostMajor = 11) {
    qxtest::ObjectBuilder b;
    b.host(hostMajor, hostMajor == 9 ? 5 : 0);
    b.grid(uint32_t(tags.size()), 1);
    for (size_t i = 0; i < tags.size(); ++i)
        if (!tags[i].empty()) b.object().layers[0].polygons.setTag(i, kSmGr, tags[i]);
    return b.build();
}

}  // namespace editpanel
