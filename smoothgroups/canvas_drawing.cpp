// The frame and text measures both panels' canvas pictures use.
#include "smoothgroups/canvas_drawing.h"

#include "host/host_services.h"
#include "smoothgroups/panel_controls.h"

namespace {

// Drawing goes through the raster functions the caller passes in, while the text measures look up
// the bound host's panel services anew on each call.
const LWPanelDrawFuncs* drawFuncs() {
    const LWPanelFuncs* panels = hostServices.panelFuncs;
    return panels ? panels->drawFuncs : nullptr;
}

}  // namespace

// Calls through the raster untested, as drawCanvasFrame does, so canDrawCanvas must have held for
// it first.
void fillCanvasBox(const LWRasterFuncs* raster, LWRasterID target, RGB colour, int32_t x, int32_t y, int32_t width,
                   int32_t height) {
    raster->drawRGBBox(target, colour.r, colour.g, colour.b, x, y, width, height);
}

void drawCanvasFrame(const LWRasterFuncs* raster, LWRasterID target, uint32_t colour, int32_t w, int32_t h) {
    raster->drawLine(target, colour, 0, 0, w - 1, 0);
    raster->drawLine(target, colour, 0, h - 1, w - 1, h - 1);
    // The sides skip the rows already drawn: at w 10, h 6 they run from y 1 to 4, at x 0 and 9.
    raster->drawLine(target, colour, 0, 1, 0, h - 2);
    raster->drawLine(target, colour, w - 1, 1, w - 1, h - 2);
}

int32_t canvasTextWidth(LWControl* control, const char* text) {
    const LWPanelDrawFuncs* funcs = drawFuncs();
    // Tested before panelOf, which needs a control to find the panel.
    if (!funcs || !funcs->textWidth || !control) return 0;
    return funcs->textWidth(panelOf(control), text);
}

int32_t canvasTextHeight() {
    const LWPanelDrawFuncs* funcs = drawFuncs();
    if (!funcs || !funcs->dispMetrics) return 0;
    const LWDisplayMetrics* metrics = funcs->dispMetrics();
    return metrics ? metrics->textHeight : 0;
}
