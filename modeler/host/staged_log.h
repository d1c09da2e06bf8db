// An append-only log of plain records, kept in blocks that never move.
//
// A mesh edit stages millions of value changes and reads them back once, in
// order, when it is kept. A vector would copy everything it holds each time
// it grows and hold the old copy alongside the new one while it does; here a
// full block simply gets a successor. Blocks start small (an edit of a few
// values costs a few kilobytes) and double up to a fixed size.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace modeler {

template <class Entry>
class StagedLog {
    static_assert(std::is_trivially_copyable_v<Entry>, "entries are plain records");

public:
    void push_back(const Entry& entry) {
        if (blocks_.empty() || used_ == blocks_.back().capacity) addBlock();
        blocks_.back().entries[used_++] = entry;
        ++size_;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Calls visit(entry) for every entry, oldest first.
    template <class Visit>
    void forEach(Visit visit) const {
        for (size_t b = 0; b < blocks_.size(); ++b) {
            size_t count = b + 1 == blocks_.size() ? used_ : blocks_[b].capacity;
            const Entry* entries = blocks_[b].entries.get();
            for (size_t i = 0; i < count; ++i) visit(entries[i]);
        }
    }

private:
    static constexpr size_t kFirstBlock = 256;
    static constexpr size_t kLargestBlock = size_t(1) << 16;

    struct Block {
        std::unique_ptr<Entry[]> entries;
        size_t capacity = 0;
    };

    void addBlock() {
        size_t capacity = blocks_.empty() ? kFirstBlock : blocks_.back().capacity * 2;
        if (capacity > kLargestBlock) capacity = kLargestBlock;
        blocks_.push_back(Block{std::make_unique_for_overwrite<Entry[]>(capacity), capacity});
        used_ = 0;
    }

    std::vector<Block> blocks_;
    size_t used_ = 0;  // entries in the last block
    size_t size_ = 0;
};

}  // namespace modeler
