// The per-corner values of a vertex map, kept polygon by polygon.
//
// A map of a large object holds a value for nearly every corner, and an
// update writes them polygon after polygon. Here each layer has one pool of
// 16-byte entries {point, value}, and each polygon a group of entries in that
// pool (its start and its room, in a per-layer array indexed by polygon): a
// lookup scans its polygon's few entries, and corners written in polygon
// order fill the pool in memory order. That is a third of the memory of a
// hash table of (key, value) slots, with no hashing and no probing.
//
// A group whose room runs out grows: in place when it ends the pool (so
// corners written in polygon order come out packed), else by moving to the
// pool's end with twice the room, leaving its old entries unused until the
// table is copied (a copy packs every group). A group holds at most
// kMostInGroup entries, so a lookup never scans more; keys beyond that, and
// keys with the point index that marks an unused entry, go to a small hash
// table beside the pools ("spill"). A key is in its group or in the spill,
// never both. A key costs a group record for every polygon of its layer up
// to its own (the object's polygons, for the keys the host makes).
//
// The interface is the part of std::map the host uses. Iteration runs layer
// by layer, polygon by polygon, then over the spill; its elements are
// (CornerRef, Float3) pairs made on the fly, whose value refers into the
// table. Erasing a spilled value moves other spilled values, so it must not
// happen while iterating.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "modeler/object/polygon_table.h"
#include "modeler/object/table_element.h"
#include "modeler/object/value_table.h"
#include "modeler/system/large_page_memory.h"

namespace modeler {

// A polygon corner of the object: (layer, point index, polygon index).
struct CornerRef {
    uint32_t layer = 0;
    uint32_t point = 0;
    uint32_t polygon = 0;
    friend bool operator==(const CornerRef&, const CornerRef&) = default;
};

// Corners of one polygon land in neighbouring slots, polygon after polygon.
// The point only picks one of 16 slots, so a polygon of n corners shares
// slots n/16 deep at worst.
struct CornerRefHash {
    size_t operator()(const CornerRef& r) const noexcept {
        uint64_t mixed = (uint64_t(r.point) * 0x9E3779B97F4A7C15ull) >> 60;
        return size_t((uint64_t(r.layer) << 48) ^ (uint64_t(r.polygon) << 4) ^ mixed);
    }
};

class CornerValueTable {
public:
    // An entry's point when it holds no value: no layer has that many points.
    static constexpr uint32_t kUnused = UINT32_MAX;
    static constexpr uint32_t kMostInGroup = 16;

    struct Entry {
        uint32_t point = kUnused;
        Float3 value{};
    };
    static_assert(sizeof(Entry) == 16, "four entries to a cache line");

    // A polygon's entries: pool[start, start + room).
    struct Group {
        uint32_t start = 0;
        uint32_t room = 0;
    };

    // Millions of both in a large layer: on large pages, a page fault per
    // 2 MiB filled instead of per 4 KiB.
    struct LayerValues {
        std::vector<Group, LargePageAllocator<Group>> groups;  // by polygon index
        std::vector<Entry, LargePageAllocator<Entry>> pool;
        size_t count = 0;           // values held in the groups
        bool everyCornerLaidOut = false;
    };

    using Spill = ValueTable<CornerRef, Float3, CornerRefHash>;

    template <bool Constant>
    using Element = TableElement<CornerRef, Constant>;

    template <bool Constant>
    class Iterator {
    public:
        using Table = std::conditional_t<Constant, const CornerValueTable, CornerValueTable>;
        using SpillIterator = std::conditional_t<Constant, Spill::const_iterator, Spill::iterator>;
        using EntryPointer = std::conditional_t<Constant, const Entry*, Entry*>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<CornerRef, Float3>;
        using difference_type = std::ptrdiff_t;
        using reference = Element<Constant>;
        using pointer = TableElementPointer<CornerRef, Constant>;

