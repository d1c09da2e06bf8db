#include "modeler/formats/lwo/lwo_pieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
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

// What threads wait on for a change of atomics: a waiter sleeps only when
// the change has not come yet, and a change wakes sleepers only when there
// are any. (Not std::atomic's wait: where the system has no futex, the
// library's notify_one may wake a thread waiting on another atomic.)
struct Signal {
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<size_t> sleepers{0};

    template <class Ready>
    void waitUntil(Ready ready) {
        // A piece takes microseconds: the change mostly comes while the
        // thread gives way a few times, sparing it a sleep and a wake.
        for (int spin = 0; spin < 64; ++spin) {
            if (ready()) return;
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> held(lock);
        ++sleepers;
        changed.wait(held, ready);
        --sleepers;
    }
    // After the atomics changed: a sleeper counted before the change
    // either saw it or is woken here.
    void notify() {
        if (sleepers.load() == 0) return;
        std::lock_guard<std::mutex> held(lock);
        changed.notify_all();
    }
};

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
    // to be handed on, so at most the window is held.
    const size_t window = 2 * size_t(pieces.threads);
    std::vector<std::string> slots(window);
    std::vector<uint64_t> values(window, 0);
    std::vector<std::atomic<size_t>> ready(window);  // the piece a slot holds, plus one; 0: none
    for (std::atomic<size_t>& slot : ready) slot.store(0);
    std::atomic<size_t> next{0};      // the next piece to take
    std::atomic<size_t> handedOn{0};  // pieces handed on
    Signal pieceMade, slotFreed;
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
                slotFreed.waitUntil([&] { return piece < handedOn.load() + window; });
                generate(piece);
                ready[piece % window].store(piece + 1);
                pieceMade.notify();
            }
            return;
        }
        // Handing on, in order; a piece nobody has taken yet is generated
        // here (all of them, when no other thread is free).
        for (size_t piece = 0; piece < pieceCount; ++piece) {
            std::atomic<size_t>& slot = ready[piece % window];
            size_t untaken = piece;
            if (next.compare_exchange_strong(untaken, piece + 1)) generate(piece);
            else pieceMade.waitUntil([&] { return slot.load() == piece + 1; });
            out.bytes(slots[piece % window].data(), slots[piece % window].size());
            total += values[piece % window];
            slot.store(0);
            handedOn.store(piece + 1);
            slotFreed.notify();
        }
    });
    return total;
}

}  // namespace modeler
