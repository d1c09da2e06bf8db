// The per-point values of a vertex map, kept in point order.
//
// A map of a large object holds a value for nearly every point, and readers
// fill it, and writers read it, point after point. Here each layer has a
// dense array of values indexed by point, with a bit per point saying which
// hold one, over the points [0, extent): filling and walking the layer in
// point order stream through memory, and a value costs 12 bytes and a bit,
// not a hash slot of 20.
//
// A layer's dense array covers a point only while at least half of the
// points it then covers have values; a key beyond it that would leave it
// sparser goes to the layer's own small hash table ("spill"), so a map of
// one value on the last of a million points costs one slot. When the array
// grows (to at least twice its extent, so a layer grows a bounded number of
// times) it takes over the spilled keys it now covers. Layers past the ones
// the table keeps records for (at most one record per value held) go to one
// hash table of their own ("far"). A key is in exactly one place: the dense
// array when its point is below its layer's extent, else its layer's spill,
// or the far table when its layer has no record.
//
// The interface is the part of std::unordered_map the host uses. Iteration
// runs layer by layer (dense points in order, then the layer's spill), then
// over the far table; its elements are (PointRef, Float3) pairs made on the
// fly, whose value refers into the table. Nothing may rely on that order;
// forEachInLayer walks one layer in point order. Erasing a spilled value
// moves other spilled values, so it must not happen while iterating.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "modeler/object/table_element.h"
#include "modeler/object/value_table.h"
#include "modeler/system/large_page_memory.h"

namespace modeler {

// A point of the object: (layer, point index).
struct PointRef {
    uint32_t layer = 0;
    uint32_t point = 0;
    friend bool operator==(const PointRef&, const PointRef&) = default;
};

// Every bit of the key moves every bit of the hash (MurmurHash3's 64-bit
// finaliser), so that keys a power of two apart (every 1024th point, say)
// still land apart: the table's homes are the hash's low bits.
inline size_t mixedPointHash(uint64_t k) noexcept {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    k *= 0xC4CEB9FE1A85EC53ull;
    return size_t(k ^ (k >> 33));
}

struct PointRefHash {
    size_t operator()(const PointRef& r) const noexcept { return mixedPointHash((uint64_t(r.layer) << 32) ^ r.point); }
};

struct PointIndexHash {
    size_t operator()(uint32_t point) const noexcept { return mixedPointHash(point); }
};

class PointValueTable {
public:
    using Spill = ValueTable<uint32_t, Float3, PointIndexHash>;
    using Far = ValueTable<PointRef, Float3, PointRefHash>;

    // Points filled in one part of fillLayer: a whole number of presence
    // words, so parts on different threads never share one.
    static constexpr uint32_t kFillPart = 1u << 16;

    // Millions of values in a large layer: on large pages.
    struct LayerValues {
        std::vector<Float3, LargePageAllocator<Float3>> values;  // by point, [0, extent)
        std::vector<uint64_t, LargePageAllocator<uint64_t>> present;  // bit p: values[p] holds one
        size_t count = 0;                                              // values in the dense array
        Spill spill;                                                   // the layer's points at or past extent
        uint32_t extent() const { return uint32_t(values.size()); }
        bool has(uint32_t point) const { return (present[point >> 6] >> (point & 63)) & 1; }
    };

    template <bool Constant>
    using Element = TableElement<PointRef, Constant>;

    enum class Place : uint8_t { Dense, Spill, Far };

    template <bool Constant>
    class Iterator {
    public:
        using Table = std::conditional_t<Constant, const PointValueTable, PointValueTable>;
        using SpillIterator = std::conditional_t<Constant, Spill::const_iterator, Spill::iterator>;
        using FarIterator = std::conditional_t<Constant, Far::const_iterator, Far::iterator>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<PointRef, Float3>;
        using difference_type = std::ptrdiff_t;
        using reference = Element<Constant>;
        using pointer = TableElementPointer<PointRef, Constant>;

