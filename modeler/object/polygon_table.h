// The polygons of one layer, stored compactly: a loaded object of millions of
// polygons is mostly its polygons, so each costs a small fixed record, its
// point indices sit in one array shared by the layer (offset and count per
// polygon), and its surface name and tag texts are kept once per distinct
// text, polygons naming them by index. Most polygons of a file share their
// surface and tags, so their tags are also kept as one interned set per
// distinct combination.
//
// Code reads a polygon through `Polygon`, a view made on the fly by
// `PolygonTable::operator[]`, and changes it only through the table's
// setters, which keep the interned tables right. A view stays valid until the
// table is next changed; the texts it refers to (`surface`, tag texts) stay
// valid as long as the table lives, since interned texts are never moved or
// dropped (the host hands out their C strings during a mesh edit).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modeler/system/unfilled_allocator.h"

namespace modeler {

// A polygon not yet in a layer, holding its own point list and texts: what
// tests, benchmarks and the slower readers build before adding it.
struct NewPolygon {
    uint32_t type = 0;             // four-character ID, e.g. kTypeFACE
    std::vector<uint32_t> points;  // indices into the layer's points
    std::string surface;
    bool selected = false;
    std::map<uint32_t, std::string> tags;  // tag type -> text
    uint16_t flags = 0;  // the host's six polygon flag bits (LWO keeps them beside the vertex count)
};

// A tag given by its text, for adding a polygon without building a map.
struct TextTag {
    uint32_t type = 0;
    std::string_view text;
};

// One tag of a stored polygon.
struct PolygonTag {
    uint32_t type;
    const std::string& text;
};

// Which interned text a tag of a set names.
struct TagEntry {
    uint32_t type = 0;
    uint32_t text = 0;
    friend bool operator==(const TagEntry&, const TagEntry&) = default;
};

// The distinct texts of a table, each at an address that stays as texts are
// added. The empty text is number 0 and is held by none, so that a table
// without polygons (an empty layer, of which a file may hold a million)
// allocates nothing, and moving a table never copies its texts.
class InternedTexts {
public:
    InternedTexts() = default;
    InternedTexts(const InternedTexts& other)
        : more_(other.more_ ? std::make_unique<std::deque<std::string>>(*other.more_) : nullptr) {}
    InternedTexts& operator=(const InternedTexts& other) {
        if (this != &other) *this = InternedTexts(other);
        return *this;
    }
    InternedTexts(InternedTexts&&) noexcept = default;
    InternedTexts& operator=(InternedTexts&&) noexcept = default;

    const std::string& operator[](uint32_t text) const { return text == 0 ? empty() : (*more_)[text - 1]; }
    uint32_t size() const { return 1 + uint32_t(more_ ? more_->size() : 0); }
    void add(std::string_view text) {
        if (!more_) more_ = std::make_unique<std::deque<std::string>>();
        more_->emplace_back(text);
    }

private:
    static const std::string& empty() {
        static const std::string none;
        return none;
    }
    std::unique_ptr<std::deque<std::string>> more_;
};

// The tags of one stored polygon, in ascending tag type (the order the
// writers have always listed them in).
class PolygonTags {
public:
    class Iterator {
    public:
        Iterator(const TagEntry* at, const InternedTexts* texts) : at_(at), texts_(texts) {}
        PolygonTag operator*() const { return PolygonTag{at_->type, (*texts_)[at_->text]}; }
        Iterator& operator++() { return ++at_, *this; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

    private:
        const TagEntry* at_;
        const InternedTexts* texts_;
    };

