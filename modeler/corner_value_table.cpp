/*
 * Corner values sit per layer in one pool of entries, where each polygon's group claims a run of
 * slots by start and room, and a slot whose point is kUnused is free. roomFor finds or makes a
 * free slot and erase frees one in place, so pools gather holes and abandoned runs. packInto
 * rebuilds a layer without them, both for copies and when reserveEveryCorner needs room for whole
 * polygons. Values outside the pools sit in spill_, and an iterator whose layer_ equals the number
 * of layers points there.
 */
#include "modeler/corner_value_table.h"

#include <algorithm>
#include <stdexcept>

namespace modeler {

namespace {

size_t usedIn(const CornerValueTable::Entry* entries, uint32_t room) {
    size_t used = 0;
    for (uint32_t slot = 0; slot < room; ++slot) used += entries[slot].point != CornerValueTable::kUnused;
    return used;
}

// The room a laid-out group of a polygon of `points` corners gets.
uint32_t roomForCorners(size_t points) { return uint32_t(std::min<size_t>(points, CornerValueTable::kMostInGroup)); }

}  // namespace

CornerValueTable::CornerValueTable(const CornerValueTable& other) { *this = other; }

// The copy is packed, so its pool positions can differ from the source's, and everyCornerLaidOut
// starts false in it: reserveEveryCorner has to check its room again.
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
void CornerValueTable::packInto(const LayerValues& from, LayerValues* into, const PolygonTable* polygons) {
    size_t groupCount = std::max(from.groups.size(), polygons ? polygons->size() : 0);
    auto roomOf = [&](size_t polygon, size_t used) {
        if (!polygons || polygon >= polygons->size()) return uint32_t(used);
        // A triangle holding one value gets room for 3; without polygons it would get just 1.
        return std::max(uint32_t(used), roomForCorners(polygons->pointCountOf(polygon)));
    };
    auto usedOf = [&](size_t polygon) {
        if (polygon >= from.groups.size()) return size_t(0);
        const Group& group = from.groups[polygon];
        return usedIn(from.pool.data() + group.start, group.room);
    };
    // This first pass sizes the pool once; the second arrives at the same rooms, since it copies
    // exactly the entries that usedOf counts.
    size_t total = 0;
    for (size_t p = 0; p < groupCount; ++p) total += roomOf(p, usedOf(p));
    assert(total < kUnused && "pool entries are numbered by 32 bits");
    into->groups.assign(groupCount, Group{});
    into->pool.assign(total, Entry{});
    into->count = from.count;
    into->everyCornerLaidOut = false;
    uint32_t start = 0;
    for (size_t p = 0; p < groupCount; ++p) {
        Group& group = into->groups[p];
        group.start = start;
        uint32_t slot = 0;
        if (p < from.groups.size()) {
            const Group& old = from.groups[p];
            for (uint32_t k = 0; k < old.room; ++k)
                if (const Entry& entry = from.pool[old.start + k]; entry.point != kUnused) into->pool[start + slot++] = entry;
        }
        group.room = roomOf(p, slot);
        start += group.room;
    }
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

void CornerValueTable::erase(const_iterator it) {
    assert(it != end());
    --size_;
    if (it.layer_ == layers_.size()) {
        spill_.erase(it.spilled_);
        return;
    }
    LayerValues& layer = layers_[it.layer_];
    Entry& entry = layer.pool[layer.groups[it.polygon_].start + it.slot_];
    assert(entry.point != kUnused);
    // Nothing moves, so the other entries keep their addresses, and roomFor can hand this slot out
    // again.
    entry.point = kUnused;
    --layer.count;
}

// Returns a free slot but neither marks nor counts it; that is left to the caller. The pointer
// lasts only until the pool grows. Null means the pool cannot take the key: its point equals the
// free mark, or the group is full at kMostInGroup.
CornerValueTable::Entry* CornerValueTable::roomFor(const CornerRef& key) {
    if (key.point == kUnused) return nullptr;
    if (key.layer >= layers_.size()) layers_.resize(size_t(key.layer) + 1);
    LayerValues& layer = layers_[key.layer];
    std::vector<Entry>& pool = layer.pool;
    if (key.polygon >= layer.groups.size()) layer.groups.resize(size_t(key.polygon) + 1, Group{uint32_t(pool.size()), 0});
    Group& group = layer.groups[key.polygon];
    for (uint32_t slot = 0; slot < group.room; ++slot)
        if (pool[group.start + slot].point == kUnused) return &pool[group.start + slot];
    if (group.room >= kMostInGroup) return nullptr;
    // A group without room may have been given its start before others grew the pool, so it starts
    // over at the present end.
    if (group.room == 0) group.start = uint32_t(pool.size());
    assert(pool.size() + kMostInGroup < kUnused && "pool entries are numbered by 32 bits");
    if (group.start + group.room == pool.size()) {
        // Ends the pool: one more entry, so corners written polygon after
        // polygon come out packed.
        pool.emplace_back();
        return &pool[group.start + group.room++];
    }
    // A full group in mid-pool moves to the end with doubled room, up to the limit: 3 slots become
    // 6, the values are copied to the first 3 and slot 3 is returned. No group refers to the old
    // run any more.
    uint32_t room = std::min(std::max<uint32_t>(4, 2 * group.room), kMostInGroup);
    uint32_t start = uint32_t(pool.size());
    pool.resize(pool.size() + room);
    std::copy(pool.begin() + group.start, pool.begin() + group.start + group.room, pool.begin() + start);
    uint32_t firstFree = group.room;
    group = Group{start, room};
    return &pool[start + firstFree];
}

void CornerValueTable::reserveEveryCorner(uint32_t layer, const PolygonTable& polygons) {
    if (layer >= layers_.size()) layers_.resize(size_t(layer) + 1);
    LayerValues& values = layers_[layer];
    if (values.everyCornerLaidOut) return;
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

// The two counts differ in kind: polygons is a total for the layer, values comes on top of the
// entries already pooled.
void CornerValueTable::reserveLayer(uint32_t layer, size_t polygons, size_t values) {
    if (layer >= layers_.size()) layers_.resize(size_t(layer) + 1);
    layers_[layer].groups.reserve(polygons);
    layers_[layer].pool.reserve(layers_[layer].pool.size() + values);
}

}  // namespace modeler
