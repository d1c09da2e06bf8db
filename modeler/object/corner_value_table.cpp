/*
 * Manages per-layer pools of corner values, cut into one group of entries per polygon. An
 * insertion asks roomFor for a slot, and a null answer sends the key to the spill; the caller
 * fills the slot and raises the counts. Erasing only marks an entry unused, and roomFor fills such
 * holes before it grows a group. packInto closes the holes, for copies and for reserveEveryCorner.
 * Growing or repacking can move a pool's memory, so pointers and iterators into it may not survive
 * those calls.
 */
#include "modeler/object/corner_value_table.h"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace modeler {

namespace {

// Scans the whole room, since erasing can leave holes between values.
uint32_t usedIn(const CornerValueTable::Entry* entries, uint32_t room) {
    uint32_t used = 0;
    for (uint32_t slot = 0; slot < room; ++slot) used += entries[slot].point != CornerValueTable::kUnused;
    return used;
}

// The room a laid-out group of a polygon of `points` corners gets.
uint32_t roomForCorners(size_t points) { return uint32_t(std::min<size_t>(points, CornerValueTable::kMostInGroup)); }

}  // namespace

CornerValueTable::CornerValueTable(const CornerValueTable& other) { *this = other; }

CornerValueTable& CornerValueTable::operator=(const CornerValueTable& other) {
    if (this == &other) return *this;
    std::vector<LayerValues> layers(other.layers_.size());
    for (size_t l = 0; l < layers.size(); ++l) packInto(other.layers_[l], &layers[l], nullptr);
    layers_ = std::move(layers);
    spill_ = other.spill_;
    size_ = other.size_;
    return *this;
}

// Each group of `from` in polygon order, its values first, with room for
// them or, given the layer's polygons, for its polygon's corners if more.
// One pass lays out the groups, one writes the pool.
void CornerValueTable::packInto(const LayerValues& from, LayerValues* into, const PolygonTable* polygons) {
    size_t groupCount = std::max(from.groups.size(), polygons ? polygons->size() : 0);
    into->groups.resize(groupCount);
    size_t start = 0;
    for (size_t p = 0; p < groupCount; ++p) {
        // Four values in a room of 16 pack into 4; with a polygon of 6 corners the room becomes 6,
        // with one of 20 corners 16.
        uint32_t room = 0;
        if (p < from.groups.size()) room = uint32_t(usedIn(from.pool.data() + from.groups[p].start, from.groups[p].room));
        if (polygons && p < polygons->size()) room = std::max(room, roomForCorners(polygons->pointCountOf(p)));
        into->groups[p] = Group{uint32_t(start), room};
        start += room;
        assert(start < kUnused && "pool entries are numbered by 32 bits");
    }
    into->pool.clear();
    into->pool.reserve(start);
    for (size_t p = 0; p < groupCount; ++p) {
        if (p < from.groups.size())
            for (const Group& old = from.groups[p]; const Entry& entry : std::span(from.pool.data() + old.start, old.room))
                if (entry.point != kUnused) into->pool.push_back(entry);
        // Pads the group with default entries, whose point is kUnused, so that the next group
        // begins at its recorded start.
        into->pool.resize(into->groups[p].start + into->groups[p].room);
    }
    into->count = from.count;
    into->everyCornerLaidOut = false;
}

Float3& CornerValueTable::at(const CornerRef& key) {
    iterator it = find(key);
    if (it == end()) throw std::out_of_range("CornerValueTable::at: no such corner");
    return it->second;
}

size_t CornerValueTable::erase(const CornerRef& key) {
    const_iterator it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
}

// The layer's count drops only for a grouped value, size_ for a spilled one too. The group keeps
// its room, so its other entries stay in place.
void CornerValueTable::erase(const_iterator it) {
    assert(it != end());
    --size_;
    if (!it.entry_) {
        spill_.erase(it.spilled_);
        return;
    }
    assert(it.entry_->point != kUnused);
    const_cast<Entry*>(it.entry_)->point = kUnused;  // the table's own entry, reached through a reading iterator
    --layers_[it.layer_].count;
}

CornerValueTable::Entry* CornerValueTable::roomFor(const CornerRef& key) {
    if (key.point == kUnused) return nullptr;
    if (key.layer >= layers_.size()) layers_.resize(size_t(key.layer) + 1);
    LayerValues& layer = layers_[key.layer];
    auto& pool = layer.pool;
    if (key.polygon >= layer.groups.size()) layer.groups.resize(size_t(key.polygon) + 1, Group{uint32_t(pool.size()), 0});
    Group& group = layer.groups[key.polygon];
    for (uint32_t slot = 0; slot < group.room; ++slot)
        if (pool[group.start + slot].point == kUnused) return &pool[group.start + slot];
    if (group.room >= kMostInGroup) return nullptr;
    // An empty group's start may date from when the pool was shorter; moving it to the present end
    // lets the group grow in place below.
    if (group.room == 0) group.start = uint32_t(pool.size());
    assert(pool.size() + kMostInGroup < kUnused && "pool entries are numbered by 32 bits");
    if (group.start + group.room == pool.size()) {
        // Ends the pool: one more entry, so corners written polygon after
        // polygon come out packed.
        pool.emplace_back();
        return &pool[group.start + group.room++];
    }
    // A full group of 1 moves to a room of 4, one of 5 to 10, and one of 10 to 16, where the cap
    // cuts 20.
    uint32_t room = std::min(std::max<uint32_t>(4, 2 * group.room), kMostInGroup);
    uint32_t start = uint32_t(pool.size());
    // This may reallocate the pool, so the copy takes its iterators afterwards, from indexes.
    pool.resize(pool.size() + room);
    std::copy(pool.begin() + group.start, pool.begin() + group.start + group.room, pool.begin() + start);
    // Read before the record is overwritten, as group refers to it.
    uint32_t firstFree = group.room;
    group = Group{start, room};
    return &pool[start + firstFree];
}

void CornerValueTable::reserveEveryCorner(uint32_t layer, const PolygonTable& polygons) {
    if (layer >= layers_.size()) layers_.resize(size_t(layer) + 1);
    LayerValues& values = layers_[layer];
    if (values.everyCornerLaidOut) return;
    // Repacking is skipped when every polygon already has a group with enough room.
    bool roomy = values.groups.size() >= polygons.size();
    for (size_t p = 0; roomy && p < polygons.size(); ++p)
        roomy = values.groups[p].room >= roomForCorners(polygons.pointCountOf(p));
    if (!roomy) {
        LayerValues packed;
        packInto(values, &packed, &polygons);
        values = std::move(packed);
    }
    values.everyCornerLaidOut = true;
}

void CornerValueTable::reserveLayer(uint32_t layer, size_t polygons, size_t values) {
    if (layer >= layers_.size()) layers_.resize(size_t(layer) + 1);
    // The group figure is a total, while the pool figure is added to the entries already there.
    // Only capacity changes.
    layers_[layer].groups.reserve(polygons);
    layers_[layer].pool.reserve(layers_[layer].pool.size() + values);
}

}  // namespace modeler
