// The library's version as text inside the file, so that a user can tell
// which build the host loaded (e.g. with `strings`). The build fills it in
// from the one place the version is kept; nothing calls it and it is not
// exported.
#include "qx_version.h"

namespace {

[[gnu::used]] const char kModuleVersion[] = "QX Shadeloom " QX_SHADELOOM_VERSION;

}  // namespace
