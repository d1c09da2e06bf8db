// What both panels do with the host's panel and control records: reading and
// writing attributes, adding and placing controls, the input functions and
// the keys both answer, the place a panel opens at, and the rasters behind
// their canvases.
#pragma once

#include <cstdint>

#include "host/lw_panel.h"

// Control attributes travel in the value record: integers in its integer
// part, functions and pointers in its pointer part. A control without a get
// reads as 0, one without a set ignores the write; callers make sure the
// control itself exists.
inline int32_t controlInt(LWControl* control, int32_t attribute) {
    LWValue value = {kValueInt, 0, nullptr, 0.0};
    if (control->get) control->get(control, attribute, &value);
    return value.intValue;
}

inline void* controlPointer(LWControl* control, int32_t attribute) {
    LWValue value = {kValuePointer, 0, nullptr, 0.0};
    if (control->get) control->get(control, attribute, &value);
    return value.ptrValue;
}

inline void setControlInt(LWControl* control, int32_t attribute, int32_t number) {
    LWValue value = {kValueInt, number, nullptr, 0.0};
    if (control->set) control->set(control, attribute, &value);
}

inline void setControlPointer(LWControl* control, int32_t attribute, void* pointer) {
    LWValue value = {kValuePointer, 0, pointer, 0.0};
    if (control->set) control->set(control, attribute, &value);
}

inline LWPanelID panelOf(LWControl* control) { return static_cast<LWPanelID>(controlPointer(control, kCtlPanel)); }

inline void placeControl(LWControl* control, int32_t x, int32_t y) {
    setControlInt(control, kCtlX, x);
    setControlInt(control, kCtlY, y);
}

// Descriptions of the controls that need more than their kind.
LWPanControlDesc kindDescription(int32_t type);
LWPanControlDesc popupDescription(int32_t width, LWPopCountFunc count, LWPopNameFunc name);

// Which edge of a control, or its middle, stands on the x it is placed at.
enum class ControlAnchor { Left, Centre, Right };

// The host sizes a control from its label when it creates it, so the panels
// add a control first and then place it by that size: its bottom edge on
// `bottom`, its anchor on x. Null when the host made no control.
LWControl* addControlAt(const LWPanelFuncs* panels, LWPanelID panel, const char* kind, const LWPanControlDesc& desc,
                        const char* label, ControlAnchor anchor, int32_t x, int32_t bottom);

// The event function and no user data, for buttons and popups whose function
// finds its records itself.
inline void setEventFunction(LWControl* control, LWCtlEventFunc function) {
    setControlPointer(control, kCtlUserData, nullptr);
    setControlPointer(control, kCtlEventFunc, reinterpret_cast<void*>(function));
}

// A popup's pick, with the popup set back to its title so that it never shows
// a stale pick; the caller checks the index against its list.
inline int32_t takePopupPick(LWControl* control) {
    int32_t index = controlInt(control, kCtlValue);
    setControlInt(control, kCtlValue, -1);
    return index;
}

// Every panel service a panel's run calls without checking again.
bool hasPanelServices(const LWPanelFuncs* panels);

// Panel attributes take a pointer to the value itself, an int for numbers.
void setPanelInt(const LWPanelFuncs* panels, LWPanelID panel, int32_t attribute, int32_t number);
int32_t panelInt(const LWPanelFuncs* panels, LWPanelID panel, int32_t attribute);

// Neither panel follows the pointer; the host still wants a function.
inline int32_t ignorePanelMouseMove(LWPanelID, void*, int32_t, int32_t, int32_t) { return 0; }

struct PanelInputFunctions {
    LWPanMouseFunc mouseButton = nullptr;
    LWPanMouseFunc mouseMove = nullptr;
    LWPanKeyFunc keyPress = nullptr;
    LWPanKeyFunc keyRelease = nullptr;
};
void setPanelInputFunctions(const LWPanelFuncs* panels, LWPanelID panel, const PanelInputFunctions& functions);

// Where a panel reopens on hosts before 10, which place panels afresh every
// time; from 10 on the host keeps the place itself under the panel's
// identifier.
struct PanelPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t remembered = 0;
};

// The panel's fixed size. `fixedHeight` false leaves the host free to stretch
// the height on hosts that keep the place themselves.
struct PanelFrame {
    uint32_t identifier = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool fixedHeight = false;
};

// Sets the panel's size, then its identifier and limits on hosts from 10 on,
// or else the remembered place, which from then on counts as remembered.
// Gives whether the host keeps the place itself.
bool placePanel(const LWPanelFuncs* panels, LWPanelID panel, const PanelFrame& frame, PanelPlacement* placement);
// After the run, on hosts that do not keep the place themselves.
void rememberPanelPlace(const LWPanelFuncs* panels, LWPanelID panel, PanelPlacement* placement);

// The host's key word carries modifier bits above the key's code.
constexpr uint32_t kKeyCodeMask = 0xFFFFu;
inline uint32_t keyCode(uint32_t key) { return key & kKeyCodeMask; }

// Keys both panels answer: the digits, and two keys held down to change what
// the digits address.
constexpr uint32_t kKeyDigit0 = 0x1030;
constexpr uint32_t kKeyDigit9 = 0x1039;
constexpr uint32_t kKeyHighBank = 0x1062;   // held: digits address groups 11 to 16
constexpr uint32_t kKeyLowerPart = 0x1061;  // held: digits act on the lower part, or the bottom row

// Digits 1 to 9 and 0 are groups 1 to 10; with the high bank held, digits 1
// to 6 are groups 11 to 16 and the others address nothing. Gives 0 for none.
// The code must be a digit's.
int32_t groupOfDigit(uint32_t code, bool highBank);

// Which of the two held keys are down. Each panel keeps its own record, so
// that the keys it saw last time it was open hold again when it reopens.
struct HeldKeys {
    int32_t highBank = 0;   // kKeyHighBank held: digits address groups 11 to 16
    int32_t lowerPart = 0;  // kKeyLowerPart held: digits act on the lower part, or the bottom row
};

// Notes a press (`held` 1) or release (0) of one of the two held keys (the
// key word as the host gives it); gives whether the key was one of them.
bool noteHeldKey(uint32_t key, int32_t held, HeldKeys* keys);

// Destroys a canvas raster once its panel is gone, and forgets it.
void releaseRaster(LWRasterID* raster);

// Copies a canvas raster onto the control's panel at the box, for the
// canvases' draw functions. Nothing is copied while hidden, or without a
// raster or a blit.
void copyRasterOnto(LWControl* control, int32_t mode, LWRasterID raster, int32_t x, int32_t y, int32_t width,
                    int32_t height);
