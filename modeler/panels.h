// The stand-in's panel and raster services: panels, controls, rasters, a
// scripted modal run and snapshots to PNG.
#pragma once

#include <memory>
#include <string>

#include "host/lw_panel.h"

namespace modeler {

struct FaultInjection;

class PanelHost {
public:
    PanelHost(const FaultInjection& faults, GlobalFunc global);
    ~PanelHost();
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    // The records handed out for "LWPanelServices" and "RasterServices".
    LWPanelFuncs* panelFuncs();
    LWRasterFuncs* rasterFuncs();

    // Host resources still alive (a plug-in must release all it took).
    int livePanels() const;
    int liveRasters() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace modeler