        Iterator() = default;
        // At `entry` of `polygon`'s group of `layer`, whose entries end at
        // `groupEnd`; with no entry, at the spill's `spilled`.
        Iterator(Table* table, uint32_t layer, uint32_t polygon, EntryPointer entry, EntryPointer groupEnd,
                 SpillIterator spilled)
            : table_(table), layer_(layer), polygon_(polygon), entry_(entry), groupEnd_(groupEnd), spilled_(spilled) {}
        operator Iterator<true>() const
            requires(!Constant)
        {
            return Iterator<true>(table_, layer_, polygon_, entry_, groupEnd_, spilled_);
        }

        reference operator*() const {
            if (!entry_) return {spilled_->first, spilled_->second};
            return {CornerRef{layer_, entry_->point, polygon_}, entry_->value};
        }
        pointer operator->() const { return pointer{**this}; }
        Iterator& operator++() {
            if (!entry_) {
                ++spilled_;
                return *this;
            }
            // Mostly the next entry of the same group holds a value.
            if (++entry_ != groupEnd_ && entry_->point != kUnused) return *this;
            skipUnused();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.entry_ == b.entry_ && (a.entry_ || a.spilled_ == b.spilled_);
        }

        // From the current entry (or the first of layer_'s group polygon_,
        // when there is none) on to the first that holds a value, else to
        // the spill's first value.
        void skipUnused() {
            auto& layers = table_->layers_;
            for (; layer_ < layers.size(); ++layer_, polygon_ = 0, entry_ = nullptr) {
                auto& layer = layers[layer_];
                for (; polygon_ < layer.groups.size(); ++polygon_, entry_ = nullptr) {
                    const Group group = layer.groups[polygon_];
                    EntryPointer first = layer.pool.data() + group.start;
                    groupEnd_ = first + group.room;
                    if (!entry_) entry_ = first;
                    for (; entry_ != groupEnd_; ++entry_)
                        if (entry_->point != kUnused) return;
                }
            }
            entry_ = groupEnd_ = nullptr;
            spilled_ = table_->spill_.begin();
        }

