// The host calls that tests can make fail, read by the Modeler's parts and by
// its panel host alike, so it sits below both.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace modeler {

// Host calls that tests can make fail. Everything is off by default.
struct FaultInjection {
    std::set<std::string> missingGlobals;  // globals the lookup answers with null
    bool editBeginFails = false;           // editBegin gives null
    int32_t editBeginFailsAt = -1;         // only the n-th editBegin of an activation (0-based) gives null
    int32_t pointScanError = 0;            // non-zero: pointScan gives this code...
    int32_t polyScanError = 0;             // ...or polyScan, after...
    int32_t scanErrorAfter = 0;            // ...this many elements were delivered
    bool pntVPMapFails = false;
    bool pntVMapFails = false;
    bool polTagFails = false;
    bool polSelectFails = false;
    bool coreExportMissing = false;  // core library loaded, but without "SurfSetNormMap"
    bool panelCreateFails = false;
    int32_t controlCreateFailsAt = -1;  // addControl gives null for the n-th control (0-based), -1 never
    bool controlCreateAlwaysFails = false;
    bool rasterCreateFails = false;
};

}  // namespace modeler
