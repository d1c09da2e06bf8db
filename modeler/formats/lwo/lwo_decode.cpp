#include "modeler/formats/lwo/lwo_decode.h"

#include <algorithm>
#include <optional>

#include "modeler/formats/common/file_threads.h"
#include "modeler/system/fresh_pages.h"

namespace modeler {

namespace {

constexpr size_t kRangeBytes = size_t(256) << 10;

size_t recordsPerRange(const LwoDecoding& decoding, size_t recordBytes) {
    size_t bytes = decoding.rangeBytes ? decoding.rangeBytes : kRangeBytes;
    return std::max<size_t>(1, bytes / recordBytes);
}

// A large chunk's records are walked on one thread before the ranges are
// read on all: its pages of a mapped file are mapped on all first, so that
// the walk does not take their faults alone.
void mapChunkNow(const unsigned char* d, size_t size, const LwoDecoding& decoding) {
    constexpr size_t kSlice = size_t(2) << 20;
    if (size < 2 * kSlice || decoding.threads <= 1) return;
    forEachOnFileThreads(decoding.threads, (size + kSlice - 1) / kSlice, [&](size_t k) {
        mapPagesNow(d + k * kSlice, std::min(kSlice, size - k * kSlice));
    });
}

// The bytes of the VX at `at`, or 0 when the data ends inside it.
size_t vxSize(const unsigned char* d, size_t at, size_t size) {
    if (size - at < 2) return 0;
    size_t used = d[at] == 0xFF ? 4 : 2;
    return size - at < used ? 0 : used;
}

struct RangeStart {
    size_t at = 0;       // byte
    size_t record = 0;   // its first record's number
    size_t corner = 0;   // polygons: its first polygon's first corner
};

// Where the records from `first` on can be walked to, cut into ranges.
struct RecordWalk {
    std::vector<RangeStart> ranges;
    size_t records = 0;  // walked whole
    size_t corners = 0;
};

// `step(at, &corners)`: the bytes of the record at `at` (adding its
// corners), or 0 where it cannot be walked.
template <class Step>
RecordWalk walkRecords(size_t first, size_t size, size_t perRange, Step step) {
    RecordWalk walk;
    size_t corners = 0;
    for (size_t at = first, left = 0; at < size; --left) {
        if (left == 0) {
            walk.ranges.push_back(RangeStart{at, walk.records, corners});
            left = perRange;
        }
        size_t used = step(at, &corners);
        if (used == 0) break;
        at += used;
        walk.corners = corners;
        ++walk.records;
    }
    return walk;
}

// Runs read(k, start, endRecord, last) for every range on the threads; the
// first range's fault, if any. The last range reads to the data's end.
template <class Read>
bool readRanges(const RecordWalk& walk, const LwoDecoding& decoding, std::string* fault, Read read) {
    std::vector<std::optional<std::string>> faults(walk.ranges.size());
    forEachOnFileThreads(decoding.threads, walk.ranges.size(), [&](size_t k) {
        bool last = k + 1 == walk.ranges.size();
        size_t endRecord = last ? walk.records : walk.ranges[k + 1].record;
        std::string found;
        if (!read(k, walk.ranges[k], endRecord, last, &found)) faults[k] = std::move(found);
    });
    for (std::optional<std::string>& found : faults)
        if (found) {
            *fault = std::move(*found);
            return false;
        }
    return true;
}

}  // namespace

bool decodeLwoPoints(const unsigned char* d, size_t count, std::vector<Point>* points, const LwoDecoding& decoding) {
    const size_t first = points->size();
    points->reserve(first + count);
    prepareFreshMemory(decoding.threads, points->data() + first, count * sizeof(Point));
    points->resize(first + count);
    const size_t per = recordsPerRange(decoding, 12);
    const size_t ranges = (count + per - 1) / per;
    std::vector<char> signalling(ranges, 0);
    Point* to = points->data() + first;
    forEachOnFileThreads(decoding.threads, ranges, [&](size_t k) {
        size_t end = std::min(count, (k + 1) * per);
        bool found = false;
        for (size_t i = k * per; i < end; ++i) {
            const unsigned char* p = d + 12 * i;
            for (int c = 0; c < 3; ++c) {
                uint32_t bits = readU4(p + 4 * c);
                found |= (bits & 0x7FC00000u) == 0x7F800000u && (bits & 0x003FFFFFu) != 0;
            }
            to[i].position = Vec3{readF4(p), readF4(p + 4), readF4(p + 8)};
        }
        signalling[k] = found;
    });
    return std::find(signalling.begin(), signalling.end(), 1) != signalling.end();
}

bool decodeLwoPolygons(const unsigned char* d, size_t size, uint32_t type, uint32_t points, PolygonTable* polygons,
                       const LwoDecoding& decoding, bool* shortestIndices, std::string* fault) {
    mapChunkNow(d, size, decoding);
    // The walk stops where reading in order fails for the record's shape:
    // a count of none, or vertices past the end.
    RecordWalk walk = walkRecords(4, size, recordsPerRange(decoding, 10), [&](size_t at, size_t* corners) -> size_t {
        if (size - at < 2) return 0;
        size_t count = readU2(d + at) & kLwoMostPolygonVertices;
        size_t from = at;
        at += 2;
        if (count == 0 || count * 2 > size - at) return 0;
        if (count * 4 <= size - at) {
            // Room for every vertex at its widest: no end to watch for.
            for (size_t k = 0; k < count; ++k) at += d[at] == 0xFF ? 4 : 2;
        } else {
            for (size_t k = 0; k < count; ++k) {
                size_t used = vxSize(d, at, size);
                if (used == 0) return 0;
                at += used;
            }
        }
        *corners += count;
        return at - from;
    });
    PolygonTable::Appended appended = polygons->appendUnfilled(
        walk.records, walk.corners, [&](void* room, size_t bytes) { prepareFreshMemory(decoding.threads, room, bytes); });
    std::vector<char> shortest(walk.ranges.size(), 1);
    bool read = readRanges(walk, decoding, fault,
                           [&](size_t k, const RangeStart& start, size_t endRecord, bool last, std::string* found) {
        size_t at = start.at, corner = start.corner;
        bool shortestHere = true;
        auto failAt = [&](size_t polygon, const std::string& reason) {
            *found = "polygon " + std::to_string(polygon) + reason;
            return false;
        };
        for (size_t polygon = start.record; last ? at < size : polygon < endRecord; ++polygon) {
            if (size - at < 2) {
                *found = "ends inside the vertex count of polygon " + std::to_string(polygon);
                return false;
            }
            uint16_t word = readU2(d + at);
            at += 2;
            uint32_t count = word & kLwoMostPolygonVertices;
            // A polygon costs the object far more than its two bytes: one
            // without vertices, which is nothing, would let a small file
            // fill the memory.
            if (count == 0) return failAt(polygon, " has no vertices");
            auto tooMany = [&] { return " has more vertices (" + std::to_string(count) + ") than the chunk holds"; };
            if (size_t(count) * 2 > size - at) return failAt(polygon, tooMany());
            // The walk took every polygon whose vertices fit; one past them
            // fails before its end, and has no room.
            const bool store = polygon < walk.records;
            uint32_t* to = appended.points.data() + corner;
            for (uint32_t v = 0; v < count; ++v) {
                uint32_t index;
                size_t used = readVx(d + at, size - at, &index);
                if (used == 0) return failAt(polygon, tooMany());
                if (index >= points)
                    return failAt(polygon, " names point " + std::to_string(index) + ", past the layer's " +
                                               std::to_string(points) + " points");
                if (store) to[v] = index;
                shortestHere &= used == (index < 0xFF00 ? 2u : 4u);
                at += used;
            }
            if (!store) continue;  // not reached: the walk stopped at it for a reason found above
            polygons->setAppended(appended.firstPolygon + polygon, type, uint16_t(word >> 10),
                                  uint32_t(appended.firstCorner + corner), count);
            corner += count;
        }
        shortest[k] = shortestHere;
        return true;
    });
    *shortestIndices = std::find(shortest.begin(), shortest.end(), 0) == shortest.end();
    return read;
}

bool readLwoPolygonTags(const unsigned char* d, size_t size, uint32_t type, uint32_t first, uint32_t count,
                        const LwoTagTable& tags, PolygonTable* polygons, const LwoDecoding& decoding,
                        bool* inWriterOrder, std::string* fault) {
    mapChunkNow(d, size, decoding);
    RecordWalk walk = walkRecords(4, size, recordsPerRange(decoding, 4), [&](size_t at, size_t*) -> size_t {
        // Room for the pair at its widest: no end to watch for.
        if (size - at >= 6) return d[at] == 0xFF ? 6 : 4;
        size_t used = vxSize(d, at, size);
        return used == 0 || size - at - used < 2 ? 0 : used + 2;
    });
    // Per range: its polygons rising (so that no two pairs name one
    // polygon), its first and last, and the texts it names.
    struct Seen {
        bool rising = true;
        bool shortest = true;  // every polygon in the VX the writer gives it
        uint32_t low = 0, high = 0;
        std::vector<uint16_t> texts;
    };
    std::vector<Seen> seen(walk.ranges.size());
    auto walkPairs = [&](const RangeStart& start, size_t endRecord, bool last, auto&& pair) {
        size_t at = start.at;
        for (size_t k = start.record; last ? at < size : k < endRecord; ++k) {
            uint32_t polygon = 0;
            size_t used = readVx(d + at, size - at, &polygon);
            bool whole = used != 0 && size - at - used >= 2;
            uint16_t tag = whole ? readU2(d + at + used) : 0;
            if (!pair(whole, polygon, tag, used == (polygon < 0xFF00 ? 2u : 4u))) return false;
            at += used + 2;
        }
        return true;
    };
    bool checked = readRanges(walk, decoding, fault,
                              [&](size_t k, const RangeStart& start, size_t endRecord, bool last, std::string* found) {
        Seen& mine = seen[k];
        bool any = false;
        return walkPairs(start, endRecord, last, [&](bool whole, uint32_t polygon, uint16_t tag, bool shortest) {
            if (!whole) {
                *found = "ends inside a (polygon, tag) pair";
                return false;
            }
            if (polygon >= count) {
                *found = "polygon " + std::to_string(polygon) + " is past the " + std::to_string(count) +
                         " polygons of the POLS before it";
                return false;
            }
            if (tag >= tags.texts.size()) {
                *found = "tag " + std::to_string(tag) + " is past the " + std::to_string(tags.texts.size()) +
                         " texts of TAGS";
                return false;
            }
            if (!any) mine.low = polygon;
            else mine.rising &= polygon > mine.high;
            mine.high = polygon;
            mine.shortest &= shortest;
            any = true;
            if (mine.texts.empty() || mine.texts.back() != tag) mine.texts.push_back(tag);
            return true;
        });
    });
    if (!checked) return false;
    bool rising = true, any = false;
    uint32_t high = 0;
    *inWriterOrder = true;
    for (const Seen& range : seen) {
        if (range.texts.empty()) continue;
        rising &= range.rising && (!any || range.low > high);
        high = range.high;
        any = true;
        *inWriterOrder &= range.shortest;
        // The writer names a text by its first index, and gives no pair for
        // a polygon on the default surface.
        for (uint16_t tag : range.texts)
            *inWriterOrder &= tags.find(tags.texts[tag]) == tag && (type != kLwoSurfaceTag || !tags.texts[tag].empty());
    }
    *inWriterOrder &= rising;
    // Each polygon named once: the pairs are given on the threads, each
    // range its own polygons.
    if (!rising || type != kLwoSurfaceTag) {
        // In order, as the file has them.
        RangeStart whole{4, 0, 0};
        walkPairs(whole, 0, true, [&](bool, uint32_t polygon, uint16_t tag, bool) {
            if (type == kLwoSurfaceTag) polygons->setSurface(first + polygon, tags.texts[tag]);
            else polygons->setTag(first + polygon, type, tags.texts[tag]);
            return true;
        });
        return true;
    }
    std::vector<uint32_t> numbers(tags.texts.size(), UINT32_MAX);
    for (Seen& range : seen)
        for (uint16_t tag : range.texts)
            if (numbers[tag] == UINT32_MAX) numbers[tag] = polygons->surfaceNumber(tags.texts[tag]);
    forEachOnFileThreads(decoding.threads, walk.ranges.size(), [&](size_t k) {
        bool last = k + 1 == walk.ranges.size();
        size_t endRecord = last ? walk.records : walk.ranges[k + 1].record;
        walkPairs(walk.ranges[k], endRecord, last, [&](bool, uint32_t polygon, uint16_t tag, bool) {
            polygons->setSurfaceNumber(first + polygon, numbers[tag]);
            return true;
        });
    });
    return true;
}

bool checkLwoMapEntries(const unsigned char* d, size_t size, size_t first, uint16_t dimension, bool perCorner,
                        uint32_t points, const Layer& layer, uint32_t run, uint32_t count,
                        const LwoDecoding& decoding, bool* onTheirPolygons, bool* inWriterOrder, std::string* fault,
                        std::vector<size_t>* rangeStarts) {
    mapChunkNow(d, size, decoding);
    const size_t values = size_t(dimension) * 4;
    RecordWalk walk =
        walkRecords(first, size, recordsPerRange(decoding, 2 + values + (perCorner ? 2 : 0)), [&](size_t at, size_t*) {
            // Room for the entry at its widest: no end to watch for.
            if (size - at >= 8 + values) {
                size_t used = d[at] == 0xFF ? 4 : 2;
                if (perCorner) used += d[at + used] == 0xFF ? 4 : 2;
                return used + values;
            }
            size_t used = vxSize(d, at, size);
            if (used == 0) return size_t(0);
            if (perCorner) {
                size_t polygon = vxSize(d, at + used, size);
                if (polygon == 0) return size_t(0);
                used += polygon;
            }
            return size - at - used < values ? 0 : used + values;
        });
    std::vector<char> onPolygons(walk.ranges.size(), 1);
    // Per range: its points rising in the writer's VX (and no signalling
    // NaN), its first and last.
    struct Order {
        bool rising = true;
        uint32_t low = 0, high = 0;
    };
    std::vector<Order> orders(walk.ranges.size());
    bool checked = readRanges(walk, decoding, fault,
                              [&](size_t k, const RangeStart& start, size_t endRecord, bool last, std::string* found) {
        size_t at = start.at;
        Order& order = orders[k];
        for (size_t entry = start.record; last ? at < size : entry < endRecord; ++entry) {
            uint32_t point, polygon = 0;
            size_t used = readVx(d + at, size - at, &point);
            if (used == 0) {
                *found = "ends inside an entry";
                return false;
            }
            at += used;
            if (entry == start.record) order.low = point;
            else order.rising &= point > order.high;
            order.rising &= used == (point < 0xFF00 ? 2u : 4u);
            order.high = point;
            if (point >= points) {
                *found = "point " + std::to_string(point) + " is past the layer's " + std::to_string(points) + " points";
                return false;
            }
            if (perCorner) {
                used = readVx(d + at, size - at, &polygon);
                if (used == 0) {
                    *found = "ends inside an entry";
                    return false;
                }
                at += used;
                if (polygon >= count) {
                    *found = "polygon " + std::to_string(polygon) + " is past the " + std::to_string(count) +
                             " polygons of the POLS before it";
                    return false;
                }
                std::span<const uint32_t> corners = layer.polygons[run + polygon].points;
                if (std::find(corners.begin(), corners.end(), point) == corners.end()) onPolygons[k] = 0;
            }
            if (size - at < values) {
                *found = "ends inside an entry";
                return false;
            }
            // A signalling NaN may not come back from the table bit for bit.
            for (size_t v = 0; v < values && order.rising; v += 4) {
                uint32_t bits = readU4(d + at + v);
                order.rising = (bits & 0x7FC00000u) != 0x7F800000u || (bits & 0x003FFFFFu) == 0;
            }
            at += values;
        }
        return true;
    });
    if (rangeStarts) {
        rangeStarts->clear();
        for (const RangeStart& start : walk.ranges) rangeStarts->push_back(start.at);
    }
    *onTheirPolygons = std::find(onPolygons.begin(), onPolygons.end(), 0) == onPolygons.end();
    *inWriterOrder = !perCorner;
    for (size_t k = 0; k < orders.size(); ++k)
        *inWriterOrder &= orders[k].rising && (k == 0 || orders[k].low > orders[k - 1].high);
    return checked;
}

size_t findLwoPointParts(const unsigned char* d, size_t size, uint16_t dimension, const std::vector<size_t>& rangeStarts,
                         uint32_t part, std::vector<size_t>* starts, const LwoDecoding& decoding) {
    const size_t values = size_t(dimension) * 4;
    const size_t ranges = rangeStarts.size();
    std::fill(starts->begin(), starts->end(), size);
    // Each range gives the parts begun by its entries after its first; the
    // parts begun by a range's first entry follow from the point the range
    // before ended on. The points rise, so no two ranges give one part.
    std::vector<uint32_t> low(ranges), high(ranges);
    std::vector<size_t> entries(ranges, 0);
    forEachOnFileThreads(decoding.threads, ranges, [&](size_t k) {
        size_t end = k + 1 == ranges ? size : rangeStarts[k + 1];
        size_t at = rangeStarts[k], count = 0;
        uint32_t before = 0;
        while (at < end) {
            uint32_t point = 0;
            size_t used = readVx(d + at, size - at, &point);
            if (count == 0) low[k] = point;
            else
                for (size_t p = size_t(before) / part + 1; p <= point / part && p < starts->size(); ++p)
                    (*starts)[p] = at;
            before = point;
            ++count;
            at += used + values;
        }
        high[k] = before;
        entries[k] = count;
    });
    size_t count = 0;
    for (size_t k = 0; k < ranges; ++k) {
        size_t from = k == 0 ? 0 : size_t(high[k - 1]) / part + 1;
        for (size_t p = from; p <= low[k] / part && p < starts->size(); ++p) (*starts)[p] = rangeStarts[k];
        count += entries[k];
    }
    return count;
}

}  // namespace modeler
