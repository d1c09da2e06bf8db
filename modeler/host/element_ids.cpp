/*
 * Turns an element's serial number into an opaque handle and back, under one of three schemes.
 * Decoding checks the kind and the fixed bits, and ElementIds then maps the serial to a layer
 * through running totals, so encoder and decoder must change together.
 */
#include "modeler/host/element_ids.h"

#include <algorithm>
#include <cassert>

namespace modeler {

namespace {

// Crowded handles: bits 4-16 take one of four patterns; the serial sits above bit 16.
constexpr unsigned kCrowdedShift = 17;
// Serials 0 to 3 give 0, 0x555, 0xAAA and 0xFFF, and then the cycle repeats.
constexpr uint64_t crowdedPattern(uint64_t serial) { return (serial & 3u) * 0x0555u; }

// Handles whose low 32 bits repeat: the serial (plus one) sits in the high half.
constexpr uint64_t kRepeatedLow32 = 0x5EA10040u;

uint64_t kindTag(ElementKind kind) { return uint64_t(kind) << 60; }

}  // namespace

// For example, surface 5 under Crowded is 0x30000000000A5550: kind 3 on top, 5 << 17 = 0xA0000,
// and pattern 0x555 << 4.
uint64_t encodeElementId(IdScheme scheme, ElementKind kind, uint64_t serial) {
    switch (scheme) {
    case IdScheme::Pointers:
        assert(serial < kPointerIdRegion / kPointerIdStride);
        return kPointerIdBase[uint32_t(kind)] + serial * kPointerIdStride;
    case IdScheme::Crowded:
        return kindTag(kind) | (serial << kCrowdedShift) | (crowdedPattern(serial) << 4);
    case IdScheme::RepeatLow32:
        // The serial plus one must fit in 28 bits, or it would run into the kind.
        return kindTag(kind) | ((serial + 1) << 32) | kRepeatedLow32;
    }
    return 0;
}

std::optional<uint64_t> decodeElementId(IdScheme scheme, ElementKind kind, uint64_t id) {
    switch (scheme) {
    case IdScheme::Pointers: {
        uint64_t base = kPointerIdBase[uint32_t(kind)];
        if (id < base || id - base >= kPointerIdRegion || (id - base) % kPointerIdStride != 0)
            return std::nullopt;
        return (id - base) / kPointerIdStride;
    }
    case IdScheme::Crowded: {
        if ((id >> 60) != uint64_t(kind)) return std::nullopt;
        uint64_t serial = (id & ~(0xFull << 60)) >> kCrowdedShift;
        // The shift dropped the low 17 bits; encoding again rejects a handle whose pattern does
        // not belong to its serial.
        if (encodeElementId(scheme, kind, serial) != id) return std::nullopt;
        return serial;
    }
    case IdScheme::RepeatLow32: {
        if ((id >> 60) != uint64_t(kind) || uint32_t(id) != kRepeatedLow32) return std::nullopt;
        uint64_t high = (id >> 32) & 0x0FFFFFFFu;
        if (high == 0) return std::nullopt;
        return high - 1;
    }
    }
    return std::nullopt;
}

// Both lists already start with 0, so layers of 3, 0 and 2 points give 0, 3, 3, 5.
ElementIds::ElementIds(const Object& object, IdScheme scheme) : scheme_(scheme) {
    firstPoint_.reserve(object.layers.size() + 1);
    firstPolygon_.reserve(object.layers.size() + 1);
    for (const Layer& layer : object.layers) {
        firstPoint_.push_back(firstPoint_.back() + layer.points.size());
        firstPolygon_.push_back(firstPolygon_.back() + layer.polygons.size());
    }
}

uint32_t ElementIds::layerOf(const std::vector<uint64_t>& firsts, uint64_t serial) {
    // With those totals serial 3 stops at the 5 and gives layer 2, passing the empty layer 1. The
    // serial must be below the last total, which `locate` checks first.
    auto end = std::upper_bound(firsts.begin() + 1, firsts.end(), serial);
    return uint32_t(end - firsts.begin() - 1);
}

uint64_t surfaceId(IdScheme scheme, uint32_t index) {
    return encodeElementId(scheme, ElementKind::Surface, index);
}

std::optional<uint32_t> surfaceIndex(IdScheme scheme, const Object& object, uint64_t id) {
    std::optional<uint64_t> serial = decodeElementId(scheme, ElementKind::Surface, id);
    // A well-formed handle can still lie beyond the object's surfaces, so the range is checked
    // against their present count.
    if (!serial || *serial >= object.surfaces.size()) return std::nullopt;
    return uint32_t(*serial);
}

}  // namespace modeler