    PolygonTags(std::span<const TagEntry> entries, const InternedTexts* texts)
        : entries_(entries), texts_(texts) {}
    Iterator begin() const { return Iterator(entries_.data(), texts_); }
    Iterator end() const { return Iterator(entries_.data() + entries_.size(), texts_); }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    // The text of the tag of that type, or null when the polygon has none.
    const std::string* text(uint32_t type) const {
        for (const TagEntry& entry : entries_)
            if (entry.type == type) return &(*texts_)[entry.text];
        return nullptr;
    }
    // As a map's: the number of tags of that type (0 or 1), and the text of
    // one the polygon must have (std::out_of_range when it has none).
    size_t count(uint32_t type) const { return text(type) ? 1 : 0; }
    const std::string& at(uint32_t type) const;
    // The tags as a map, to keep them apart from the table.
    std::map<uint32_t, std::string> copy() const;
    // Same types with the same texts (of one table or two).
    friend bool operator==(const PolygonTags& a, const PolygonTags& b);

private:
    std::span<const TagEntry> entries_;
    const InternedTexts* texts_;
};

// A stored polygon as read. Its fields are const so that assigning to one
// (which would change only this copy) does not compile: changes go through
// the table.
struct Polygon {
    const uint32_t type;
    const uint16_t flags;
    const bool selected;
    const std::span<const uint32_t> points;
    const std::string& surface;
    const PolygonTags tags;
};

class PolygonTable {
public:
    class Iterator {
    public:
        Iterator(const PolygonTable* table, size_t index) : table_(table), index_(index) {}
        Polygon operator*() const { return (*table_)[index_]; }
        Iterator& operator++() { return ++index_, *this; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        const PolygonTable* table_;
        size_t index_;
    };

    PolygonTable();

    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    Polygon operator[](size_t index) const;
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, records_.size()); }
    // A polygon's point count, without making its view.
    size_t pointCountOf(size_t index) const { return records_[index].pointCount; }
    // Point indices of all polygons together, for code that walks every corner.
    size_t cornerCount() const { return points_.size() - unusedCorners_; }

    // Room for that many more polygons and corners, so a reader that knows
    // them grows its arrays once instead of doubling.
    void reserve(size_t polygons, size_t corners = 0);
    size_t capacity() const { return records_.capacity(); }

    // Adds a polygon at the end and returns its index. `tags` may come in any
    // order; a type given twice keeps its last text.
    uint32_t add(uint32_t type, std::span<const uint32_t> points, std::string_view surface,
                 std::span<const TextTag> tags = {}, uint16_t flags = 0, bool selected = false);
    uint32_t add(const NewPolygon& polygon);
    // Polygons of one type, surface and tags one after the other, as many
    // as `pointCounts` has: each takes that many of `points` in turn.
    void addMany(uint32_t type, std::span<const uint32_t> pointCounts, std::span<const uint32_t> points,
                 std::string_view surface, std::span<const TextTag> tags = {});

    // Polygons of one type, surface and tags added at the end, as many as
    // `polygons`, with `corners` corners among them that fillPolygons gives
    // them later: a reader that has their points in tables of its threads'
    // fills them in parallel, each thread its own range. Until then the
    // polygons have no points. Returns the first polygon and corner.
    struct Slots {
        uint32_t polygon = 0, corner = 0;
    };
    Slots addSlots(uint32_t type, size_t polygons, size_t corners, std::string_view surface,
                   std::span<const TextTag> tags = {});
    // Polygons of addSlots from `at` on, as many as `pointCounts` has, each
    // taking that many of `points` in turn. Distinct ranges may be filled
    // from several threads at once.
    void fillPolygons(Slots at, std::span<const uint32_t> pointCounts, std::span<const uint32_t> points);
    // The memory reserve() set aside that no polygon uses yet, records and
    // corners, so that a reader can have its pages made ahead on its threads.
    struct Spare {
        void* memory;
        size_t bytes;
    };
    std::array<Spare, 2> spareMemory();
    // Polygons of no surface, tags or selection appended for a reader to
    // fill in place from several threads at once (setAppended), each thread
    // its own polygons: `polygons` of them holding `corners` points in all.
    struct Appended {
        size_t firstPolygon = 0;         // the index of the first
        uint32_t firstCorner = 0;        // where its points start among the table's
        std::span<uint32_t> points;      // the appended polygons' points, all together
    };
    // `prepare` is given each array's fresh room before it is filled.
    Appended appendUnfilled(size_t polygons, size_t corners,
                            const std::function<void(void* room, size_t bytes)>& prepare = {});
    // An appended polygon gets its type, flags and the `count` points from
    // `firstCorner` on (which the caller writes into Appended::points).
    // Every appended polygon and point is set so before the table is read
    // (or the table dropped): until then they hold whatever the memory held.
    void setAppended(size_t index, uint32_t type, uint16_t flags, uint32_t firstCorner, uint32_t count) {
        Record record;
        record.type = type;
        record.flags = flags;
        record.firstPoint = firstCorner;
        record.pointCount = count;
        records_[index] = record;
    }
    // A surface's number, for setSurfaceNumber: many polygons given one
    // surface from several threads at once, each thread its own polygons.
    uint32_t surfaceNumber(std::string_view surface) { return internText(surface); }
    void setSurfaceNumber(size_t index, uint32_t surface) { records_[index].surface = surface; }

