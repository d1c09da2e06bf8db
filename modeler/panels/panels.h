// The stand-in's panel and raster services: panels, controls, rasters, a
// scripted modal run and snapshots to PNG.
//
// A panel's `open` is a modal run: it takes the events of the script set with
// setEventScript (panel_script.h), in order, from where the previous run
// stopped, and returns when the panel is closed or the script runs out:
// - flag word 7 (bit 0x02: the host's OK and Cancel below the panel): OK gives
//   1; Cancel and the close box give 0;
// - flag word 0x45 (no host buttons): the close box gives 0;
// - with either, the plug-in's own `close` (from an event function) gives 1,
//   so that a panel closed by its own buttons reads as accepted and tells
//   what was chosen through its own state;
// - a script that runs out with the panel open gives 0, as the close box does
//   (with setStrictScript, that is also a run error, and so is a pick of an
//   entry the popup does not list);
// - an event that cannot be followed (no such button, a file that cannot be
//   written) ends the run with 0 and is kept in runErrors(), with its
//   "line L:C"; the events after it are dropped.
// The panel is painted at the opening, whenever a control is drawn or
// changed, and before each snapshot (canvas draw functions then run in mode
// 3). Painting, sizes and colours: panel_paint.h; pixel rules: raster.h and
// font.h.
//
// Faults injected (FaultInjection, read at each call): panelCreateFails makes
// `create` give no panel; controlCreateFailsAt counts the addControl calls of
// each panel from 0; controlCreateAlwaysFails fails them all;
// rasterCreateFails makes raster `create` give none.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/lw_panel.h"
#include "modeler/panels/panel_script.h"
#include "modeler/pictures/picture_file.h"
#include "modeler/pictures/raster.h"

namespace modeler {

struct FaultInjection;

struct ControlSummary {
    LWControl* handle = nullptr;
    std::string kind;  // "ButtonControl", ...
    std::string label;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t value = 0;
    bool ghosted = false;
    bool hidden = false;
    bool hasEventFunction = false;
};

// What became of one panel, for tests.
struct PanelSummary {
    LWPanelID handle = nullptr;
    std::string title;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    int32_t identifier = 0;
    int32_t openCount = 0;
    int32_t openFlags = 0;
    int32_t lastResult = 0;
    bool destroyed = false;
    std::vector<ControlSummary> controls;
};

class PanelHost {
public:
    // Keeps a reference to `faults`: a change made later applies to later calls.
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

    // The events of the coming modal runs; replaces any still pending.
    void setEventScript(PanelScript script);
    // Parses first; false with "line L:C: ..." and nothing changed on error.
    bool setEventScript(const std::string& text, std::string* error);
    size_t pendingEvents() const;
    // The i-th modal run from now writes its last picture, as the run ends,
    // to files[i].
    void setRunSnapshots(std::vector<std::string> files);

    // Strict: a modal run that the script leaves with the panel open ends as
    // a run error "the script ended with the panel open; ...", and so does a
    // pick of an entry outside the popup's list. Off by default, so that
    // tests can hand a plug-in entries out of range and let runs lapse.
    void setStrictScript(bool strict);
    // On: snapshot pictures meant for files are kept, in order, instead of
    // written, for a caller that writes files only once the run succeeded.
    void deferPictureFiles(bool defer);
    const std::vector<PictureFile>& deferredPictureFiles() const;

    int modalRuns() const;
    const std::vector<std::string>& runErrors() const;
    // Events that did nothing: a click on a ghosted control, a pick on a
    // hidden popup, an event with no panel function to receive it.
    const std::vector<std::string>& runNotes() const;
    // Calls a real host would not survive or would refuse: stale handles,
    // unknown attributes or kinds, a destroy during the panel's own run.
    const std::vector<std::string>& panelFaults() const;
    // Every snapshot event's picture, in order, files written or not.
    const std::vector<Raster>& snapshots() const;
    // The picture of the panel whose modal run ended last, as it ended.
    const Raster& lastPicture() const;
    void clearRecords();  // errors, notes, faults and snapshots

    // For tests: the pixels behind a raster, the picture of a panel (null
    // for handles this host did not give out or has destroyed).
    const Raster* rasterPixels(LWRasterID raster) const;
    const Raster* panelPicture(LWPanelID panel) const;
    std::vector<PanelSummary> panelSummaries() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace modeler
