// One case of selecting by smoothing groups: a polygon's SmGr tag, the groups
// switched on in each row, the mode and whether the polygon ends up selected.
// The pass tests and the panel tests share the table's form and its printing.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace qxtest {

struct SelectMatchCase {
    const char* tag;  // nullptr: no tag
    uint32_t wantedSmoothing;
    uint32_t wantedDonor;
    bool exact;  // the exact combination, else any shared group
    bool selected;
};

inline std::ostream& operator<<(std::ostream& out, const SelectMatchCase& c) {
    return out << (c.tag ? "\"" + std::string(c.tag) + "\"" : std::string("untagged")) << " S=0x" << std::hex
               << c.wantedSmoothing << " P=0x" << c.wantedDonor << (c.exact ? " exact" : " any") << std::dec;
}

}  // namespace qxtest
