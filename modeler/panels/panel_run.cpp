// The modal run of a panel: the script's events delivered one by one, as a
// real host's event loop would hand them over, until the panel is closed.
#include <string>

#include "modeler/panels/panel_host_state.h"
#include "modeler/panels/panel_paint.h"
#include "modeler/pictures/png_writer.h"

namespace modeler {

namespace {

// Runs a panel modally with script events in place of a user. runModalPanel opens and paints the
// panel, then passes events one at a time to EventDelivery, which turns them into plug-in
// callbacks, changed control values or the end of the run. A run ends through RunState, through
// the panel's closeRequested flag, or when the events are used up. The position in the script
// belongs to the host, so a panel opened from within a callback takes the next events and the
// outer run continues after them.
bool contains(const PixelRect& rect, int32_t x, int32_t y) {
    return int64_t(x) >= rect.x && int64_t(y) >= rect.y && int64_t(x) < int64_t(rect.x) + rect.width &&
           int64_t(y) < int64_t(rect.y) + rect.height;
}

// Canvases and borders are left out, so a click on one goes on to the panel's own mouse function.
bool takesClicks(ControlKind kind) {
    return kind == ControlKind::Button || kind == ControlKind::Bool || kind == ControlKind::Popup;
}

// Writes a picture meant for a file, or keeps it for later when the host
// defers files; `failed` gets the reason a write failed.
template <typename OnError>
void writePicture(PanelHostState* host, const Raster& picture, const std::string& file, OnError failed) {
    // Nothing is written yet for a deferred picture, so `failed` is not called and the run goes
    // on.
    if (host->deferFiles) {
        host->deferredFiles.push_back(PictureFile{file, picture});
        return;
    }
    std::string error;
    if (!writePng(picture, file, &error)) failed(error);
}

// How a run ends: not yet, with a result, or because the script failed.
struct RunState {
    // Kept apart from the result because 0 is also a proper result, that of Cancel.
    bool ended = false;
    int32_t result = 0;
};

class EventDelivery {
public:
    EventDelivery(HostPanel* panel, RunState* run) : panel_(panel), host_(panel->host), run_(run) {}

    void deliver(const PanelEvent& event) {
        // Points at the caller's event, which must outlive this call; fail and note read its
        // position for their messages.
        event_ = &event;
        switch (event.kind) {
            case PanelEventKind::Click: click(event.x, event.y); break;
            case PanelEventKind::Press:
            case PanelEventKind::Release:
            // Press and release need no code of their own, because the event's flags already tell
            // them apart.
            case PanelEventKind::Mouse: mouseButton(event.flags, event.x, event.y); break;
            case PanelEventKind::Move:
                if (panel_->mouseMove) panel_->mouseMove(handle(), userData(), 0, event.x, event.y);
                else note("the panel has no mouse-move function");
                break;
            case PanelEventKind::Key:
                keyPress(event.key);
                // If the key press closed the panel, the release is not delivered to it.
                if (!closed()) keyRelease(event.key);
                break;
            case PanelEventKind::KeyDown: keyPress(event.key); break;
            case PanelEventKind::KeyUp: keyRelease(event.key); break;
            case PanelEventKind::PickByTitle: pick(popupTitled(event.text), event.entry); break;
            case PanelEventKind::PickAt: pick(popupAt(event.x, event.y), event.entry); break;
            case PanelEventKind::PickOnly: pick(onlyPopup(), event.entry); break;
            case PanelEventKind::Button: clickLabelled(ControlKind::Button, event.text); break;
            case PanelEventKind::Toggle: clickLabelled(ControlKind::Bool, event.text); break;
            case PanelEventKind::Ok: hostButton(1, "OK"); break;
            case PanelEventKind::Cancel: hostButton(0, "Cancel"); break;
            // Gives the same result as Cancel but needs no host buttons.
            case PanelEventKind::Close: end(0); break;
            case PanelEventKind::Place:
                panel_->x = event.x;
                panel_->y = event.y;
                // Marks the position as chosen, so that a later opening does not replace it with
                // the default one.
                panel_->placed = true;
                break;
            case PanelEventKind::Snapshot: snapshot(event.text); break;
        }
    }

private:
    LWPanelID handle() const { return reinterpret_cast<LWPanelID>(panel_); }
    void* userData() const { return panel_->services ? panel_->services->userData : nullptr; }
    bool closed() const { return run_->ended || panel_->closeRequested; }

    void end(int32_t result) {
        run_->ended = true;
        run_->result = result;
    }
    void fail(const std::string& message) {
        host_->runErrors.push_back(eventPosition(*event_) + ": " + message);
        // Skips the rest of the script. Outer runs share this position, so they stop as well
        // instead of acting on events meant for a state that was never reached.
        host_->nextEvent = host_->script.events.size();
        end(0);
    }
    void note(const std::string& message) { host_->runNotes.push_back(eventPosition(*event_) + ": " + message); }

