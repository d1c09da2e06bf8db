/*
 * Does the slower work of the point value table: placing keys outside a layer's dense array,
 * erasing, and moving values between dense arrays, spills and the far table. The inline
 * try_emplace hands such keys to placeElsewhere, which may add layer records through keepLayersTo
 * and grow an array through extendDense when extentFor allows it. size_ counts the values in all
 * three places but a layer's count only its dense ones, so every move must keep both right.
 */
#include "modeler/object/point_value_table.h"

#include <algorithm>
#include <stdexcept>

namespace modeler {

namespace {

// The point must lie below the extent and not be present yet, since a second call would count it
// twice. size_ is left to the caller, because values moved from a spill are already in it.
void setPresent(PointValueTable::LayerValues& layer, uint32_t point, const Float3& value) {
    layer.values[point] = value;
    layer.present[point >> 6] |= 1ull << (point & 63);
    ++layer.count;
}

}  // namespace

Float3& PointValueTable::at(const PointRef& key) {
    iterator it = find(key);
    if (it == end()) throw std::out_of_range("PointValueTable::at: no such point");
    return it->second;
}

std::pair<PointValueTable::iterator, bool> PointValueTable::placeElsewhere(const PointRef& key, const Float3& value) {
    if (key.layer >= layers_.size()) {
        // With 3 values held, a new layer up to index 3 may get a record, while layer 1000 goes to
        // the far table.
        if (!mayKeepLayer(key.layer)) {
            auto [it, inserted] = far_.try_emplace(key, value);
            size_ += inserted;
            return {iterator(this, Place::Far, 0, 0, {}, it), inserted};
        }
        keepLayersTo(key.layer);
    }
    LayerValues* layer = &layers_[key.layer];
    if (key.point >= layer->extent()) {
        // The spill is searched before any growth is considered, so a key already there keeps its
        // value and is not counted again.
        if (!layer->spill.empty())
            if (auto spilled = layer->spill.find(key.point); spilled != layer->spill.end())
                return {iterator(this, Place::Spill, key.layer, 0, spilled, {}), false};
        const uint32_t extent = extentFor(*layer, key.point);
        if (!extent) {
            ++size_;
            return {iterator(this, Place::Spill, key.layer, 0, layer->spill.try_emplace(key.point, value).first, {}),
                    true};
        }
        extendDense(key.layer, extent);
        layer = &layers_[key.layer];
    } else if (layer->has(key.point))
        return {iterator(this, Place::Dense, key.layer, key.point, {}, {}), false};
    setPresent(*layer, key.point, value);
    ++size_;
    return {iterator(this, Place::Dense, key.layer, key.point, {}, {}), true};
}

size_t PointValueTable::erase(const PointRef& key) {
    const_iterator it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
}

void PointValueTable::erase(const_iterator it) {
    assert(it != end());
    --size_;
    switch (it.place_) {
    case Place::Dense: {
        LayerValues& layer = layers_[it.layer_];
        assert(layer.has(it.point_));
        // Only the presence bit is cleared. The old value stays in the array unread and the extent
        // does not shrink, so iterators at other dense points keep their place.
        layer.present[it.point_ >> 6] &= ~(1ull << (it.point_ & 63));
        --layer.count;
        return;
    }
    case Place::Spill: layers_[it.layer_].spill.erase(it.spilled_); return;
    case Place::Far: far_.erase(it.far_); return;
    }
}

void PointValueTable::reserveLayer(uint32_t layer, uint32_t points, size_t values) {
    keepLayersTo(layer);
    LayerValues& own = layers_[layer];
    // For 1000 points, 600 expected values get a dense array over all of them, while 400 only get
    // room in the spill.
    if (values * 2 >= points) {
        if (own.extent() < points) extendDense(layer, points);
    } else
        own.spill.reserve(own.spill.size() + values);
}

void PointValueTable::keepLayersTo(uint32_t layer) {
    if (layer < layers_.size()) return;
    // Taking the far values over walks the far table: records for twice as
    // many layers each time, so that happens a bounded number of times.
    size_t count = size_t(layer) + 1;
    if (!far_.empty()) count = std::max(count, std::min<size_t>(2 * layers_.size(), size_t(UINT32_MAX)));
    layers_.resize(count);
    if (far_.empty()) return;
    std::vector<std::pair<PointRef, Float3>> covered;
    Far kept;
    kept.reserve(far_.size());
    for (const auto& [key, value] : far_) {
        if (key.layer < count) covered.emplace_back(key, value);
        else kept.try_emplace(key, value);
    }
    if (covered.empty()) return;
    // The covered values leave the far table and size_ first, because try_emplace below counts
    // each of them again.
    far_ = std::move(kept);
    size_ -= covered.size();
    // In point order: in the far table's slot order, the values would pile
    // up in runs of the layers' smaller spills.
    std::sort(covered.begin(), covered.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.layer, a.first.point) < std::pair(b.first.layer, b.first.point);
    });
    // Every covered key's layer has a record by now, so none returns to the far table and this
    // function is not entered again.
    for (const auto& [key, value] : covered) try_emplace(key, value);
}

