#include "modeler/formats/lwo/lwo_bytes.h"

#include <algorithm>
#include <cstdio>

namespace modeler {

std::string lwoIdText(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = uint8_t(id >> shift);
        if (c >= 0x20 && c < 0x7F) text += char(c);
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text;
}

// Blocks are always full but the last, so the digest depends only on the
// bytes, not on how they were handed in.
void LwoStream::flush() {
    if (used_ == 0) return;
    if (piece_) {
        piece_->append(reinterpret_cast<const char*>(block_), used_);
        count_ += used_;
        used_ = 0;
        return;
    }
    pass(block_, used_);
    used_ = 0;
}

void LwoStream::pass(const unsigned char* data, size_t size) {
    if (comparing_ && same_) {
        same_ = count_ + size <= expected_.size() && std::memcmp(expected_.data() + count_, data, size) == 0;
    }
    if (sink_) writeBytes(sink_, data, size);
    for (size_t at = 0; at < size; at += sizeof block_) {
        size_t used = std::min(size - at, sizeof block_);
        // A chunk past what a U4 size holds is refused: its bytes are not kept.
        if (kept_ && count_ + used <= 0xFFFFFFFFull) kept_->emplace_back(reinterpret_cast<const char*>(data + at), used);
        else if (kept_) {
            std::vector<std::string>().swap(*kept_);
            kept_ = nullptr;
        }
        // Four lanes of words, so that the multiplications of neighbouring
        // words do not wait for one another.
        uint64_t lanes[4] = {hash_, hash_ ^ 0x9E3779B97F4A7C15ull, hash_ ^ 0xC2B2AE3D27D4EB4Full,
                             hash_ ^ 0x165667B19E3779F9ull};
        size_t i = 0;
        const unsigned char* block = data + at;
        for (; i + 32 <= used; i += 32)
            for (int lane = 0; lane < 4; ++lane) {
                uint64_t word;
                std::memcpy(&word, block + i + 8 * lane, 8);
                uint64_t h = (lanes[lane] ^ word) * 0xFF51AFD7ED558CCDull;
                lanes[lane] = h ^ (h >> 32);
            }
        uint64_t h = lanes[0];
        for (int lane = 1; lane < 4; ++lane) h = (h ^ lanes[lane]) * 0xFF51AFD7ED558CCDull;
        for (; i < used; ++i) h = (h ^ block[i]) * 0x100000001B3ull;
        hash_ = h;
        count_ += used;
    }
}

size_t readS0(const unsigned char* at, size_t size, std::string* text) {
    const void* nul = std::memchr(at, 0, size);
    if (!nul) return 0;
    size_t length = size_t(static_cast<const unsigned char*>(nul) - at);
    text->assign(reinterpret_cast<const char*>(at), length);
    size_t taken = length + 1;
    if ((taken & 1) && taken < size) ++taken;
    return taken;
}

}  // namespace modeler
