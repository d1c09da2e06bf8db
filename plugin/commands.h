// The five command bodies the servers run, each inside the common frame:
// bind the host, open the mesh edit, check the foreground, work, close the edit.
#pragma once

#include "host/lw_types.h"
#include "normals/update_pipeline.h"

struct LWModCommand;

void runEditSmoothGroups(GlobalFunc global, LWModCommand* command);
void runUpdateNormals(GlobalFunc global, LWModCommand* command);
void clearSurfaceNormalMaps(GlobalFunc global, LWModCommand* command);
void runClearVertexNormals(GlobalFunc global, LWModCommand* command);
void runSelectBySmoothGroup(GlobalFunc global, LWModCommand* command);

// The opening of the commands that work on foreground polygons: startCommand
// in the given mode, then "No polygons found in FG layer(s)" and a dropped
// edit when the foreground holds none. Gives 1 when the body may go on.
int32_t startPolygonCommand(GlobalFunc global, LWModCommand* command, int32_t editMode);

// What the normal update needs of the host, from the services the running
// command bound and the mesh edit open now.
UpdateHost updateHostOfCommand();