    void setSurface(size_t index, std::string_view surface);
    void setTag(size_t index, uint32_t type, std::string_view text);
    void removeTag(size_t index, uint32_t type);
    void setSelected(size_t index, bool selected) { records_[index].selected = selected; }
    void setType(size_t index, uint32_t type) { records_[index].type = type; }
    void setPoints(size_t index, std::span<const uint32_t> points);
    // Drops the polygons from `count` on.
    void keepFirst(size_t count);

private:
    struct Record {
        uint32_t type = 0;
        uint32_t firstPoint = 0;  // into points_
        uint32_t pointCount = 0;
        uint32_t surface = 0;  // into texts_
        uint32_t tags = 0;     // into the tag sets
        uint16_t flags = 0;
        bool selected = false;
    };
    static_assert(sizeof(Record) == 24, "a large object is mostly its polygons' records");

    uint32_t internText(std::string_view text);
    uint32_t internTagSet(std::span<const TagEntry> sorted);
    uint32_t tagSetOf(std::span<const TextTag> tags);
    std::span<const TagEntry> tagSet(uint32_t set) const;
    uint32_t appendPoints(std::span<const uint32_t> points);
    void changeTag(size_t index, uint32_t type, const uint32_t* text);

    std::vector<Record, UnfilledAllocator<Record>> records_;
    std::vector<uint32_t, UnfilledAllocator<uint32_t>> points_;
    size_t unusedCorners_ = 0;  // left behind by setPoints when a polygon's count changed

    // Interned texts (surface names and tag texts), text 0 the empty one.
    InternedTexts texts_;
    std::unordered_map<std::string, uint32_t> textIndex_;  // every text but the empty one
    uint32_t lastText_ = 0;  // neighbouring polygons mostly name the same text

    // Interned tag sets, set 0 the empty one: set s is
    // tagEntries_[tagSetStart_[s], tagSetStart_[s + 1]).
    std::vector<TagEntry> tagEntries_;
    std::vector<uint32_t> tagSetStart_;
    std::unordered_map<std::string, uint32_t> tagSetIndex_;  // a set's entries as bytes -> set, but the empty set
    uint32_t lastTagSet_ = 0;
};

// Inline: the host's calls read a polygon several times per corner, and most
// readers want only its points or its surface, so the compiler drops what a
// caller does not use.
inline std::span<const TagEntry> PolygonTable::tagSet(uint32_t set) const {
    return std::span<const TagEntry>(tagEntries_.data() + tagSetStart_[set], tagSetStart_[set + 1] - tagSetStart_[set]);
}

inline Polygon PolygonTable::operator[](size_t index) const {
    const Record& record = records_[index];
    return Polygon{record.type,
                   record.flags,
                   record.selected,
                   std::span<const uint32_t>(points_.data() + record.firstPoint, record.pointCount),
                   texts_[record.surface],
                   PolygonTags(tagSet(record.tags), &texts_)};
}

}  // namespace modeler
