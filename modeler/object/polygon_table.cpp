/*
 * Adds, edits and drops the polygons of a layer. The adding methods turn surface and tag texts
 * into numbers through internText and tagSetOf, give the point indices room at the end of points_,
 * and append records that refer to both. Lookups try the last result and the last polygon before
 * hashing a text or set, which matters for speed only. Interned sets are shared, so a tag change
 * leaves the old set alone and points one record at another set. Points that a polygon gives up
 * stay in points_ and are counted in unusedCorners_. addSlots must come before fillPolygons, which
 * writes into room that already exists.
 */
#include "modeler/object/polygon_table.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace modeler {

namespace {

// Few polygons carry more tags than this; more go through a vector.
constexpr size_t kCommonTagCount = 8;

// Interned sets are looked up by their entries' bytes.
std::string tagSetKey(std::span<const TagEntry> entries) {
    // A TagEntry is two uint32_t, so no padding bytes can make equal sets differ. The entries must
    // already be sorted by type, or one combination would get several keys.
    return std::string(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(TagEntry));
}

}  // namespace

const std::string& PolygonTags::at(uint32_t type) const {
    if (const std::string* found = text(type)) return *found;
    throw std::out_of_range("the polygon has no tag of that type");
}

std::map<uint32_t, std::string> PolygonTags::copy() const {
    std::map<uint32_t, std::string> tags;
    for (const auto& [type, text] : *this) tags.emplace(type, text);
    return tags;
}

bool operator==(const PolygonTags& a, const PolygonTags& b) {
    // Both sides ascend by type, so one walk in step compares them. Equal sizes are needed first,
    // as the loop checks only the end of a.
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if ((*x).type != (*y).type || (*x).text != (*y).text) return false;
    return true;
}

// Two zeros make set 0 the range [0, 0), so tagSet(0) works without a special case, even before
// any set is interned.
PolygonTable::PolygonTable() : tagSetStart_{0, 0} {}

void PolygonTable::reserve(size_t polygons, size_t corners) {
    records_.reserve(records_.size() + polygons);
    points_.reserve(points_.size() + corners);
}

uint32_t PolygonTable::internText(std::string_view text) {
    if (texts_[lastText_] == text) return lastText_;
    if (text.empty()) return lastText_ = 0;
    // Tags interned after a surface move lastText_ away from it, so the last polygon's surface
    // gets a try of its own before a string is built for the lookup.
    if (!records_.empty() && texts_[records_.back().surface] == text) return lastText_ = records_.back().surface;
    auto found = textIndex_.find(std::string(text));
    if (found == textIndex_.end()) {
        // The number is taken before the text is added: with only the empty text present size() is
        // 1, so the first real text becomes number 1.
        found = textIndex_.emplace(std::string(text), uint32_t(texts_.size())).first;
        texts_.add(text);
    }
    return lastText_ = found->second;
}

uint32_t PolygonTable::internTagSet(std::span<const TagEntry> sorted) {
    std::span<const TagEntry> last = tagSet(lastTagSet_);
    // Repeats of the last set return here without building a key. The empty set never enters the
    // index, which is why it is handled before the emplace.
    if (std::equal(last.begin(), last.end(), sorted.begin(), sorted.end())) return lastTagSet_;
    if (sorted.empty()) return lastTagSet_ = 0;
    // The new number is one less than the count of starts. From {0, 0} a first set of two entries
    // becomes set 1 and the starts become {0, 0, 2}, so set 1 is entries 0 and 1.
    auto [found, isNew] = tagSetIndex_.emplace(tagSetKey(sorted), uint32_t(tagSetStart_.size() - 1));
    if (isNew) {
        tagEntries_.insert(tagEntries_.end(), sorted.begin(), sorted.end());
        tagSetStart_.push_back(uint32_t(tagEntries_.size()));
    }
    return lastTagSet_ = found->second;
}

