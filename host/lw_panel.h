// Panel, control and raster services of the host ("LWPanelServices" and
// "RasterServices").
#pragma once

#include "host/lw_types.h"

extern "C" {

// Gives the C-layout records, callback types and numeric codes through which a plug-in drives the
// host's panels. A panel made by the panel functions takes controls from addControl, and each
// control is then read and changed through the function pointers in its own record. Control values
// travel in a tagged record, while panel attributes pass as bare pointers. Raster functions draw
// into an LWRasterID, and blitPanel brings the result onto a panel. Field order and attribute
// numbers are the contract with the host, so neither can be rearranged.
struct LWPanel;   // opaque host panel
struct LWRaster;  // opaque host raster
typedef LWPanel* LWPanelID;
typedef LWRaster* LWRasterID;
struct LWControl;
struct LWPanelFuncs;

// The value record of control get and set: integers in `intValue`, functions
// and pointers in `ptrValue`.
struct LWValue {
    // Tells which member below carries the value: kValueInt goes with intValue, kValuePointer with
    // ptrValue. With 64-bit pointers the members lie at bytes 0, 4, 8 and 16.
    int32_t type;
    int32_t intValue;
    void* ptrValue;
    double fltValue;
};

constexpr int32_t kValueInt = 1;
constexpr int32_t kValuePointer = 2;

typedef void (*LWCtlDrawFunc)(LWControl* control, void* userData, int32_t mode);
typedef void (*LWCtlEventFunc)(LWControl* control, void* userData);
typedef int32_t (*LWPopCountFunc)(void* userData);
typedef const char* (*LWPopNameFunc)(void* userData, int32_t index);
typedef int32_t (*LWPanMouseFunc)(LWPanelID panel, void* userData, int32_t flags, int32_t x, int32_t y);
typedef void (*LWPanKeyFunc)(LWPanelID panel, void* userData, uint32_t key);

// Description of a new control; the first int says which form applies.
union LWPanControlDesc {
    // Overlays the first int of both structs below, so it can be read whichever form was filled
    // in. Button and bool have no struct of their own here.
    int32_t type;
    struct {
        int32_t type;  // kDescCanvas or kDescBorder
        int32_t width;
        int32_t height;
    } canvas;
    struct {
        int32_t type;  // kDescPopup
        int32_t width;
        LWPopCountFunc count;
        LWPopNameFunc name;
    } popup;
};

constexpr int32_t kDescButton = 2;
constexpr int32_t kDescBool = 8;
constexpr int32_t kDescPopup = 18;
constexpr int32_t kDescCanvas = 19;
// Equal to kDescCanvas, so the type int cannot tell the two apart, and a switch listing both would
// not compile.
constexpr int32_t kDescBorder = 19;

struct LWControl {
    void (*draw)(LWControl* control, int32_t mode);
    void (*get)(LWControl* control, int32_t attribute, LWValue* value);
    void (*set)(LWControl* control, int32_t attribute, const LWValue* value);
    void* hostData;
};

// Control draw modes.
constexpr int32_t kDrawHide = 0;
constexpr int32_t kDrawGhost = 2;
constexpr int32_t kDrawRefresh = 3;

// Control attributes.
constexpr int32_t kCtlX = 0;
constexpr int32_t kCtlY = 1;
constexpr int32_t kCtlW = 2;
constexpr int32_t kCtlH = 3;
constexpr int32_t kCtlValue = 4;
constexpr int32_t kCtlHotX = 5;
constexpr int32_t kCtlHotY = 6;
constexpr int32_t kCtlHotW = 7;
constexpr int32_t kCtlHotH = 8;
constexpr int32_t kCtlLabelWidth = 9;
constexpr int32_t kCtlDrawFunc = 13;
constexpr int32_t kCtlEventFunc = 14;
constexpr int32_t kCtlUserData = 16;
constexpr int32_t kCtlPanel = 17;
constexpr int32_t kCtlPanelFuncs = 18;

// Panel attributes.
constexpr int32_t kPanX = 0;
constexpr int32_t kPanY = 1;
constexpr int32_t kPanW = 2;
constexpr int32_t kPanH = 3;
// Panel and control numbers are separate sets that overlap: 13 is the key-press function here but
// kCtlDrawFunc on a control.
constexpr int32_t kPanKeyPressFunc = 13;
constexpr int32_t kPanMouseButtonFunc = 15;
constexpr int32_t kPanMouseMoveFunc = 16;
constexpr int32_t kPanKeyReleaseFunc = 21;
constexpr int32_t kPanMinW = 26;
constexpr int32_t kPanMinH = 27;
constexpr int32_t kPanMaxW = 28;
constexpr int32_t kPanMaxH = 29;
constexpr int32_t kPanIdentifier = 30;

// Flag words of open.
constexpr int32_t kPanelOpenModalWithButtons = 7;
constexpr int32_t kPanelOpenModalNoButtons = 0x45;

// Mouse flag bits delivered with a left press.
constexpr int32_t kMouseDown = 0x20;
// Both bits together make 0xA0; they are separate bits, so each is tested with a mask.
constexpr int32_t kMouseLeft = 0x80;

// What dispMetrics gives; the seventh int is the text height.
struct LWDisplayMetrics {
    int32_t width;
    int32_t height;
    int32_t pixelWidth;
    int32_t pixelHeight;
    int32_t maxColours;
    int32_t depth;
    int32_t textHeight;
    int32_t textAscent;
};

struct LWPanelDrawFuncs {
    int32_t (*textWidth)(LWPanelID panel, const char* text);
    const LWDisplayMetrics* (*dispMetrics)(void);
};

struct LWPanelFuncs {
    LWPanelID (*create)(const char* title, LWPanelFuncs* services);
    void (*destroy)(LWPanelID panel);
    int32_t (*open)(LWPanelID panel, int32_t flags);
    void (*close)(LWPanelID panel);
    // Unlike LWValue, the pointer carries no type tag: the attribute number alone decides how it
    // is understood, and the compiler cannot catch a mismatch.
    void (*set)(LWPanelID panel, int32_t attribute, void* value);
    void (*get)(LWPanelID panel, int32_t attribute, void* value);
    LWControl* (*addControl)(LWPanelID panel, const char* kind, const LWPanControlDesc* desc,
                             const char* label);
    LWPanelDrawFuncs* drawFuncs;
    void* userData;
    GlobalFunc globalFun;
};

struct LWRasterFuncs {
    LWRasterID (*create)(int32_t width, int32_t height, int32_t flags);
    void (*destroy)(LWRasterID raster);
    void (*drawLine)(LWRasterID raster, uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void (*drawRGBBox)(LWRasterID raster, int32_t r, int32_t g, int32_t b, int32_t x, int32_t y,
                       int32_t width, int32_t height);
    void (*drawText)(LWRasterID raster, const char* text, uint32_t colour, int32_t x, int32_t y);
    // One width and height serve both source and destination, so the call has no way to ask for
    // scaling.
    void (*blitPanel)(LWRasterID raster, int32_t srcX, int32_t srcY, LWPanelID panel, int32_t x,
                      int32_t y, int32_t width, int32_t height);
};

}  // extern "C"

// The packed colour word of line and text colours.
constexpr uint32_t packedColour(uint32_t r, uint32_t g, uint32_t b) {
    // Each component must be 0 to 255, since nothing is masked: b = 256 would give the same word
    // as g = 1. For example (255, 128, 0) gives 0x01FF8000.
    return 0x01000000u + r * 65536u + g * 256u + b;
}
