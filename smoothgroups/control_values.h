// Reading and writing host control attributes through the value record, for
// the Select By Smooth Group panel's files. Callers make sure the control
// exists.
#pragma once

#include <cstdint>

#include "host/lw_panel.h"

namespace selectpanel {

inline int32_t controlInt(LWControl* control, int32_t attribute) {
    LWValue value = {kValueInt, 0, nullptr, 0.0};
    if (control->get) control->get(control, attribute, &value);
    return value.intValue;
}

inline void* controlPointer(LWControl* control, int32_t attribute) {
    LWValue value = {kValuePointer, 0, nullptr, 0.0};
    if (control->get) control->get(control, attribute, &value);
    return value.ptrValue;
}

inline void setControlInt(LWControl* control, int32_t attribute, int32_t number) {
    LWValue value = {kValueInt, number, nullptr, 0.0};
    if (control->set) control->set(control, attribute, &value);
}

inline void setControlPointer(LWControl* control, int32_t attribute, void* pointer) {
    LWValue value = {kValuePointer, 0, pointer, 0.0};
    if (control->set) control->set(control, attribute, &value);
}

inline LWPanelID panelOf(LWControl* control) { return static_cast<LWPanelID>(controlPointer(control, kCtlPanel)); }

}  // namespace selectpanel
