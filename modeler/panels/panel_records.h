// The stand-in's own records behind the opaque panel, control and raster
// handles it gives the plug-in. Internal to the panel host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/lw_panel.h"
#include "modeler/pictures/raster.h"

namespace modeler {

enum class ControlKind { Canvas, Button, Bool, Popup, Border };

const char* controlKindName(ControlKind kind);

struct HostPanel;

// LWControl comes first so that the handle given out is the record itself;
// `hostData` points back here as well.
struct HostControl {
    LWControl handle{};
    HostPanel* panel = nullptr;
    ControlKind kind = ControlKind::Button;
    std::string label;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t value = 0;
    int32_t labelWidth = 0;
    int32_t descWidth = 0;   // canvas, border and popup box
    int32_t descHeight = 0;  // canvas and border
    LWPopCountFunc popupCount = nullptr;
    LWPopNameFunc popupName = nullptr;
    LWCtlDrawFunc drawFunction = nullptr;
    LWCtlEventFunc eventFunction = nullptr;
    void* userData = nullptr;
    bool ghosted = false;
    bool hidden = false;
    bool drawing = false;  // its draw function is running: no nested call
};

// The host's OK and Cancel buttons of panels opened with flag word 7.
struct HostButton {
    std::string label;
    PixelRect rect;
};

struct PanelHostState;

struct HostPanel {
    PanelHostState* host = nullptr;
    std::string title;
    LWPanelFuncs* services = nullptr;
    bool destroyed = false;
    // Attributes as the plug-in set them; `widthSet` and `heightSet` tell a
    // size the plug-in chose from one the host works out from the controls.
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    bool widthSet = false;
    bool heightSet = false;
    bool placed = false;  // X or Y set, or placed by the host at an opening
    int32_t minW = 0, maxW = 0, minH = 0, maxH = 0;
    int32_t identifier = 0;
    LWPanKeyFunc keyPress = nullptr;
    LWPanKeyFunc keyRelease = nullptr;
    LWPanMouseFunc mouseButton = nullptr;
    LWPanMouseFunc mouseMove = nullptr;
    std::vector<std::unique_ptr<HostControl>> controls;
    int32_t controlRequests = 0;  // addControl calls, failed ones included
    // The modal run.
    bool open = false;
    int32_t openFlags = 0;
    bool closeRequested = false;
    int32_t openCount = 0;
    int32_t lastResult = 0;
    std::vector<HostButton> hostButtons;
    Raster picture;
};

struct HostRaster {
    PanelHostState* host = nullptr;
    bool destroyed = false;
    Raster pixels;
};

inline HostControl* hostControlOf(LWControl* control) {
    return control ? static_cast<HostControl*>(control->hostData) : nullptr;
}

}  // namespace modeler