        // A plain record: the table reads and sets where an iterator stands.
        Table* table_ = nullptr;
        uint32_t layer_ = 0;
        uint32_t polygon_ = 0;
        EntryPointer entry_ = nullptr;  // null at the spill
        EntryPointer groupEnd_ = nullptr;
        SpillIterator spilled_{};
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    CornerValueTable() = default;
    // A copy packs every group into exactly its values.
    CornerValueTable(const CornerValueTable& other);
    CornerValueTable& operator=(const CornerValueTable& other);
    CornerValueTable(CornerValueTable&& other) noexcept { *this = std::move(other); }
    CornerValueTable& operator=(CornerValueTable&& other) noexcept {
        layers_ = std::move(other.layers_);
        other.layers_.clear();
        spill_ = std::move(other.spill_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Values of one layer held in its groups (not the spilled ones).
    size_t groupedCount(uint32_t layer) const { return layer < layers_.size() ? layers_[layer].count : 0; }

    iterator begin() { return first<false>(this); }
    iterator end() { return iterator(this, 0, 0, nullptr, nullptr, spill_.end()); }
    const_iterator begin() const { return first<true>(this); }
    const_iterator end() const { return const_iterator(this, 0, 0, nullptr, nullptr, spill_.end()); }

    iterator find(const CornerRef& key) { return found<false>(this, key); }
    const_iterator find(const CornerRef& key) const { return found<true>(this, key); }
    size_t count(const CornerRef& key) const { return find(key) != end(); }

    // std::out_of_range when the table holds no value for `key`.
    Float3& at(const CornerRef& key);
    const Float3& at(const CornerRef& key) const { return const_cast<CornerValueTable*>(this)->at(key); }
    Float3& operator[](const CornerRef& key) { return try_emplace(key, Float3{}).first->second; }

    std::pair<iterator, bool> try_emplace(const CornerRef& key, const Float3& value);
    std::pair<iterator, bool> emplace(const CornerRef& key, const Float3& value) { return try_emplace(key, value); }

    size_t erase(const CornerRef& key);
    void erase(const_iterator it);

    // Lays out a group for every polygon of `polygons` (the layer's), in
    // polygon order, with room for each polygon's corners: an edit that then
    // writes every corner fills the pool in order and never moves a group.
    // Values the layer has are kept; done once, later calls return at once.
    void reserveEveryCorner(uint32_t layer, const PolygonTable& polygons);
    // Room for `polygons` groups and `values` more entries in the layer, so a
    // reader that knows them grows its arrays once.
    void reserveLayer(uint32_t layer, size_t polygons, size_t values);

    void clear() {
        layers_.clear();
        spill_.clear();
        size_ = 0;
    }

private:
    template <bool Constant, class Table>
    static Iterator<Constant> first(Table* table) {
        Iterator<Constant> it(table, 0, 0, nullptr, nullptr, {});
        it.skipUnused();
        return it;
    }

    // Where `key` is: in its group, else in the spill, else at the end.
    template <bool Constant, class Table>
    static Iterator<Constant> found(Table* table, const CornerRef& key) {
        if (key.layer < table->layers_.size() && key.point != kUnused &&
            key.polygon < table->layers_[key.layer].groups.size()) {
            auto& layer = table->layers_[key.layer];
            const Group group = layer.groups[key.polygon];
            auto* entries = layer.pool.data() + group.start;
            for (uint32_t slot = 0; slot < group.room; ++slot)
                if (entries[slot].point == key.point)
                    return Iterator<Constant>(table, key.layer, key.polygon, entries + slot, entries + group.room, {});
        }
        if (table->spill_.empty()) return Iterator<Constant>(table, 0, 0, nullptr, nullptr, table->spill_.end());
        return Iterator<Constant>(table, 0, 0, nullptr, nullptr, table->spill_.find(key));
    }

    // A free entry of `key`'s group, growing the group when it is full, or
    // null when the key belongs in the spill.
    Entry* roomFor(const CornerRef& key);
    static void packInto(const LayerValues& from, LayerValues* into, const PolygonTable* polygons);

    std::vector<LayerValues> layers_;
    Spill spill_;
    size_t size_ = 0;
};

inline std::pair<CornerValueTable::iterator, bool> CornerValueTable::try_emplace(const CornerRef& key,
                                                                                 const Float3& value) {
    // One scan of the group finds the key or the first free entry; a free
    // entry takes the key only when the spill cannot hold it already.
    Entry* free = nullptr;
    if (key.layer < layers_.size() && key.point != kUnused && key.polygon < layers_[key.layer].groups.size()) {
        LayerValues& layer = layers_[key.layer];
        const Group group = layer.groups[key.polygon];
        Entry* entries = layer.pool.data() + group.start;
        for (uint32_t slot = 0; slot < group.room; ++slot) {
            if (entries[slot].point == key.point)
                return {iterator(this, key.layer, key.polygon, entries + slot, entries + group.room, {}), false};
            if (!free && entries[slot].point == kUnused) free = entries + slot;
        }
    }
    if (!spill_.empty())
        if (auto spilled = spill_.find(key); spilled != spill_.end())
            return {iterator(this, 0, 0, nullptr, nullptr, spilled), false};
    ++size_;
    if (!free) free = roomFor(key);
    if (!free) return {iterator(this, 0, 0, nullptr, nullptr, spill_.try_emplace(key, value).first), true};
    free->point = key.point;
    free->value = value;
    LayerValues& layer = layers_[key.layer];
    ++layer.count;
    const Group group = layer.groups[key.polygon];
    return {iterator(this, key.layer, key.polygon, free, layer.pool.data() + group.start + group.room, {}), true};
}

}  // namespace modeler
