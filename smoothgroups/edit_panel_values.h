// Reading and writing host control attributes through the value record, for
// the Edit Smooth Groups panel's files: integers in the record's integer part,
// functions and pointers in its pointer part. Callers make sure the control
// exists.
#pragma once

#include <cstdint>

#include "host/lw_panel.h"

namespace editpanel {

inline int32_t controlInt(LWControl* control, int32_t attribute) {
    LWValue value = {kValueInt, 0, nullptr, 0.0};
    if (control->get) control->get(control, attribute, &value);
    return value.intValue;
}

inline void setControlInt(LWControl* control, int32_t attribute, int32_t number) {
    LWValue value = {kValueInt, number, nullptr, 0.0};
    if (control->set) control->set(control, attribute, &value);
}

inline void setControlPointer(LWControl* control, int32_t attribute, void* pointer) {
    LWValue value = {kValuePointer, 0, pointer, 0.0};
    if (control->set) control->set(control, attribute, &value);
}

inline LWPanelID panelOf(LWControl* control) {
    LWValue value = {kValuePointer, 0, nullptr, 0.0};
    if (control->get) control->get(control, kCtlPanel, &value);
    return static_cast<LWPanelID>(value.ptrValue);
}

}  // namespace editpanel
