// The stand-in's panel and raster services: the C records the plug-in calls,
// the handles behind them, and what tests and the command line may ask of
// them. The callbacks carry no context of their own, so every handle is
// looked up among the live hosts before it is trusted.
#include "modeler/panels/panels.h"
#include "modeler/system/host_call_guard.h"

#include <algorithm>
#include <cstring>

#include "modeler/panels/panel_host_state.h"
#include "modeler/panels/panel_paint.h"
#include "modeler/pictures/font.h"
#include "modeler/pictures/png_writer.h"
#include "modeler/system/fault_injection.h"

namespace modeler {

namespace {

// The live hosts, newest last; rasters are created through the newest.
std::vector<PanelHostState*>& liveHosts() {
    // Built on first use, so a host constructed during static initialisation finds it ready. The
    // pointers own nothing: the PanelHost constructor adds its state and the destructor takes it
    // out.
    static std::vector<PanelHostState*> hosts;
    return hosts;
}

// Whether a handle of `kind` may be used: a live host (`host`) gave it out
// and it is not destroyed. Otherwise the fault names the operation and the
// handle. `destroyedAs` is asked only once the host is known, so it may read
// the record: what a destroyed one is called, or "" while it lives.
template <class DestroyedAs>
bool usableHandle(PanelHostState* host, const char* operation, const char* kind, DestroyedAs destroyedAs) {
    // Without a host the handle may point anywhere, so the record is not read. The fault goes to
    // the newest host, since no owner is known.
    if (!host) {
        recordPanelFault(nullptr, std::string(operation) + " with a " + kind + " the host never gave out");
        return false;
    }
    std::string destroyed = destroyedAs();
    if (destroyed.empty()) return true;
    // Reads, for example, as: open with a destroyed panel "Colours".
    recordPanelFault(host, std::string(operation) + " with " + destroyed);
    return false;
}

// Gate for the panel callbacks: returns the record, or null after recording a fault, in which case
// the caller just leaves. The cast alone touches no memory; the lambda reads the record only after
// hostOfPanel has found the address.
HostPanel* livePanel(LWPanelID handle, const char* operation) {
    auto* panel = reinterpret_cast<HostPanel*>(handle);
    bool usable = usableHandle(hostOfPanel(handle), operation, "panel", [&] {
        return panel->destroyed ? "a destroyed panel \"" + panel->title + "\"" : std::string();
    });
    return usable ? panel : nullptr;
}

// Controls have no destroyed mark of their own; they become unusable together with their panel.
// The handle is turned into its record inside the lambda, and so not before the lookup has
// succeeded.
HostControl* liveControl(LWControl* handle, const char* operation) {
    bool usable = usableHandle(hostOfControl(handle), operation, "control", [&] {
        const HostPanel* panel = hostControlOf(handle)->panel;
        return panel->destroyed ? "a control of the destroyed panel \"" + panel->title + "\"" : std::string();
    });
    return usable ? hostControlOf(handle) : nullptr;
}

// Works like livePanel. A destroyed raster's record is still there to be asked, because
// rasterDestroy releases just the pixels.
HostRaster* liveRaster(LWRasterID handle, const char* operation) {
    auto* raster = reinterpret_cast<HostRaster*>(handle);
    bool usable = usableHandle(hostOfRaster(handle), operation, "raster", [&] {
        return raster->destroyed ? std::string("a destroyed raster") : std::string();
    });
    return usable ? raster : nullptr;
}

// A new record of `host`, set up by `setUp` and handed out; null without a
// host, when the fault injection makes the creation fail, or when `setUp`
// fails.
template <class Record, class SetUp>
Record* handOutNew(PanelHostState* host, bool FaultInjection::*fails, HandedOut<Record> PanelHostState::*kind,
                   SetUp setUp) {
    if (!host) return nullptr;
    // The member pointer picks the switch for this kind of record, so panels and rasters share
    // this path. An injected failure is not a plug-in mistake and records no fault.
    if (host->faults && host->faults->*fails) return nullptr;
    auto record = std::make_unique<Record>();
    record->host = host;
    // Runs before the record is registered: when set-up fails, the unique_ptr frees it and neither
    // the handle set nor the live count has changed.
    if (!setUp(*record)) return nullptr;
    HandedOut<Record>& handedOut = host->*kind;
    // Taken before the move below empties the unique_ptr.
    Record* made = record.get();
    // Destroying a panel or raster removes neither its record nor its handle. That is how later
    // use of the handle is recognised as use of something destroyed, and why the address is not
    // given to a second record meanwhile.
    handedOut.records.push_back(std::move(record));
    handedOut.handles.insert(made);
    // Counts those not yet destroyed; the destroy callbacks lower it again.
    ++handedOut.live;
    return made;
}

// ---- Panels ---------------------------------------------------------------

LWPanelID panelCreate(const char* title, LWPanelFuncs* services) {
    // The service table tells which host is meant. A table that belongs to no live host, null
    // included, falls back to the newest one.
    PanelHostState* host = hostForServices(services);
    if (!host) host = currentPanelHost();
    HostPanel* panel = handOutNew(host, &FaultInjection::panelCreateFails, &PanelHostState::panels,
                                  [&](HostPanel& made) {
                                      // A std::string must not be built from a null pointer, so a
                                      // missing title becomes an empty one.
                                      made.title = title ? title : "";
                                      // Keeps the very table the caller used, which controlGet
                                      // later hands back for kCtlPanelFuncs. Taking host's address
                                      // here is fine because handOutNew returns before calling the
                                      // set-up when host is null.
                                      made.services = services ? services : &host->panelFuncs;
                                      return true;
                                  });
    return reinterpret_cast<LWPanelID>(panel);
}

void panelDestroy(LWPanelID handle) {
    // A second destroy of the same panel ends here with a fault, so the live count drops once per
    // panel.
    HostPanel* panel = livePanel(handle, "destroy");
    if (!panel) return;
    PanelHostState* host = panel->host;
    // The modal run still works with this record, so it is asked to end and is not cut off.
    if (panel->open) {
        // A real host would pull the window from under its own event loop;
        // here the run ends and the record stays until the run has returned.
        recordPanelFault(host, "destroy of the panel \"" + panel->title + "\" during its own modal run");
        panel->closeRequested = true;
    }
    panel->destroyed = true;
    --host->panels.live;
    // Frees the pixels but keeps the title, which later faults about this handle quote.
    panel->picture = Raster{};
}

// Returns 0 for an unusable handle or a panel that is already open; otherwise the result is that
// of the modal run.
int32_t panelOpen(LWPanelID handle, int32_t flags) {
    HostPanel* panel = livePanel(handle, "open");
    if (!panel) return 0;
    // A callback may call open again while its panel's run is still going. Refusing it keeps one
    // panel from having two runs nested in each other.
    if (panel->open) {
        recordPanelFault(panel->host, "open of the panel \"" + panel->title + "\" while it is already open");
        return 0;
    }
    return runModalPanel(panel, flags);
}

void panelClose(LWPanelID handle) {
    HostPanel* panel = livePanel(handle, "close");
    if (!panel) return;
    // Outside its modal run there is nothing to end.
    if (panel->open) panel->closeRequested = true;
}

// Maps a numeric attribute to its field, for panelSet and panelGet alike, so that a new one needs
// adding here once. Null means the attribute is unknown. The callback attributes are missing on
// purpose: they hold pointers, and their callers deal with them separately.
int32_t* intTarget(HostPanel* panel, int32_t attribute) {
    switch (attribute) {
        case kPanX: return &panel->x;
        case kPanY: return &panel->y;
        case kPanW: return &panel->w;
        case kPanH: return &panel->h;
        case kPanMinW: return &panel->minW;
        case kPanMaxW: return &panel->maxW;
        case kPanMinH: return &panel->minH;
        case kPanMaxH: return &panel->maxH;
        case kPanIdentifier: return &panel->identifier;
        default: return nullptr;
    }
}

void panelSet(LWPanelID handle, int32_t attribute, void* value) {
    HostPanel* panel = livePanel(handle, "panel set");
    if (!panel) return;
    PanelHostState* host = panel->host;
    // For these four attributes the value is the function itself, not the address of one. Null is
    // therefore legal here and clears the callback, which is why the check for a missing value
    // comes only after this switch.
    switch (attribute) {
        case kPanKeyPressFunc: panel->keyPress = reinterpret_cast<LWPanKeyFunc>(value); return;
        case kPanKeyReleaseFunc: panel->keyRelease = reinterpret_cast<LWPanKeyFunc>(value); return;
        case kPanMouseButtonFunc: panel->mouseButton = reinterpret_cast<LWPanMouseFunc>(value); return;
        case kPanMouseMoveFunc: panel->mouseMove = reinterpret_cast<LWPanMouseFunc>(value); return;
        default: break;
    }
    int32_t* target = intTarget(panel, attribute);
    if (!target) {
        recordPanelFault(host, "panel set of the unknown attribute " + std::to_string(attribute));
        return;
    }
    // The numeric attributes are passed by address, so null would be dereferenced just below.
    if (!value) {
        recordPanelFault(host, "panel set of attribute " + std::to_string(attribute) + " without a value");
        return;
    }
    *target = *static_cast<const int32_t*>(value);
    // The flags record that the plug-in itself gave a size or a place. Setting either coordinate
    // is enough to count as placed.
    if (attribute == kPanW) panel->widthSet = true;
    if (attribute == kPanH) panel->heightSet = true;
    if (attribute == kPanX || attribute == kPanY) panel->placed = true;
}

void panelGet(LWPanelID handle, int32_t attribute, void* value) {
    HostPanel* panel = livePanel(handle, "panel get");
    if (!panel) return;
    PanelHostState* host = panel->host;
    // Each known attribute writes through the pointer, so unlike in panelSet the null check comes
    // before the switch.
    if (!value) {
        recordPanelFault(host, "panel get of attribute " + std::to_string(attribute) + " without a place");
        return;
    }
    // Callbacks are collected here and written after the switch as a whole pointer; the other
    // attributes write an int32_t and return. The caller's variable must have the size its
    // attribute calls for.
    void* function = nullptr;
    switch (attribute) {
        case kPanKeyPressFunc: function = reinterpret_cast<void*>(panel->keyPress); break;
        case kPanKeyReleaseFunc: function = reinterpret_cast<void*>(panel->keyRelease); break;
        case kPanMouseButtonFunc: function = reinterpret_cast<void*>(panel->mouseButton); break;
        case kPanMouseMoveFunc: function = reinterpret_cast<void*>(panel->mouseMove); break;
        // Width and height are answered with the computed size, not the stored field, so these two
        // cases must stay ahead of the general lookup in intTarget.
        case kPanW: *static_cast<int32_t*>(value) = panelWidth(*panel); return;
        case kPanH: *static_cast<int32_t*>(value) = panelHeight(*panel); return;
        default: {
            int32_t* source = intTarget(panel, attribute);
            // The caller's variable is left untouched when the attribute is unknown.
            if (!source) {
                recordPanelFault(host, "panel get of the unknown attribute " + std::to_string(attribute));
                return;
            }
            *static_cast<int32_t*>(value) = *source;
            return;
        }
    }
    *static_cast<void**>(value) = function;
}

// ---- Controls -------------------------------------------------------------

void controlDraw(LWControl* handle, int32_t mode);
void controlGet(LWControl* handle, int32_t attribute, LWValue* value);
void controlSet(LWControl* handle, int32_t attribute, const LWValue* value);

// Exact comparison, case included. On failure the kind is not written. The names have to agree
// with controlKindName, which spells them the other way round.
bool kindOfName(const char* name, ControlKind* kind) {
    struct Named {
        const char* name;
        ControlKind kind;
    };
    static const Named kinds[] = {{"CanvasControl", ControlKind::Canvas},
                                  {"ButtonControl", ControlKind::Button},
                                  {"BoolControl", ControlKind::Bool},
                                  {"CustomPopupControl", ControlKind::Popup},
                                  {"BorderControl", ControlKind::Border}};
    if (!name) return false;
    for (const Named& named : kinds) {
        if (std::strcmp(name, named.name) == 0) {
            *kind = named.kind;
            return true;
        }
    }
    return false;
}

// The description's first int must name the form the kind reads.
bool descriptionFits(ControlKind kind, const LWPanControlDesc* desc) {
    // A button or check box can do without a description. The other kinds are refused, because
    // panelAddControl reads sizes out of it for them.
    if (!desc) return kind == ControlKind::Button || kind == ControlKind::Bool;
    // Canvas and border share one form of description, so both test for kDescCanvas.
    switch (kind) {
        case ControlKind::Canvas:
        case ControlKind::Border: return desc->type == kDescCanvas;
        case ControlKind::Button: return desc->type == kDescButton;
        case ControlKind::Bool: return desc->type == kDescBool;
        case ControlKind::Popup: return desc->type == kDescPopup;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

LWControl* panelAddControl(LWPanelID handle, const char* kindName, const LWPanControlDesc* desc, const char* label) {
    HostPanel* panel = livePanel(handle, "addControl");
    if (!panel) return nullptr;
    PanelHostState* host = panel->host;
    // Taken before the checks, so refused requests use up a number too. A test that lets request N
    // fail must count those as well.
    int32_t request = panel->controlRequests++;
    ControlKind kind = ControlKind::Button;
    if (!kindOfName(kindName, &kind)) {
        // A null name would be undefined in the string concatenation, hence the substitute. The
        // next message needs none, since kindOfName has turned null down by then.
        recordPanelFault(host, std::string("addControl of the unknown kind \"") + (kindName ? kindName : "(null)") + "\"");
        return nullptr;
    }
    if (!descriptionFits(kind, desc)) {
        recordPanelFault(host, std::string("addControl of a \"") + kindName + "\" with a description of another kind");
        return nullptr;
    }
    // Two ways to inject a failure: each creation, or just the one with this number. The plug-in
    // sees null, and no fault is recorded because it did nothing wrong.
    if (host->faults && (host->faults->controlCreateAlwaysFails || host->faults->controlCreateFailsAt == request))
        return nullptr;

    auto control = std::make_unique<HostControl>();
    // The three callbacks are declared ahead of this function because guarded takes them as
    // template arguments.
    control->handle.draw = guarded<controlDraw>;
    control->handle.get = guarded<controlGet>;
    control->handle.set = guarded<controlSet>;
    // Leads from the C record the plug-in holds back to the host's own record.
    control->handle.hostData = control.get();
    control->panel = panel;
    control->kind = kind;
    control->label = label ? label : "";
    // The description is non-null here: descriptionFits accepts a missing one only for buttons and
    // check boxes. It also matched the type, so the union member read is the one filled in.
    if (kind == ControlKind::Canvas || kind == ControlKind::Border) {
        control->descWidth = desc->canvas.width;
        control->descHeight = desc->canvas.height;
    } else if (kind == ControlKind::Popup) {
        control->descWidth = desc->popup.width;
        control->popupCount = desc->popup.count;
        control->popupName = desc->popup.name;
        // Entry -1 is the one whose text is the popup's title, so a new popup starts with no real
        // entry chosen.
        control->value = -1;
    }
    // Called once the kind, label and description sizes are in the record.
    sizeNewControl(control.get());
    HostControl* made = control.get();
    // The panel owns the control. As it is held by pointer, its address, and with it the handle
    // given out, stays the same when the list grows.
    panel->controls.push_back(std::move(control));
    // The address of the inner C record is registered, because that is what the plug-in passes
    // back and what hostOfControl looks for.
    host->controlHandles.insert(&made->handle);
    // A control added during the modal run shows at once instead of waiting for the next full
    // paint.
    if (panel->open) paintControl(panel, made);
    return &made->handle;
}

void controlDraw(LWControl* handle, int32_t mode) {
    HostControl* control = liveControl(handle, "control draw");
    if (!control) return;
    HostPanel* panel = control->panel;
    // 0 hides, 2 ghosts, 3 shows normally; other modes repaint as it stands.
    if (mode == kDrawHide) {
        control->hidden = true;
        if (panel->open) {
            PixelRect rect = controlRect(*control);
            fillRasterBox(&panel->picture, panel_colours::kBackground, rect.x, rect.y, rect.width, rect.height);
        }
        return;
    }
    // Ghosting also brings back a hidden control, and a refresh lifts both states. Any other mode
    // changes neither flag.
    if (mode == kDrawGhost) {
        control->ghosted = true;
        control->hidden = false;
    } else if (mode == kDrawRefresh) {
        control->ghosted = false;
        control->hidden = false;
    }
    if (panel->open) paintControl(panel, control);
}

// Type and number are set together, because the type tells the reader which member of the record
// holds the answer.
void setInt(LWValue* value, int32_t number) {
    value->type = kValueInt;
    value->intValue = number;
}
void setPointer(LWValue* value, void* pointer) {
    value->type = kValuePointer;
    value->ptrValue = pointer;
}

// Answers through the caller's value record, tagging it as an integer or a pointer to suit the
// attribute. For an unknown attribute the record stays as it was.
void controlGet(LWControl* handle, int32_t attribute, LWValue* value) {
    HostControl* control = liveControl(handle, "control get");
    if (!control) return;
    PanelHostState* host = control->panel->host;
    if (!value) {
        recordPanelFault(host, "control get of attribute " + std::to_string(attribute) + " without a value record");
        return;
    }
    // Worked out afresh from the control on each call, so it follows a move or resize at once. No
    // field stores it, which is why controlSet refuses the four hot attributes.
    PixelRect hot = hotRect(*control);
    switch (attribute) {
        case kCtlX: setInt(value, control->x); return;
        case kCtlY: setInt(value, control->y); return;
        case kCtlW: setInt(value, control->w); return;
        case kCtlH: setInt(value, control->h); return;
        case kCtlValue: setInt(value, control->value); return;
        case kCtlHotX: setInt(value, hot.x); return;
        case kCtlHotY: setInt(value, hot.y); return;
        case kCtlHotW: setInt(value, hot.width); return;
        case kCtlHotH: setInt(value, hot.height); return;
        case kCtlLabelWidth: setInt(value, control->labelWidth); return;
        case kCtlDrawFunc: setPointer(value, reinterpret_cast<void*>(control->drawFunction)); return;
        case kCtlEventFunc: setPointer(value, reinterpret_cast<void*>(control->eventFunction)); return;
        case kCtlUserData: setPointer(value, control->userData); return;
        // The record's address is the panel handle itself, so the plug-in can pass it straight to
        // the panel functions.
        case kCtlPanel: setPointer(value, reinterpret_cast<void*>(control->panel)); return;
        case kCtlPanelFuncs: setPointer(value, control->panel->services); return;
        default:
            recordPanelFault(host, "control get of the unknown attribute " + std::to_string(attribute));
            return;
    }
}

// Stores the value, then repaints as much as the change requires. The attribute, not the type in
// the record, decides whether the integer or the pointer is read, so the caller has to fill the
// matching member.
void controlSet(LWControl* handle, int32_t attribute, const LWValue* value) {
    HostControl* control = liveControl(handle, "control set");
    if (!control) return;
    HostPanel* panel = control->panel;
    PanelHostState* host = panel->host;
    if (!value) {
        recordPanelFault(host, "control set of attribute " + std::to_string(attribute) + " without a value record");
        return;
    }
    // Set by changes of place or size, which ask for a full repaint below.
    bool moved = false;
    switch (attribute) {
        case kCtlX: control->x = value->intValue; moved = true; break;
        case kCtlY: control->y = value->intValue; moved = true; break;
        case kCtlW: control->w = value->intValue; moved = true; break;
        case kCtlH: control->h = value->intValue; moved = true; break;
        case kCtlValue: control->value = value->intValue; break;
        case kCtlLabelWidth:
            // A negative width counts as none: -5 is stored as 0. The popup's total width is then
            // computed again from the new label width, so the order of these two steps matters.
            control->labelWidth = std::max(value->intValue, 0);
            if (control->kind == ControlKind::Popup) control->w = popupWidth(*control);
            moved = true;
            break;
        // Installing a callback changes nothing visible by itself, so both function cases return
        // without a repaint.
        case kCtlDrawFunc: control->drawFunction = reinterpret_cast<LWCtlDrawFunc>(value->ptrValue); return;
        case kCtlEventFunc: control->eventFunction = reinterpret_cast<LWCtlEventFunc>(value->ptrValue); return;
        case kCtlUserData: control->userData = value->ptrValue; break;
        // The hot rectangle is derived and the owning panel is fixed at creation, so these can be
        // asked but not set.
        case kCtlHotX:
        case kCtlHotY:
        case kCtlHotW:
        case kCtlHotH:
        case kCtlPanel:
        case kCtlPanelFuncs:
            recordPanelFault(host, "control set of the read-only attribute " + std::to_string(attribute));
            return;
        default:
            recordPanelFault(host, "control set of the unknown attribute " + std::to_string(attribute));
            return;
    }
    // A closed panel shows nothing, so storing the value is enough. On an open one, a canvas is
    // left out of the single repaint: a new value or new user data does not draw it.
    if (!panel->open) return;
    // A control that moves leaves its old place behind: the whole panel is
    // painted again; a new value or user data shows on the control alone.
    if (moved) paintPanel(panel);
    else if (control->kind != ControlKind::Canvas) paintControl(panel, control);
}

// ---- Drawing help ---------------------------------------------------------

int32_t drawTextWidth(LWPanelID, const char* text) { return panelTextWidth(text); }

const LWDisplayMetrics* drawDisplayMetrics() {
    // Fixed numbers, so answers do not depend on the machine the host runs on. The record is
    // static: the plug-in may keep the pointer and must not free it.
    static const LWDisplayMetrics metrics{1920, 1080, 1, 1, 1 << 24, 24, kTextHeight, kTextAscent};
    return &metrics;
}

// ---- Rasters --------------------------------------------------------------

LWRasterID rasterCreate(int32_t width, int32_t height, int32_t) {
    // The call names no host, so the newest one gets the raster. If resizeRaster refuses the size,
    // handOutNew drops the record and the plug-in gets null. The third argument is accepted and
    // ignored.
    HostRaster* raster = handOutNew(currentPanelHost(), &FaultInjection::rasterCreateFails, &PanelHostState::rasters,
                                    [&](HostRaster& made) { return resizeRaster(&made.pixels, width, height); });
    return reinterpret_cast<LWRasterID>(raster);
}

void rasterDestroy(LWRasterID handle) {
    HostRaster* raster = liveRaster(handle, "raster destroy");
    if (!raster) return;
    raster->destroyed = true;
    // The pixels go at once while the record stays behind, marked destroyed, to recognise later
    // use of the handle.
    raster->pixels = Raster{};
    --raster->host->rasters.live;
}

void rasterDrawLine(LWRasterID handle, uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    HostRaster* raster = liveRaster(handle, "drawLine");
    if (raster) drawRasterLine(&raster->pixels, pixelOfPackedColour(colour), x1, y1, x2, y2);
}

void rasterDrawBox(LWRasterID handle, int32_t r, int32_t g, int32_t b, int32_t x, int32_t y, int32_t width,
                   int32_t height) {
    HostRaster* raster = liveRaster(handle, "drawRGBBox");
    if (!raster) return;
    // Clamped while still signed: 300 becomes 255 and -20 becomes 0. Converted first, -20 would be
    // a huge unsigned number and end up at 255.
    auto component = [](int32_t c) { return uint32_t(std::clamp(c, 0, 255)); };
    fillRasterBox(&raster->pixels, rgbWord(component(r), component(g), component(b)), x, y, width, height);
}

void rasterDrawText(LWRasterID handle, const char* text, uint32_t colour, int32_t x, int32_t y) {
    HostRaster* raster = liveRaster(handle, "drawText");
    if (raster) drawPanelText(&raster->pixels, text, pixelOfPackedColour(colour), x, y);
}

void rasterBlitPanel(LWRasterID handle, int32_t sourceX, int32_t sourceY, LWPanelID panelHandle, int32_t x,
                     int32_t y, int32_t width, int32_t height) {
    // Both handles are looked up before either is tested, so one call with two bad handles records
    // two faults.
    HostRaster* raster = liveRaster(handle, "blitPanel");
    HostPanel* panel = livePanel(panelHandle, "blitPanel");
    if (!raster || !panel) return;
    // Before the panel is first painted it has no picture to copy onto.
    copyRaster(raster->pixels, sourceX, sourceY, &panel->picture, x, y, width, height);
}

}  // namespace

// ---- Handle lookup --------------------------------------------------------

namespace {

// Finds the live host whose set contains this address. The address is compared and not followed,
// so stale or made-up handles can be asked about. The accessor must return a reference; by value
// it would copy the whole set for each host.
template <class Handles>
PanelHostState* hostHolding(const void* handle, Handles handlesOf) {
    if (!handle) return nullptr;
    for (PanelHostState* host : liveHosts())
        if (handlesOf(*host).count(handle)) return host;
    return nullptr;
}

}  // namespace

// Also finds the host of a destroyed panel, since handles stay in the set. Whether the panel may
// still be used is for livePanel to say.
PanelHostState* hostOfPanel(LWPanelID panel) {
    return hostHolding(panel, [](const PanelHostState& host) -> auto& { return host.panels.handles; });
}
PanelHostState* hostOfRaster(LWRasterID raster) {
    return hostHolding(raster, [](const PanelHostState& host) -> auto& { return host.rasters.handles; });
}
// Control handles have a set of their own in the host, because the control records are owned by
// their panels.
PanelHostState* hostOfControl(LWControl* control) {
    return hostHolding(control, [](const PanelHostState& host) -> auto& { return host.controlHandles; });
}

// Compares the table's address, not its contents: a copy of the table made by the plug-in is not
// recognised.
PanelHostState* hostForServices(const LWPanelFuncs* services) {
    for (PanelHostState* host : liveHosts())
        if (&host->panelFuncs == services) return host;
    return nullptr;
}

// The newest live host. When it is destroyed, the one created before it takes over again.
PanelHostState* currentPanelHost() { return liveHosts().empty() ? nullptr : liveHosts().back(); }

void recordPanelFault(PanelHostState* host, const std::string& fault) {
    // A fault without a known owner goes to the newest host, so a test still sees it. With no live
    // host at all it is dropped.
    if (!host) host = currentPanelHost();
    if (host) host->faults_.push_back(fault);
}

const char* controlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Canvas: return "CanvasControl";
        case ControlKind::Button: return "ButtonControl";
        case ControlKind::Bool: return "BoolControl";
        case ControlKind::Popup: return "CustomPopupControl";
        case ControlKind::Border: return "BorderControl";
    }
    // For a value outside the enumeration; the switch covers all the named kinds.
    return "";
}

// ---- PanelHost ------------------------------------------------------------

struct PanelHost::Impl {
    // The state sits on the heap behind this type. Its address is shared widely, by the live host
    // list and by each record's host pointer, so it has to stay put for the life of the host.
    PanelHostState state;
};

PanelHost::PanelHost(const FaultInjection& faults, GlobalFunc global) : impl_(std::make_unique<Impl>()) {
    PanelHostState& state = impl_->state;
    // Only the address is kept: the caller's FaultInjection must outlive the host, and a switch
    // changed later takes effect on the next creation.
    state.faults = &faults;
    // guarded wraps each callback before it goes into a table the plug-in can call.
    state.drawFuncs = LWPanelDrawFuncs{guarded<drawTextWidth>, guarded<drawDisplayMetrics>};
    state.panelFuncs = LWPanelFuncs{guarded<panelCreate>,     guarded<panelDestroy>, guarded<panelOpen>,
                                    guarded<panelClose>,      guarded<panelSet>,     guarded<panelGet>,
                                    guarded<panelAddControl>, &state.drawFuncs,      nullptr,
                                    global};
    state.rasterFuncs = LWRasterFuncs{guarded<rasterCreate>,   guarded<rasterDestroy>,  guarded<rasterDrawLine>,
                                      guarded<rasterDrawBox>,  guarded<rasterDrawText>, guarded<rasterBlitPanel>};
    // Registered last, when the tables are complete. From now on this is the current host and
    // receives new rasters.
    liveHosts().push_back(&state);
}

PanelHost::~PanelHost() {
    auto& hosts = liveHosts();
    // Searches the whole list, so hosts may be destroyed in any order. This runs before impl_ is
    // released; afterwards the lookups no longer meet this host, and its old handles count as
    // never given out.
    hosts.erase(std::remove(hosts.begin(), hosts.end(), &impl_->state), hosts.end());
}

// Points into the state and is valid as long as the host. Creating panels through this pointer is
// what ties them to this host.
LWPanelFuncs* PanelHost::panelFuncs() { return &impl_->state.panelFuncs; }
LWRasterFuncs* PanelHost::rasterFuncs() { return &impl_->state.rasterFuncs; }
// Counts what has been created and not destroyed, so a test can check that the plug-in cleaned up
// after itself.
int PanelHost::livePanels() const { return impl_->state.panels.live; }
int PanelHost::liveRasters() const { return impl_->state.rasters.live; }

void PanelHost::setEventScript(PanelScript script) {
    impl_->state.script = std::move(script);
    // A new script starts at its first event, whatever remained of the previous one.
    impl_->state.nextEvent = 0;
}

bool PanelHost::setEventScript(const std::string& text, std::string* error) {
    PanelScript script;
    // Parsed before anything is replaced, so a faulty text leaves the present script and its
    // position in force.
    if (!parsePanelScript(text, &script, error)) return false;
    setEventScript(std::move(script));
    return true;
}

// The subtraction is unsigned, so it relies on nextEvent never passing the end of the list.
size_t PanelHost::pendingEvents() const { return impl_->state.script.events.size() - impl_->state.nextEvent; }

void PanelHost::setRunSnapshots(std::vector<std::string> files) { impl_->state.runSnapshotFiles = std::move(files); }

void PanelHost::setStrictScript(bool strict) { impl_->state.strictScript = strict; }
void PanelHost::deferPictureFiles(bool defer) { impl_->state.deferFiles = defer; }
const std::vector<PictureFile>& PanelHost::deferredPictureFiles() const { return impl_->state.deferredFiles; }

int PanelHost::modalRuns() const { return impl_->state.modalRuns; }
const std::vector<std::string>& PanelHost::runErrors() const { return impl_->state.runErrors; }
const std::vector<std::string>& PanelHost::runNotes() const { return impl_->state.runNotes; }
// Like its neighbours, returns the live list and not a copy. It grows with further calls, and
// clearRecords empties it.
const std::vector<std::string>& PanelHost::panelFaults() const { return impl_->state.faults_; }
const std::vector<Raster>& PanelHost::snapshots() const { return impl_->state.snapshots; }
const Raster& PanelHost::lastPicture() const { return impl_->state.lastPicture; }

// Empties what was collected for inspection. The script and its position, the run count, the last
// picture and all panels and rasters stay as they are.
void PanelHost::clearRecords() {
    PanelHostState& state = impl_->state;
    state.runErrors.clear();
    state.runNotes.clear();
    state.faults_.clear();
    state.snapshots.clear();
    state.deferredFiles.clear();
}

const Raster* PanelHost::rasterPixels(LWRasterID raster) const {
    // Asks this host's own set, so a raster of another live host gives null as well. Being a
    // question from outside and not a plug-in call, it records no fault.
    if (!impl_->state.rasters.handles.count(raster)) return nullptr;
    const auto* record = reinterpret_cast<const HostRaster*>(raster);
    return record->destroyed ? nullptr : &record->pixels;
}

const Raster* PanelHost::panelPicture(LWPanelID panel) const {
    if (!impl_->state.panels.handles.count(panel)) return nullptr;
    const auto* record = reinterpret_cast<const HostPanel*>(panel);
    // Before the first paint the picture is there but holds no pixels, so a non-null answer does
    // not mean something was drawn.
    return record->destroyed ? nullptr : &record->picture;
}

// Copies the state of each panel in order of creation, destroyed ones included. The summaries do
// not follow later changes; the handles in them are the real ones.
std::vector<PanelSummary> PanelHost::panelSummaries() const {
    std::vector<PanelSummary> summaries;
    for (const auto& panel : impl_->state.panels.records) {
        PanelSummary summary;
        summary.handle = reinterpret_cast<LWPanelID>(panel.get());
        summary.title = panel->title;
        summary.x = panel->x;
        summary.y = panel->y;
        // The effective size, as panelGet reports it, while the limits below are the stored
        // fields.
        summary.width = panelWidth(*panel);
        summary.height = panelHeight(*panel);
        summary.minWidth = panel->minW;
        summary.maxWidth = panel->maxW;
        summary.minHeight = panel->minH;
        summary.maxHeight = panel->maxH;
        summary.identifier = panel->identifier;
        summary.openCount = panel->openCount;
        summary.openFlags = panel->openFlags;
        summary.lastResult = panel->lastResult;
        summary.destroyed = panel->destroyed;
        for (const auto& control : panel->controls) {
            ControlSummary c;
            // The records are const in this method, but the plug-in's functions take a plain
            // pointer, so a test can use this handle to call them.
            c.handle = const_cast<LWControl*>(&control->handle);
            c.kind = controlKindName(control->kind);
            c.label = control->label;
            c.x = control->x;
            c.y = control->y;
            c.width = control->w;
            c.height = control->h;
            c.value = control->value;
            c.ghosted = control->ghosted;
            c.hidden = control->hidden;
            // Tells only whether a callback is installed, not which one.
            c.hasEventFunction = control->eventFunction != nullptr;
            summary.controls.push_back(std::move(c));
        }
        summaries.push_back(std::move(summary));
    }
    return summaries;
}

}  // namespace modeler