    void mouseButton(int32_t flags, int32_t x, int32_t y) {
        if (panel_->mouseButton) panel_->mouseButton(handle(), userData(), flags, x, y);
        else note("the panel has no mouse-button function");
    }
    void keyPress(uint32_t key) {
        if (panel_->keyPress) panel_->keyPress(handle(), userData(), key);
        else note("the panel has no key-press function");
    }
    void keyRelease(uint32_t key) {
        if (panel_->keyRelease) panel_->keyRelease(handle(), userData(), key);
        else note("the panel has no key-release function");
    }

    void click(int32_t x, int32_t y) {
        // Host buttons are tried before the panel's controls, and so win where the two overlap.
        for (const HostButton& button : panel_->hostButtons) {
            if (contains(button.rect, x, y)) {
                end(button.label == "OK" ? 1 : 0);
                return;
            }
        }
        for (size_t i = 0; i < panel_->controls.size(); ++i) {
            HostControl* control = panel_->controls[i].get();
            // Tests the whole control, a popup's label included. Where controls overlap, the one
            // added first takes the click.
            if (control->hidden || !takesClicks(control->kind) || !contains(controlRect(*control), x, y)) continue;
            work(control);
            return;
        }
        // A click that hits no clickable control becomes a press and a release at the same point,
        // the release only if the press left the panel open.
        mouseButton(kPressFlags, x, y);
        if (!closed()) mouseButton(kReleaseFlags, x, y);
    }

    // A click on a host control: a popup's list opens and shuts with no choice.
    void work(HostControl* control) {
        if (control->ghosted) {
            note("\"" + describe(*control) + "\" is ghosted and takes no clicks");
            return;
        }
        if (control->kind == ControlKind::Popup) return;
        if (control->kind == ControlKind::Bool) {
            // The value changes before the event function is called, so the plug-in reads the new
            // state there.
            control->value = control->value ? 0 : 1;
            paintControl(panel_, control);
        }
        if (control->eventFunction) control->eventFunction(&control->handle, control->userData);
    }

    void clickLabelled(ControlKind kind, const std::string& label) {
        if (kind == ControlKind::Button) {
            // A host button wins over a control of the panel with the same label.
            for (const HostButton& button : panel_->hostButtons) {
                if (button.label == label) {
                    end(label == "OK" ? 1 : 0);
                    return;
                }
            }
        }
        for (size_t i = 0; i < panel_->controls.size(); ++i) {
            HostControl* control = panel_->controls[i].get();
            if (control->kind != kind || control->label != label) continue;
            // The first control with the label decides: a hidden one ends the search with a note,
            // even if a visible one with the same label follows.
            if (control->hidden) {
                note("\"" + label + "\" is hidden");
                return;
            }
            work(control);
            return;
        }
        fail(std::string("the panel \"") + panel_->title + "\" has no " +
             (kind == ControlKind::Button ? "button" : "check box") + " labelled \"" + label + "\"");
    }

