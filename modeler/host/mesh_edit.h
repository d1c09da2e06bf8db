// The host's mesh edit: a MeshEditOp record whose operations read the object
// and collect changes in a transaction.
//
// Reads during the edit see the object as it was when the edit began (the
// object itself is not touched until the edit is kept). done(0) applies the
// transaction and records its old values as an undo step; done(4) drops it.
// Any other code also drops it and is recorded as a host fault.
//
// Scans visit the selected layers in order and, within a layer, elements in
// creation order. Layer selector bit 0 is the foreground, bit 1 the
// background (1 = foreground only, 2 = background only, 3 = both). Count mode
// 1 counts selected elements, any other mode all of them.
//
// polyNormal is Newell's method over the polygon's points, normalised. It
// reports none (result 0) for fewer than three points, or when the Newell
// vector is shorter than 1e-12 or not finite (degenerate or collinear points).
//
// The element information records handed out stay valid until the next call
// of the same kind (the record of a scan until the callback returns).
// pointInfo and polyInfo give null for handles this host never made, and
// every operation given an unknown handle fails without touching anything.
// Per-element user data is not kept: userData is always null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/lw_meshedit.h"
#include "modeler/host/element_ids.h"
#include "modeler/host/host_records.h"
#include "modeler/host/undo_history.h"

namespace modeler {

// What an edit needs from its host; every pointer outlives the edit.
struct EditContext {
    Object* object = nullptr;
    const ElementIds* ids = nullptr;
    const FaultInjection* faults = nullptr;
    std::vector<std::string>* hostFaults = nullptr;
    UndoHistory* history = nullptr;
    std::string label;  // the undo step's label
};

struct EditSession;

// Opens an edit; the session owns the MeshEditOp handed to the plug-in. The
// session must stay alive as long as the plug-in may still call through it
// (calls through a closed edit are then recorded, not crashes).
struct EditSessionDeleter {
    void operator()(EditSession* session) const;
};
using EditSessionPtr = std::unique_ptr<EditSession, EditSessionDeleter>;

EditSessionPtr openEditSession(EditContext context, int32_t selection);
MeshEditOp* editOperations(EditSession& session);
bool editSessionOpen(const EditSession& session);
// Closes the edit as done(code) would, without recording a fault.
void closeEditSession(EditSession& session, int32_t code);

}  // namespace modeler
