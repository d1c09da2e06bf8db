#include "modeler/formats/lwo/lwo_pieces.h"

#include <algorithm>
#include <atomic>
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

// Handing a piece on costs a wait on a lock or two: a chunk of pieces of a
// few bytes (as tests force them) gets no more than this many.
constexpr size_t kMostPieces = 4096;

size_t elementsPerPiece(const LwoPlace& place, const Object& object, const LwoPieces& pieces, size_t count) {
    size_t bytes = pieces.pieceBytes ? pieces.pieceBytes : kPieceBytes;
    return std::max<size_t>({1, bytes / bytesPerElement(place, object), count / kMostPieces});
}

}  // namespace

bool lwoGeneratedInPieces(const LwoPlace& place, const Object& object, const ObjectNames& names,
                          const LwoPieces& pieces) {
    if (pieces.threads <= 1) return false;
    LwoElements elements = lwoElementsOf(place, object, names);
    const size_t count = elements.end - elements.begin;
    return elements.split && count > elementsPerPiece(place, object, pieces, count);
}

uint64_t streamLwoData(LwoStream& out, const LwoPlace& place, const Object& object, const ObjectNames& names,
                       const LwoTagTable& tags, std::string_view keptSurface, const LwoPieces& pieces) {
    if (!lwoGeneratedInPieces(place, object, names, pieces))
        return generateLwoData(out, place, object, names, tags, keptSurface);
    const LwoElements elements = lwoElementsOf(place, object, names);
    const size_t count = elements.end - elements.begin;
    const size_t per = elementsPerPiece(place, object, pieces, count);
    const size_t pieceCount = (count + per - 1) / per;
    // Pieces are taken in order by the threads and generated into a window
    // of slots, which the thread handing them on empties in order: a piece
    // waits for its slot only while the piece a window before it is still
    // to be handed on, so at most the window is held. Each side waits on an
    // atomic, which wakes nobody while nobody waits.
    const size_t window = 2 * size_t(pieces.threads);
    std::vector<std::string> slots(window);
    std::vector<uint64_t> values(window, 0);
    std::vector<std::atomic<size_t>> ready(window);  // the piece a slot holds, plus one; 0: none
    for (std::atomic<size_t>& slot : ready) slot.store(0);
    std::atomic<size_t> next{0};      // the next piece to take
    std::atomic<size_t> handedOn{0};  // pieces handed on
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
        if (item > 0) {
            // Generating.
            for (size_t piece; (piece = next.fetch_add(1)) < pieceCount;) {
                for (size_t done; (done = handedOn.load()) + window <= piece;) handedOn.wait(done);
                generate(piece);
                ready[piece % window].store(piece + 1);
                ready[piece % window].notify_one();
            }
            return;
        }
        // Handing on, in order; a piece nobody has taken yet is generated
        // here (all of them, when no other thread is free).
        for (size_t piece = 0; piece < pieceCount; ++piece) {
            std::atomic<size_t>& slot = ready[piece % window];
            size_t untaken = piece;
            if (next.compare_exchange_strong(untaken, piece + 1)) generate(piece);
            else
                for (size_t holds; (holds = slot.load()) != piece + 1;) slot.wait(holds);
            out.bytes(slots[piece % window].data(), slots[piece % window].size());
            total += values[piece % window];
            slot.store(0);
            handedOn.store(piece + 1);
            handedOn.notify_all();
        }
    });
    return total;
}

}  // namespace modeler
