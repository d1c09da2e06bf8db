// Helpers every test program may use: where the built binaries are, small
// objects made quickly, and running a server through a fresh stand-in Modeler.
#pragma once

#include "support/bin_dir.h"
#include "support/object_builder.h"
#include "support/run_server.h"
#include "support/run_shadeloom.h"