uint32_t PointValueTable::extentFor(const LayerValues& layer, uint32_t point) const {
    // At most this many of the layer's values, the new one included, lie
    // in any extent.
    const uint64_t held = uint64_t(layer.count) + layer.spill.size() + 1;
    // With 100 dense values filling an extent of 100 and no spill, point 100 asks for 200, and 101
    // held values are enough for that. Point 5000 asks for 5001 and gets 0, which sends it to the
    // spill.
    const uint64_t extent = std::max<uint64_t>(uint64_t(point) + 1, 2 * uint64_t(layer.extent()));
    if (extent > UINT32_MAX || held * 2 < extent) return 0;
    return uint32_t(extent);
}

void PointValueTable::extendDense(uint32_t layer, uint32_t extent) {
    LayerValues& own = layers_[layer];
    assert(extent > own.extent());
    own.values.reserve(extent);
    own.values.resize(extent);
    // Rounded up to whole words: an extent of 100 takes two, and the new bits start clear so that
    // no added point seems to hold a value.
    own.present.resize((size_t(extent) + 63) / 64, 0);
    if (own.spill.empty()) return;
    // As many slots as the spill: values taken in its slot order into fewer
    // slots would pile up in runs.
    Spill kept;
    kept.reserve(own.spill.size());
    bool moved = false;
    for (const auto& [point, value] : own.spill) {
        if (point < extent) {
            setPresent(own, point, value);
            moved = true;
        } else
            kept.try_emplace(point, value);
    }
    // If nothing moved, kept is just a copy and the spill stays as it is.
    if (moved) own.spill = std::move(kept);
}

void PointValueTable::thinOut(uint32_t layer) {
    LayerValues& own = layers_[layer];
    // fillLayer makes the array cover all its points before it knows how many have values. Of 1000
    // points, 500 values keep the array and 499 go to the spill.
    if (own.count * 2 >= own.extent()) return;
    Spill spill = std::move(own.spill);
    spill.reserve(spill.size() + own.count);
    for (size_t word = 0; word < own.present.size(); ++word)
        for (uint64_t bits = own.present[word]; bits; bits &= bits - 1) {
            // The lowest set bit gives the point, so bit 3 of word 1 is point 67; the loop then
            // clears that bit.
            const uint32_t point = uint32_t(word * 64 + size_t(__builtin_ctzll(bits)));
            spill.try_emplace(point, own.values[point]);
        }
    // Drops the array and its count, leaving an extent of 0, so the layer's keys are all looked up
    // in the spill. size_ stays, as no value was lost.
    own = LayerValues{};
    own.spill = std::move(spill);
}

}  // namespace modeler