uint32_t PolygonTable::appendPoints(std::span<const uint32_t> points) {
    // Offsets are 32 bits, which 16 GB of point indices in one layer would pass.
    if (points_.size() + points.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("more than 4294967295 polygon corners in one layer");
    uint32_t first = uint32_t(points_.size());
    points_.insert(points_.end(), points.begin(), points.end());
    return first;
}

uint32_t PolygonTable::add(uint32_t type, std::span<const uint32_t> points, std::string_view surface,
                           std::span<const TextTag> tags, uint16_t flags, bool selected) {
    // A full table holds 4294967295 polygons, so the last index, 4294967294, still fits the
    // returned type.
    if (records_.size() >= std::numeric_limits<uint32_t>::max())
        throw std::length_error("more than 4294967295 polygons in one layer");
    Record record;
    record.type = type;
    record.pointCount = uint32_t(points.size());
    record.firstPoint = appendPoints(points);
    record.surface = internText(surface);
    record.flags = flags;
    record.selected = selected;
    if (!tags.empty()) record.tags = tagSetOf(tags);
    // Appended last because internText and tagSetOf read records_.back() as the previous polygon.
    records_.push_back(record);
    return uint32_t(records_.size() - 1);
}

void PolygonTable::addMany(uint32_t type, std::span<const uint32_t> pointCounts, std::span<const uint32_t> points,
                           std::string_view surface, std::span<const TextTag> tags) {
    // Without polygons nothing is interned and no points are appended.
    if (pointCounts.empty()) return;
    if (records_.size() + pointCounts.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("more than 4294967295 polygons in one layer");
    Record record;
    record.type = type;
    record.surface = internText(surface);
    if (!tags.empty()) record.tags = tagSetOf(tags);
    uint32_t first = appendPoints(points);
    for (uint32_t count : pointCounts) {
        record.firstPoint = first;
        record.pointCount = count;
        records_.push_back(record);
        // The counts must add up to points.size(), since each start follows from the counts alone:
        // with first 10 and counts 3 and 4, the polygons start at 10 and 13.
        first += count;
    }
}

PolygonTable::Slots PolygonTable::addSlots(uint32_t type, size_t polygons, size_t corners, std::string_view surface,
                                          std::span<const TextTag> tags) {
    if (records_.size() + polygons > std::numeric_limits<uint32_t>::max())
        throw std::length_error("more than 4294967295 polygons in one layer");
    if (points_.size() + corners > std::numeric_limits<uint32_t>::max())
        throw std::length_error("more than 4294967295 polygon corners in one layer");
    Slots first{uint32_t(records_.size()), uint32_t(points_.size())};
    if (polygons == 0) return first;
    Record record;
    record.type = type;
    record.surface = internText(surface);
    if (!tags.empty()) record.tags = tagSetOf(tags);
    // pointCount stays 0, so each new polygon reads as having no points until fillPolygons sets
    // its range.
    record.firstPoint = first.corner;
    records_.resize(records_.size() + polygons, record);
    points_.resize(points_.size() + corners);
    return first;
}

void PolygonTable::fillPolygons(Slots at, std::span<const uint32_t> pointCounts, std::span<const uint32_t> points) {
    // Only the given records and corners are written; no array grows and nothing is interned,
    // which lets threads fill separate ranges. From polygon 10, corner 40 with counts 3 and 4,
    // polygons 10 and 11 start at 40 and 43, and the next range begins at polygon 12, corner 47.
    Record* record = records_.data() + at.polygon;
    uint32_t first = at.corner;
    for (uint32_t count : pointCounts) {
        record->firstPoint = first;
        record->pointCount = count;
        ++record;
        first += count;
    }
    std::copy(points.begin(), points.end(), points_.begin() + at.corner);
}

std::array<PolygonTable::Spare, 2> PolygonTable::spareMemory() {
    return {Spare{records_.data() + records_.size(), (records_.capacity() - records_.size()) * sizeof(Record)},
            Spare{points_.data() + points_.size(), (points_.capacity() - points_.size()) * sizeof(uint32_t)}};
}

// A reader gives each polygon its tags as texts, mostly those of the polygon
// before: they are compared with that polygon's set first, which spares
// looking up each text.
uint32_t PolygonTable::tagSetOf(std::span<const TextTag> tags) {
    // Sorted by type in place, without allocating for the few tags a polygon
    // has (a reader adds millions): an insertion sort, whose equal types keep
    // their order, then the last text of each type.
    TextTag commonTags[kCommonTagCount];
    TagEntry commonEntries[kCommonTagCount];
    std::vector<TextTag> manyTags;
    std::vector<TagEntry> manyEntries;
    TextTag* sorted = commonTags;
    TagEntry* entries = commonEntries;
    if (tags.size() > kCommonTagCount) {
        manyTags.resize(tags.size());
        manyEntries.resize(tags.size());
        sorted = manyTags.data();
        entries = manyEntries.data();
    }
    size_t count = 0;
    for (const TextTag& tag : tags) {
        size_t at = count++;
        // The strict comparison keeps equal types in the order given, which the next loop relies
        // on to find the last text.
        for (; at > 0 && sorted[at - 1].type > tag.type; --at) sorted[at] = sorted[at - 1];
        sorted[at] = tag;
    }
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
        // Tags 5 "a", 2 "b", 5 "c" sort to 2 "b", 5 "a", 5 "c" and leave 2 "b", 5 "c". kept never
        // passes k, so packing in place overwrites no tag still to be read.
        if (k + 1 < count && sorted[k + 1].type == sorted[k].type) continue;
        sorted[kept++] = sorted[k];
    }
    auto sameAsSet = [&](uint32_t set) {
        std::span<const TagEntry> given = tagSet(set);
        if (given.size() != kept) return false;
        for (size_t k = 0; k < kept; ++k)
            if (given[k].type != sorted[k].type || texts_[given[k].text] != sorted[k].text) return false;
        return true;
    };
    if (!records_.empty() && sameAsSet(records_.back().tags)) return records_.back().tags;
    // Texts are interned only once the previous polygon's set has failed to match.
    for (size_t k = 0; k < kept; ++k) entries[k] = TagEntry{sorted[k].type, internText(sorted[k].text)};
    return internTagSet(std::span<const TagEntry>(entries, kept));
}

uint32_t PolygonTable::add(const NewPolygon& polygon) {
    std::vector<TextTag> tags;
    tags.reserve(polygon.tags.size());
    // The views point into polygon.tags, which outlives the call; binding by reference avoids
    // viewing a temporary copy.
    for (const auto& [type, text] : polygon.tags) tags.push_back(TextTag{type, text});
    return add(polygon.type, polygon.points, polygon.surface, tags, polygon.flags, polygon.selected);
}

void PolygonTable::setSurface(size_t index, std::string_view surface) { records_[index].surface = internText(surface); }

void PolygonTable::setTag(size_t index, uint32_t type, std::string_view text) {
    // An empty text is number 0 and still makes a tag; only the null pointer from removeTag drops
    // one.
    uint32_t id = internText(text);
    changeTag(index, type, &id);
}

void PolygonTable::removeTag(size_t index, uint32_t type) { changeTag(index, type, nullptr); }

// The polygon's set with the tag of `type` given `text` (or dropped when
// null), interned.
void PolygonTable::changeTag(size_t index, uint32_t type, const uint32_t* text) {
    std::span<const TagEntry> current = tagSet(records_[index].tags);
    TagEntry common[kCommonTagCount + 1];
    std::vector<TagEntry> many;
    TagEntry* changed = common;
    // Below eight entries the result has at most eight, which fits the local array. The copy also
    // keeps the shared set unchanged.
    if (current.size() >= kCommonTagCount) {
        many.resize(current.size() + 1);
        changed = many.data();
    }
    size_t count = 0;
    bool placed = false;
    for (const TagEntry& entry : current) {
        // The first entry not below the type marks the place. Setting 5 in a set of types 2 and 7
        // puts it before 7; setting 7 replaces that entry. Removing an absent type copies
        // everything, so the same set is found again.
        if (!placed && entry.type >= type) {
            placed = true;
            if (text) changed[count++] = TagEntry{type, *text};
            if (entry.type == type) continue;
        }
        changed[count++] = entry;
    }
    if (!placed && text) changed[count++] = TagEntry{type, *text};
    records_[index].tags = internTagSet(std::span<const TagEntry>(changed, count));
}

void PolygonTable::setPoints(size_t index, std::span<const uint32_t> points) {
    // The reference survives appendPoints, which grows points_ and not records_.
    Record& record = records_[index];
    if (points.size() == record.pointCount) {
        std::copy(points.begin(), points.end(), points_.begin() + record.firstPoint);
        return;
    }
    // A list of another length goes to the end; the old one stays unused.
    unusedCorners_ += record.pointCount;
    record.firstPoint = appendPoints(points);
    record.pointCount = uint32_t(points.size());
}

void PolygonTable::keepFirst(size_t count) {
    if (count >= records_.size()) return;
    // The dropped polygons' corners, texts and tag sets stay stored; counting the corners here
    // keeps cornerCount() right.
    for (size_t i = count; i < records_.size(); ++i) unusedCorners_ += records_[i].pointCount;
    records_.resize(count);
}

}  // namespace modeler
