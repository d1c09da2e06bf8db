/*
 * Turns an element's serial number into an opaque 64-bit handle and back under one of three
 * schemes. ElementIds numbers points and polygons through all layers by running totals, so pointId
 * and polygonId add a layer's first serial and encode, while locate decodes and searches the
 * totals for the layer. Surfaces have one list per object and use their index as the serial.
 */
#include "modeler/element_ids.h"

#include <algorithm>
#include <cassert>

namespace modeler {

namespace {

// Pointer-like handles: one region per kind, elements 64 bytes apart, as the
// records of a heap allocator would be.
constexpr uint64_t kPointerBase[4] = {0, 0x000002A000000040ull, 0x000003B000000080ull,
                                      0x000004C0000000C0ull};
constexpr uint64_t kPointerStride = 64;
constexpr uint64_t kPointerRegion = 0x0000001000000000ull;  // room for 2^30 elements

// Crowded handles: bits 4-16 take one of four patterns; the serial sits above bit 16.
constexpr unsigned kCrowdedShift = 17;
// The four patterns are 0, 0x555, 0xAAA and 0xFFF; they repeat every four serials, so only the
// bits from kCrowdedShift up tell such handles apart.
constexpr uint64_t crowdedPattern(uint64_t serial) { return (serial & 3u) * 0x0555u; }

// Handles whose low 32 bits repeat: the serial (plus one) sits in the high half.
constexpr uint64_t kRepeatedLow32 = 0x5EA10040u;

uint64_t kindTag(ElementKind kind) { return uint64_t(kind) << 60; }

}  // namespace

// For a Point, serial 2 under Pointers gives 0x2A000000040 + 128 = 0x2A0000000C0, and serial 5
// under Crowded takes pattern 0x555 and gives 0x10000000000A5550.
uint64_t encodeElementId(IdScheme scheme, ElementKind kind, uint64_t serial) {
    switch (scheme) {
    case IdScheme::Pointers:
        assert(serial < kPointerRegion / kPointerStride);
        return kPointerBase[uint32_t(kind)] + serial * kPointerStride;
    case IdScheme::Crowded:
        return kindTag(kind) | (serial << kCrowdedShift) | (crowdedPattern(serial) << 4);
    case IdScheme::RepeatLow32:
        return kindTag(kind) | ((serial + 1) << 32) | kRepeatedLow32;
    }
    return 0;
}

std::optional<uint64_t> decodeElementId(IdScheme scheme, ElementKind kind, uint64_t id) {
    switch (scheme) {
    case IdScheme::Pointers: {
        uint64_t base = kPointerBase[uint32_t(kind)];
        // The id < base test comes first because the unsigned subtraction would wrap.
        if (id < base || id - base >= kPointerRegion || (id - base) % kPointerStride != 0)
            return std::nullopt;
        return (id - base) / kPointerStride;
    }
    case IdScheme::Crowded: {
        if ((id >> 60) != uint64_t(kind)) return std::nullopt;
        uint64_t serial = (id & ~(0xFull << 60)) >> kCrowdedShift;
        // Encoding the serial again checks the bits that the shift dropped, so a handle with a
        // wrong pattern is refused.
        if (encodeElementId(scheme, kind, serial) != id) return std::nullopt;
        return serial;
    }
    case IdScheme::RepeatLow32: {
        if ((id >> 60) != uint64_t(kind) || uint32_t(id) != kRepeatedLow32) return std::nullopt;
        uint64_t high = (id >> 32) & 0x0FFFFFFFu;
        // The encoder stores serial + 1, so serial 0 appears as 1 and a zero here belongs to no
        // element.
        if (high == 0) return std::nullopt;
        return high - 1;
    }
    }
    return std::nullopt;
}

ElementIds::ElementIds(const Object& object, IdScheme scheme) : scheme_(scheme) {
    firstPoint_.reserve(object.layers.size() + 1);
    firstPolygon_.reserve(object.layers.size() + 1);
    for (const Layer& layer : object.layers) {
        firstPoint_.push_back(firstPoint_.back() + layer.points.size());
        firstPolygon_.push_back(firstPolygon_.back() + layer.polygons.size());
    }
}

uint64_t ElementIds::pointId(uint32_t layer, uint32_t point) const {
    assert(layer + 1 < firstPoint_.size());
    return encodeElementId(scheme_, ElementKind::Point, firstPoint_[layer] + point);
}

uint64_t ElementIds::polygonId(uint32_t layer, uint32_t polygon) const {
    assert(layer + 1 < firstPolygon_.size());
    return encodeElementId(scheme_, ElementKind::Polygon, firstPolygon_[layer] + polygon);
}

// Layers of 3, 0 and 4 points give the totals 0, 3, 3, 7. Serial 3 finds the 7, hence layer 2,
// index 0. Serial 7 is refused, and *ref is then left untouched.
bool ElementIds::locate(const std::vector<uint64_t>& firsts, ElementKind kind, uint64_t id, ElementRef* ref) const {
    std::optional<uint64_t> serial = decodeElementId(scheme_, kind, id);
    if (!serial || *serial >= firsts.back()) return false;
    // The first layer whose range ends beyond the serial; empty layers are skipped.
    auto end = std::upper_bound(firsts.begin() + 1, firsts.end(), *serial);
    uint32_t layer = uint32_t(end - firsts.begin() - 1);
    *ref = ElementRef{layer, uint32_t(*serial - firsts[layer])};
    return true;
}

uint64_t surfaceId(IdScheme scheme, uint32_t index) {
    return encodeElementId(scheme, ElementKind::Surface, index);
}

std::optional<uint32_t> surfaceIndex(IdScheme scheme, const Object& object, uint64_t id) {
    std::optional<uint64_t> serial = decodeElementId(scheme, ElementKind::Surface, id);
    if (!serial || *serial >= object.surfaces.size()) return std::nullopt;
    return uint32_t(*serial);
}

}  // namespace modeler
