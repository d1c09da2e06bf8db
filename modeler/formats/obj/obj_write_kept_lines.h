// The kept lines of an OBJ file going back in their places among the points
// and faces written, and the state (`o`, `g`, `usemtl`, `s`) they leave for
// the faces after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/common/text_out.h"

namespace modeler {

// What the faces written so far take from the state lines before them.
struct WrittenState {
    std::string objectName, groupNames, surface = kObjDefaultSurface, smoothing = "off";

    // A kept line that is a state line moves the state as the reader did;
    // `groupBits` are the bits the file's group numbers were given.
    void follow(std::string_view line, const ObjectFileOptions& options,
                const std::vector<std::pair<uint64_t, uint32_t>>& groupBits);
};

// Walks the kept lines in file order as the writer comes to their places.
struct KeptLineWriter {
    KeptLineWriter(const ObjFileMemory& record, const ObjectFileOptions& fileOptions,
                   const std::vector<uint32_t>& lineTextureNumbers, bool movedPoints)
        : memory(record), options(fileOptions), textureNumbers(lineTextureNumbers), pointsMoved(movedPoints) {}

    const ObjFileMemory& memory;
    const ObjectFileOptions& options;
    // The written numbers of the kept lines' texture coordinates, in order.
    const std::vector<uint32_t>& textureNumbers;
    // Points were added or removed since the file was read: the lines
    // naming points have lost their places and are left out.
    bool pointsMoved = false;

    size_t pointsWritten = 0, texturesWritten = 0;
    bool valuesWritten = false;  // every `vt` and `vn` line is out
    WrittenState state;
    size_t nextLine = 0;     // the first kept line not yet written
    size_t nextTexture = 0;  // into textureNumbers

    // Kept lines go back among the points while no face had come before
    // them, else before the face that followed them: every line due before
    // point `points` (of the first layer) and face `polygons`.
    void writeUpTo(uint32_t points, uint32_t polygons, TextOut& out);
    // Where the next kept line is due, so that the elements before it can
    // be written in one go: before point N of the first layer while no face
    // is out, before face N once `allPoints` points are; SIZE_MAX: not
    // among those elements.
    size_t pointOfNextLine() const;
    size_t polygonOfNextLine(uint32_t allPoints) const;
};

// Text that is no OBJ statement (kept from a file whose only statements
// were `vp` lines, say) would make the file unreadable unless a statement
// comes with it.
bool keptTextNeedsStatement(const std::vector<KeptObjLine>& kept);

}  // namespace modeler
