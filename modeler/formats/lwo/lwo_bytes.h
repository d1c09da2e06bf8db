// The byte-level pieces of LWO2 files: big-endian numbers, VX indices, S0
// strings, and the stream a chunk's data is generated into.
//
// A chunk is generated twice when it is written (once to learn its size and
// digest, once to write it) and once when it is read (to learn whether the
// file holds it in the form this writer would give it), so the stream does
// all three jobs on blocks instead of holding a whole chunk: a map of
// millions of corner values then never stands in memory as bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/lw_types.h"
#include "modeler/saving/output_sink.h"

namespace modeler {

constexpr uint32_t kIdFORM = makeTypeId('F', 'O', 'R', 'M');
constexpr uint32_t kIdLWO2 = makeTypeId('L', 'W', 'O', '2');
constexpr uint32_t kIdLAYR = makeTypeId('L', 'A', 'Y', 'R');
constexpr uint32_t kIdPNTS = makeTypeId('P', 'N', 'T', 'S');
constexpr uint32_t kIdBBOX = makeTypeId('B', 'B', 'O', 'X');
constexpr uint32_t kIdPOLS = makeTypeId('P', 'O', 'L', 'S');
constexpr uint32_t kIdPTAG = makeTypeId('P', 'T', 'A', 'G');
constexpr uint32_t kIdTAGS = makeTypeId('T', 'A', 'G', 'S');
constexpr uint32_t kIdVMAP = makeTypeId('V', 'M', 'A', 'P');
constexpr uint32_t kIdVMAD = makeTypeId('V', 'M', 'A', 'D');
constexpr uint32_t kIdSURF = makeTypeId('S', 'U', 'R', 'F');
constexpr uint32_t kIdSMAN = makeTypeId('S', 'M', 'A', 'N');
constexpr uint32_t kIdPICK = makeTypeId('P', 'I', 'C', 'K');
constexpr uint32_t kIdBLOK = makeTypeId('B', 'L', 'O', 'K');

// VX indices hold 24 bits.
constexpr uint32_t kLwoIndexLimit = 1u << 24;
// A polygon's vertex count shares its U2 with six flag bits.
constexpr uint32_t kLwoMostPolygonVertices = 0x3FF;

std::string lwoIdText(uint32_t id);  // "PTAG"; unprintable bytes as \xNN

inline uint16_t readU2(const unsigned char* at) { return uint16_t((at[0] << 8) | at[1]); }
inline uint32_t readU4(const unsigned char* at) {
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}
inline float readF4(const unsigned char* at) {
    uint32_t bits = readU4(at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Bytes of a chunk's data as they are generated: counted, hashed, compared
// with the bytes a file held, and written to a sink, as asked.
class LwoStream {
public:
    // Counts and hashes only.
    LwoStream() = default;
    // Also compares with `expected` (see matches()).
    explicit LwoStream(std::string_view expected) : expected_(expected), comparing_(true) {}
    // Also writes to `sink`.
    explicit LwoStream(OutputSink* sink) : sink_(sink) {}
    // Also keeps the bytes, block after block (no copying as they grow).
    explicit LwoStream(std::vector<std::string>* kept) : kept_(kept) {}
    // Only appends the bytes to `piece` (no digest): a piece of a chunk
    // generated on a file thread, handed to the chunk's own stream after.
    explicit LwoStream(std::string* piece) : piece_(piece) {}

    void bytes(const void* data, size_t size) {
        const unsigned char* from = static_cast<const unsigned char*>(data);
        // Whole blocks go through from where they are, uncopied.
        if (used_ == 0 && size >= sizeof block_ && !piece_) {
            size_t whole = size - size % sizeof block_;
            pass(from, whole);
            from += whole;
            size -= whole;
        }
        while (size > 0) {
            size_t room = sizeof block_ - used_;
            size_t take = size < room ? size : room;
            std::memcpy(block_ + used_, from, take);
            used_ += take;
            from += take;
            size -= take;
            if (used_ == sizeof block_) flush();
        }
    }
    void u1(uint8_t v) {
        if (used_ + 1 < sizeof block_) block_[used_++] = v;
        else bytes(&v, 1);
    }
    // Numbers go straight into the block while it has room (the common
    // case): a map of millions of values is millions of these.
    void u2(uint16_t v) {
        unsigned char b[2] = {uint8_t(v >> 8), uint8_t(v)};
        put<2>(b);
    }
    void u4(uint32_t v) {
        unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        put<4>(b);
    }
    void f4(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u4(bits);
    }
    // 2 bytes below 0xFF00, else 4 with 0xFF in the first.
    void vx(uint32_t index) {
        if (index < 0xFF00) u2(uint16_t(index));
        else u4(0xFF000000u | index);
    }
    // NUL-terminated, padded to an even length.
    void s0(std::string_view text) {
        bytes(text.data(), text.size());
        u1(0);
        if ((text.size() + 1) & 1) u1(0);
    }

    // Everything generated so far has gone through.
    void finish() { flush(); }
    uint64_t size() const { return count_; }
    uint64_t digest() const { return hash_ ^ (count_ * 0x9E3779B97F4A7C15ull); }
    // The bytes were exactly the expected ones (after finish()).
    bool matches() const { return comparing_ && same_ && count_ == expected_.size(); }

private:
    void flush();
    // Counts, hashes, compares, writes or keeps `size` bytes at `data`: a
    // whole number of blocks, or the last bytes.
    void pass(const unsigned char* data, size_t size);
    template <size_t N>
    void put(const unsigned char* b) {
        if (used_ + N < sizeof block_) {
            std::memcpy(block_ + used_, b, N);
            used_ += N;
        }
        else bytes(b, N);
    }

    unsigned char block_[1 << 14];
    size_t used_ = 0;
    uint64_t count_ = 0;
    uint64_t hash_ = 0x243F6A8885A308D3ull;
    std::string_view expected_;
    bool comparing_ = false;
    bool same_ = true;
    OutputSink* sink_ = nullptr;
    std::vector<std::string>* kept_ = nullptr;
    std::string* piece_ = nullptr;
};

// S0 of size `size` at `at`: its text and the bytes it took, or 0 when it
// has no terminating NUL inside `size` bytes.
size_t readS0(const unsigned char* at, size_t size, std::string* text);
// VX at `at`: its bytes (2 or 4), or 0 when fewer than that remain.
inline size_t readVx(const unsigned char* at, size_t size, uint32_t* index) {
    if (size < 2) return 0;
    if (at[0] != 0xFF) {
        *index = readU2(at);
        return 2;
    }
    if (size < 4) return 0;
    *index = readU4(at) & 0x00FFFFFFu;
    return 4;
}

}  // namespace modeler
