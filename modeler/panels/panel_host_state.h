// Everything one panel host holds: the records it hands out, the panels,
// controls and rasters behind the handles, and the event script of the
// coming modal runs. Internal to the panel host.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/lw_panel.h"
#include "modeler/panels/panel_records.h"
#include "modeler/panels/panel_script.h"
#include "modeler/pictures/picture_file.h"
#include "modeler/pictures/raster.h"

namespace modeler {

struct FaultInjection;

// The records of one kind a host has handed out. Every one stays here,
// destroyed ones flagged, so that a stale handle is recognised instead of
// reaching freed memory or a newer object at the same address.
template <class Record>
struct HandedOut {
    std::vector<std::unique_ptr<Record>> records;
    std::unordered_set<const void*> handles;
    int live = 0;  // not destroyed
};

struct PanelHostState {
    const FaultInjection* faults = nullptr;
    LWPanelDrawFuncs drawFuncs{};
    LWPanelFuncs panelFuncs{};
    LWRasterFuncs rasterFuncs{};

    HandedOut<HostPanel> panels;
    HandedOut<HostRaster> rasters;
    std::unordered_set<const void*> controlHandles;  // the panels own the controls

    // The script: events are taken in order by the modal runs as they come.
    PanelScript script;
    size_t nextEvent = 0;
    std::vector<std::string> runSnapshotFiles;  // the i-th modal run's last picture
    // Strict scripts (the command line's): a run the script leaves with the
    // panel open, or a pick of an entry the popup lacks, is a run error.
    bool strictScript = false;
    // Pictures meant for files are kept in deferredFiles instead of written,
    // so that the caller writes them only when the whole run succeeded.
    bool deferFiles = false;
    std::vector<PictureFile> deferredFiles;
    int modalRuns = 0;
    std::vector<HostPanel*> running;  // panels in their modal run, innermost last

    std::vector<std::string> runErrors;  // a script that could not be followed
    std::vector<std::string> runNotes;   // events that did nothing (a ghosted control, ...)
    std::vector<std::string> faults_;    // calls a real host would not survive
    std::vector<Raster> snapshots;
    Raster lastPicture;
};

// The host that owns a handle, or null for one no live host gave out.
PanelHostState* hostOfPanel(LWPanelID panel);
PanelHostState* hostOfRaster(LWRasterID raster);
PanelHostState* hostOfControl(LWControl* control);
PanelHostState* hostForServices(const LWPanelFuncs* services);
PanelHostState* currentPanelHost();
// Misuse with no host to blame goes to the current host, if any.
void recordPanelFault(PanelHostState* host, const std::string& fault);

// The modal run (panel_run.cpp).
int32_t runModalPanel(HostPanel* panel, int32_t flags);

}  // namespace modeler
