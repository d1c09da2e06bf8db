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

#include <cstdint>
#include <optional>
#include <vector>

#include "modeler/modeler.h"
#include "modeler/object.h"

namespace modeler {

enum class ElementKind : uint32_t { Point = 1, Polygon = 2, Surface = 3 };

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

    uint64_t pointId(uint32_t layer, uint32_t point) const;
    uint64_t polygonId(uint32_t layer, uint32_t polygon) const;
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
    bool locate(const std::vector<uint64_t>& firsts, ElementKind kind, uint64_t id, ElementRef* ref) const;

    IdScheme scheme_ = IdScheme::Pointers;
    // Serial number of each layer's first element, plus the total at the end.
    std::vector<uint64_t> firstPoint_{0};
    std::vector<uint64_t> firstPolygon_{0};
};

// Surface handles: the serial number is the surface's index in the object.
uint64_t surfaceId(IdScheme scheme, uint32_t surfaceIndex);
std::optional<uint32_t> surfaceIndex(IdScheme scheme, const Object& object, uint64_t id);

}  // namespace modeler
