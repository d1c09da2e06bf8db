#include "modeler/formats/lwo/lwo_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "modeler/formats/common/file_threads.h"

namespace modeler {

namespace {

constexpr size_t kPieceBytes = size_t(128) << 10;

// About how many bytes an element gives, to cut pieces of about one size.
size_t bytesPerElement(const LwoPlace& place, const Object& object) {
    const Layer& layer = object.layers[place.layer];
    const size_t corners = layer.polygons.empty() ? 4 : 1 + layer.polygons.cornerCount() / layer.polygons.size();
    switch (place.kind) {
        case LwoPlaceKind::Points: return 12;
        case LwoPlaceKind::Polygons: return 2 + 2 * corners;
        case LwoPlaceKind::PolygonTags: return 4;
        case LwoPlaceKind::PointMap: return 2 + 4 * size_t(place.dimension);
        case LwoPlaceKind::CornerMap: return corners * (4 + 4 * size_t(place.dimension));
        default: return 16;
    }
}

size_t elementsPerPiece(const LwoPlace& place, const Object& object, const LwoPieces& pieces) {
    size_t bytes = pieces.pieceBytes ? pieces.pieceBytes : kPieceBytes;
    return std::max<size_t>(1, bytes / bytesPerElement(place, object));
}

}  // namespace

bool lwoGeneratedInPieces(const LwoPlace& place, const Object& object, const ObjectNames& names,
                          const LwoPieces& pieces) {
    if (pieces.threads <= 1) return false;
    LwoElements elements = lwoElementsOf(place, object, names);
    return elements.split && elements.end - elements.begin > elementsPerPiece(place, object, pieces);
}

uint64_t streamLwoData(LwoStream& out, const LwoPlace& place, const Object& object, const ObjectNames& names,
                       const LwoTagTable& tags, std::string_view keptSurface, const LwoPieces& pieces) {
    if (!lwoGeneratedInPieces(place, object, names, pieces))
        return generateLwoData(out, place, object, names, tags, keptSurface);
    const LwoElements elements = lwoElementsOf(place, object, names);
    const size_t per = elementsPerPiece(place, object, pieces);
    const size_t count = elements.end - elements.begin;
    const size_t pieceCount = (count + per - 1) / per;
    // Pieces are taken in order by the threads and generated into a window
    // of slots, which the thread handing them on empties in order: a piece
    // waits for its slot only while the piece window slots before it is
    // still to be handed on, so at most the window is held.
    const size_t window = 2 * size_t(pieces.threads);
    std::vector<std::string> slots(window);
    std::vector<uint64_t> values(window, 0);
    std::vector<size_t> ready(window, 0);  // the piece a slot holds, plus one; 0: none
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;      // the next piece to take
    size_t handedOn = 0;  // pieces handed on
    auto generate = [&](size_t piece) {
        const size_t begin = elements.begin + piece * per;
        const size_t end = std::min<size_t>(begin + per, elements.end);
        std::string& slot = slots[piece % window];
        slot.clear();
        LwoStream pieceOut(&slot);
        values[piece % window] =
            generateLwoElements(pieceOut, place, elements, object, tags, uint32_t(begin), uint32_t(end));
        pieceOut.finish();
    };
    uint64_t total = 0;
    generateLwoHead(out, place);
    forEachOnFileThreads(pieces.threads, pieces.threads, [&](size_t item) {
        std::unique_lock<std::mutex> held(lock);
        if (item > 0) {
            // Generating.
            while (next < pieceCount) {
                const size_t piece = next++;
                changed.wait(held, [&] { return piece < handedOn + window; });
                held.unlock();
                generate(piece);
                held.lock();
                ready[piece % window] = piece + 1;
                changed.notify_all();
            }
            return;
        }
        // Handing on, in order; a piece nobody has taken yet is generated
        // here (all of them, when no other thread is free).
        for (size_t piece = 0; piece < pieceCount; ++piece) {
            if (next == piece) {
                ++next;
                held.unlock();
                generate(piece);
                held.lock();
            } else {
                changed.wait(held, [&] { return ready[piece % window] == piece + 1; });
            }
            held.unlock();
            out.bytes(slots[piece % window].data(), slots[piece % window].size());
            total += values[piece % window];
            held.lock();
            ready[piece % window] = 0;
            handedOn = piece + 1;
            changed.notify_all();
        }
    });
    return total;
}

}  // namespace modeler
