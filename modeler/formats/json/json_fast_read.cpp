#include "modeler/formats/json/json_fast_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/lw_types.h"
#include "modeler/formats/common/file_threads.h"
#include "modeler/object/name_index.h"
#include "modeler/object/object_texts.h"
#include "modeler/system/work_progress.h"

namespace modeler {

namespace {

// --- Tokens ------------------------------------------------------------------
// Each reader takes its token at `p` and moves past it, or returns false.

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

void skipSpace(const char*& p, const char* end) {
    while (p < end && isSpace(*p)) ++p;
}

bool take(const char*& p, const char* end, char c) {
    skipSpace(p, end);
    if (p == end || *p != c) return false;
    ++p;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A JSON number as the full reader's library reads it: a whole number is a
// 64-bit integer turned into a double (so "-0" is 0), the rest the double
// nearest the text. Numbers beyond a double, or so small they underflow,
// are left to the full reader.
bool readNumber(const char*& p, const char* end, double* value) {
    skipSpace(p, end);
    const char* start = p;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p == end || !isDigit(*p)) return false;
    bool zero = *p == '0';
    if (zero) ++p;
    else
        while (p < end && isDigit(*p)) ++p;
    bool whole = true;
    if (p < end && *p == '.') {
        whole = false;
        ++p;
        if (p == end || !isDigit(*p)) return false;
        while (p < end && isDigit(*p)) ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        whole = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !isDigit(*p)) return false;
        while (p < end && isDigit(*p)) ++p;
    }
    if (whole && negative && zero) return *value = 0.0, true;
    auto [stop, problem] = std::from_chars(start, p, *value);
    if (problem != std::errc() || stop != p) return false;
    if (*value == 0.0 && !zero) return false;  // underflow: the full reader's business
    return true;
}

// A non-negative whole number, as the readers of indices take it.
bool readIndex(const char*& p, const char* end, uint64_t* value) {
    skipSpace(p, end);
    const char* start = p;
    while (p < end && isDigit(*p)) ++p;
    if (p == start || (*start == '0' && p - start > 1)) return false;
    if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
    auto [stop, problem] = std::from_chars(start, p, *value);
    return problem == std::errc() && stop == p;
}

bool readIndex32(const char*& p, const char* end, uint32_t* value) {
    uint64_t wide = 0;
    if (!readIndex(p, end, &wide) || wide > std::numeric_limits<uint32_t>::max()) return false;
    *value = uint32_t(wide);
    return true;
}

// The length of the well-formed UTF-8 character at `p` of two to four
// bytes (the Unicode standard's table, as the library checks it), or 0.
size_t utf8Length(const unsigned char* p, const unsigned char* end) {
    auto in = [&](size_t k, unsigned char low, unsigned char high) {
        return p + k < end && p[k] >= low && p[k] <= high;
    };
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (c == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (c == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// A text without escapes: its bytes are its value. `ascii`: printable
// ASCII only (keys and types), else any UTF-8.
bool readText(const char*& p, const char* end, std::string_view* text, bool ascii) {
    if (!take(p, end, '"')) return false;
    const char* start = p;
    while (p < end && *p != '"') {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '\\') return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t length = ascii ? 0
                              : utf8Length(reinterpret_cast<const unsigned char*>(p),
                                           reinterpret_cast<const unsigned char*>(end));
        if (length == 0) return false;
        p += length;
    }
    if (p == end) return false;
    *text = std::string_view(start, size_t(p - start));
    ++p;
    return true;
}

bool readBool(const char*& p, const char* end, bool* value) {
    skipSpace(p, end);
    if (end - p >= 4 && std::memcmp(p, "true", 4) == 0) return p += 4, *value = true, true;
    if (end - p >= 5 && std::memcmp(p, "false", 5) == 0) return p += 5, *value = false, true;
    return false;
}

// --- The long lists' elements -------------------------------------------------

struct PointsChunk {
    std::vector<Vec3> points;
};

bool readPoint(const char*& p, const char* end, PointsChunk& chunk) {
    Vec3 v;
    if (!take(p, end, '[') || !readNumber(p, end, &v.x) || !take(p, end, ',') || !readNumber(p, end, &v.y) ||
        !take(p, end, ',') || !readNumber(p, end, &v.z) || !take(p, end, ']'))
        return false;
    chunk.points.push_back(v);
    return true;
}

struct IndexChunk {
    std::vector<uint64_t> indices;
};

bool readSelected(const char*& p, const char* end, IndexChunk& chunk) {
    uint64_t index = 0;
    if (!readIndex(p, end, &index)) return false;
    chunk.indices.push_back(index);
    return true;
}

// A chunk's polygons in runs that the table takes in one call each: one
// type, surface and tags, no flags (a polygon with flags is a run of its
// own). Texts are kept by the chunk, so that nothing refers to the file's
// text once the chunk is read.
struct ChunkTag {
    uint32_t type = 0;
    uint32_t text = 0;  // into the chunk's texts
    friend bool operator==(const ChunkTag&, const ChunkTag&) = default;
};

struct PolygonRun {
    uint32_t type = kTypeFACE;
    uint32_t surface = 0;  // into the chunk's texts
    uint32_t firstTag = 0, tagCount = 0;
    uint32_t polygons = 0;
    uint16_t flags = 0;
};

struct PolygonsChunk {
    std::vector<uint32_t> counts;  // each polygon's point count
    std::vector<uint32_t> points;
    std::vector<PolygonRun> runs;
    std::vector<ChunkTag> tags;
    std::vector<uint32_t> selected;  // the chunk's selected polygons, counted from its first
    std::vector<std::string> texts;  // the distinct surface and tag texts
    uint32_t mostPoint = 0;          // the highest point index

    // While the chunk is read: the texts by their bytes in the file, the
    // type and text last found, a polygon's tags.
    std::unordered_map<std::string_view, uint32_t> textIndex;
    std::string_view lastText, lastTypeText;
    uint32_t lastTextIndex = 0, lastType = 0;
    std::vector<std::pair<uint32_t, std::string_view>> pendingTags;

    uint32_t intern(std::string_view text) {
        if (!texts.empty() && text == lastText) return lastTextIndex;
        auto [found, isNew] = textIndex.emplace(text, uint32_t(texts.size()));
        if (isNew) texts.emplace_back(text);
        lastText = text;
        return lastTextIndex = found->second;
    }
};

bool readType(const char*& p, const char* end, PolygonsChunk& chunk, uint32_t* type) {
    std::string_view text;
    if (!readText(p, end, &text, true)) return false;
    if (text.empty() || text != chunk.lastTypeText) {
        std::optional<uint32_t> known = typeFromText(std::string(text));
        if (!known) return false;
        chunk.lastTypeText = text, chunk.lastType = *known;
    }
    *type = chunk.lastType;
    return true;
}

bool readTags(const char*& p, const char* end, PolygonsChunk& chunk) {
    if (!take(p, end, '{')) return false;
    chunk.pendingTags.clear();
    if (take(p, end, '}')) return true;
    do {
        std::string_view key, text;
        if (!readText(p, end, &key, true) || !take(p, end, ':') || !readText(p, end, &text, false)) return false;
        std::optional<uint32_t> type = typeFromText(std::string(key));
        if (!type) return false;
        for (const auto& [seen, unused] : chunk.pendingTags)
            if (seen == *type) return false;  // the same key twice: the full reader names it
        chunk.pendingTags.emplace_back(*type, text);
    } while (take(p, end, ','));
    return take(p, end, '}');
}

bool readPolygon(const char*& p, const char* end, PolygonsChunk& chunk) {
    if (!take(p, end, '{')) return false;
    const size_t firstPoint = chunk.points.size();
    uint32_t type = kTypeFACE;
    std::string_view surface;
    uint64_t flags = 0;
    bool selected = false;
    chunk.pendingTags.clear();
    constexpr unsigned kType = 1, kPoints = 2, kSurface = 4, kSelected = 8, kFlags = 16, kTags = 32;
    unsigned seen = 0;
    do {
        std::string_view key;
        if (!readText(p, end, &key, true) || !take(p, end, ':')) return false;
        unsigned which = key == "type"       ? kType
                         : key == "points"   ? kPoints
                         : key == "surface"  ? kSurface
                         : key == "selected" ? kSelected
                         : key == "flags"    ? kFlags
                         : key == "tags"     ? kTags
                                             : 0;
        if (which == 0 || (seen & which)) return false;
        seen |= which;
        bool ok = false;
        switch (which) {
        case kType: ok = readType(p, end, chunk, &type); break;
        case kPoints:
            if (!take(p, end, '[')) return false;
            do {
                uint32_t index = 0;
                if (!readIndex32(p, end, &index)) return false;
                chunk.points.push_back(index);
                chunk.mostPoint = std::max(chunk.mostPoint, index);
            } while (take(p, end, ','));
            ok = take(p, end, ']');
            break;
        case kSurface: ok = readText(p, end, &surface, false); break;
        case kSelected: ok = readBool(p, end, &selected); break;
        case kFlags: ok = readIndex(p, end, &flags) && flags <= 0x3F; break;
        case kTags: ok = readTags(p, end, chunk); break;
        }
        if (!ok) return false;
    } while (take(p, end, ','));
    if (!take(p, end, '}') || !(seen & kPoints) || !(seen & kSurface)) return false;
    const size_t pointCount = chunk.points.size() - firstPoint;
    if (pointCount == 0) return false;

    const uint32_t surfaceText = chunk.intern(surface);
    const size_t firstTag = chunk.tags.size();
    for (const auto& [tagType, text] : chunk.pendingTags) chunk.tags.push_back({tagType, chunk.intern(text)});
    const size_t tagCount = chunk.tags.size() - firstTag;
    PolygonRun* last = chunk.runs.empty() ? nullptr : &chunk.runs.back();
    const bool sameRun = last && last->flags == 0 && flags == 0 && last->type == type && last->surface == surfaceText &&
                         last->tagCount == tagCount &&
                         std::equal(chunk.tags.begin() + ptrdiff_t(last->firstTag),
                                    chunk.tags.begin() + ptrdiff_t(last->firstTag + last->tagCount),
                                    chunk.tags.begin() + ptrdiff_t(firstTag));
    if (sameRun) {
        chunk.tags.resize(firstTag);
        ++last->polygons;
    } else {
        chunk.runs.push_back({type, surfaceText, uint32_t(firstTag), uint32_t(tagCount), 1, uint16_t(flags)});
    }
    if (selected) chunk.selected.push_back(uint32_t(chunk.counts.size()));
    chunk.counts.push_back(uint32_t(pointCount));
    return true;
}

// A map value's entry: its indices, then up to three values.
struct ValueEntry {
    uint32_t index[3] = {};
    Float3 value{};
    uint32_t values = 0;
};

struct ValuesChunk {
    std::vector<ValueEntry> entries;
};

bool readFloat(const char*& p, const char* end, float* value) {
    skipSpace(p, end);
    if (p < end && *p == '"') {
        std::string_view text;
        if (!readText(p, end, &text, true)) return false;
        if (text == "NaN") return *value = std::numeric_limits<float>::quiet_NaN(), true;
        if (text == "Infinity") return *value = std::numeric_limits<float>::infinity(), true;
        if (text == "-Infinity") return *value = -std::numeric_limits<float>::infinity(), true;
        return false;
    }
    double number = 0;
    if (!readNumber(p, end, &number)) return false;
    const double limit = double(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
    if (std::fabs(number) >= limit) return false;
    *value = float(number);
    return true;
}

template <size_t Indices>
bool readValueEntry(const char*& p, const char* end, ValuesChunk& chunk) {
    ValueEntry entry;
    if (!take(p, end, '[')) return false;
    for (size_t k = 0; k < Indices; ++k)
        if ((k && !take(p, end, ',')) || !readIndex32(p, end, &entry.index[k])) return false;
    while (take(p, end, ',')) {
        if (entry.values == 3 || !readFloat(p, end, &entry.value[entry.values])) return false;
        ++entry.values;
    }
    if (!take(p, end, ']')) return false;
    chunk.entries.push_back(entry);
    return true;
}

// --- Long lists in chunks -------------------------------------------------------

constexpr size_t kChunkBytes = size_t(1) << 20;

// Where a chunk may start after `from`: an element's opening `opener` first
// on a line, after the comma that ends the element before it. A line break
// is never inside a text, so neither is the comma before it.
// Looks no further than `end` (a list on one line is read in one piece).
const char* nextStart(const char* from, const char* end, char opener) {
    const char* p = from;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd) return nullptr;
        const char* before = lineEnd;
        while (before > from && isSpace(before[-1])) --before;
        const char* start = lineEnd;
        skipSpace(start, end);
        if (before > from && before[-1] == ',' && start < end && *start == opener) return start;
        p = lineEnd + 1;
    }
    return nullptr;
}

enum class ChunkEnd { Broken, Continues, Closes };

// Elements from `begin` (just after the list's `[`, or an element's start)
// until the chunk's end `stop` (a start of the next chunk; null: none) or
// the list's `]`, whose end goes to `closed`.
template <class Chunk, class ReadElement>
ChunkEnd readChunk(const char* begin, const char* stop, const char* end, bool first, ReadElement readElement,
                   Chunk& chunk, const char** closed) {
    const char* p = begin;
    if (first && take(p, end, ']')) return *closed = p, ChunkEnd::Closes;
    for (;;) {
        if (!readElement(p, end, chunk)) return ChunkEnd::Broken;
        if (take(p, end, ']')) return *closed = p, ChunkEnd::Closes;
        if (!take(p, end, ',')) return ChunkEnd::Broken;
        skipSpace(p, end);
        if (stop && p == stop) return ChunkEnd::Continues;
        if (stop && p > stop) return ChunkEnd::Broken;
    }
}

// The list whose `[` is at `open`, read in chunks of about `chunkBytes` a
// thread at a time (`opener` 0: in one piece); the end of its `]` goes to
// `closed`. The chunks are cut a batch at a time, as far as the list is
// not known to end.
struct Reading {
    unsigned threads = 1;
    size_t chunkBytes = kChunkBytes;
    // Told, after each batch, where the text yet to be read starts.
    const std::function<void(const char* from)>* consumed = nullptr;
};

template <class Chunk, class ReadElement>
bool readLongList(const char* open, const char* end, char opener, const Reading& reading, ReadElement readElement,
                  std::vector<Chunk>& chunks, const char** closed) {
    const unsigned threads = reading.threads;
    const size_t chunkBytes = reading.chunkBytes;
    const char* from = open + 1;
    bool first = true;
    const size_t batch = opener ? std::max<size_t>(threads, 1) * 4 : 1;
    for (;;) {
        std::vector<const char*> starts{from};
        while (opener && starts.size() <= batch) {
            const char* ahead = starts.back() + std::min<size_t>(chunkBytes, size_t(end - starts.back()));
            const char* next = nextStart(ahead, ahead + std::min<size_t>(2 * chunkBytes + 65536, size_t(end - ahead)), opener);
            if (!next) break;
            starts.push_back(next);
        }
        const size_t count = starts.size() > batch ? batch : starts.size();
        std::vector<Chunk> parts(count);
        std::vector<ChunkEnd> ends(count);
        std::vector<const char*> closes(count, nullptr);
        forEachOnFileThreads(threads, count, [&](size_t k) {
            const char* stop = k + 1 < starts.size() ? starts[k + 1] : nullptr;
            ends[k] = readChunk(starts[k], stop, end, first && k == 0, readElement, parts[k], &closes[k]);
        });
        for (size_t k = 0; k < count; ++k) {
            if (ends[k] == ChunkEnd::Broken) return false;
            chunks.push_back(std::move(parts[k]));
            if (ends[k] == ChunkEnd::Closes) return *closed = closes[k], true;
        }
        if (count == starts.size()) return false;  // ran on to the end of the text
        from = starts[count];
        first = false;
        if (reading.consumed && *reading.consumed) (*reading.consumed)(from);
    }
}

// --- The rest of the text -------------------------------------------------------

enum class ListKind { Points, Selection, Polygons, PointValues, CornerValues };

struct LongList {
    ListKind kind;
    size_t owner;  // the layer's or the map's place in its list
    std::vector<PointsChunk> points;
    std::vector<IndexChunk> selection;
    std::vector<PolygonsChunk> polygons;
    std::vector<ValuesChunk> values;
};

struct Frame {
    bool isObject = false;
    bool wantsKey = false;
    std::string_view key;  // the last key of an object, as written
    size_t index = 0;      // of an array, the element being read
};

// The list a `[` at this place opens, if it is a long one.
std::optional<ListKind> longListAt(const std::vector<Frame>& frames) {
    if (frames.size() != 3 || !frames[0].isObject || frames[1].isObject || !frames[2].isObject || frames[2].wantsKey)
        return std::nullopt;
    std::string_view top = frames[0].key, key = frames[2].key;
    if (top == "layers") {
        if (key == "points") return ListKind::Points;
        if (key == "pointSelection") return ListKind::Selection;
        if (key == "polygons") return ListKind::Polygons;
    } else if (top == "vertexMaps") {
        if (key == "pointValues") return ListKind::PointValues;
        if (key == "cornerValues") return ListKind::CornerValues;
    }
    return std::nullopt;
}

// Copies the text into `rest` with the long lists written `[]`, reading
// them into `lists`. The copy is not checked here: the full reader does.
bool splitText(std::string_view text, const Reading& reading, std::string& rest, std::vector<LongList>& lists) {
    const char* p = text.data();
    const char* end = p + text.size();
    std::vector<Frame> frames;
    const char* copied = p;
    while (p < end) {
        char c = *p;
        if (c == '"') {
            const char* start = ++p;
            while (p < end && *p != '"') p += *p == '\\' ? 2 : 1;
            if (p >= end) return false;
            if (!frames.empty() && frames.back().isObject && frames.back().wantsKey)
                frames.back().key = std::string_view(start, size_t(p - start));
            ++p;
        } else if (c == '[' && longListAt(frames)) {
            LongList list{*longListAt(frames), frames[1].index, {}, {}, {}, {}};
            const char* closed = nullptr;
            bool ok = false;
            switch (list.kind) {
            case ListKind::Points: ok = readLongList(p, end, '[', reading, readPoint, list.points, &closed); break;
            case ListKind::Selection: ok = readLongList(p, end, 0, reading, readSelected, list.selection, &closed); break;
            case ListKind::Polygons:
                ok = readLongList(p, end, '{', reading, readPolygon, list.polygons, &closed);
                break;
            case ListKind::PointValues:
                ok = readLongList(p, end, '[', reading, readValueEntry<2>, list.values, &closed);
                break;
            case ListKind::CornerValues:
                ok = readLongList(p, end, '[', reading, readValueEntry<3>, list.values, &closed);
                break;
            }
            if (!ok) return false;
            rest.append(copied, p);
            rest += "[]";
            copied = p = closed;
            lists.push_back(std::move(list));
        } else {
            switch (c) {
            case '{':
            case '[':
                // Deeper than any object file: the full reader names it.
                if (frames.size() >= 64) return false;
                frames.push_back(Frame{c == '{', c == '{', {}, 0});
                break;
            case '}':
            case ']':
                if (frames.empty()) return false;
                frames.pop_back();
                break;
            case ',':
                if (frames.empty()) return false;
                if (frames.back().isObject) frames.back().wantsKey = true;
                else ++frames.back().index;
                break;
            case ':':
                if (frames.empty()) return false;
                frames.back().wantsKey = false;
                break;
            default: break;
            }
            ++p;
        }
    }
    rest.append(copied, end);
    return true;
}

// --- The object ---------------------------------------------------------------

// The chunks' first elements' places in the whole list, and its length.
template <class Chunk, class Size>
std::vector<size_t> chunkStarts(const std::vector<Chunk>& chunks, Size size) {
    std::vector<size_t> starts{0};
    for (const Chunk& chunk : chunks) starts.push_back(starts.back() + size(chunk));
    return starts;
}

// The points a chunk per thread into the layer's array, made at its full
// size first.
bool fillPoints(LongList& list, Layer& layer, unsigned threads) {
    if (!layer.points.empty()) return false;
    const std::vector<size_t> starts = chunkStarts(list.points, [](const PointsChunk& c) { return c.points.size(); });
    layer.points.resize(starts.back());
    forEachOnFileThreads(threads, list.points.size(), [&](size_t k) {
        Point* into = layer.points.data() + starts[k];
        for (const Vec3& v : list.points[k].points) *into++ = Point{v, false};
        std::vector<Vec3>().swap(list.points[k].points);
    });
    return true;
}

bool fillSelection(const LongList& list, Layer& layer) {
    for (const IndexChunk& chunk : list.selection)
        for (uint64_t index : chunk.indices) {
            if (index >= layer.points.size()) return false;
            layer.points[index].selected = true;
        }
    return true;
}

bool fillPolygons(LongList& list, Layer& layer, const NameIndex& surfaces) {
    if (!layer.polygons.empty()) return false;
    size_t total = 0, corners = 0;
    for (const PolygonsChunk& chunk : list.polygons) {
        if (!chunk.counts.empty() && chunk.mostPoint >= layer.points.size()) return false;
        total += chunk.counts.size(), corners += chunk.points.size();
    }
    layer.polygons.reserve(total, corners);
    std::vector<TextTag> tags;
    const std::string* lastSurface = nullptr;
    size_t done = 0;
    for (PolygonsChunk& chunk : list.polygons) {
        const size_t first = layer.polygons.size();
        const uint32_t* counts = chunk.counts.data();
        const uint32_t* points = chunk.points.data();
        for (const PolygonRun& run : chunk.runs) {
            const std::string& surface = chunk.texts[run.surface];
            if (lastSurface == nullptr || surface != *lastSurface) {
                if (!surfaces.contains(surface)) return false;
                lastSurface = &surface;
            }
            tags.clear();
            for (uint32_t t = run.firstTag; t < run.firstTag + run.tagCount; ++t)
                tags.push_back({chunk.tags[t].type, chunk.texts[chunk.tags[t].text]});
            size_t runCorners = 0;
            for (uint32_t k = 0; k < run.polygons; ++k) runCorners += counts[k];
            const std::span<const uint32_t> runPoints(points, runCorners);
            if (run.flags) layer.polygons.add(run.type, runPoints, surface, tags, run.flags);
            else layer.polygons.addMany(run.type, std::span(counts, run.polygons), runPoints, surface, tags);
            counts += run.polygons, points += runCorners;
            reportProgress(done += run.polygons, total);
        }
        for (uint32_t selected : chunk.selected) layer.polygons.setSelected(first + selected, true);
        chunk = PolygonsChunk();
        lastSurface = nullptr;
    }
    return true;
}

constexpr size_t kAhead = 16;

bool fillValues(LongList& list, const Object& object, VertexMap& map) {
    const bool corners = list.kind == ListKind::CornerValues;
    if (corners ? !map.cornerValues.empty() : !map.pointValues.empty()) return false;
    const uint32_t dimension = uint32_t(map.dimension);
    size_t total = 0;
    for (const ValuesChunk& chunk : list.values) total += chunk.entries.size();
    // Room for every value at once, each layer's. (The point values come
    // in point order, which the table takes at the speed of its bulk fill.)
    {
        std::vector<size_t> perLayer(object.layers.size());
        for (const ValuesChunk& chunk : list.values)
            for (const ValueEntry& entry : chunk.entries)
                if (entry.index[0] < perLayer.size()) ++perLayer[entry.index[0]];
        for (uint32_t l = 0; l < perLayer.size(); ++l) {
            if (!perLayer[l]) continue;
            if (corners) map.cornerValues.reserveLayer(l, object.layers[l].polygons.size(), perLayer[l]);
            else map.pointValues.reserveLayer(l, uint32_t(object.layers[l].points.size()), perLayer[l]);
        }
    }
    size_t done = 0;
    for (ValuesChunk& chunk : list.values) {
        for (size_t i = 0; i < chunk.entries.size(); ++i) {
            const ValueEntry& entry = chunk.entries[i];
            // The keys' homes are far apart: the next lookups' misses overlap.
            if (!corners && i + kAhead < chunk.entries.size())
                map.pointValues.prefetch(PointRef{chunk.entries[i + kAhead].index[0], chunk.entries[i + kAhead].index[1]});
            if (corners) reportProgress(done++, total);
            if (entry.values != dimension || entry.index[0] >= object.layers.size()) return false;
            const Layer& layer = object.layers[entry.index[0]];
            if (entry.index[1] >= layer.points.size()) return false;
            if (!corners) {
                if (!map.pointValues.emplace(PointRef{entry.index[0], entry.index[1]}, entry.value).second) return false;
                continue;
            }
            if (entry.index[2] >= layer.polygons.size()) return false;
            const auto& polygonPoints = layer.polygons[entry.index[2]].points;
            if (std::find(polygonPoints.begin(), polygonPoints.end(), entry.index[1]) == polygonPoints.end()) return false;
            if (!map.cornerValues.emplace(CornerRef{entry.index[0], entry.index[1], entry.index[2]}, entry.value).second)
                return false;
        }
        std::vector<ValueEntry>().swap(chunk.entries);
    }
    return true;
}

}  // namespace

std::optional<Object> readJsonQuickly(std::string_view text, unsigned threads, size_t chunkBytes,
                                      const std::function<std::optional<Object>(std::string_view rest)>& readRest,
                                      const std::function<void(size_t read)>& consumed) {
    try {
        std::string rest;
        std::vector<LongList> lists;
        threads = std::max(threads, 1u);
        const std::function<void(const char*)> tell = [&](const char* from) {
            if (consumed) consumed(size_t(from - text.data()));
        };
        const Reading reading{threads, chunkBytes ? chunkBytes : kChunkBytes, &tell};
        if (!splitText(text, reading, rest, lists)) return std::nullopt;
        std::optional<Object> object = readRest(rest);
        if (!object) return std::nullopt;
        std::string().swap(rest);
        NameIndex surfaces;
        for (size_t i = 0; i < object->surfaces.size(); ++i) surfaces.add(object->surfaces[i].name, i);
        // Points first, as the full reader reads them: the polygons and
        // values refer to them. Then the polygons and the point values, each
        // list into a table of its own, side by side on the threads; then
        // the corner values, which refer to the polygons.
        auto layerList = [](ListKind kind) {
            return kind == ListKind::Points || kind == ListKind::Selection || kind == ListKind::Polygons;
        };
        // (A list given twice is the full reader's to name.)
        std::vector<std::vector<bool>> given(size_t(ListKind::CornerValues) + 1);
        for (const LongList& list : lists) {
            std::vector<bool>& owners = given[size_t(list.kind)];
            owners.resize(layerList(list.kind) ? object->layers.size() : object->vertexMaps.size());
            if (list.owner >= owners.size() || owners[list.owner]) return std::nullopt;
            owners[list.owner] = true;
        }
        auto fill = [&](LongList& list, unsigned listThreads) {
            switch (list.kind) {
            case ListKind::Points: return fillPoints(list, object->layers[list.owner], listThreads);
            case ListKind::Selection: return fillSelection(list, object->layers[list.owner]);
            case ListKind::Polygons: return fillPolygons(list, object->layers[list.owner], surfaces);
            case ListKind::PointValues:
            case ListKind::CornerValues: return fillValues(list, *object, object->vertexMaps[list.owner]);
            }
            return false;
        };
        const std::initializer_list<ListKind> steps[] = {
            {ListKind::Points}, {ListKind::Selection}, {ListKind::Polygons, ListKind::PointValues}, {ListKind::CornerValues}};
        for (const std::initializer_list<ListKind>& step : steps) {
            std::vector<LongList*> now;
            for (LongList& list : lists)
                if (std::find(step.begin(), step.end(), list.kind) != step.end()) now.push_back(&list);
            // A list that fills on the threads itself takes them all.
            if (now.size() == 1 || step.begin()[0] == ListKind::Points) {
                for (LongList* list : now)
                    if (!fill(*list, threads)) return std::nullopt;
                continue;
            }
            std::vector<char> filled(now.size());
            forEachOnFileThreads(threads, now.size(), [&](size_t k) { filled[k] = fill(*now[k], 1); });
            if (std::find(filled.begin(), filled.end(), 0) != filled.end()) return std::nullopt;
        }
        return object;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace modeler