    HostControl* popupTitled(const std::string& title) {
        for (const auto& control : panel_->controls) {
            if (control->kind != ControlKind::Popup) continue;
            if (control->label == title) return control.get();
            // A popup without a matching label may still carry its title in the name function,
            // which gives it for entry -1.
            const char* name = control->popupName ? control->popupName(control->userData, -1) : nullptr;
            if (name && title == name) return control.get();
        }
        fail("the panel \"" + panel_->title + "\" has no popup titled \"" + title + "\"");
        return nullptr;
    }
    HostControl* popupAt(int32_t x, int32_t y) {
        // Hidden popups match too; pick then leaves a note instead of choosing.
        for (const auto& control : panel_->controls)
            if (control->kind == ControlKind::Popup && contains(controlRect(*control), x, y)) return control.get();
        fail("there is no popup at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        return nullptr;
    }
    HostControl* onlyPopup() {
        HostControl* found = nullptr;
        int count = 0;
        for (const auto& control : panel_->controls) {
            if (control->kind != ControlKind::Popup) continue;
            found = control.get();
            ++count;
        }
        // Exactly one popup must exist, hidden ones counted, or the script has to say which it
        // means.
        if (count == 1) return found;
        fail("the panel \"" + panel_->title + "\" has " + std::to_string(count) +
             " popups; say which: pick \"TITLE\" N or pick N at X Y");
        return nullptr;
    }

    // Leniently the host passes the entry on as asked, even outside the
    // popup's count: tests use that to try a plug-in's range checks. A strict
    // script is the user's, and an entry the list lacks is a mistake in it.
    void pick(HostControl* popup, int32_t entry) {
        // Null means the search for the popup has already recorded its failure.
        if (!popup) return;
        if (popup->hidden || popup->ghosted) {
            note("the popup \"" + describe(*popup) + "\" is " + (popup->hidden ? "hidden" : "ghosted") +
                 " and offers no choice");
            return;
        }
        if (host_->strictScript) {
            // With a count of 3, entries 0 to 2 pass and 3 fails. A popup without a count function
            // lists nothing, so every pick from it fails.
            int32_t count = popup->popupCount ? popup->popupCount(popup->userData) : 0;
            if (entry < 0 || entry >= count) {
                fail("the popup \"" + describe(*popup) + "\" has no entry " + std::to_string(entry) + " (it lists " +
                     (count > 0 ? "entries 0 to " + std::to_string(count - 1) : std::string("none")) + ")");
                return;
            }
        }
        // Stored before the repaint and the event function, since both read it.
        popup->value = entry;
        paintControl(panel_, popup);
        if (popup->eventFunction) popup->eventFunction(&popup->handle, popup->userData);
    }

    void hostButton(int32_t result, const char* label) {
        // The list is empty when the panel was opened without bit 0x02, so ok and cancel are
        // script errors there.
        if (panel_->hostButtons.empty()) {
            fail(std::string("the panel \"") + panel_->title + "\" has no host " + label +
                 " button (it was opened with flag word " + std::to_string(panel_->openFlags) + ")");
            return;
        }
        end(result);
    }

    void snapshot(const std::string& file) {
        // Repaints everything first, so that changes made without a repaint, such as a control
        // hidden since, show in the picture.
        paintPanel(panel_);
        host_->snapshots.push_back(panel_->picture);
        if (!file.empty()) writePicture(host_, panel_->picture, file, [this](const std::string& error) {
            fail("snapshot: " + error);
        });
    }

    // Names a control for messages: its label, else a popup's title, else the name of its kind.
    std::string describe(const HostControl& control) const {
        if (!control.label.empty()) return control.label;
        if (control.kind == ControlKind::Popup && control.popupName) {
            const char* title = control.popupName(control.userData, -1);
            if (title) return title;
        }
        return controlKindName(control.kind);
    }

    HostPanel* panel_;
    PanelHostState* host_;
    RunState* run_;
    const PanelEvent* event_ = nullptr;
};

}  // namespace

int32_t runModalPanel(HostPanel* panel, int32_t flags) {
    PanelHostState* host = panel->host;
    // Taken at the opening, so numbers follow the order in which runs begin: a panel opened during
    // run 0 is run 1, although it ends first.
    int runIndex = host->modalRuns++;
    panel->open = true;
    panel->openFlags = flags;
    panel->closeRequested = false;
    if (!panel->placed) {
        panel->x = kDefaultPanelX;
        panel->y = kDefaultPanelY;
        panel->placed = true;
    }
    host->running.push_back(panel);
    // Needs openFlags from above and must come before painting, which draws the buttons placed
    // here.
    placeHostButtons(panel);
    paintPanel(panel);

    RunState run;
    EventDelivery delivery(panel, &run);
    while (!run.ended && !panel->closeRequested && host->nextEvent < host->script.events.size()) {
        // Copied: an event function may give the host a new script.
        PanelEvent event = host->script.events[host->nextEvent++];
        delivery.deliver(event);
    }
    // True when the events ran out with nothing having closed the panel.
    bool leftOpen = !run.ended && !panel->closeRequested && !panel->destroyed;
    // Added only when no error was recorded before, since a failed event uses up the script and
    // would leave outer runs open too.
    if (leftOpen && host->strictScript && host->runErrors.empty())
        host->runErrors.push_back("the script ended with the panel open; end it with ok, cancel or close");
    // A close the plug-in asked for counts as 1, but a result the script set takes precedence. A
    // run whose events ran out keeps the initial 0.
    int32_t result = panel->closeRequested && !run.ended ? 1 : run.result;
    if (panel->destroyed) result = 0;

    // The final repaint catches changes made by the last callback. A destroyed panel is not
    // painted, and lastPicture keeps what it held.
    if (!panel->destroyed) {
        paintPanel(panel);
        host->lastPicture = panel->picture;
    }
    if (runIndex < int(host->runSnapshotFiles.size()) && !host->runSnapshotFiles[size_t(runIndex)].empty()) {
        writePicture(host, host->lastPicture, host->runSnapshotFiles[size_t(runIndex)],
                     [host](const std::string& error) { host->runErrors.push_back("snapshot: " + error); });
    }

    // Nested runs have removed their own entries by now, so the last one is this panel.
    host->running.pop_back();
    panel->open = false;
    // Reset only now that the result has been worked out from it.
    panel->closeRequested = false;
    panel->openCount++;
    panel->lastResult = result;
    return result;
}

}  // namespace modeler