        Iterator() = default;
        Iterator(Table* table, Place place, uint32_t layer, uint32_t point, SpillIterator spilled, FarIterator far)
            : table_(table), place_(place), layer_(layer), point_(point), spilled_(spilled), far_(far) {}
        operator Iterator<true>() const
            requires(!Constant)
        {
            return Iterator<true>(table_, place_, layer_, point_, spilled_, far_);
        }

        reference operator*() const {
            switch (place_) {
            case Place::Dense: return {PointRef{layer_, point_}, table_->layers_[layer_].values[point_]};
            case Place::Spill: return {PointRef{layer_, spilled_->first}, spilled_->second};
            default: return {far_->first, far_->second};
            }
        }
        pointer operator->() const { return pointer{**this}; }
        Iterator& operator++() {
            if (place_ == Place::Far) ++far_;
            else if (place_ == Place::Spill) {
                ++spilled_;
                settle();
            } else {
                ++point_;
                settle();
            }
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            if (a.place_ != b.place_) return false;
            switch (a.place_) {
            case Place::Dense: return a.layer_ == b.layer_ && a.point_ == b.point_;
            case Place::Spill: return a.layer_ == b.layer_ && a.spilled_ == b.spilled_;
            default: return a.far_ == b.far_;
            }
        }

        // From where the iterator stands on to the first place that holds a
        // value: the next present dense point, the layer's spill, the next
        // layer's, else the far table.
        void settle() {
            auto& layers = table_->layers_;
            for (; layer_ < layers.size(); ++layer_, place_ = Place::Dense, point_ = 0) {
                auto& layer = layers[layer_];
                if (place_ == Place::Dense) {
                    if (point_ < layer.extent() && layer.count) {
                        size_t word = point_ >> 6;
                        uint64_t bits = layer.present[word] & (~0ull << (point_ & 63));
                        while (!bits && ++word < layer.present.size()) bits = layer.present[word];
                        if (bits) {
                            point_ = uint32_t(word * 64 + size_t(__builtin_ctzll(bits)));
                            return;
                        }
                    }
                    place_ = Place::Spill;
                    spilled_ = layer.spill.begin();
                }
                if (spilled_ != layer.spill.end()) return;
            }
            place_ = Place::Far;
            far_ = table_->far_.begin();
        }

