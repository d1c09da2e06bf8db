// Values of a vertex map keyed by point or by corner, where the point and
// corner tables keep no array for them (their spills): one flat array of
// (key, value) slots with open addressing and linear probing.
//
// A map of a large object holds millions of values, and a node per value (as
// a node-based hash map keeps them) costs an allocation per value when a mesh
// edit is kept and a pointer chase per lookup. Here a value costs no
// allocation, and keys whose hashes are close (the corners of one polygon,
// polygon after polygon) sit in neighbouring slots, so keeping an edit's
// values walks the array in memory order.
//
// The slot count is a power of two or three quarters of one (a home is the
// hash's low bits, scaled by 3/4 in the latter case, which keeps neighbours
// neighbours): a map of 4M values then takes 6M slots, not 8M. Free slots are
// never initialised; a value is built in its slot when it is inserted.
//
// The interface is the part of std::unordered_map the host uses. Iteration
// runs in slot order; erasing moves later slots back, so it must not happen
// while iterating.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "modeler/system/large_page_memory.h"

namespace modeler {

template <class Key, class Value, class Hash>
class ValueTable {
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;

    template <bool Constant>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ValueTable::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Constant, const value_type&, value_type&>;
        using pointer = std::conditional_t<Constant, const value_type*, value_type*>;
        using Table = std::conditional_t<Constant, const ValueTable, ValueTable>;

        Iterator() = default;
        Iterator(Table* table, size_t slot) : table_(table), slot_(slot) { skipFree(); }
        operator Iterator<true>() const
            requires(!Constant)
        {
            return Iterator<true>(table_, slot_);
        }

        reference operator*() const { return table_->slots_[slot_]; }
        pointer operator->() const { return &table_->slots_[slot_]; }
        Iterator& operator++() {
            ++slot_;
            skipFree();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.slot_ == b.slot_; }
        size_t slot() const { return slot_; }

    private:
        void skipFree() {
            while (table_ && slot_ < table_->capacity_ && !table_->used_[slot_]) ++slot_;
        }
        Table* table_ = nullptr;
        size_t slot_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    ValueTable() = default;
    ValueTable(const ValueTable& other) { *this = other; }
    ValueTable& operator=(const ValueTable& other) {
        if (this == &other) return *this;
        clear();
        if (other.capacity_ == 0) return *this;
        allocate(other.capacity_, other.mask_, other.threeQuarters_);
        for (size_t i = 0; i < capacity_; ++i)
            if ((used_[i] = other.used_[i])) std::construct_at(&slots_[i], other.slots_[i]);
        size_ = other.size_;
        return *this;
    }
    // A table moved from is empty, not a count over no slots.
    ValueTable(ValueTable&& other) noexcept { *this = std::move(other); }
    ValueTable& operator=(ValueTable&& other) noexcept {
        if (this == &other) return *this;
        slots_ = std::move(other.slots_);
        used_ = std::move(other.used_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mask_ = std::exchange(other.mask_, 0);
        threeQuarters_ = std::exchange(other.threeQuarters_, false);
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, capacity_); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, capacity_); }

    iterator find(const Key& key) { return iterator(this, slotOf(key)); }
    const_iterator find(const Key& key) const { return const_iterator(this, slotOf(key)); }
    size_t count(const Key& key) const { return slotOf(key) != capacity_; }

    Value& at(const Key& key) {
        size_t slot = slotOf(key);
        if (slot == capacity_) throw std::out_of_range("ValueTable::at: no such key");
        return slots_[slot].second;
    }
    const Value& at(const Key& key) const { return const_cast<ValueTable*>(this)->at(key); }

    Value& operator[](const Key& key) { return try_emplace(key, Value{}).first->second; }

    std::pair<iterator, bool> try_emplace(const Key& key, const Value& value) {
        if ((size_ + 1) * 8 > capacity_ * 7) grow(size_ + 1);
        size_t slot = home(key);
        while (used_[slot]) {
            if (slots_[slot].first == key) return {iterator(this, slot), false};
            slot = following(slot);
        }
        used_[slot] = 1;
        std::construct_at(&slots_[slot], key, value);
        ++size_;
        return {iterator(this, slot), true};
    }
    std::pair<iterator, bool> emplace(const Key& key, const Value& value) { return try_emplace(key, value); }

