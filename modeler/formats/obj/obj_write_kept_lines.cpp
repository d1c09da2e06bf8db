/*
 * Sends kept text back out in one forward pass over memory.keptLines, with nextLine and
 * nextTexture as cursors that are not wound back between calls. pointOfNextLine and
 * polygonOfNextLine tell how far elements can be written before a kept line is due; writeUpTo then
 * writes what is due and passes each line to WrittenState::follow, so that later faces are
 * compared with the right state. pointsWritten, texturesWritten and valuesWritten are only read
 * here: whoever writes the elements must have them up to date before each call.
 */
#include "modeler/formats/obj/obj_write_kept_lines.h"

#include <algorithm>

#include "modeler/formats/obj/obj_smoothing_groups.h"
#include "modeler/formats/obj/obj_syntax.h"

namespace modeler {

namespace {

// A kept line as it was, unless its indices would name other elements where
// it now stands (negative ones counting back over lines that moved, texture
// coordinates renumbered): then as `l V/VT ...` (`p V ...`) in numbers
// from the start. *nextTexture walks `textureNumbers`, the written numbers
// of the kept lines' coordinates.
void writeKeptLine(const KeptObjLine& line, size_t pointsWritten, size_t texturesWritten,
                   const std::vector<uint32_t>& textureNumbers, size_t* nextTexture, TextOut& out) {
    if (line.references.empty()) {
        out.text += line.text;
        out.endLine();
        return;
    }
    // The check below moves *nextTexture past this line's coordinates, so a rewrite needs the
    // starting place to walk the same numbers again.
    const size_t firstTexture = *nextTexture;
    std::string joined;
    std::string_view rest = line.text.find_first_of("\r\n") == std::string::npos ? std::string_view(line.text)
                                                                                 : joinedLines(line.text, &joined);
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    nextToken(&rest);  // the keyword
    bool same = true;
    for (const ObjLineReference& reference : line.references) {
        std::string_view token = nextToken(&rest);
        size_t slash = token.find('/');
        int64_t raw = 0;
        readWhole(token.substr(0, slash), &raw);
        // reference.point counts from 0: with 10 points written, -1 gives 10 - 1 = 9, the tenth
        // point. Positive numbers need no check, as lines with references are skipped once points
        // have moved.
        if (raw < 0 && int64_t(pointsWritten) + raw != int64_t(reference.point)) same = false;
        if (!reference.textured) continue;
        uint32_t number = textureNumbers[(*nextTexture)++];
        readWhole(token.substr(slash + 1), &raw);
        // Texture numbers count from 1, hence the + 1: with 10 coordinates written, -1 gives 10. A
        // positive index can be stale too, as equal values share one number.
        if (raw > 0 ? uint64_t(raw) != number : int64_t(texturesWritten) + raw + 1 != int64_t(number)) same = false;
    }
    if (same) {
        out.text += line.text;
        out.endLine();
        return;
    }
    size_t texture = firstTexture;
    out.text += line.isPoints ? "p" : "l";
    for (const ObjLineReference& reference : line.references) {
        out.text += ' ';
        out.number(uint64_t(reference.point) + 1);
        if (!reference.textured) continue;
        out.text += '/';
        out.number(textureNumbers[texture++]);
    }
    out.endLine();
}

}  // namespace

void WrittenState::follow(std::string_view line, const ObjectFileOptions& options,
                          const std::vector<std::pair<uint64_t, uint32_t>>& groupBits) {
    std::string joined;
    std::string_view rest = line.find_first_of("\r\n") == std::string_view::npos ? line : joinedLines(line, &joined);
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view keyword = nextToken(&rest);
    if (keyword == "o") objectName = std::string(trimmed(rest));
    else if (keyword == "g") groupNames = std::string(trimmed(rest));
    else if (keyword == "usemtl") surface = trimmed(rest).empty() ? kObjDefaultSurface : std::string(trimmed(rest));
    else if (keyword == "s") {
        // A smoothing value that cannot be read, or has no groups to give, leaves the state as it
        // was.
        uint64_t number = 0;
        std::string problem;
        if (!objSmoothingNumber(nextToken(&rest), options, &number, &problem)) return;
        uint32_t groups = uint32_t(number);
        if (!options.smoothingGroupsAsMask && !objGroupsOfNumber(number, groupBits, &groups)) return;
        smoothing = smoothingText(groups, options);
    }
}

void KeptLineWriter::writeUpTo(uint32_t points, uint32_t polygons, TextOut& out) {
    const std::vector<KeptObjLine>& kept = memory.keptLines;
    // A line with faces before it is due by its face count alone. Stopping at the first line not
    // yet due keeps the file's order.
    for (; nextLine < kept.size() && kept[nextLine].polygons <= polygons &&
           (kept[nextLine].polygons > 0 || kept[nextLine].points <= points);
         ++nextLine) {
        const KeptObjLine& line = kept[nextLine];
        // A line naming texture coordinates waits for the `vt` lines
        // (and the kept lines after it with it, in their order).
        if (!valuesWritten && std::any_of(line.references.begin(), line.references.end(),
                                          [](const ObjLineReference& r) { return r.textured; }))
            break;
        // Skipped without moving nextTexture, because the numbering gave such lines no entries in
        // textureNumbers.
        if (pointsMoved && !line.references.empty()) continue;
        writeKeptLine(line, pointsWritten, texturesWritten, textureNumbers, &nextTexture, out);
        state.follow(line.text, options, memory.groupBits);
    }
}

size_t KeptLineWriter::pointOfNextLine() const {
    if (nextLine >= memory.keptLines.size()) return SIZE_MAX;
    const KeptObjLine& line = memory.keptLines[nextLine];
    bool waitsForValues = !valuesWritten && std::any_of(line.references.begin(), line.references.end(),
                                                        [](const ObjLineReference& r) { return r.textured; });
    // Must agree with the conditions in writeUpTo, or elements would be written past a line that
    // was due.
    return line.polygons > 0 || waitsForValues ? SIZE_MAX : line.points;
}

size_t KeptLineWriter::polygonOfNextLine(uint32_t allPoints) const {
    if (nextLine >= memory.keptLines.size()) return SIZE_MAX;
    const KeptObjLine& line = memory.keptLines[nextLine];
    // A line from before the first face gives 0 here, so it goes out ahead of all faces.
    return line.polygons == 0 && line.points > allPoints ? SIZE_MAX : line.polygons;
}

bool keptTextNeedsStatement(const std::vector<KeptObjLine>& kept) {
    bool keptStatement = false, keptText = false;
    for (const KeptObjLine& line : kept) {
        std::string_view rest = line.text;
        size_t hash = rest.find('#');
        if (hash != std::string_view::npos) rest = rest.substr(0, hash);
        std::string_view keyword = nextToken(&rest);
        keptStatement = keptStatement || isObjKeyword(keyword);
        keptText = keptText || !keyword.empty();
    }
    // Blank lines and pure comments have no keyword, so they count as neither text nor statement.
    return keptText && !keptStatement;
}

}  // namespace modeler
