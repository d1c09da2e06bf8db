// The panel and control chores the two panels share.
#include "smoothgroups/panel_controls.h"

#include <cassert>

#include "host/host_services.h"

// The helpers below call set, get and addControl with no check of their own, so a run must pass
// this test before using them. A service newly called that way has to join this list.
bool hasPanelServices(const LWPanelFuncs* panels) {
    return panels && panels->create && panels->destroy && panels->open && panels->set && panels->get &&
           panels->addControl;
}

void setPanelInt(const LWPanelFuncs* panels, LWPanelID panel, int32_t attribute, int32_t number) {
    panels->set(panel, attribute, &number);
}

int32_t panelInt(const LWPanelFuncs* panels, LWPanelID panel, int32_t attribute) {
    // Stays 0 when the host leaves the attribute unfilled, so the result is never indeterminate.
    int32_t number = 0;
    panels->get(panel, attribute, &number);
    return number;
}

void setPanelInputFunctions(const LWPanelFuncs* panels, LWPanelID panel, const PanelInputFunctions& functions) {
    // Function attributes take the function itself, not a pointer to it.
    panels->set(panel, kPanMouseButtonFunc, reinterpret_cast<void*>(functions.mouseButton));
    panels->set(panel, kPanMouseMoveFunc, reinterpret_cast<void*>(functions.mouseMove));
    panels->set(panel, kPanKeyPressFunc, reinterpret_cast<void*>(functions.keyPress));
    panels->set(panel, kPanKeyReleaseFunc, reinterpret_cast<void*>(functions.keyRelease));
}

LWPanControlDesc kindDescription(int32_t type) {
    LWPanControlDesc desc = {};
    desc.type = type;
    return desc;
}

LWPanControlDesc popupDescription(int32_t width, LWPopCountFunc count, LWPopNameFunc name) {
    LWPanControlDesc desc = {};
    desc.popup.type = kDescPopup;
    desc.popup.width = width;
    desc.popup.count = count;
    desc.popup.name = name;
    return desc;
}

LWControl* addControlAt(const LWPanelFuncs* panels, LWPanelID panel, const char* kind, const LWPanControlDesc& desc,
                        const char* label, ControlAnchor anchor, int32_t x, int32_t bottom) {
    LWControl* control = panels->addControl(panel, kind, &desc, label);
    if (!control) return nullptr;
    int32_t W = controlInt(control, kCtlW);
    int32_t H = controlInt(control, kCtlH);
    // With x = 100 and W = 61, Left starts at 100, Centre at 100 - 30 = 70 and Right at 100 - 61 =
    // 39.
    int32_t left = anchor == ControlAnchor::Centre ? x - W / 2 : anchor == ControlAnchor::Right ? x - W : x;
    // The control ends just above `bottom`: with bottom 80 and H 20 it covers rows 60 to 79.
    placeControl(control, left, bottom - H);
    return control;
}

bool placePanel(const LWPanelFuncs* panels, LWPanelID panel, const PanelFrame& frame, PanelPlacement* placement) {
    setPanelInt(panels, panel, kPanW, frame.width);
    setPanelInt(panels, panel, kPanH, frame.height);

    // The limits and the identifier are attributes only hosts from 10 on know.
    if (hostMajorVersion() >= 10) {
        setPanelInt(panels, panel, kPanIdentifier, int32_t(frame.identifier));
        setPanelInt(panels, panel, kPanMinW, frame.width);
        setPanelInt(panels, panel, kPanMaxW, frame.width);
        if (frame.fixedHeight) {
            setPanelInt(panels, panel, kPanMinH, frame.height);
            setPanelInt(panels, panel, kPanMaxH, frame.height);
        }
        return true;
    }
    // On the first opening nothing is remembered, so no position is set and the host's own choice
    // stands.
    if (placement->remembered) {
        setPanelInt(panels, panel, kPanX, placement->x);
        setPanelInt(panels, panel, kPanY, placement->y);
    }
    // Set before x and y hold a real place, so a false result obliges the caller to run
    // rememberPanelPlace; otherwise the next opening uses stale coordinates, at first 0, 0.
    placement->remembered = 1;
    return false;
}

// Reads the position from the live panel, so it has to run before the panel is destroyed.
void rememberPanelPlace(const LWPanelFuncs* panels, LWPanelID panel, PanelPlacement* placement) {
    placement->x = panelInt(panels, panel, kPanX);
    placement->y = panelInt(panels, panel, kPanY);
}

int32_t groupOfDigit(uint32_t code, bool highBank) {
    // Callers must filter the code first: with assertions compiled out, 0x103A would count as
    // digit 10 and come back as group 10.
    assert(code >= kKeyDigit0 && code <= kKeyDigit9);
    int32_t digit = int32_t(code - kKeyDigit0);
    // Code 0x1033 is digit 3: group 3, or 13 with the high bank. Code 0x1037 gives 7 or 0. Groups
    // count from 1, so 0 is free to mean none.
    if (!highBank) return digit == 0 ? 10 : digit;
    return digit >= 1 && digit <= 6 ? 10 + digit : 0;
}

bool noteHeldKey(uint32_t key, int32_t held, HeldKeys* keys) {
    // Modifier bits are dropped first, so a release still matches its press when the modifiers
    // changed in between.
    uint32_t code = keyCode(key);
    if (code == kKeyHighBank) {
        keys->highBank = held;
        return true;
    }
    if (code == kKeyLowerPart) {
        keys->lowerPart = held;
        return true;
    }
    return false;
}

void releaseRaster(LWRasterID* raster) {
    const LWRasterFuncs* funcs = hostServices.rasterFuncs;
    // The handle is cleared below in every case, so a second call does nothing.
    if (*raster && funcs && funcs->destroy) funcs->destroy(*raster);
    *raster = nullptr;
}

void copyRasterOnto(LWControl* control, int32_t mode, LWRasterID raster, int32_t x, int32_t y, int32_t width,
                    int32_t height) {
    if (mode == kDrawHide || !control || !raster) return;
    const LWRasterFuncs* funcs = hostServices.rasterFuncs;
    if (!funcs || !funcs->blitPanel) return;
    // The panel is looked up from the control itself, so draw functions need not carry a panel
    // handle.
    funcs->blitPanel(raster, 0, 0, panelOf(control), x, y, width, height);
}
