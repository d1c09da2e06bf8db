#include "modeler/formats/obj/obj_read_chunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modeler/formats/obj/decimal_text.h"
#include "modeler/formats/obj/obj_read_corner_values.h"

namespace modeler {

namespace {

// Plain lines separate their words with spaces and tabs only; any other
// blank the reader takes (form feeds, carriage returns inside a line) makes
// the line one for the reader itself.
bool isPlainBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the `\n` at `newline` surely ends a statement: the line before it
// (without one carriage return) is empty or ends in neither a backslash nor
// another carriage return.
bool surelyEndsAt(std::string_view text, size_t newline) {
    size_t end = newline;
    if (end > 0 && text[end - 1] == '\r') --end;
    return end == 0 || (text[end - 1] != '\\' && text[end - 1] != '\r');
}

struct Words {
    const char* at;
    const char* end;

    std::string_view next() {
        while (at < end && isPlainBlank(*at)) ++at;
        const char* start = at;
        while (at < end && !isPlainBlank(*at)) ++at;
        return std::string_view(start, size_t(at - start));
    }
};

constexpr std::string_view kPlainBlanks = " \t";

// Between `least` and `most` numbers and nothing else; missing ones are 0.
// A plain decimal is read where it stands; any other word as a whole.
bool plainNumbers(Words words, int least, int most, double* values) {
    int count = 0;
    for (const char*& at = words.at;;) {
        while (at < words.end && isPlainBlank(*at)) ++at;
        if (at == words.end) break;
        if (count == most) return false;
        if (!readPlainDecimalAt(&at, words.end, kPlainBlanks, &values[count])) {
            const char* start = at;
            while (at < words.end && !isPlainBlank(*at)) ++at;
            if (!readDecimal(std::string_view(start, size_t(at - start)), &values[count])) return false;
        }
        ++count;
    }
    for (int k = count; k < most; ++k) values[k] = 0;
    return count >= least;
}

bool fitsFloats(const double* values, int count) {
    for (int k = 0; k < count; ++k)
        if (std::isinf(float(values[k]))) return false;
    return true;
}

// A 1-based index of plain digits (at most nine, not 0).
bool plainIndex(const char** at, const char* end, uint32_t* value) {
    const char* p = *at;
    uint32_t number = 0;
    int digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 9) return false;
        number = number * 10 + uint32_t(*p - '0');
    }
    if (digits == 0 || number == 0) return false;
    *at = p;
    *value = number;
    return true;
}

// One corner, "v", "v/vt", "v//vn" or "v/vt/vn", as 1-based numbers (0:
// none), read from *at to the word's end (a blank or `end`), past which
// *at is moved.
bool plainCorner(const char** at, const char* end, uint32_t numbers[3]) {
    const char* p = *at;
    auto wordEnds = [&] { return p == end || isPlainBlank(*p); };
    numbers[1] = numbers[2] = 0;
    if (!plainIndex(&p, end, &numbers[0])) return false;
    if (!wordEnds()) {
        if (*p++ != '/' || wordEnds()) return false;
        bool normal = *p == '/';
        if (!normal) {
            if (!plainIndex(&p, end, &numbers[1])) return false;
            normal = !wordEnds();
            if (normal && *p != '/') return false;
        }
        if (normal && (++p, !plainIndex(&p, end, &numbers[2]) || !wordEnds())) return false;
    }
    *at = p;
    return true;
}

struct ChunkReader {
    ObjChunk* chunk;
    ObjPlainRun* run;
    std::vector<uint32_t> corners;  // the face being read, three numbers per corner

    void reach(int64_t* most, uint32_t number, size_t before) {
        if (number == 0) return;
        int64_t asked = int64_t(number) - int64_t(before);
        if (asked > *most) *most = asked;
    }

    bool face(Words words) {
        corners.clear();
        for (const char*& at = words.at;;) {
            while (at < words.end && isPlainBlank(*at)) ++at;
            if (at == words.end) break;
            uint32_t numbers[3];
            if (!plainCorner(&at, words.end, numbers)) return false;
            corners.insert(corners.end(), numbers, numbers + 3);
        }
        const size_t count = corners.size() / 3;
        if (count < 3) return false;
        for (size_t c = 0; c < count; ++c) {
            const uint32_t* numbers = &corners[3 * c];
            reach(&run->pointReach, numbers[0], run->points);
            reach(&run->textureReach, numbers[1], run->textures);
            reach(&run->normalReach, numbers[2], run->normals);
            chunk->cornerPoints.push_back(numbers[0] - 1);
            chunk->cornerTextures.push_back(numbers[1] ? numbers[1] - 1 : kNoObjValue);
            chunk->cornerNormals.push_back(numbers[2] ? numbers[2] - 1 : kNoObjValue);
            run->texturedCorners += numbers[1] != 0;
            run->normalCorners += numbers[2] != 0;
        }
        chunk->faceSizes.push_back(uint32_t(count));
        ++run->faces;
        run->corners += count;
        return true;
    }

    // A `v`, `vt`, `vn` or `f` line the workers can read alone, read; false
    // (nothing kept) for any other.
    bool line(const char* at, const char* end) {
        Words words{at, end};
        std::string_view keyword = words.next();
        double values[3];
        if (keyword == "f") return face(words);
        if (keyword == "v") {
            if (!plainNumbers(words, 3, 3, values)) return false;
            chunk->points.push_back({{values[0], values[1], values[2]}, false});
            ++run->points;
            return true;
        }
        if (keyword == "vt") {
            if (!plainNumbers(words, 1, 3, values) || !fitsFloats(values, 3)) return false;
            chunk->textures.push_back({float(values[0]), float(values[1]), float(values[2])});
            ++run->textures;
            return true;
        }
        if (keyword == "vn") {
            if (!plainNumbers(words, 3, 3, values) || !fitsFloats(values, 3)) return false;
            chunk->normals.push_back({float(values[0]), float(values[1]), float(values[2])});
            ++run->normals;
            return true;
        }
        return false;
    }
};

}  // namespace

