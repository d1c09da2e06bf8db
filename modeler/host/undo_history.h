// The host's undo history. A kept mesh edit becomes an EditRecord of what it
// replaced; undoing puts those old values back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modeler/host/host_records.h"
#include "modeler/object/object.h"

namespace modeler {

struct TagChange {
    uint32_t layer = 0;
    uint32_t polygon = 0;
    uint32_t tagType = 0;
    std::optional<std::string> before;  // none: the polygon had no such tag
};

struct SelectionChange {
    uint32_t layer = 0;
    uint32_t polygon = 0;
    bool before = false;
};

struct MapValueChanges {
    uint32_t type = 0;
    std::string name;
    bool created = false;  // the edit made the map; undoing removes it
    // Values a map the edit made received: undoing removes the whole map, so
    // their old values (none) are counted, not kept.
    size_t createdValues = 0;
    std::vector<std::pair<PointRef, std::optional<Float3>>> pointsBefore;
    std::vector<std::pair<CornerRef, std::optional<Float3>>> cornersBefore;
};

// The old values of everything one kept edit changed.
struct EditRecord {
    std::vector<TagChange> tags;
    std::vector<SelectionChange> selection;
    std::vector<MapValueChanges> maps;
    size_t changeCount() const;
};

void revertEdit(Object& object, const EditRecord& record);

class UndoHistory {
public:
    // A new step, or part of the step of the open undo group.
    void push(const std::string& label, EditRecord record);
    void beginGroup();
    bool endGroup();  // false when no group was open
    int openGroups() const { return groupDepth_; }
    bool undo(Object& object);
    const std::vector<UndoStep>& steps() const { return steps_; }

private:
    std::vector<UndoStep> steps_;
    std::vector<std::vector<EditRecord>> records_;  // per step, in the order kept
    int groupDepth_ = 0;
    size_t groupFirstStep_ = 0;
};

}  // namespace modeler
