/*
 * Keeps undo steps as two parallel vectors, one of labels and change counts, one of the records
 * behind each step, which grow and shrink together. A push either opens a step or, within an open
 * group, joins the group's step. Undo takes the last step and runs its records backwards through
 * revertEdit, which writes the old values into the object.
 */
#include "modeler/host/undo_history.h"

#include <algorithm>

namespace modeler {

size_t EditRecord::changeCount() const {
    size_t count = tags.size() + selection.size();
    for (const MapValueChanges& map : maps) count += map.createdValues + map.pointsBefore.size() + map.cornersBefore.size();
    return count;
}

// Changes are undone newest first: an element an edit changed twice gets the
// value it had before the first change.
template <class T>
auto newestFirst(const std::vector<T>& items) {
    // Holds a reference, not a copy, so the vector must outlive the loop over it.
    struct Reversed {
        const std::vector<T>& items;
        auto begin() const { return items.rbegin(); }
        auto end() const { return items.rend(); }
    };
    return Reversed{items};
}

void revertEdit(Object& object, const EditRecord& record) {
    // The object may have been edited by hand since; out-of-range entries are skipped.
    for (const TagChange& change : newestFirst(record.tags)) {
        if (change.layer >= object.layers.size()) continue;
        Layer& layer = object.layers[change.layer];
        if (change.polygon >= layer.polygons.size()) continue;
        if (change.before)
            layer.polygons.setTag(change.polygon, change.tagType, *change.before);
        else
            layer.polygons.removeTag(change.polygon, change.tagType);
    }
    for (const SelectionChange& change : newestFirst(record.selection)) {
        if (change.layer >= object.layers.size()) continue;
        Layer& layer = object.layers[change.layer];
        if (change.polygon < layer.polygons.size()) layer.polygons.setSelected(change.polygon, change.before);
    }
    for (const MapValueChanges& changes : record.maps) {
        VertexMap* map = object.findVertexMap(changes.type, changes.name);
        if (!map) continue;
        if (changes.created) {
            // The pointer's distance from the start of the vector is the map's index; the erase
            // invalidates the pointer, so nothing below may use it.
            object.vertexMaps.erase(object.vertexMaps.begin() + (map - object.vertexMaps.data()));
            continue;
        }
        for (const auto& [ref, before] : newestFirst(changes.pointsBefore)) {
            if (before)
                map->pointValues[ref] = *before;
            else
                map->pointValues.erase(ref);
        }
        for (const auto& [ref, before] : newestFirst(changes.cornersBefore)) {
            if (before)
                map->cornerValues[ref] = *before;
            else
                map->cornerValues.erase(ref);
        }
    }
}

void UndoHistory::push(const std::string& label, EditRecord record) {
    // Counted before the record is moved from.
    size_t count = record.changeCount();
    // True once the open group has a step of its own; later pushes add to that step and their
    // labels are dropped.
    if (groupDepth_ > 0 && steps_.size() > groupFirstStep_) {
        steps_.back().changeCount += count;
        records_.back().push_back(std::move(record));
        return;
    }
    steps_.push_back({label, count});
    records_.emplace_back();
    records_.back().push_back(std::move(record));
}

void UndoHistory::beginGroup() {
    // Nested groups merge into the outermost, which alone marks where its step will go.
    if (groupDepth_++ == 0) groupFirstStep_ = steps_.size();
}

bool UndoHistory::endGroup() {
    if (groupDepth_ == 0) return false;
    --groupDepth_;
    return true;
}

bool UndoHistory::undo(Object& object) {
    if (steps_.empty()) return false;
    std::vector<EditRecord>& records = records_.back();
    for (auto it = records.rbegin(); it != records.rend(); ++it) revertEdit(object, *it);
    steps_.pop_back();
    records_.pop_back();
    // Undoing past the group's start lowers the mark. With a mark of 3 and 2 steps left, the next
    // two pushes would otherwise each open a step.
    groupFirstStep_ = std::min(groupFirstStep_, steps_.size());
    return true;
}

}  // namespace modeler