size_t lastObjStatementEnd(std::string_view text) {
    for (size_t at = text.size(); at-- > 0;)
        if (text[at] == '\n' && surelyEndsAt(text, at)) return at + 1;
    return 0;
}

std::vector<std::string_view> cutObjChunks(std::string_view text, size_t chunkBytes) {
    std::vector<std::string_view> chunks;
    size_t start = 0;
    while (start < text.size()) {
        size_t cut = text.size();
        for (size_t at = start + std::max<size_t>(chunkBytes, 1) - 1; at < text.size(); ++at) {
            const void* newline = std::memchr(text.data() + at, '\n', text.size() - at);
            if (!newline) break;
            at = size_t(static_cast<const char*>(newline) - text.data());
            if (surelyEndsAt(text, at)) {
                cut = at + 1;
                break;
            }
        }
        chunks.push_back(text.substr(start, cut - start));
        start = cut;
    }
    return chunks;
}

void reserveObjChunk(size_t bytes, ObjChunk* chunk) {
    // The shortest plain lines: "v 1 2 3\n", "vt 1\n", "vn 1 2 3\n", and
    // " 1" a face corner ("f 1 2 3\n" three of them). A table too small is
    // emptied first (its values are read anew anyway) and made an eighth
    // larger than asked, so that the next chunk, a line longer, fits too:
    // growing copies, and giving back pages stops every thread a moment.
    auto room = [](auto& table, size_t count) {
        if (table.capacity() >= count) return;
        table.clear();
        table.reserve(count + count / 8);
    };
    chunk->runs.reserve(64);
    room(chunk->points, bytes / 8 + 1);
    room(chunk->textures, bytes / 5 + 1);
    room(chunk->normals, bytes / 9 + 1);
    room(chunk->faceSizes, bytes / 8 + 1);
    room(chunk->cornerPoints, bytes / 2 + 1);
    room(chunk->cornerTextures, bytes / 2 + 1);
    room(chunk->cornerNormals, bytes / 2 + 1);
}

void releaseObjChunkSpare(ObjChunk* chunk) {
    // Only pages a block filled before and this one left hold anything to
    // give back: most blocks fill a chunk's tables about as far as the last.
    size_t* filled = chunk->filled;
    auto release = [&filled](auto& table) {
        const size_t now = table.size() * sizeof(*table.data());
        if (*filled > now) releasePages(reinterpret_cast<char*>(table.data()) + now, *filled - now);
        *filled++ = now;
    };
    release(chunk->points);
    release(chunk->textures);
    release(chunk->normals);
    release(chunk->faceSizes);
    release(chunk->cornerPoints);
    release(chunk->cornerTextures);
    release(chunk->cornerNormals);
}

void readObjChunk(std::string_view text, ObjChunk* chunk) {
    // Cleared, not made anew: the tables keep their memory from chunk to
    // chunk, which spares the system zeroing fresh pages for every one.
    chunk->text = text;
    chunk->runs.clear();
    chunk->points.clear();
    chunk->textures.clear();
    chunk->normals.clear();
    chunk->faceSizes.clear();
    chunk->cornerPoints.clear();
    chunk->cornerTextures.clear();
    chunk->cornerNormals.clear();
    const char* base = text.data();
    const size_t size = text.size();
    ObjPlainRun current;
    ChunkReader reader{chunk, &current, {}};
    bool inOthers = false;   // the current run has come to statements of the reader's
    bool continued = false;  // the line before may go on into this one
    for (size_t at = 0; at < size;) {
        const void* found = std::memchr(base + at, '\n', size - at);
        const size_t newline = found ? size_t(static_cast<const char*>(found) - base) : size;
        const size_t next = found ? newline + 1 : size;
        size_t contentEnd = newline;
        if (contentEnd > at && base[contentEnd - 1] == '\r') --contentEnd;
        if (continued || !found) {
            inOthers = true;
        } else if (!inOthers) {
            if (reader.line(base + at, base + contentEnd)) {
                current.end = next;
                ++current.lines;
            } else {
                inOthers = true;
            }
        } else {
            // A plain line after statements of the reader's starts a new run.
            ObjPlainRun fresh;
            fresh.begin = at;
            reader.run = &fresh;
            if (reader.line(base + at, base + contentEnd)) {
                current.otherEnd = at;
                chunk->runs.push_back(current);
                current = fresh;
                current.end = next;
                current.lines = 1;
                inOthers = false;
            }
            reader.run = &current;
        }
        continued = !found || !surelyEndsAt(text, newline);
        at = next;
    }
    current.otherEnd = size;
    if (!inOthers) current.end = size;
    chunk->runs.push_back(current);
}

void mirrorObjChunk(ObjChunk* chunk) {
    for (Point& point : chunk->points) point.position.z = -point.position.z;
    for (Float3& normal : chunk->normals) normal[2] = -normal[2];
    size_t first = 0;
    for (uint32_t size : chunk->faceSizes) {
        for (ObjChunkTable<uint32_t>* corners : {&chunk->cornerPoints, &chunk->cornerTextures, &chunk->cornerNormals})
            std::reverse(corners->begin() + first, corners->begin() + first + size);
        first += size;
    }
}

}  // namespace modeler
