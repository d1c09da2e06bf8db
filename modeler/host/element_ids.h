// Opaque element handles of the stand-in host.
//
// A real host hands out pointers to its own records. The stand-in makes
// handles that behave like those pointers (large, 64 bytes apart) and, for
// tests, two harsher schemes: handles whose bits 4-16 take only a few patterns
// (they crowd into few buckets of a table keyed by those bits) and handles
// whose low 32 bits are the same for every element of a kind (a comparison of
// the low half alone cannot tell them apart).
//
// A handle is computed from the element's serial number (its position in scan
// order over all layers), so the host needs no table per edit and decoding a
// handle costs O(1) for points and polygons; garbage handles decode to nothing.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <vector>

#include "modeler/host/host_records.h"
#include "modeler/object/object.h"

namespace modeler {

enum class ElementKind : uint32_t { Point = 1, Polygon = 2, Surface = 3 };

// Pointer-like handles: one region per kind, elements 64 bytes apart, as the
// records of a heap allocator would be. Here, not in the source file, since
// the mesh edit turns handles into elements several times per corner.
inline constexpr uint64_t kPointerIdBase[4] = {0, 0x000002A000000040ull, 0x000003B000000080ull,
                                                0x000004C0000000C0ull};
inline constexpr uint64_t kPointerIdStride = 64;
inline constexpr uint64_t kPointerIdRegion = 0x0000001000000000ull;  // room for 2^30 elements

uint64_t encodeElementId(IdScheme scheme, ElementKind kind, uint64_t serial);
// The serial number of a handle made by encodeElementId, or nothing.
std::optional<uint64_t> decodeElementId(IdScheme scheme, ElementKind kind, uint64_t id);

// An element addressed by (layer, index within the layer).
struct ElementRef {
    uint32_t layer = 0;
    uint32_t index = 0;
    friend bool operator==(const ElementRef&, const ElementRef&) = default;
};

// The handles of one object's points and polygons. Built from the layer sizes;
// valid as long as no layer gains or loses elements.
class ElementIds {
public:
    ElementIds() = default;
    ElementIds(const Object& object, IdScheme scheme);

    uint64_t pointId(uint32_t layer, uint32_t point) const { return make(firstPoint_, ElementKind::Point, layer, point); }
    uint64_t polygonId(uint32_t layer, uint32_t polygon) const {
        return make(firstPolygon_, ElementKind::Polygon, layer, polygon);
    }
    std::optional<ElementRef> point(uint64_t id) const {
        ElementRef ref;
        if (!findPoint(id, &ref)) return std::nullopt;
        return ref;
    }
    std::optional<ElementRef> polygon(uint64_t id) const {
        ElementRef ref;
        if (!findPolygon(id, &ref)) return std::nullopt;
        return ref;
    }
    // The same lookups for the mesh edit, which makes several per corner: the
    // answer goes out through a pointer, since an optional returned across
    // the call is built by narrow stores and read back wide, which stalls on
    // every lookup.
    bool findPoint(uint64_t id, ElementRef* ref) const { return locate(firstPoint_, ElementKind::Point, id, ref); }
    bool findPolygon(uint64_t id, ElementRef* ref) const {
        return locate(firstPolygon_, ElementKind::Polygon, id, ref);
    }

    IdScheme scheme() const { return scheme_; }

private:
    uint64_t make(const std::vector<uint64_t>& firsts, ElementKind kind, uint32_t layer, uint32_t index) const {
        assert(layer + 1 < firsts.size());
        uint64_t serial = firsts[layer] + index;
        if (scheme_ == IdScheme::Pointers) {
            assert(serial < kPointerIdRegion / kPointerIdStride);
            return kPointerIdBase[uint32_t(kind)] + serial * kPointerIdStride;
        }
        return encodeElementId(scheme_, kind, serial);
    }

    bool locate(const std::vector<uint64_t>& firsts, ElementKind kind, uint64_t id, ElementRef* ref) const {
        uint64_t serial;
        if (scheme_ == IdScheme::Pointers) {
            uint64_t offset = id - kPointerIdBase[uint32_t(kind)];  // wraps above the region when id < base
            if (offset >= kPointerIdRegion || offset % kPointerIdStride != 0) return false;
            serial = offset / kPointerIdStride;
        } else {
            std::optional<uint64_t> decoded = decodeElementId(scheme_, kind, id);
            if (!decoded) return false;
            serial = *decoded;
        }
        if (serial >= firsts.back()) return false;
        uint32_t layer = firsts.size() > 2 ? layerOf(firsts, serial) : 0;
        *ref = ElementRef{layer, uint32_t(serial - firsts[layer])};
        return true;
    }

    // The first layer whose range ends beyond the serial; empty layers are skipped.
    static uint32_t layerOf(const std::vector<uint64_t>& firsts, uint64_t serial);

    IdScheme scheme_ = IdScheme::Pointers;
    // Serial number of each layer's first element, plus the total at the end.
    std::vector<uint64_t> firstPoint_{0};
    std::vector<uint64_t> firstPolygon_{0};
};

// Surface handles: the serial number is the surface's index in the object.
uint64_t surfaceId(IdScheme scheme, uint32_t surfaceIndex);
std::optional<uint32_t> surfaceIndex(IdScheme scheme, const Object& object, uint64_t id);

}  // namespace modeler
