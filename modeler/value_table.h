// The values of a vertex map, keyed by point or by corner: one flat array of
// (key, value) slots with open addressing and linear probing.
//
// A map of a large object holds millions of values, and a node per value (as
// a node-based hash map keeps them) costs an allocation per value when a mesh
// edit is kept and a pointer chase per lookup. Here a value costs no
// allocation, and keys whose hashes are close (the corners of one polygon,
// polygon after polygon) sit in neighbouring slots, so keeping an edit's
// values walks the array in memory order.
//
// The slot count is any number, not a power of two: a home is the hash's low
// bits scaled down to the slot count, which keeps neighbours neighbours, so
// room reserved for 4M values takes 4.6M slots instead of 8M. Free slots are
// never initialised; a value is built in its slot when it is inserted.
//
// The interface is the part of std::unordered_map the host uses. Iteration
// runs in slot order; erasing moves later slots back, so it must not happen
// while iterating.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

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
        allocate(other.capacity_);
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
        bits_ = std::exchange(other.bits_, 0);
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
        if ((size_ + 1) * 8 > capacity_ * 7) grow(std::max(size_ + 1, 2 * size_));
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

    // Room for `count` values without growing.
    void reserve(size_t count) {
        if (count * 8 > capacity_ * 7) grow(count);
    }

    void clear() {
        slots_.reset();
        used_.reset();
        size_ = 0;
        capacity_ = 0;
        bits_ = 0;
    }

private:
    static_assert(std::is_trivially_destructible_v<value_type>, "slots are reused and dropped without destruction");

    struct FreeSlots {
        void operator()(value_type* slots) const { std::allocator<value_type>().deallocate(slots, capacity); }
        size_t capacity = 0;
    };

    // Hashes that differ only above bit 29 (another layer, say) still land
    // apart. The low bits_ bits, scaled from [0, 2^bits_) to [0, capacity_).
    size_t home(const Key& key) const {
        uint64_t h = uint64_t(Hash{}(key));
        uint64_t low = (h ^ (h >> 29)) & ((uint64_t(1) << bits_) - 1);
        return size_t((low * capacity_) >> bits_);
    }

    size_t following(size_t slot) const { return slot + 1 == capacity_ ? 0 : slot + 1; }

    // The slot holding the key, or capacity_ when none does.
    size_t slotOf(const Key& key) const {
        if (size_ == 0) return capacity_;
        for (size_t slot = home(key); used_[slot]; slot = following(slot))
            if (slots_[slot].first == key) return slot;
        return capacity_;
    }

    void allocate(size_t capacity) {
        // bits_ + log2(capacity) stays within 64 bits for any table that fits in memory.
        assert(capacity < (size_t(1) << 31));
        slots_ = std::unique_ptr<value_type[], FreeSlots>(std::allocator<value_type>().allocate(capacity),
                                                          FreeSlots{capacity});
        used_ = std::make_unique<uint8_t[]>(capacity);  // zeroed: every slot free
        capacity_ = capacity;
        bits_ = 0;
        while ((size_t(1) << bits_) < capacity) ++bits_;
    }

    // At least 16 slots, `count` at most seven eighths of them.
    void grow(size_t count) {
        size_t capacity = std::max<size_t>(16, (count * 8 + 6) / 7);
        if (capacity <= capacity_) return;
        auto slots = std::move(slots_);
        auto used = std::move(used_);
        size_t oldCapacity = capacity_;
        allocate(capacity);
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
    unsigned bits_ = 0;  // the hash bits a home is made of: 2^bits_ >= capacity_
};

}  // namespace modeler