    size_t erase(const Key& key) {
        size_t slot = slotOf(key);
        if (slot == capacity_) return 0;
        eraseSlot(slot);
        return 1;
    }
    void erase(const_iterator it) {
        assert(it.slot() < capacity_ && used_[it.slot()]);
        eraseSlot(it.slot());
    }

    // Only a hint: starts loading the slots where `key`'s lookup begins, so
    // that a caller walking keys whose homes are far apart overlaps the
    // cache misses of several lookups.
    void prefetch(const Key& key) const {
        if (capacity_ == 0) return;
        size_t slot = home(key);
        __builtin_prefetch(&used_[slot]);
        __builtin_prefetch(&slots_[slot]);
    }

    // Room for `count` values without growing.
    void reserve(size_t count) {
        if (count * 8 > capacity_ * 7) grow(count);
    }

    void clear() {
        slots_.reset();
        used_.reset();
        size_ = 0;
        capacity_ = 0;
        mask_ = 0;
        threeQuarters_ = false;
    }

private:
    static_assert(std::is_trivially_destructible_v<value_type>, "slots are reused and dropped without destruction");

    struct FreeSlots {
        void operator()(value_type* slots) const { LargePageAllocator<value_type>().deallocate(slots, capacity); }
        size_t capacity = 0;
    };

    // Hashes that differ only above bit 29 (another layer, say) still land apart.
    size_t home(const Key& key) const {
        uint64_t h = uint64_t(Hash{}(key));
        size_t low = size_t(h ^ (h >> 29)) & mask_;
        return threeQuarters_ ? (low * 3) >> 2 : low;
    }

    size_t following(size_t slot) const { return slot + 1 == capacity_ ? 0 : slot + 1; }

    // The slot holding the key, or capacity_ when none does.
    size_t slotOf(const Key& key) const {
        if (size_ == 0) return capacity_;
        for (size_t slot = home(key); used_[slot]; slot = following(slot))
            if (slots_[slot].first == key) return slot;
        return capacity_;
    }

    void allocate(size_t capacity, size_t mask, bool threeQuarters) {
        slots_ = std::unique_ptr<value_type[], FreeSlots>(LargePageAllocator<value_type>().allocate(capacity),
                                                          FreeSlots{capacity});
        used_ = std::make_unique<uint8_t[]>(capacity);  // zeroed: every slot free
        capacity_ = capacity;
        mask_ = mask;
        threeQuarters_ = threeQuarters;
    }

    // The fewest slots (4, 8, 16, 24, 32, 48, 64, ...) with `count` at most
    // seven eighths of them: a map of one value (a file may hold a hundred
    // thousand) takes four.
    void grow(size_t count) {
        size_t power = 4;
        bool threeQuarters = false;
        for (;; power *= 2) {
            // Three quarters of `power` comes between half of it (too few) and all of it.
            if (power > 16 && power / 4 * 3 * 7 >= count * 8) {
                threeQuarters = true;
                break;
            }
            if (power * 7 >= count * 8) break;
        }
        size_t capacity = threeQuarters ? power / 4 * 3 : power;
        if (capacity <= capacity_) return;
        auto slots = std::move(slots_);
        auto used = std::move(used_);
        size_t oldCapacity = capacity_;
        allocate(capacity, power - 1, threeQuarters);
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (!used[i]) continue;
            size_t slot = home(slots[i].first);
            while (used_[slot]) slot = following(slot);
            used_[slot] = 1;
            std::construct_at(&slots_[slot], slots[i]);
        }
    }

    // Removes the slot's value and moves back every later value of the same
    // probe run that may fill the hole, so lookups need no grave markers.
    void eraseSlot(size_t hole) {
        size_t next = hole;
        for (;;) {
            next = following(next);
            if (!used_[next]) break;
            size_t wanted = home(slots_[next].first);
            // The value at `next` may move to `hole` unless its home lies
            // cyclically in (hole, next].
            bool homeBetween = hole <= next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
            if (homeBetween) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        used_[hole] = 0;
        --size_;
    }

    std::unique_ptr<value_type[], FreeSlots> slots_;
    std::unique_ptr<uint8_t[]> used_;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t mask_ = 0;             // homes are the hash's bits under this mask...
    bool threeQuarters_ = false;  // ...scaled by 3/4 when the table has that many slots
};

}  // namespace modeler
