// The update behind "QX Update VNormals" and the Edit Smooth Groups panel's
// normal update: gather the foreground, compute every corner's normal, write
// the normal map, close the edit, name the map on the surfaces used.
#pragma once

#include "host/lw_globals.h"
#include "host/lw_meshedit.h"

// The map both callers write.
#define QX_NORMAL_MAP_NAME "QX_VNormals"

// What the update needs of the host, taken where a command starts
// (updateHostOfCommand in the command layer).
struct UpdateHost {
    const MeshEditOp* edit = nullptr;
    const LWSurfaceFuncs* surfaceFuncs = nullptr;
    const char* objectName = nullptr;
    SurfSetNormMapFunc normalMapSetter = nullptr;
    // Closes `edit` with the code given (kEditKeep, kEditDrop), marking it
    // closed wherever the command keeps it; null leaves it to the caller.
    void (*closeEdit)(int32_t code) = nullptr;
};

// Needs an open mesh edit (mode 1) and at least one foreground polygon.
// When it writes the map it closes the mesh edit itself (host.closeEdit,
// code 0) before touching surfaces; when it stops early nothing was written and the
// edit is still open for the caller to close.
void updateVertexNormals(const UpdateHost& host, const char* mapName);
