// First cut of the stand-in's panel host: records that answer every call.
#include "modeler/panels.h"

#include <cstring>

#include "modeler/modeler.h"

namespace modeler {

namespace {

// Fills the two service tables a panel host hands out with functions that do very little. A
// created panel is a zeroed heap record, passed around as an opaque handle until the destroy
// function deletes it. Opening one returns 0 at once, and requests for controls and rasters get
// null. Both tables live in the host's Impl, so they last exactly as long as the PanelHost.
struct MinimalPanel {
    int attributes[32] = {};
};

LWPanelID minimalCreate(const char*, LWPanelFuncs*) {
    return reinterpret_cast<LWPanelID>(new MinimalPanel());
}
void minimalDestroy(LWPanelID panel) { delete reinterpret_cast<MinimalPanel*>(panel); }
int32_t minimalOpen(LWPanelID, int32_t) { return 0; }
void minimalClose(LWPanelID) {}
void minimalSet(LWPanelID, int32_t, void*) {}
// A null argument or an attribute outside 0 to 31 leaves *value untouched, so the caller keeps
// whatever it held. Otherwise an int is written, and value must have room for one.
void minimalGet(LWPanelID panel, int32_t attribute, void* value) {
    if (!panel || !value) return;
    if (attribute >= 0 && attribute < 32)
        *static_cast<int*>(value) = reinterpret_cast<MinimalPanel*>(panel)->attributes[attribute];
}
LWControl* minimalAddControl(LWPanelID, const char*, const LWPanControlDesc*, const char*) {
    return nullptr;
}
// Counts 7 per byte, whatever the character: "OK" gives 14, null gives 0.
int32_t minimalTextWidth(LWPanelID, const char* text) {
    return text ? static_cast<int32_t>(std::strlen(text)) * 7 : 0;
}
const LWDisplayMetrics* minimalMetrics() {
    static const LWDisplayMetrics metrics{1920, 1080, 1920, 1080, 1 << 24, 24, 15, 12};
    return &metrics;
}
LWRasterID minimalRasterCreate(int32_t, int32_t, int32_t) { return nullptr; }
void minimalRasterDestroy(LWRasterID) {}
void minimalLine(LWRasterID, uint32_t, int32_t, int32_t, int32_t, int32_t) {}
void minimalBox(LWRasterID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void minimalText(LWRasterID, const char*, uint32_t, int32_t, int32_t) {}
void minimalBlit(LWRasterID, int32_t, int32_t, LWPanelID, int32_t, int32_t, int32_t, int32_t) {}

}  // namespace

struct PanelHost::Impl {
    LWPanelDrawFuncs drawFuncs{minimalTextWidth, minimalMetrics};
    LWPanelFuncs panelFuncs{};
    LWRasterFuncs rasterFuncs{};
};

// The panel table points at drawFuncs in the same Impl, whose heap address stays fixed for the
// host's lifetime.
PanelHost::PanelHost(const FaultInjection&, GlobalFunc global) : impl_(std::make_unique<Impl>()) {
    impl_->panelFuncs = LWPanelFuncs{minimalCreate, minimalDestroy, minimalOpen, minimalClose,
                                     minimalSet,    minimalGet,     minimalAddControl,
                                     &impl_->drawFuncs, nullptr, global};
    impl_->rasterFuncs = LWRasterFuncs{minimalRasterCreate, minimalRasterDestroy, minimalLine,
                                       minimalBox, minimalText, minimalBlit};
}
// Defined here because the unique_ptr needs the complete Impl to delete it.
PanelHost::~PanelHost() = default;
LWPanelFuncs* PanelHost::panelFuncs() { return &impl_->panelFuncs; }
LWRasterFuncs* PanelHost::rasterFuncs() { return &impl_->rasterFuncs; }
int PanelHost::livePanels() const { return 0; }
int PanelHost::liveRasters() const { return 0; }

}  // namespace modeler