        // A plain record: the table reads where an iterator stands.
        Table* table_ = nullptr;
        Place place_ = Place::Far;
        uint32_t layer_ = 0;
        uint32_t point_ = 0;
        SpillIterator spilled_{};
        FarIterator far_{};
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    PointValueTable() = default;
    PointValueTable(const PointValueTable& other) = default;
    PointValueTable& operator=(const PointValueTable& other) = default;
    // A table moved from is empty.
    PointValueTable(PointValueTable&& other) noexcept { *this = std::move(other); }
    PointValueTable& operator=(PointValueTable&& other) noexcept {
        layers_ = std::move(other.layers_);
        other.layers_.clear();
        far_ = std::move(other.far_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The points [0, denseExtent) of `layer` its dense array covers.
    uint32_t denseExtent(uint32_t layer) const { return layer < layers_.size() ? layers_[layer].extent() : 0; }

    iterator begin() { return first<false>(this); }
    iterator end() { return iterator(this, Place::Far, 0, 0, {}, far_.end()); }
    const_iterator begin() const { return first<true>(this); }
    const_iterator end() const { return const_iterator(this, Place::Far, 0, 0, {}, far_.end()); }

    iterator find(const PointRef& key) { return found<false>(this, key); }
    const_iterator find(const PointRef& key) const { return found<true>(this, key); }
    size_t count(const PointRef& key) const { return find(key) != end(); }

    // The value of `key`, or null.
    const Float3* valueOf(const PointRef& key) const {
        if (key.layer < layers_.size()) {
            const LayerValues& layer = layers_[key.layer];
            if (key.point < layer.extent()) return layer.has(key.point) ? &layer.values[key.point] : nullptr;
            if (layer.spill.empty()) return nullptr;
            auto spilled = layer.spill.find(key.point);
            return spilled != layer.spill.end() ? &spilled->second : nullptr;
        }
        if (far_.empty()) return nullptr;
        auto far = far_.find(key);
        return far != far_.end() ? &far->second : nullptr;
    }

    // std::out_of_range when the table holds no value for `key`.
    Float3& at(const PointRef& key);
    const Float3& at(const PointRef& key) const { return const_cast<PointValueTable*>(this)->at(key); }
    Float3& operator[](const PointRef& key) { return try_emplace(key, Float3{}).first->second; }

    // Inline where the key's point is in its layer's dense array (a layer
    // filled in point order): the rest is placeElsewhere's.
    std::pair<iterator, bool> try_emplace(const PointRef& key, const Float3& value) {
        if (key.layer < layers_.size() && key.point < layers_[key.layer].extent()) {
            LayerValues& layer = layers_[key.layer];
            uint64_t& word = layer.present[key.point >> 6];
            const uint64_t bit = 1ull << (key.point & 63);
            if (!(word & bit)) {
                word |= bit;
                layer.values[key.point] = value;
                ++layer.count;
                ++size_;
                return {iterator(this, Place::Dense, key.layer, key.point, {}, {}), true};
            }
            return {iterator(this, Place::Dense, key.layer, key.point, {}, {}), false};
        }
        return placeElsewhere(key, value);
    }
    std::pair<iterator, bool> emplace(const PointRef& key, const Float3& value) { return try_emplace(key, value); }

    size_t erase(const PointRef& key);
    void erase(const_iterator it);

    // Only a hint: starts loading the memory `key`'s lookup reads.
    void prefetch(const PointRef& key) const {
        if (key.layer >= layers_.size()) return far_.prefetch(key);
        const LayerValues& layer = layers_[key.layer];
        if (key.point < layer.extent()) {
            __builtin_prefetch(&layer.values[key.point]);
            __builtin_prefetch(&layer.present[key.point >> 6]);
        } else
            layer.spill.prefetch(key.point);
    }

    // Kept for callers written for a hash table: layers grow geometrically
    // as values arrive, so a count without its layer reserves nothing.
    // A caller that knows a layer's points calls reserveLayer.
    void reserve(size_t) {}

    // Room for about `values` values among the `points` points of `layer`
    // (one the object has): a dense array over all of them when that is
    // at least half of them, else room in the layer's spill.
    void reserveLayer(uint32_t layer, uint32_t points, size_t values);

    // Sets the values of `layer` (one the object has) for points [0, points):
    // valueOf(point, Float3& value) says whether the point has one, and
    // gives it; a value replaces the one the point had, as operator[] does.
    // The points are walked in parts of kFillPart, which forEachPart(count,
    // work) runs as work(part) for every part in [0, count), in any order
    // and on any threads (forEachOnFileThreads, say): the table comes out the
    // same either way. valueOf is called once per point, from those threads.
    template <class ValueOf, class ForEachPart>
    void fillLayer(uint32_t layer, uint32_t points, ValueOf&& valueOf, ForEachPart&& forEachPart);

    // fn(point, const Float3& value) for every value of `layer`, in point order.
    template <class Fn>
    void forEachInLayer(uint32_t layer, Fn&& fn) const;

    void clear() {
        layers_.clear();
        far_.clear();
        size_ = 0;
    }

private:
    template <bool Constant, class Table>
    static Iterator<Constant> first(Table* table) {
        Iterator<Constant> it(table, Place::Dense, 0, 0, {}, {});
        it.settle();
        return it;
    }

    template <bool Constant, class Table>
    static Iterator<Constant> found(Table* table, const PointRef& key) {
        if (key.layer < table->layers_.size()) {
            auto& layer = table->layers_[key.layer];
            if (key.point < layer.extent()) {
                if (layer.has(key.point)) return Iterator<Constant>(table, Place::Dense, key.layer, key.point, {}, {});
            } else if (!layer.spill.empty()) {
                auto spilled = layer.spill.find(key.point);
                if (spilled != layer.spill.end())
                    return Iterator<Constant>(table, Place::Spill, key.layer, 0, spilled, {});
            }
        } else if (!table->far_.empty()) {
            return Iterator<Constant>(table, Place::Far, 0, 0, {}, table->far_.find(key));
        }
        return table->end();
    }

    // try_emplace for a key past its layer's dense array, or of a layer
    // without a record.
    std::pair<iterator, bool> placeElsewhere(const PointRef& key, const Float3& value);
    // Whether the table may keep a record for `layer`: one record per value
    // held at most, so far-apart layers cost nothing per layer between.
    bool mayKeepLayer(uint32_t layer) const { return layer < layers_.size() || layer <= size_; }
    // Records for every layer up to `layer`, taking over the far values they cover.
    void keepLayersTo(uint32_t layer);
    // Makes the dense array of `layer` cover [0, extent), taking over the
    // spilled values it then covers.
    void extendDense(uint32_t layer, uint32_t extent);
    // The dense extent a new key at `point` calls for in `layer`, or 0 when
    // it belongs in the spill.
    uint32_t extentFor(const LayerValues& layer, uint32_t point) const;
    // Moves a dense array that holds too few values into the spill.
    void thinOut(uint32_t layer);

    std::vector<LayerValues> layers_;
    Far far_;
    size_t size_ = 0;
};

template <class ValueOf, class ForEachPart>
void PointValueTable::fillLayer(uint32_t layer, uint32_t points, ValueOf&& valueOf, ForEachPart&& forEachPart) {
    if (points == 0) return;
    keepLayersTo(layer);
    if (layers_[layer].extent() < points) extendDense(layer, points);
    LayerValues& dense = layers_[layer];
    const size_t parts = (size_t(points) + kFillPart - 1) / kFillPart;
    std::vector<size_t> added(parts, 0);
    forEachPart(parts, [&](size_t part) {
        const uint32_t begin = uint32_t(part * kFillPart);
        const uint32_t end = uint32_t(std::min<size_t>(points, size_t(begin) + kFillPart));
        size_t made = 0;
        for (uint32_t p = begin; p < end; ++p) {
            Float3 value;
            if (!valueOf(p, value)) continue;
            dense.values[p] = value;
            uint64_t& word = dense.present[p >> 6];
            const uint64_t bit = 1ull << (p & 63);
            made += !(word & bit);
            word |= bit;
        }
        added[part] = made;
    });
    for (size_t made : added) {
        dense.count += made;
        size_ += made;
    }
    thinOut(layer);
}

template <class Fn>
void PointValueTable::forEachInLayer(uint32_t layer, Fn&& fn) const {
    if (layer >= layers_.size()) {
        if (far_.empty()) return;
        std::vector<std::pair<uint32_t, const Float3*>> own;
        for (const auto& [key, value] : far_)
            if (key.layer == layer) own.emplace_back(key.point, &value);
        std::sort(own.begin(), own.end());
        for (const auto& [point, value] : own) fn(point, *value);
        return;
    }
    const LayerValues& values = layers_[layer];
    if (values.count)
        for (size_t word = 0; word < values.present.size(); ++word)
            for (uint64_t bits = values.present[word]; bits; bits &= bits - 1) {
                const uint32_t point = uint32_t(word * 64 + size_t(__builtin_ctzll(bits)));
                fn(point, values.values[point]);
            }
    if (values.spill.empty()) return;
    // Every spilled point lies past the dense ones.
    std::vector<std::pair<uint32_t, const Float3*>> own;
    own.reserve(values.spill.size());
    for (const auto& [point, value] : values.spill) own.emplace_back(point, &value);
    std::sort(own.begin(), own.end());
    for (const auto& [point, value] : own) fn(point, *value);
}

}  // namespace modeler
