// The host interfaces every command binds at its start, and the mesh edit.
#pragma once

#include "host/lw_globals.h"
#include "host/lw_meshedit.h"
#include "host/lw_panel.h"

struct HostServices {
    GlobalFunc global = nullptr;
    LWModCommand* command = nullptr;
    uint32_t hostVersion = 0;
    LWStateQueryFuncs* stateQuery = nullptr;
    LWSurfaceFuncs* surfaceFuncs = nullptr;
    LWMessageFuncs* messageFuncs = nullptr;
    LWPanelFuncs* panelFuncs = nullptr;
    LWRasterFuncs* rasterFuncs = nullptr;
    SurfSetNormMapFunc normalMapSetter = nullptr;
    MeshEditOp* meshEdit = nullptr;  // non-null exactly while a mesh edit is open
};

// Rebound at the start of every command; panel and scan callbacks of the same
// command read it.
extern HostServices hostServices;

// Mesh-edit modes of startCommand and beginMeshEdit.
constexpr int32_t kNoMeshEdit = 0;
constexpr int32_t kMeshEditTags = 1;       // may change tags and vertex maps
constexpr int32_t kMeshEditSelection = 3;  // may also change the selection

int32_t bindHostServices(GlobalFunc global, LWModCommand* command, int32_t editMode, int32_t withoutEdit);
// Gives 1 when the command may go on, 0 when it must return at once (the user
// has been told). editMode kNoMeshEdit opens no mesh edit.
int32_t startCommand(GlobalFunc global, LWModCommand* command, int32_t editMode);
int32_t beginMeshEdit(int32_t mode);
void endMeshEdit(int32_t code);

bool hostIsAtLeast95(uint32_t version);
uint32_t hostMajorVersion();

// Foreground polygon count (all or selected) through the open mesh edit; 0 when none is open.
int32_t foregroundPolygonCount(int32_t mode);

// The working polygons of every command that acts on "the polygons": the
// selected foreground polygons when the host is in polygon mode with at least
// one of them selected, otherwise every foreground polygon. True for the first.
bool selectedOnly();
